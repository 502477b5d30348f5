/*
 * Runs the GPSBabel command line program as a child process and turns what it prints into text
 * lines and into a list of formats with their options. Setup stores the program's path, reads its
 * version and, if asked, its filters and formats. Runs go through Execute, which collects raw
 * bytes in pending_, has Flush convert them to lines, and calls the handlers between polls. Its
 * result keeps the kind of failure in the low bits and an error or exit code in the upper 16,
 * which GPSBabelResultText puts into words. The free functions at the end convert output, read the
 * version, reword known messages and find the program.
 */
#include "exchange/gpsbabel/QSGPSBabelWrapper.h"

#include <QCoreApplication>

#include <cstdlib>
#include <unistd.h>

#include "foundation/base/QSError.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QControlerIO.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

namespace {

// Passed to each wait in Execute. A stop request is looked at once per poll, so a longer wait also
// delays stopping and the window's messages.
constexpr int kPollMs = 10;
constexpr size_t kReadBufferSize = 131072;
// What one poll reads at most while GPSBabel runs, so that a flood still
// leaves time for the window's messages.
constexpr size_t kReadPerPoll = 4u << 20;

bool StartsWithText(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && SameTextAscii(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The position of the word among the words (without regard to case), or 0.
uint8_t WordIndex(const std::string& word, std::initializer_list<const char*> words) {
    uint8_t i = 0;
    for (const char* w : words) {
        if (SameTextAscii(word, w)) return i;
        ++i;
    }
    // The callers list "unknown" first, so a word that is not found and the word "unknown" itself
    // both give 0.
    return 0;
}

// The listing's fields of a trimmed line, each trimmed.
TQStringList Fields(const std::string& line) {
    // Empty fields are kept so that the columns hold their places: "a", tab, tab, "b" gives three
    // fields, the second empty. There is always at least one field.
    TQStringList fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(TrimBlanks(std::string_view(line).substr(start, tab == std::string::npos ? std::string::npos
                                                                                                : tab - start)));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

// The text split at its line breaks (CR LF, LF or CR); a break at the end
// makes no empty last line.
void SetLinesText(TQStringList& lines, const std::string& text) {
    lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // CR LF is one break and is stepped over as two characters, otherwise an empty line would
        // appear after every line. Empty lines between breaks are kept: "a\n\nb" gives "a", "" and
        // "b".
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

// The length of the text without an unfinished UTF-8 sequence at its end.
size_t CompleteUtf8Length(const std::string& text) {
    // Counts the continuation bytes at the end, then asks the byte before them how long its
    // sequence should be. "caf" followed by C3 has no continuation byte and C3 needs 2, so the
    // answer is 3 and C3 waits; once A9 has arrived, 2 bytes are there and the answer is the full
    // 5.
    size_t n = text.size();
    size_t back = 0;
    while (back < 4 && back < n && (static_cast<unsigned char>(text[n - 1 - back]) & 0xC0) == 0x80) ++back;
    // The text is empty or has nothing but continuation bytes, so there is no first byte whose
    // rest could still come; nothing is held back.
    if (back == n) return n;
    const unsigned char lead = static_cast<unsigned char>(text[n - 1 - back]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return need > back + 1 ? n - 1 - back : n;
}

// Handlers run from here may call back into the wrapper, which is why Execute refuses to be
// nested. Without an application object there are no events to process.
void DefaultProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

} // namespace

// ---------------------------------------------------------------------------

void TQSGPSBabelCapabilityOption::Assign(const TQSGPSBabelCapabilityOption* source) {
    if (!source || source == this) return;
    *this = *source;
}

// The capability owns the option. The pointer stays good when more options are added, because the
// vector moves the owning pointers and not the options; Load relies on this when it copies one
// option into the next.
TQSGPSBabelCapabilityOption* TQSGPSBabelCapability::AddOption() {
    Options.push_back(std::make_unique<TQSGPSBabelCapabilityOption>());
    return Options.back().get();
}

std::string TQSGPSBabelCapability::GetOptionsText() const {
    std::string text;
    for (const auto& o : Options) {
        // Options still at their default are left out, so an untouched format gives an empty text.
        if (o->Value == o->DefaultValue) continue;
        std::string value = o->Value;
        // A comma separates the options, so a value holding one must be quoted, with its inner
        // quotes doubled: a"b becomes "a""b".
        if (value.find_first_of(" \",") != std::string::npos) value = "\"" + ReplaceAll(value, "\"", "\"\"") + "\"";
        if (!text.empty()) text += ",";
        text += o->Name + "=" + value;
    }
    return text;
}

// Gathers type, connection and modes into one mask that ListCapabilities can test at once. Modes
// has one bit for each of the listing's six mode columns, as set by Load. Columns "rw----" give
// Modes 0x03, and from that 0x0100 for the pair plus 0x4000 and 0x0800 for its two halves.
uint16_t TQSGPSBabelCapability::GetFlags() const {
    uint16_t f = 0;
    if (FormatType == gftSerial) f |= 0x0001;
    if (FormatType == gftFile) f |= 0x0002;
    if (DeviceFlags & gdfUSB) f |= 0x0004;
    if (DeviceFlags & gdfSerialPort) f |= 0x0008;
    if (CanWrite()) f |= 0x0010;
    if (CanRead()) f |= 0x0020;
    // These three flags are set when either column of a pair is present; the six after them each
    // stand for a single column.
    if (Modes & 0x30) f |= 0x0040;
    if (Modes & 0x0C) f |= 0x0080;
    if (Modes & 0x03) f |= 0x0100;
    if (Modes & 0x20) f |= 0x0200;
    if (Modes & 0x08) f |= 0x0400;
    if (Modes & 0x02) f |= 0x0800;
    if (Modes & 0x10) f |= 0x1000;
    if (Modes & 0x04) f |= 0x2000;
    if (Modes & 0x01) f |= 0x4000;
    return f;
}

// ---------------------------------------------------------------------------

TQSGPSBabelCapability* TQSGPSBabelCapabilities::Find(const std::string& name, uint8_t formatType) const {
    // A formatType of 0 matches every type. The first match in listing order wins, and the name is
    // compared without regard to case.
    for (const auto& c : items_)
        if (SameTextAscii(c->Name, name) && (formatType == 0 || c->FormatType == formatType)) return c.get();
    return nullptr;
}

TQSGPSBabelCapability* TQSGPSBabelCapabilities::Add() {
    items_.push_back(std::make_unique<TQSGPSBabelCapability>());
    return items_.back().get();
}

// Goes over the rows twice, first for the formats and then for their options, so an option finds
// its format wherever the two stand in the listing.
void TQSGPSBabelCapabilities::Load(const TQStringList& lines) {
    Clear();
    std::vector<TQStringList> rows;
    for (const std::string& raw : lines) {
        const std::string line = TrimBlanks(raw);
        if (!line.empty()) rows.push_back(Fields(line));
    }
    for (const TQStringList& f : rows) {
        if (f.size() < 3) continue;
        uint8_t type = gftFile;
        // The index is stored as the format type, so the order of these words must agree with the
        // gft constants. The xcsv format counts as a file whatever its first field says.
        if (!SameTextAscii(f[2], "xcsv")) type = WordIndex(f[0], {"unknown", "option", "file", "serial", "internal"});
        if (type != gftFile && type != gftSerial && type != gftInternal) continue;
        TQSGPSBabelCapability* c = Add();
        c->FormatType = type;
        c->Name = f[2];
        // Column i becomes bit i, and any character but a dash sets it: "r-r---" gives 0x05. A
        // shorter field leaves the remaining bits clear.
        for (size_t i = 0; i < 6 && i < f[1].size(); ++i)
            if (f[1][i] != '-') c->Modes |= static_cast<uint8_t>(1u << i);
        if (f.size() > 3) c->Extension = RemoveChar(f[3], '.');
        if (f.size() > 4) c->Description = f[4];
    }
    for (const TQStringList& f : rows) {
        if (f.size() < 5 || !SameTextAscii(f[0], "option")) continue;
        TQSGPSBabelCapability* c = Find(f[1], 0);
        // Options of a format that was not taken in the first pass are dropped.
        if (!c) continue;
        TQSGPSBabelCapabilityOption* o = c->AddOption();
        o->Name = f[2];
        o->Description = f[3];
        o->OptionType = WordIndex(f[4], {"unknown", "integer", "float", "string", "boolean", "file", "outfile"});
        if (f.size() > 5) o->DefaultValue = f[5];
        if (f.size() > 6) o->MinValue = f[6];
        if (f.size() > 7) o->MaxValue = f[7];
        // Must come before Value is copied from the default. Otherwise the untouched option would
        // differ from its default and GetOptionsText would write it out.
        if (o->Name == "snlen" && o->DefaultValue.empty()) o->DefaultValue = "10";
        o->Value = o->DefaultValue;
        if (SameTextAscii(c->Name, "xcsv") && o->Name == "style") {
            o->Role = 1;
            // The style option is offered twice, told apart by Role. The copy is made last so that
            // it takes over the finished description, default and value.
            TQSGPSBabelCapabilityOption* copy = c->AddOption();
            copy->Assign(o);
            copy->Name = "style_out";
            copy->Role = 2;
        }
    }
}

// ---------------------------------------------------------------------------

TQSGPSBabelWrapper::TQSGPSBabelWrapper() : ProcessMessages(DefaultProcessMessages) {}

TQSGPSBabelWrapper::~TQSGPSBabelWrapper() = default;

int TQSGPSBabelWrapper::CompareVersion(int32_t major, int32_t minor, int32_t patch) const {
    // Weighs the parts into one number, so 1.2.8 becomes 1002008. The order holds while minor and
    // patch stay below 1000; 64 bits keep a large major number from overflowing.
    const int64_t mine = int64_t{VersionMajor} * 1000000 + int64_t{VersionMinor} * 1000 + VersionPatch;
    const int64_t other = int64_t{major} * 1000000 + int64_t{minor} * 1000 + patch;
    return mine > other ? 1 : mine < other ? -1 : 0;
}

bool TQSGPSBabelWrapper::Setup(const std::string& exePath, bool queryFilters, bool queryCapabilities) {
    ExePath = exePath;
    VersionMajor = VersionMinor = VersionPatch = 0;
    // A GPSBabel that does not answer offers no formats, not an earlier one's.
    Capabilities.Clear();
    std::string line;
    // A run that ends with exit code 1 also counts as no answer here, since its result is not 0.
    const bool ok = ExecuteFirstLine({"-p", "", "-V"}, line, 0) == 0 &&
                    ReadGPSBabelVersion(line, VersionMajor, VersionMinor, VersionPatch);
    // How this query and the one for the formats end does not affect Ready; only the version query
    // decides that.
    if (ok && queryFilters) ExecuteToList({"-%0"}, Filters, 0);
    if (ok && queryCapabilities) {
        // Versions before 1.2.5 are not asked at all, and their list of formats stays empty.
        const char* query = CompareVersion(1, 2, 8) >= 0 ? "-^3" : CompareVersion(1, 2, 5) >= 0 ? "-^2" : nullptr;
        TQStringList lines;
        if (query && ExecuteToList({query}, lines, 0) == 0) Capabilities.Load(lines);
    }
    if (ok) {
        // Load does not set the connection of a device, so it is added here by name. It has to
        // follow Load, which builds the entries anew.
        static const struct {
            const char* name;
            uint8_t flags;
        } devices[] = {{"baroiq", gdfSerialPort}, {"delbin", gdfUSB},          {"garmin", gdfSerialPort | gdfUSB},
                       {"dg-100", gdfSerialPort}, {"m241", gdfSerialPort},     {"magellan", gdfSerialPort},
                       {"mtk", gdfSerialPort},    {"navilink", gdfSerialPort}, {"skytraq", gdfSerialPort},
                       {"wbt", gdfSerialPort}};
        for (const auto& d : devices)
            if (TQSGPSBabelCapability* c = Capabilities.Find(d.name, gftSerial)) c->DeviceFlags = d.flags;
    }
    Ready = ok;
    return Ready;
}

// Gives the first line that is not blank, or an empty text if there is none. After a failed run
// this may be the error line that Execute added.
uint32_t TQSGPSBabelWrapper::ExecuteFirstLine(const TQStringList& args, std::string& firstLine, int showMode) {
    TQStringList lines;
    const uint32_t result = Execute(args, lines, showMode);
    firstLine.clear();
    for (const std::string& l : lines) {
        firstLine = TrimBlanks(l);
        if (!firstLine.empty()) break;
    }
    return result;
}

// Returns the number of bytes taken from pending_, not the number of lines. A cut character stays
// there for the next call unless all is set.
size_t TQSGPSBabelWrapper::Flush(TQStringList& lines, bool all) {
    return FlushGPSBabelOutput(pending_, all, ReplaceOutput, lines);
}

uint32_t TQSGPSBabelWrapper::Execute(const TQStringList& args, TQStringList& lines, int /*showMode*/) {
    if (running_) {
        // A handler run during a run asked for another: nesting would mix the
        // two outputs and stop the first one's polling.
        lines.push_back("Error executing GPSBabel: GPSBabel is already running");
        return kGPSBabelException;
    }
    // Resets the flag on every way out, including the early returns below and exceptions that are
    // not caught here.
    struct TRunning {
        bool& flag;
        explicit TRunning(bool& f) : flag(f) { flag = true; }
        ~TRunning() { flag = false; }
    } running(running_);

    // A stop asked for before the run is forgotten; it counts only when a handler sets it while
    // the run goes on.
    StopRequested = false;
    Stopped = false;
    uint32_t result = 0;
    if (ReplaceOutput) lines.clear();
    pending_.clear();
    try {
        if (!platform::FileExists(ExePath)) return kGPSBabelNoExecutable;
        platform::TChildProcess child;
        child.SetTimeout(TimeoutMs);
        child.SetOutputBound(OutputBound);
        int error = 0;
        switch (child.Start(ExePath, args, error)) {
        case platform::TChildProcess::TStart::PipeFailed:
            return kGPSBabelNoPipe;
        case platform::TChildProcess::TStart::SpawnFailed:
            // The system's error code goes into the upper 16 bits, where GPSBabelResultText reads
            // it back with a shift.
            return kGPSBabelNoProcess | (static_cast<uint32_t>(error & 0xFFFF) << 16);
        case platform::TChildProcess::TStart::Started:
            break;
        }
        std::vector<char> buffer(kReadBufferSize);
        for (;;) {
            if (StopRequested && !Stopped) {
                child.Kill();
                Stopped = true;
                break;
            }
            // The end is learnt before reading, not after: once the child has ended, the loop
            // below can read until nothing is left. The other way round, output written between
            // the read and the end would be lost.
            const bool ended = child.Wait(kPollMs);
            size_t got = 0;
            while (ended || got < kReadPerPoll) {
                const size_t n = child.Read(buffer.data(), kReadBufferSize - 1);
                if (n == 0) break;
                pending_.append(buffer.data(), n);
                got += n;
            }
            // Without FlushWhileRunning the bytes gather in pending_ until the end. The handler is
            // called only when something was converted.
            if (!pending_.empty() && FlushWhileRunning && Flush(lines, false) > 0 && OnOutput) OnOutput(this);
            if (ProcessMessages) ProcessMessages();
            if (ended) break;
        }
        using TEnd = platform::TChildProcess::TEnd;
        // A stopped run drops what was not yet handed on and returns 0 like a successful one, so
        // callers must look at Stopped to tell them apart.
        if (Stopped) {
            pending_.clear();
        } else if (child.End() == TEnd::Lost) {
            pending_.clear();
            // Caught at the end of this method, where it becomes an error line and
            // kGPSBabelException.
            throw EQSError("the end of GPSBabel could not be learnt (its exit code is unknown)");
        } else if (child.End() == TEnd::TimedOut || child.End() == TEnd::OutputBounded) {
            pending_.clear();
            throw EQSError(child.End() == TEnd::TimedOut
                               ? "no end within " + std::to_string((TimeoutMs + 999) / 1000) + " s"
                               : "more than " + std::to_string(OutputBound) + " bytes of output");
        } else {
            const int code = child.ExitCode();
            // Exit codes 0 and 1 both deliver the remaining output, and 1 is marked with its own
            // bit. Any other code drops it: code 3 gives kGPSBabelExitCode with 3 in the upper 16
            // bits. Lines handed on while GPSBabel ran stay.
            if (code != 0 && code != 1) {
                result |= kGPSBabelExitCode | (static_cast<uint32_t>(code & 0xFFFF) << 16);
                pending_.clear();
            }
            if (result == 0) {
                if (Flush(lines, true) > 0 && OnOutput) OnOutput(this);
                if (code == 1) result |= kGPSBabelExitOne;
            }
        }
    } catch (const EQSError& e) {
        // Appended even when ReplaceOutput is set, so it follows whatever lines already holds.
        lines.push_back(std::string("Error executing GPSBabel: ") + e.what());
        result |= kGPSBabelException;
    }
    pending_.clear();
    return result;
}

void TQSGPSBabelWrapper::ListCapabilities(uint16_t mask, TQStringList& strings,
                                          std::vector<TQSGPSBabelCapability*>& objects, bool clearFirst) const {
    if (clearFirst) {
        strings.clear();
        objects.clear();
    }
    for (int i = 0; i < Capabilities.Count(); ++i) {
        TQSGPSBabelCapability* c = Capabilities.Get(i);
        // Every bit of the mask must be present, so a mask of 0 lists all formats. The pointers
        // still belong to Capabilities and must not be kept across a Setup, which clears the list.
        if ((c->GetFlags() & mask) == mask) {
            strings.push_back(c->Description);
            objects.push_back(c);
        }
    }
}

// ---------------------------------------------------------------------------

size_t FlushGPSBabelOutput(std::string& pending, bool all, bool replaceOutput, TQStringList& lines) {
    // While GPSBabel runs a character may be cut between two reads: its
    // first bytes wait for the rest.
    const size_t complete = all ? pending.size() : CompleteUtf8Length(pending);
    // Lines stays as it was, even when output is to be replaced.
    if (complete == 0) return 0;
    std::string text = platform::Utf8ToCp1252(std::string_view(pending).substr(0, complete));
    pending.erase(0, complete);
    // Pairs of carriage returns lose one until none stand together.
    std::string squeezed;
    if (text.find("\r\r") == std::string::npos) {
        squeezed = std::move(text);
    } else {
        squeezed.reserve(text.size());
        // A carriage return is skipped when the last one kept is also a carriage return, so three
        // of them before a line feed end up as one CR LF.
        for (char c : text)
            if (!(c == '\r' && !squeezed.empty() && squeezed.back() == '\r')) squeezed.push_back(c);
    }
    // When replacing, lines holds just this piece, split at its breaks. Otherwise the whole piece
    // is added as one entry with its line breaks still inside.
    if (replaceOutput)
        SetLinesText(lines, squeezed);
    else
        lines.push_back(squeezed);
    return complete;
}

bool ReadGPSBabelVersion(const std::string& line, int32_t& major, int32_t& minor, int32_t& patch) {
    major = minor = patch = 0;
    if (!StartsWithText(line, "GPSBabel Version")) return false;
    TQStringList parts;
    // 16 is the length of "GPSBabel Version". "GPSBabel Version 1.8.0" gives the parts 1, 8 and 0,
    // while "1.8" is refused for having only two.
    SplitText(TrimBlanks(std::string_view(line).substr(16)), parts, '.');
    // Read into a local array first, so the caller's numbers stay 0 if a later part is not a
    // number.
    int32_t v[3] = {0, 0, 0};
    if (parts.size() != 3) return false;
    for (size_t i = 0; i < 3; ++i)
        if (!TryStrToInt(parts[i], v[i])) return false;
    major = v[0];
    minor = v[1];
    patch = v[2];
    return true;
}

// The exception and exit code 1 results have no text here and give an empty one on their own.
std::string GPSBabelResultText(uint32_t result) {
    const std::string n = std::to_string(result >> 16);
    std::string text;
    if (result & kGPSBabelNoExecutable) text = "Unable to locate GPSBabel executable";
    if (result & kGPSBabelNoPipe) text = "Windows API Error: Failed to create named pipe";
    if (result & kGPSBabelNoProcess) text = "Failed to execute GPSBabel (Error code: " + n + ")";
    if (result & kGPSBabelExitCode) text = "GPSBabel processing error (" + n + ")";
    return text;
}

// Tells FilterGPSBabelOutput what to do with a line: 0 keeps it, 1 puts text in its place, 2 drops
// it, and 3 puts text at the top of the output.
int GPSBabelFriendlyLine(const std::string& line, std::string& text) {
    static const struct {
        const char* line;
        int code;
        const char* text;
    } rows[] = {
        {"delbin: no DeLorme PN found", 1, "Unable to locate a DeLorme PN unit on any USB port."},
        {"[ERROR] SetupDiEnumDeviceInterfaces: The system cannot find the path specified.", 2, ""},
        {"[ERROR] SetupDiEnumDeviceInterfaces: The device is not ready.", 2, ""},
        {"[ERROR] Get_Time: Unknown date/time protocol", 2, ""},
        {"GARMIN:Can't init usb:", 3, "Unable to locate a Garmin unit on any USB port."},
        {"If so, send GPX file to it, don't use this module.", 1, "  Simply copy GPX file(s) to these units."},
        {"[ERROR] GPS_Packet_Read: Timeout.  No data received.", 2, ""},
    };
    text.clear();
    // The table is searched before the prefix test below, so "GARMIN:Can't init usb:" gets its own
    // text and code 3, and not the general one for a port.
    for (const auto& r : rows)
        if (SameTextAscii(line, r.line)) {
            text = r.text;
            return r.code;
        }
    if (StartsWithText(line, "GARMIN:Can't init ")) {
        // 18 is the length of the prefix, so what follows it, such as "/dev/ttyS0", ends the
        // message.
        text = "Unable to communicate with a Garmin unit on " + line.substr(18);
        return 1;
    }
    if (SameTextAscii(line, "NAVILINK: Read Error")) {
        text = "Unable to communicate with a NaviGPS unit.";
        return 1;
    }
    if (SameTextAscii(line, "MAGPROTO: Read Error")) {
        text = "Unable to communicate with a Magellan unit.";
        return 1;
    }
    return 0;
}

void FilterGPSBabelOutput(TQStringList& lines) {
    TQStringList result;
    for (const std::string& line : lines) {
        std::string text;
        switch (GPSBabelFriendlyLine(line, text)) {
        case 1: result.push_back(text); break;
        case 2: break;
        case 3: result.insert(result.begin(), text); break;
        default: result.push_back(line); break;
        }
    }
    lines = std::move(result);
}

std::string LocateGPSBabel(const std::string& kindFolderFile, const std::string& searchPath) {
    auto runnable = [](const std::string& path) {
        // A file without execute permission is passed over and the search goes on.
        return platform::FileExists(path) && ::access(platform::NativePath(path).c_str(), X_OK) == 0;
    };
    if (!kindFolderFile.empty() && runnable(kindFolderFile)) return kindFolderFile;
    size_t start = 0;
    // Start ends up one past the size after the last folder, which ends the loop. An empty search
    // path gets one pass with an empty folder and finds nothing.
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos) end = searchPath.size();
        std::string folder = searchPath.substr(start, end - start);
        // An empty entry in a search path conventionally means the current folder; it is skipped
        // so that no program is taken from there.
        if (!folder.empty()) {
            if (folder.back() != '/') folder += '/';
            if (runnable(folder + "gpsbabel")) return folder + "gpsbabel";
        }
        start = end + 1;
    }
    return {};
}

std::string FindGPSBabelExecutable() {
    // Only the data folders' "GPSBabel" folders: never a "gpsbabel" that
    // happens to lie in the current folder.
    std::string inKindFolder;
    // The user's data folder is looked at before the application's. Without a controller instance
    // only the search path is left.
    if (TQControlerIO* io = TQControlerIO::AccessInstance(0))
        for (const std::string& root : {io->GetUserDataFolder(), io->GetAppDataFolder()}) {
            if (root.empty()) continue;
            std::string path = root;
            if (!platform::IsPathDelimiter(path.back())) path += '/';
            path += "GPSBabel/gpsbabel";
            if (platform::FileExists(path)) {
                inKindFolder = path;
                break;
            }
        }
    const char* path = std::getenv("PATH");
    // The usual folders stand in only when PATH is not set; a PATH that is set but empty is used
    // as it is.
    return LocateGPSBabel(inKindFolder, path ? path : "/usr/local/bin:/usr/bin:/bin");
}
