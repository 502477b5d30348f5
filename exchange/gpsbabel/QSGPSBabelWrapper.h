#pragma once
// GPSBabel, the outside program through which every GPS receiver and foreign
// GPS file format is reached: the wrapper runs it with an argument vector,
// collects what it writes to standard output and standard error as lines, and
// answers a result word of bit flags; at set-up it learns GPSBabel's version
// and the formats it knows, with their options.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/QStrUtils.h"

// Result word of a run; 0 is success. 0x10 carries the system error number
// and 0x20 the exit code in the upper 16 bits.
enum : uint32_t {
    kGPSBabelException = 0x01,
    kGPSBabelExitOne = 0x02,
    kGPSBabelNoExecutable = 0x04,
    kGPSBabelNoPipe = 0x08,
    kGPSBabelNoProcess = 0x10,
    kGPSBabelExitCode = 0x20,
};

// Option types and format types, in GPSBabel's words' order.
enum : uint8_t { gotUnknown, gotInteger, gotFloat, gotString, gotBoolean, gotFile, gotOutFile };
enum : uint8_t { gftUnknown, gftOption, gftFile, gftSerial, gftInternal };
// Device flags of a capability.
enum : uint8_t { gdfSerialPort = 0x01, gdfUSB = 0x02 };

class TQSGPSBabelCapabilityOption {
public:
    std::string Name;
    std::string Description;
    uint8_t OptionType = gotUnknown;
    std::string DefaultValue, MinValue, MaxValue;
    uint8_t Role = 0; // 1 the "style" option of "xcsv", 2 its copy "style_out"
    std::string Value;

    void Assign(const TQSGPSBabelCapabilityOption* source);
};

class TQSGPSBabelCapability {
public:
    std::vector<std::unique_ptr<TQSGPSBabelCapabilityOption>> Options;
    uint8_t FormatType = gftUnknown;
    std::string Name;
    std::string Description;
    std::string Extension;
    uint8_t Modes = 0; // bit 0 waypoints read, 1 write, 2 tracks read, 3 write, 4 routes read, 5 write
    uint8_t DeviceFlags = 0;

    int OptionCount() const { return static_cast<int>(Options.size()); }
    TQSGPSBabelCapabilityOption* GetOption(int index) const { return Options[static_cast<size_t>(index)].get(); }
    TQSGPSBabelCapabilityOption* AddOption();
    void ClearOptions() { Options.clear(); }
    // The options changed from their defaults as GPSBabel takes them after
    // the format name: "name=value" joined by ",".
    std::string GetOptionsText() const;
    uint16_t GetFlags() const;
    bool CanRead() const { return (Modes & 0x15) != 0; }
    bool CanWrite() const { return (Modes & 0x2A) != 0; }
};

class TQSGPSBabelCapabilities {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TQSGPSBabelCapability* Get(int index) const { return items_[static_cast<size_t>(index)].get(); }
    void Clear() { items_.clear(); }
    // The first format of the name (without regard to case) and, unless
    // formatType is 0, of that type; none when there is no such.
    TQSGPSBabelCapability* Find(const std::string& name, uint8_t formatType) const;
    // Reads GPSBabel's tab-separated listing of formats and their options.
    void Load(const TQStringList& lines);
    TQSGPSBabelCapability* Add(); // appends an empty format

private:
    std::vector<std::unique_ptr<TQSGPSBabelCapability>> items_;
};

class TQSGPSBabelWrapper {
public:
    using TNotify = std::function<void(TQSGPSBabelWrapper* sender)>;

    TQSGPSBabelWrapper();
    ~TQSGPSBabelWrapper();
    TQSGPSBabelWrapper(const TQSGPSBabelWrapper&) = delete;
    TQSGPSBabelWrapper& operator=(const TQSGPSBabelWrapper&) = delete;

    bool Ready = false;
    TQSGPSBabelCapabilities Capabilities;
    std::string ExePath;
    int32_t VersionMajor = 0, VersionMinor = 0, VersionPatch = 0;
    TQStringList Filters;
    bool OemToAnsi = false; // no code page to convert from here: kept off
    TQStringList Output;
    bool ReplaceOutput = true;
    bool FlushWhileRunning = false;
    TNotify OnOutput;
    bool StopRequested = false;
    bool Stopped = false;
    // Limits of a run (0 none): a run that goes past one is ended and
    // reported as an error line with bit 0x01. The live tracker, whose
    // GPSBabel runs until stopped, clears the time-out.
    int TimeoutMs = 15 * 60 * 1000;
    uint64_t OutputBound = 256u << 20;
    // Called at every poll while GPSBabel runs, so that the window stays
    // alive; processes the application's pending events unless replaced.
    std::function<void()> ProcessMessages;

    bool Setup(const std::string& exePath, bool queryFilters, bool queryCapabilities);
    int CompareVersion(int32_t major, int32_t minor, int32_t patch) const;
    // One run of GPSBabel with the given arguments (each one argument, the
    // executable's path is put before them); lines receive its output. A run
    // asked for while one runs (from an event handled during it) is refused
    // with bit 0x01 and a line saying why.
    uint32_t Execute(const TQStringList& args, TQStringList& lines, int showMode);
    uint32_t ExecuteToOutput(const TQStringList& args, int showMode) { return Execute(args, Output, showMode); }
    uint32_t ExecuteToList(const TQStringList& args, TQStringList& lines, int showMode) {
        return Execute(args, lines, showMode);
    }
    uint32_t ExecuteFirstLine(const TQStringList& args, std::string& firstLine, int showMode);
    // The descriptions of the formats whose flags hold every bit of the mask,
    // each with its format beside it in objects.
    void ListCapabilities(uint16_t mask, TQStringList& strings, std::vector<TQSGPSBabelCapability*>& objects,
                          bool clearFirst) const;
    bool Running() const { return running_; }

private:
    size_t Flush(TQStringList& lines, bool all);

    bool running_ = false;
    std::string pending_; // raw output not yet delivered (UTF-8 from GPSBabel)
};

// Delivers the pending output (UTF-8 from GPSBabel) as the program's text:
// doubled carriage returns made single, then the lines replaced by its lines
// or the whole text added as one item. Unless all is set, a character cut at
// the end waits in pending. Answers the bytes taken.
size_t FlushGPSBabelOutput(std::string& pending, bool all, bool replaceOutput, TQStringList& lines);
// "GPSBabel Version 1.8.0" (the words without regard to case): false, and
// all three 0, unless the rest is exactly three integers.
bool ReadGPSBabelVersion(const std::string& line, int32_t& major, int32_t& minor, int32_t& patch);

std::string GPSBabelResultText(uint32_t result);
// 0 keep the line, 1 replace it by text, 2 drop it, 3 put text first.
int GPSBabelFriendlyLine(const std::string& line, std::string& text);
void FilterGPSBabelOutput(TQStringList& lines);

// Where GPSBabel is: the given file (its place in the "GPSBabel" kind folder)
// when it is there and may be run, else the first "gpsbabel" that may be run
// in the folders of the search path (a PATH-style list); empty when none.
std::string LocateGPSBabel(const std::string& kindFolderFile, const std::string& searchPath);
// The same for the file locator's "GPSBabel" folder and this program's PATH.
std::string FindGPSBabelExecutable();
