#pragma once
// Live tracking: GPSBabel reads the receiver in real time (Garmin PVT or NMEA
// on a port) and prints one position line per fix through our style file;
// the tracker keeps GPSBabel running, restarts it after an interval when it
// ends (saying why and that it retries), and turns the newest line into the
// current position. Everything runs
// on the GUI thread: the child's output is polled by a 10 ms timer and the
// restart waits on a timer, so no call holds the GUI thread for a whole run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/base/QStrUtils.h"

namespace platform {
class TChildProcess;
class TTimer;
} // namespace platform

// What an empty or unreadable field, and a position not yet received, read.
inline constexpr double kTrackerNoValue = -23522374.0;

// A position line: "BNNMEA_POS" and six fields split by the comma-text rule
// (latitude, longitude, altitude, speed, heading, one unused), numbers with
// '.' whatever the user's decimal separator. False unless it has exactly
// seven fields; values[5] receives the five numbers, kTrackerNoValue for a
// field that is empty or no number.
bool ReadTrackerPositionLine(std::string_view line, double values[5]);

// Moves the whole lines of GPSBabel's pending output (UTF-8) into lines as
// the program's text, empty lines left out; an unended line waits unless
// all is set or it has grown past 64 KB. True when a line was added.
// scanned: how many bytes at the front of pending were already looked at
// (they hold no line end); kept between calls, so that each byte is looked
// at once however the output arrives.
bool CutTrackerOutput(std::string& pending, size_t& scanned, bool all, TQStringList& lines);
// The same for pending output not looked at before.
bool CutTrackerOutput(std::string& pending, bool all, TQStringList& lines);

// The ports a receiver may be on: the system's serial and USB serial ports,
// then its Bluetooth serial ports ("/dev/rfcomm0" ...), at most ten of each,
// read from sysfsRoot + "class/tty".
void ListLiveTrackingPorts(TQStringList& ports, const std::string& sysfsRoot = "/sys/");

class TQSGPSBabelNMEATracker {
public:
    using TNotify = std::function<void(TQSGPSBabelNMEATracker* sender)>;

    TQSGPSBabelNMEATracker();
    ~TQSGPSBabelNMEATracker(); // a running GPSBabel is killed and reaped; no event is called
    TQSGPSBabelNMEATracker(const TQSGPSBabelNMEATracker&) = delete;
    TQSGPSBabelNMEATracker& operator=(const TQSGPSBabelNMEATracker&) = delete;

    uint8_t ShowMode = 0;
    TQStringList Lines; // GPSBabel's output lines not yet handled
    std::string Folder; // holds the style file (and may hold "gpsbabel"), with a trailing '/'
    TNotify OnStateChanged, OnPosition, OnMessage;
    std::string LastMessage;
    uint8_t Protocol = 0; // 0 Garmin PVT, 1 NMEA
    TQStringList Ports;
    int32_t PortIndex = -1;
    double Interval = 7.0; // seconds between the end of a run and the next start
    double FixTime = kTrackerNoValue;

    // Where GPSBabel is looked for after Folder (a PATH-style list) and the
    // serial ports offered; tests replace both.
    std::string SearchPath;
    std::function<void(TQStringList& ports)> ListSerialPorts;

    void SetFolder(const std::string& folder);
    static void ListProtocols(TQStringList& strings);
    void SetProtocol(int protocol);
    void SetPortIndex(int index);
    bool IsRunning() const { return running_; }
    void SetRunning(bool running);
    void Start();
    // Asks the run to end: GPSBabel is killed at the next poll, then the
    // tracker reports that it stopped. False when not running or already
    // stopping.
    bool Stop();
    // Handles the queued lines: the newest position that differs from the
    // stored one is taken, else the first message is reported when new.
    void ProcessLines();
    // Stores the position of a line that differs from the stored one.
    bool ParsePosition(std::string_view line);

    double GetAltitude() const { return altitude_; }
    double GetHeading() const { return heading_; }
    double GetLatitude() const { return latitude_; }
    double GetLongitude() const { return longitude_; }
    double GetSpeed() const { return speed_; }

    // The arguments GPSBabel runs with for the source passed on; empty when
    // the protocol or the port is missing.
    TQStringList RunArguments() const;
    // The running GPSBabel's process id, 0 when none runs.
    int GPSBabelProcessId() const;
    // The text a refused start reports.
    static const char* CommaInStylePathText();

private:
    void FillPorts();
    void PassSource();
    void RunGPSBabel();
    void Poll();
    void RunEnded();
    void RestartCheck();
    void TakeOutput(bool all);

    double altitude_ = kTrackerNoValue, heading_ = kTrackerNoValue, latitude_ = kTrackerNoValue,
           longitude_ = kTrackerNoValue, speed_ = kTrackerNoValue;
    bool running_ = false;  // a run session exists (the old worker thread)
    bool ending_ = false;   // told to end
    std::string exePath_;
    std::string inputFormat_, port_;
    int32_t intervalMs_ = 1000;
    double lastRunEnd_ = 0; // platform clock, days
    std::string pending_;   // output not yet cut into lines
    size_t scanned_ = 0;    // bytes of pending_ already looked at for a line end
    std::string runMessage_; // the newest message of the present run
    std::unique_ptr<platform::TChildProcess> child_;
    std::unique_ptr<platform::TTimer> pollTimer_;
    std::unique_ptr<platform::TTimer> restartTimer_;
};
