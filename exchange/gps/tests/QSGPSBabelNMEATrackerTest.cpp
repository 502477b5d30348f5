// The live tracker: reading position lines (under both decimal separators),
// choosing among queued lines, and its GPSBabel runs with the stand-in
// program on fake timers and a fake clock (start, restart after the
// interval, stop, destruction while running, refused starts).
#include "exchange/gps/QSGPSBabelNMEATracker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <signal.h>
#include <string>
#include <unistd.h>

#include "display/view/tests/support/FakeClock.h"
#include "foundation/base/tests/support/DecimalSeparator.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gui/Timer.h"
#include "exchange/tests/support/ExchangeFiles.h"

using testsupport::kFake;

namespace {

const char kWellington[] = "BNNMEA_POS,-41.2865,174.7762,12.5,0,90,x";

struct Events {
    int state = 0, position = 0, message = 0;
    bool lastRunning = false;
    void Attach(TQSGPSBabelNMEATracker& t) {
        t.OnStateChanged = [this](TQSGPSBabelNMEATracker* s) {
            ++state;
            lastRunning = s->IsRunning();
        };
        t.OnPosition = [this](TQSGPSBabelNMEATracker*) { ++position; };
        t.OnMessage = [this](TQSGPSBabelNMEATracker*) { ++message; };
    }
};

class TrackerLines : public DecimalSeparatorTest {};

TEST_P(TrackerLines, TheNewestChangedPositionIsTakenWithFullStopsWhateverTheSeparator) {
    FakeClock clock;
    clock.SetMs(5000);
    const double kNo = kTrackerNoValue;
    struct Row {
        const char* what;
        TQStringList lines; // oldest first, after kWellington was taken
        bool position;      // OnPosition called
        double lat, lon, alt, speed, heading;
        std::string message; // LastMessage afterwards
    } const rows[] = {
        {"same again", {kWellington}, false, -41.2865, 174.7762, 12.5, 0, 90, ""},
        {"eight fields", {"BNNMEA_POS,-41,174,1,2,3,x,y"}, false, -41.2865, 174.7762, 12.5, 0, 90, ""},
        {"blank inside a field", {"BNNMEA_POS,-41,174,1 5,2,3,x"}, false, -41.2865, 174.7762, 12.5, 0, 90, ""},
        {"empty altitude", {"BNNMEA_POS,-41.2865,174.7762,,0,90,x"}, true, -41.2865, 174.7762, kNo, 0, 90, ""},
        {"unreadable speed and a plus", {"  BNNMEA_POS,+1.5,2,3,fast,1e1,x  "}, true, 1.5, 2, 3, kNo, 10, ""},
        {"decimal comma is no number", {"BNNMEA_POS,-41.2865,174.7762,12.5,0,\"9,5\",x"}, true, -41.2865, 174.7762,
         12.5, 0, kNo, ""},
        {"newer of two", {"BNNMEA_POS,-41,174,1,2,3,x", "BNNMEA_POS,-42,175,1,2,3,x"}, true, -42, 175, 1, 2, 3, ""},
        {"newer equal, older tried", {"BNNMEA_POS,-41,174,1,2,3,x", kWellington}, true, -41, 174, 1, 2, 3, ""},
        {"first message", {"", "Error: no device", "later one", "BNNMEA_POS,-41,174,1,2,3,x"}, true, -41, 174, 1, 2,
         3, "Error: no device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TQSGPSBabelNMEATracker t;
        Events e;
        e.Attach(t);
        t.Lines = {kWellington};
        t.ProcessLines();
        ASSERT_EQ(e.position, 1);
        EXPECT_DOUBLE_EQ(t.GetLatitude(), -41.2865);
        EXPECT_DOUBLE_EQ(t.FixTime, FakeClock::kBaseDay + 5000 / platform::kMSecsPerDay);
        clock.SetMs(9000);
        // A message is not reported when a position is taken in the same pass.
        t.LastMessage.clear();
        t.Lines = row.lines;
        t.ProcessLines();
        EXPECT_TRUE(t.Lines.empty());
        EXPECT_EQ(e.position, row.position ? 2 : 1);
        EXPECT_EQ(e.message, 0);
        EXPECT_EQ(t.LastMessage, row.message);
        EXPECT_DOUBLE_EQ(t.GetLatitude(), row.lat);
        EXPECT_DOUBLE_EQ(t.GetLongitude(), row.lon);
        EXPECT_DOUBLE_EQ(t.GetAltitude(), row.alt);
        EXPECT_DOUBLE_EQ(t.GetSpeed(), row.speed);
        EXPECT_DOUBLE_EQ(t.GetHeading(), row.heading);
        EXPECT_DOUBLE_EQ(t.FixTime, FakeClock::kBaseDay + (row.position ? 9000 : 5000) / platform::kMSecsPerDay);
        clock.SetMs(5000);
    }
}

INSTANTIATE_DECIMAL_SEPARATORS(TrackerLines);

// Lines without quotes are split in place; the answer is the general
// comma-text split's (a quote after a NUL sends a line through that split
// and changes nothing else, for the split stops at a NUL).
TEST(Tracker, SplittingInPlaceAgreesWithTheCommaTextSplit) {
    using namespace std::string_literals;
    const struct {
        std::string line;
        bool position;
    } rows[] = {
        {"BNNMEA_POS,1,2,3,4,5,6", true},
        {"BNNMEA_POS,1,2,3,4,5,", true},  // a comma at the end: an empty seventh field
        {"BNNMEA_POS,1,2,3,4,5,,", false}, // and one more
        {"BNNMEA_POS,1,2,3,4,5", false},
        {"BNNMEA_POS 1 2\t3 4 5 6", true},
        {"BNNMEA_POS , 1 ,2, 3 ,4,5,6 ", true},
        {"  BNNMEA_POS,1,2,3,4,5,6", false}, // the queue's lines are trimmed first
        {"BNNMEA_POS,1,,3,4,5,6", true},
        {"BNNMEA_POS,,,,,,", true},
        {"BNNMEA_POS,,,,,,,", false},
        {"BNNMEA_POS,1,2,3,4,5,6,\t", true},
        {"BNNMEA_POS,1,2,3,4,5,6\0,7"s, true},
        {"BNNMEA_POSX,1,2,3,4,5,6", true}, // the tag is the first ten characters
        {"BNNMEA_PO,1,2,3,4,5,6", false},
        {"BNNMEA_POS,1,2,3,4,5,6,7,8,9,10", false},
        {"BNNMEA_POS,1e400,-0,0x1,.5,5.,6", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        double fast[5] = {}, general[5] = {};
        EXPECT_EQ(ReadTrackerPositionLine(row.line, fast), row.position);
        EXPECT_EQ(ReadTrackerPositionLine(row.line + "\0\""s, general), row.position);
        for (int i = 0; row.position && i < 5; ++i) {
            EXPECT_EQ(fast[i], general[i]) << i;
        }
    }
}

TEST(Tracker, AMessageIsReportedOnceUntilItChanges) {
    TQSGPSBabelNMEATracker t;
    Events e;
    e.Attach(t);
    const struct {
        TQStringList lines;
        int messages;
        std::string last;
    } steps[] = {{{"  ", "Device not found"}, 1, "Device not found"},
                 {{"Device not found"}, 1, "Device not found"},
                 {{"Other"}, 2, "Other"},
                 {{}, 2, "Other"}};
    for (const auto& step : steps) {
        t.Lines = step.lines;
        t.ProcessLines();
        EXPECT_EQ(e.message, step.messages);
        EXPECT_EQ(t.LastMessage, step.last);
    }
    EXPECT_EQ(e.position, 0);
}

TEST(Tracker, PortsFollowTheProtocolAndTheSourceBecomesTheArguments) {
    TQSGPSBabelNMEATracker t;
    TQStringList serial = {"/dev/ttyUSB0", "/dev/ttyS1"};
    t.ListSerialPorts = [&](TQStringList& ports) { ports.insert(ports.end(), serial.begin(), serial.end()); };
    TQStringList protocols;
    TQSGPSBabelNMEATracker::ListProtocols(protocols);
    EXPECT_EQ(protocols, (TQStringList{"Garmin PVT", "NMEA"}));
    t.SetProtocol(1);
    EXPECT_EQ(t.Ports, serial);
    EXPECT_EQ(t.PortIndex, 0);
    t.SetPortIndex(7);
    EXPECT_EQ(t.PortIndex, 1);
    t.SetPortIndex(-3);
    EXPECT_EQ(t.PortIndex, 0);
    t.SetProtocol(0);
    EXPECT_EQ(t.Ports, (TQStringList{"USB", "/dev/ttyUSB0", "/dev/ttyS1"}));
    serial.clear();
    t.SetProtocol(1);
    EXPECT_TRUE(t.Ports.empty());
    EXPECT_EQ(t.PortIndex, -1);
    t.SetPortIndex(2);
    EXPECT_EQ(t.PortIndex, -1);
}

// GPSBabel's output arriving in pieces of any size is cut into the lines it
// gives at once; after each cut every byte left has been looked at (the scan
// goes on from there); an unended line is taken once it reaches 64 KB.
TEST(TrackerOutput, PiecesOfAnySizeAreCutAsTheWholeAndTheLongLineBoundHolds) {
    const std::string input = "BNNMEA_POS,-41.2865,174.7762,12.5,0,90,x\r\n\r\n"
                              "nmea: caf\xC3\xA9 not ready\r\r\n"
                              "BNNMEA_POS,-41.3,174.8,1,2,3,x\n\n\n"
                              "GARMIN:Can't init usb:\n"
                              "last line without an end";
    TQStringList expected;
    {
        std::string whole = input;
        ASSERT_TRUE(CutTrackerOutput(whole, true, expected));
    }
    ASSERT_EQ(expected, (TQStringList{"BNNMEA_POS,-41.2865,174.7762,12.5,0,90,x", "nmea: caf\xE9 not ready",
                                      "BNNMEA_POS,-41.3,174.8,1,2,3,x", "GARMIN:Can't init usb:",
                                      "last line without an end"}));
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{16}, size_t{64},
                               input.size()}) {
        SCOPED_TRACE(piece);
        std::string pending;
        size_t scanned = 0;
        TQStringList lines;
        for (size_t at = 0; at < input.size(); at += piece) {
            pending.append(input, at, piece);
            CutTrackerOutput(pending, scanned, at + piece >= input.size(), lines);
            EXPECT_EQ(scanned, pending.size());
            EXPECT_EQ(pending.find('\n'), std::string::npos);
        }
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(pending.empty());
    }
    // 150 000 bytes without a line end, 1000 at a time: taken at 64 KB.
    std::string pending;
    size_t scanned = 0;
    TQStringList lines;
    for (int i = 0; i < 150; ++i) {
        pending.append(1000, 'x');
        CutTrackerOutput(pending, scanned, i == 149, lines);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 66000u);
    EXPECT_EQ(lines[1].size(), 66000u);
    EXPECT_EQ(lines[2].size(), 18000u);
}

// A tracker whose folder holds a copy of the stand-in named "gpsbabel" with
// the given script, and nothing found on the search path.
struct Rig {
    testsupport::TempDir dir;
    platform::TFakeTimers timers;
    FakeClock clock;
    std::unique_ptr<TQSGPSBabelNMEATracker> t = std::make_unique<TQSGPSBabelNMEATracker>();
    Events e;

    explicit Rig(const std::string& script, const std::string& sub = "") {
        const std::string folder = dir / sub;
        if (!sub.empty()) std::filesystem::create_directories(platform::NativePath(folder));
        std::filesystem::copy_file(kFake, platform::NativePath(folder + "gpsbabel"));
        testsupport::WriteFile(folder + "gpsbabel.script", script);
        t->SetFolder(folder);
        t->SearchPath = "";
        t->ListSerialPorts = [](TQStringList&) {};
        e.Attach(*t);
    }
    std::string Args() const { return testsupport::ReadFile(dir / "gpsbabel.args"); }
    // Polls on the fake timers (the stand-in runs in real time) until done,
    // at most two minutes of real time: only a fault takes that long.
    template <class F>
    bool Pump(F done) {
        for (int i = 0; i < 24000 && !done(); ++i) {
            timers.Advance(10);
            if (!done()) ::usleep(5000);
        }
        return done();
    }
};

bool ProcessGone(int pid) { return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH; }

TEST(Tracker, AnEndedGPSBabelStartsAgainOnlyAfterMoreThanTheInterval) {
    Rig rig("out BNNMEA_POS,-41.2865,174.7762,12.5,0,90,x\nexit 0\n");
    TQSGPSBabelNMEATracker& t = *rig.t;
    t.Start();
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(rig.e.state, 1);
    EXPECT_TRUE(rig.e.lastRunning);
    ASSERT_TRUE(rig.Pump([&] { return t.GPSBabelProcessId() == 0; }));
    EXPECT_EQ(rig.e.position, 1);
    EXPECT_DOUBLE_EQ(t.GetLongitude(), 174.7762);
    EXPECT_EQ(rig.Args(), "-T\n-i\ngarmin\n-f\nusb:\n-o\nxcsv,style=" + rig.dir.Path() +
                              "bnlivetracking.style\n-F\n-\n");
    // The run ended at clock 0; the next may start once more than 7 s passed.
    rig.timers.Advance(6990);
    rig.clock.SetMs(6990);
    for (int ms = 6991; ms <= 7002; ++ms) {
        rig.clock.SetMs(ms);
        rig.timers.Advance(1);
        EXPECT_EQ(t.GPSBabelProcessId() != 0, ms > 7000) << ms;
        if (t.GPSBabelProcessId() != 0) break;
    }
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(rig.e.state, 1);
    // Stopped while waiting to restart: reported at the next poll, and
    // nothing starts afterwards.
    ASSERT_TRUE(rig.Pump([&] { return t.GPSBabelProcessId() == 0; }));
    EXPECT_TRUE(t.Stop());
    rig.timers.Advance(10);
    EXPECT_EQ(rig.e.state, 2);
    EXPECT_FALSE(rig.e.lastRunning);
    rig.clock.SetMs(30000);
    rig.timers.Advance(30000);
    EXPECT_EQ(t.GPSBabelProcessId(), 0);
    EXPECT_FALSE(t.IsRunning());
}

TEST(Tracker, StopKillsGPSBabelAtTheNextPollAndReportsNotRunning) {
    Rig rig("out BNNMEA_POS,-41.2865,174.7762,12.5,0,90,x\nignoreterm\nsleep 60000\n");
    TQSGPSBabelNMEATracker& t = *rig.t;
    t.Start();
    ASSERT_TRUE(rig.Pump([&] { return rig.e.position == 1; }));
    const int pid = t.GPSBabelProcessId();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(t.Stop());
    EXPECT_FALSE(t.Stop());
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(rig.e.state, 1);
    rig.timers.Advance(10);
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(rig.e.state, 2);
    EXPECT_FALSE(rig.e.lastRunning);
    EXPECT_FALSE(t.Stop());
}

TEST(Tracker, FixesCutAcrossPollsOrSharingOneAreReadWhole) {
    // The last piece comes only once the test has seen the fixes before it
    // (the stand-in waits for the file "gpsbabel.go"), so a loaded machine
    // cannot read it together with them.
    Rig rig("raw BNNMEA_POS,-41.28\nsleep 200\n"
            "raw 65,174.7762,12.5,0,90,x\\nBNNMEA_POS,-41.3,174.8,1,2,3,x\\nBNNMEA_POS,-41.4,174.9,1,2,3,x\\nBNNMEA_POS,-4\n"
            "waitfor go\nraw 2.5,175,1,2,3,x\\n\nignoreterm\nsleep 60000\n");
    TQSGPSBabelNMEATracker& t = *rig.t;
    t.Start();
    ASSERT_TRUE(rig.Pump([&] { return rig.e.position >= 1; }));
    EXPECT_EQ(rig.e.position, 1);
    EXPECT_DOUBLE_EQ(t.GetLatitude(), -41.4);
    testsupport::WriteFile(rig.dir / "gpsbabel.go", "go");
    ASSERT_TRUE(rig.Pump([&] { return rig.e.position >= 2; }));
    EXPECT_DOUBLE_EQ(t.GetLatitude(), -42.5);
    EXPECT_EQ(rig.e.message, 0);
}

TEST(Tracker, DestroyingARunningTrackerKillsGPSBabelWithoutEvents) {
    Rig rig("out BNNMEA_POS,-41.2865,174.7762,12.5,0,90,x\nignoreterm\nsleep 60000\n");
    rig.t->Start();
    ASSERT_TRUE(rig.Pump([&] { return rig.e.position == 1; }));
    const int pid = rig.t->GPSBabelProcessId();
    rig.t.reset();
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_EQ(rig.e.state, 1);
    rig.timers.Advance(100);
    EXPECT_EQ(rig.timers.RunningCount(), 0);
}

TEST(Tracker, StartsThatCannotRunSayWhy) {
    {
        // NMEA with no serial port: GPSBabel is not run.
        Rig rig("out never\n");
        TQSGPSBabelNMEATracker& t = *rig.t;
        t.SetProtocol(1);
        EXPECT_EQ(t.PortIndex, -1);
        t.Start();
        EXPECT_TRUE(t.IsRunning());
        EXPECT_EQ(rig.e.message, 2);
        EXPECT_EQ(t.LastMessage, "Source/Port not specified; retrying in 7 s");
        EXPECT_EQ(t.GPSBabelProcessId(), 0);
        EXPECT_EQ(rig.Args(), "");
    }
    {
        // A comma in the style's folder would split GPSBabel's option.
        Rig rig("out never\n", "a,b/");
        rig.t->Start();
        EXPECT_FALSE(rig.t->IsRunning());
        EXPECT_EQ(rig.t->LastMessage, TQSGPSBabelNMEATracker::CommaInStylePathText());
        EXPECT_EQ(rig.e.message, 1);
        EXPECT_EQ(rig.e.state, 0);
    }
    {
        // No GPSBabel: nothing happens.
        Rig rig("out never\n");
        std::filesystem::remove(platform::NativePath(rig.dir / "gpsbabel"));
        rig.t->Start();
        EXPECT_FALSE(rig.t->IsRunning());
        EXPECT_EQ(rig.e.state + rig.e.message, 0);
    }
}

// A run that fails leaves tracking on and says so: why (GPSBabel's own
// message, else how it ended) and that it retries after the interval. Stop
// still ends it, and nothing starts afterwards.
TEST(Tracker, AFailedRunSaysWhyAndThatItRetriesAndStopStillWorks) {
    struct Row {
        std::string script;
        double interval;
        std::string message;
    } const rows[] = {
        {"err nmea: Can't open port '/dev/ttyUSB0'\nexit 1\n", 7, "nmea: Can't open port '/dev/ttyUSB0'; retrying in 7 s"},
        {"exit 3\n", 2.5, "GPSBabel ended with exit code 3; retrying in 2.5 s"},
        {"signal 15\n", 7, "GPSBabel was ended by signal 15; retrying in 7 s"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        Rig rig(row.script);
        TQSGPSBabelNMEATracker& t = *rig.t;
        t.Interval = row.interval;
        std::vector<std::string> shown;
        t.OnMessage = [&shown](TQSGPSBabelNMEATracker* s) { shown.push_back(s->LastMessage); };
        t.Start();
        ASSERT_TRUE(rig.Pump([&] { return t.GPSBabelProcessId() == 0 && !shown.empty() &&
                                          shown.back().find("retrying") != std::string::npos; }));
        EXPECT_EQ(shown.back(), row.message);
        EXPECT_TRUE(t.IsRunning());
        EXPECT_TRUE(t.Stop());
        rig.timers.Advance(10);
        EXPECT_FALSE(t.IsRunning());
        EXPECT_EQ(rig.e.state, 2);
        EXPECT_FALSE(rig.e.lastRunning);
        rig.clock.SetMs(60000);
        rig.timers.Advance(60000);
        EXPECT_EQ(t.GPSBabelProcessId(), 0);
    }
}

// Bluetooth serial ports (rfcomm) are offered after the serial and USB ones.
TEST(Tracker, PortsIncludeBluetoothSerialPorts) {
    testsupport::TempDir sys;
    for (const char* name : {"ttyUSB0", "rfcomm12", "rfcomm0", "rfcomm2", "rfcommX", "tty0"})
        std::filesystem::create_directories(platform::NativePath(sys / "class/tty/" + name));
    TQStringList ports{"USB"};
    ListLiveTrackingPorts(ports, sys.Path());
    EXPECT_EQ(ports, (TQStringList{"USB", "/dev/ttyUSB0", "/dev/rfcomm0", "/dev/rfcomm2", "/dev/rfcomm12"}));
}

// The installed GPSBabel reading NMEA sentences from a pseudo-terminal in
// real time and printing our style's position lines.
TEST(RealGPSBabel, ReadsNMEAFromAPortInRealTimeThroughOurStyle) {
    ASSERT_TRUE(platform::FileExists("/usr/bin/gpsbabel")) << "gpsbabel is missing: run scripts/install-deps.sh";
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string port = ::ptsname(master);
    testsupport::TempDir dir;
    std::filesystem::copy_file(std::string(BRAKON_SOURCE_DIR) + "/data/GPSBabel/bnlivetracking.style",
                               platform::NativePath(dir / "bnlivetracking.style"));
    platform::TFakeTimers timers;
    TQSGPSBabelNMEATracker t;
    Events e;
    e.Attach(t);
    t.SetFolder(dir.Path());
    t.SearchPath = "/usr/bin";
    t.ListSerialPorts = [&port](TQStringList& ports) { ports.push_back(port); };
    t.SetProtocol(1);
    t.Start();
    ASSERT_TRUE(t.IsRunning());
    ASSERT_GT(t.GPSBabelProcessId(), 0);
    auto sentence = [](const std::string& body) {
        int sum = 0;
        for (char c : body) sum ^= static_cast<unsigned char>(c);
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
        return "$" + body + tail;
    };
    const std::string fix = sentence("GPGGA,101500.00,4117.1900,S,17446.5720,E,1,08,0.9,12.5,M,19.0,M,,");
    for (int i = 0; i < 24000 && e.position == 0; ++i) {
        if (i % 20 == 0 && ::write(master, fix.data(), fix.size()) < 0) break;
        timers.Advance(10);
        ::usleep(5000);
    }
    ASSERT_EQ(e.position, 1) << t.LastMessage;
    EXPECT_NEAR(t.GetLatitude(), -41.2865, 1e-6);
    EXPECT_NEAR(t.GetLongitude(), 174.7762, 1e-6);
    EXPECT_TRUE(t.Stop());
    timers.Advance(10);
    EXPECT_FALSE(t.IsRunning());
    ::close(master);
}

// The installed GPSBabel on a port that is not there: tracking stays on,
// says GPSBabel's reason and that it retries, and stops when asked.
TEST(RealGPSBabel, AMissingPortIsReportedAndRetried) {
    ASSERT_TRUE(platform::FileExists("/usr/bin/gpsbabel")) << "gpsbabel is missing: run scripts/install-deps.sh";
    testsupport::TempDir dir;
    std::filesystem::copy_file(std::string(BRAKON_SOURCE_DIR) + "/data/GPSBabel/bnlivetracking.style",
                               platform::NativePath(dir / "bnlivetracking.style"));
    platform::TFakeTimers timers;
    TQSGPSBabelNMEATracker t;
    Events e;
    e.Attach(t);
    t.SetFolder(dir.Path());
    t.SearchPath = "/usr/bin";
    const std::string port = dir / "rfcomm7";
    t.ListSerialPorts = [&port](TQStringList& ports) { ports.push_back(port); };
    t.SetProtocol(1);
    t.Start();
    for (int i = 0; i < 24000 && t.LastMessage.find("retrying") == std::string::npos; ++i) {
        timers.Advance(10);
        ::usleep(5000);
    }
    EXPECT_EQ(t.LastMessage, "nmea: Could not open '" + port + "' for position tracking.; retrying in 7 s");
    EXPECT_TRUE(t.IsRunning());
    EXPECT_TRUE(t.Stop());
    timers.Advance(10);
    EXPECT_FALSE(t.IsRunning());
}

} // namespace
