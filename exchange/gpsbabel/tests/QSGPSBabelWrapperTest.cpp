// The GPSBabel wrapper: runs of the stand-in program (result word, lines,
// stop, re-entry, limits), the set-up's version and listing, the listing's
// reading, the options text, the friendly lines; and the set-up against the
// installed GPSBabel.
#include "exchange/gpsbabel/QSGPSBabelWrapper.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "exchange/tests/support/ExchangeFiles.h"

using testsupport::kFake;
using testsupport::kRealGPSBabel;

namespace {

// A copy of the stand-in named "gpsbabel" that follows the given script
// whatever arguments it gets.
std::string FakeGPSBabel(const testsupport::TempDir& dir, const std::string& script) {
    // The copy is made once for a folder, because copy_file fails when its target exists. A second
    // call in the same folder just writes a new script beside the program.
    const std::string program = dir / "gpsbabel";
    if (!platform::FileExists(program)) std::filesystem::copy_file(kFake, platform::NativePath(program));
    testsupport::WriteFile(program + ".script", script);
    return program;
}

// Pins down how an ending maps to the result word and to the lines. An exit code of 3 gives 3 <<
// 16 with 0x20, so 0x30020, and its output is dropped, while exit code 1 gives 0x02 and keeps the
// output, since the lines then hold the error text. A death by signal 11 is reported in the
// shell's manner as 128 + 11 = 139.
TEST(GPSBabelWrapper, ARunGivesTheResultWordAndTheLines) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "plain.txt", "no program\n");
    struct Row {
        std::string exe; // empty: the stand-in
        TQStringList steps;
        bool replace;
        uint32_t result;
        TQStringList lines;
        std::string summary;
    } const rows[] = {
        {dir / "missing", {"out never"}, true, 0x04, {}, "Unable to locate GPSBabel executable"},
        {"", {"out Error reading file", "err second line", "exit 1"}, true, 0x02,
         {"Error reading file", "second line"}, ""},
        {"", {"out dropped", "exit 3"}, true, 0x30020, {}, "GPSBabel processing error (3)"},
        {"", {"out dropped", "signal 11"}, true, 0x20 | (139u << 16), {}, "GPSBabel processing error (139)"},
        {"", {"raw one\\r\\r\\ntwo\\r\\r\\r\\nthree\\r\\r\\n"}, true, 0, {"one", "two", "three"}, ""},
        {"", {"raw a\\nb\\rc\\r\\n\\r\\nd"}, true, 0, {"a", "b", "c", "", "d"}, ""},
        // The program's text goes to GPSBabel as UTF-8, and its UTF-8 comes
        // back as the program's text.
        {"", {"out Caf\xE9 \x80"}, true, 0, {"Caf\xE9 \x80"}, ""},
        {"", {"raw a\\nb\\n"}, false, 0, {"kept", "a\nb\n"}, ""},
        {"", {"exit 0"}, true, 0, {}, ""},
        {dir / "plain.txt", {}, true, 0x10 | (13u << 16), {}, "Failed to execute GPSBabel (Error code: 13)"},
    };
    for (const Row& row : rows) {
        // A row without steps would have no front(), so the trace takes its executable instead.
        SCOPED_TRACE(row.steps.empty() ? row.exe : row.steps.front());
        TQSGPSBabelWrapper w;
        w.ExePath = row.exe.empty() ? kFake : row.exe;
        w.ReplaceOutput = row.replace;
        // The list starts with an entry so that replacing can be told from adding. With
        // ReplaceOutput set the entry goes even when the program was never started, and without it
        // the whole raw text "a\nb\n" follows as one item, its line breaks kept.
        TQStringList lines = {"kept"};
        EXPECT_EQ(w.Execute(row.steps, lines, 0), row.result);
        EXPECT_EQ(lines, row.lines);
        // The text is made from the result word alone. It is empty for 0x02, where the output
        // lines tell the story.
        EXPECT_EQ(GPSBabelResultText(row.result), row.summary);
        EXPECT_FALSE(w.Running());
    }
}

TEST(GPSBabelWrapper, AStopEndsTheRunWithinOnePollAndDropsWhatWasNotDelivered) {
    for (const bool flushWhileRunning : {false, true}) {
        SCOPED_TRACE(flushWhileRunning);
        TQSGPSBabelWrapper w;
        w.ExePath = kFake;
        w.FlushWhileRunning = flushWhileRunning;
        // Counts the calls of ProcessMessages that find the stop already asked for. When the
        // output handler asks, the same poll still processes messages once, which gives 1. When
        // ProcessMessages itself asks, no further call may follow, which gives 0.
        int pollsAfterStop = 0, outputs = 0, polls = 0;
        TQStringList lines;
        // The stand-in says one line, then waits for ever, deaf to termination.
        // The stop is asked for by the handler of its output, or by a window
        // message some polls later.
        w.OnOutput = [&](TQSGPSBabelWrapper* sender) {
            // Counting here also proves that a stopped run without FlushWhileRunning makes no late
            // delivery at its end.
            ++outputs;
            EXPECT_EQ(sender, &w);
            w.StopRequested = true;
        };
        // With output flushed while running the line itself asks for the stop,
        // however slowly a loaded machine starts the stand-in; the later poll
        // only guards against a hang.
        const int stopAtPoll = flushWhileRunning ? 6000 : 30;
        w.ProcessMessages = [&] {
            // The check must come before the poll counter sets the flag. The other way round, the
            // poll that asks for the stop would count itself and the expected 0 would become 1.
            if (w.StopRequested) ++pollsAfterStop;
            if (++polls == stopAtPoll) w.StopRequested = true;
        };
        // A stopped run answers 0 just as a successful one does, so a caller has to look at
        // Stopped to tell them apart.
        EXPECT_EQ(w.Execute({"ignoreterm", "out first", "sleep 600000"}, lines, 0), 0u);
        EXPECT_TRUE(w.Stopped);
        // No poll begins after the one in which the stop was asked for.
        EXPECT_EQ(pollsAfterStop, flushWhileRunning ? 1 : 0);
        // Without flushing, the line "first" was still pending when the stop came and is thrown
        // away. With flushing it had been delivered before the stop and stays.
        EXPECT_EQ(lines, flushWhileRunning ? TQStringList{"first"} : TQStringList{});
        EXPECT_EQ(outputs, flushWhileRunning ? 1 : 0);
    }
}

// The handler runs inside the outer Execute, so its own call meets a wrapper that is still
// running. The refusal must leave the outer run's pending text, lines and result untouched.
TEST(GPSBabelWrapper, ASecondRunFromAHandlerIsRefusedAndTheFirstGoesOn) {
    TQSGPSBabelWrapper w;
    w.ExePath = kFake;
    w.FlushWhileRunning = true;
    w.ReplaceOutput = false;
    TQStringList lines, nested;
    // 99 marks that the nested call has not been made. OnOutput fires again for the later output,
    // and the mark keeps that from starting a second attempt.
    uint32_t nestedResult = 99;
    w.OnOutput = [&](TQSGPSBabelWrapper*) {
        if (nestedResult == 99) nestedResult = w.Execute({"out nested"}, nested, 0);
    };
    // The pause between the two writes lets a poll deliver "outer\n" before "end\n" is written. As
    // ReplaceOutput is off, a delivery becomes one item, so text that arrived together would be
    // one item instead of two.
    EXPECT_EQ(w.Execute({"raw outer\\n", "sleep 50", "raw end\\n", "exit 1"}, lines, 0), 0x02u);
    EXPECT_EQ(nestedResult, 0x01u);
    EXPECT_EQ(nested, TQStringList{"Error executing GPSBabel: GPSBabel is already running"});
    EXPECT_EQ(lines, (TQStringList{"outer\n", "end\n"}));
    // Once ended, the wrapper runs again.
    w.OnOutput = nullptr;
    // With ReplaceOutput still off a run adds to the list, so the earlier two items would
    // otherwise stand before "again\n".
    lines.clear();
    EXPECT_EQ(w.Execute({"raw again\\n"}, lines, 0), 0u);
    EXPECT_EQ(lines, TQStringList{"again\n"});
}

TEST(GPSBabelWrapper, ARunPastItsLimitsIsEndedAndReported) {
    struct Row {
        int timeoutMs;
        uint64_t bound;
        TQStringList steps;
        std::string line;
    } const rows[] = {
        {100, 0, {"ignoreterm", "out a", "sleep 600000"}, "Error executing GPSBabel: no end within 1 s"},
        {0, 1000, {"ignoreterm", "flood 100000", "sleep 600000"},
         "Error executing GPSBabel: more than 1000 bytes of output"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        TQSGPSBabelWrapper w;
        w.ExePath = kFake;
        w.TimeoutMs = row.timeoutMs;
        w.OutputBound = row.bound;
        TQStringList lines;
        EXPECT_EQ(w.Execute(row.steps, lines, 0), 0x01u);
        // The error line stands alone: the output gathered before the limit was passed is not
        // delivered. The time is given in whole seconds rounded up, so 100 ms reads as 1 s.
        EXPECT_EQ(lines, TQStringList{row.line});
    }
}

// With children not kept for waiting (SIGCHLD ignored, as a library may set
// it), GPSBabel's exit code cannot be learnt: the run is no success.
TEST(GPSBabelWrapper, ARunWhoseEndCannotBeLearntIsReported) {
    // Under POSIX, ignoring SIGCHLD makes the system discard a child's exit status, so waiting for
    // it fails. The setting belongs to the whole process, which is why the old one is saved.
    struct sigaction ignore {}, saved{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &saved), 0);
    TQSGPSBabelWrapper w;
    w.ExePath = kFake;
    TQStringList lines;
    const uint32_t result = w.Execute({"out converted", "exit 0"}, lines, 0);
    // Restored before the expectations and before another test can start a child whose exit code
    // it needs.
    sigaction(SIGCHLD, &saved, nullptr);
    EXPECT_EQ(result, 0x01u);
    EXPECT_EQ(lines, TQStringList{"Error executing GPSBabel: the end of GPSBabel could not be learnt (its exit code is "
                                  "unknown)"});
}

TEST(GPSBabelWrapper, SetupReadsTheVersionAndAsksForTheListingItKnows) {
    // The listing answers name the query that asked for them.
    const std::string listings = "if -^2 out file\trw----\tasked2\t.x\tTwo\n"
                                 "if -^3 out file\trw----\tasked3\t.x\tThree\n"
                                 "if -%0 out arc\tInclude Only Points Within Distance of Arc\n";
    struct Row {
        std::string versionSteps;
        bool ready;
        int major, minor, patch;
        std::string asked; // the format the listing query gave; empty when none ran
    } const rows[] = {
        {"out GPSBabel Version 1.2.6\n", true, 1, 2, 6, "asked2"},
        {"out GPSBabel Version 1.2.5\n", true, 1, 2, 5, "asked2"},
        {"out GPSBabel Version 1.2.8\n", true, 1, 2, 8, "asked3"},
        {"raw \\ngpsbabel version  1.8.0 \\n\\n", true, 1, 8, 0, "asked3"},
        {"out GPSBabel Version 1.2.4\n", true, 1, 2, 4, ""},
        {"out GPSBabel Version 1.2\n", false, 0, 0, 0, ""},
        {"out GPSBabel Version 1.x.0\n", false, 0, 0, 0, ""},
        {"out GPSBabel Version 1.2.8.1\n", false, 0, 0, 0, ""},
        {"out Version 1.2.8\n", false, 0, 0, 0, ""},
        {"out GPSBabel Version 1.2.8\nif -V exit 1\n", false, 0, 0, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.versionSteps);
        // A new folder for each row keeps the script and the recorded arguments of one row out of
        // the next.
        testsupport::TempDir dir;
        TQSGPSBabelWrapper w;
        // Version lines only for the version query.
        std::string script;
        TQStringList steps;
        // A step that brings its own condition is kept, and the others are tied to the version
        // query: "out GPSBabel Version 1.2.6" becomes "if -V out GPSBabel Version 1.2.6". Without
        // that, the version line would also turn up in the listings.
        SplitText(row.versionSteps, steps, '\n');
        for (const std::string& s : steps)
            if (!s.empty()) script += (s.rfind("if ", 0) == 0 ? s : "if -V " + s) + "\n";
        // The row that adds "if -V exit 1" prints a good version line and still has to fail: the
        // version counts only when its query succeeded.
        EXPECT_EQ(w.Setup(FakeGPSBabel(dir, listings + script), true, true), row.ready);
        EXPECT_EQ(w.Ready, row.ready);
        EXPECT_EQ(w.VersionMajor, row.major);
        EXPECT_EQ(w.VersionMinor, row.minor);
        EXPECT_EQ(w.VersionPatch, row.patch);
        EXPECT_EQ(w.Capabilities.Count(), row.asked.empty() ? 0 : 1);
        if (!row.asked.empty()) {
            EXPECT_TRUE(w.Capabilities.Find(row.asked, gftFile));
        }
        // The filter list does not depend on the format query: version 1.2.4 has filters but no
        // formats.
        EXPECT_EQ(w.Filters, row.ready ? TQStringList{"arc\tInclude Only Points Within Distance of Arc"}
                                       : TQStringList{});
        // The version query's arguments, each one.
        if (row.ready) continue;
        // The file holds one argument to a line: "-p", an empty one, and "-V". The empty argument
        // has to arrive as an argument of its own; if it were lost, "-V" would be taken as the
        // value of "-p".
        EXPECT_EQ(testsupport::ReadFile(dir / "gpsbabel.args"), "-p\n\n-V\n");
    }
}

TEST(GPSBabelWrapper, CompareVersion) {
    TQSGPSBabelWrapper w;
    w.VersionMajor = 1;
    w.VersionMinor = 2;
    w.VersionPatch = 8;
    // The wrapper's version stands on the left, so 1 means it is newer than the one given. The
    // first part that differs decides: 1.2.8 against 1.3.0 is -1 although 8 is more than 0, and
    // against 0.999.999 it is 1.
    const struct {
        int major, minor, patch, result;
    } rows[] = {{1, 2, 8, 0}, {1, 2, 7, 1}, {1, 2, 9, -1}, {1, 3, 0, -1}, {0, 999, 999, 1}, {2, 0, 0, -1}};
    for (const auto& r : rows) EXPECT_EQ(w.CompareVersion(r.major, r.minor, r.patch), r.result) << r.minor;
}

// Runs the listing's reader over good, odd and broken lines. Options find their format without
// regard to case, so the one for "GARMIN" lands in "garmin"; lines with too few fields, an unknown
// format type or an unlisted format are passed over. An unknown option type is kept as type 0.
TEST(GPSBabelCapabilities, LoadReadsFormatsThenOptions) {
    // The options of "gpx" come before its format line: options are read in a second pass.
    const TQStringList lines = {
        "option\tgpx\tsnlen\tLength of generated shortnames\tinteger\t32\t1\t\turl",
        "  file\tr-r---\tgpx\tgpx\tGPX XML\tgpx  ",
        "",
        "serial\trwrwrw\tgarmin\t\tGarmin serial/USB protocol\tgarmin",
        "option\tgarmin\tsnlen\tLength of generated shortnames\tinteger\t\t1\t\turl",
        "option\tGARMIN\tdeficon\tDefault icon name\tstring",
        "option\tgarmin\tpower_off\tCommand unit to power itself down\tBOOLEAN\t\t\t\turl",
        "option\tgarmin\todd\tA type nobody knows\tcolour\tred",
        "option\tgarmin\tshort\tToo few fields",
        "option\tnowhere\tx\tA format not listed\tinteger\t1",
        "internal\trw----\txcsv\t\t? Character Separated Values\txcsv",
        "option\txcsv\tstyle\tFull path to XCSV style file\tfile\t\t\t\turl",
        "option\txcsv\tdatum\tGPS datum\tstring\tWGS 84",
        "option\trw----\tnot a format line",
        "unknown\trw----\tmystery\tm\tMystery",
        "serial\t--r---\t\t\tNo name",
        "file\trw",
        "internal\t-w----\tinter.nal\t.a.b\tInternal one",
    };
    TQSGPSBabelCapabilities caps;
    caps.Load(lines);
    caps.Load(lines); // loading again starts afresh
    // Must be an assertion that ends the test: the loop below uses the same index for formats,
    // which has five rows, and a longer list would read past its end.
    ASSERT_EQ(caps.Count(), 5);
    struct FormatRow {
        const char* name;
        uint8_t type;
        uint8_t modes;
        const char* extension;
        const char* description;
        uint16_t flags;
        std::vector<std::string> options; // name=default/type/role
    } const formats[] = {
        {"gpx", gftFile, 0x05, "gpx", "GPX XML", 0x2000 | 0x4000 | 0x0020 | 0x0080 | 0x0100 | 0x0002,
         {"snlen=32/1/0"}},
        {"garmin", gftSerial, 0x3F, "", "Garmin serial/USB protocol", 0x7FF1,
         {"snlen=10/1/0", "deficon=/3/0", "power_off=/4/0", "odd=red/0/0"}},
        {"xcsv", gftFile, 0x03, "", "? Character Separated Values", 0x4000 | 0x0800 | 0x0100 | 0x0010 | 0x0020 | 0x0002,
         {"style=/5/1", "style_out=/5/2", "datum=WGS 84/3/0"}},
        {"", gftSerial, 0x04, "", "No name", 0x2000 | 0x0080 | 0x0020 | 0x0001, {}},
        {"inter.nal", gftInternal, 0x02, "ab", "Internal one", 0x0800 | 0x0100 | 0x0010, {}},
    };
    for (int i = 0; i < caps.Count(); ++i) {
        const FormatRow& f = formats[i];
        const TQSGPSBabelCapability* c = caps.Get(i);
        SCOPED_TRACE(f.name);
        EXPECT_EQ(c->Name, f.name);
        EXPECT_EQ(c->FormatType, f.type);
        // A letter at position n of the mode field sets bit n, so "r-r---" gives 0x01 + 0x04 =
        // 0x05 and "rwrwrw" gives 0x3F.
        EXPECT_EQ(c->Modes, f.modes);
        // Dots are taken out of the extension wherever they stand, so ".a.b" becomes "ab".
        EXPECT_EQ(c->Extension, f.extension);
        EXPECT_EQ(c->Description, f.description);
        // The flags are worked out from type and modes. The serial format without a name reads
        // tracks and nothing else, which gives 0x2000, 0x0080 and 0x0020 beside 0x0001 for its
        // type. An internal format gets no type bit, but "xcsv" is listed as internal and yet is
        // loaded as a file format.
        EXPECT_EQ(c->GetFlags(), f.flags);
        std::vector<std::string> options;
        for (int j = 0; j < c->OptionCount(); ++j) {
            const TQSGPSBabelCapabilityOption* o = c->GetOption(j);
            // A fresh option's value equals its default, so a format nobody has changed yields an
            // empty options text. This includes the default of 10 that garmin's "snlen" gets
            // although its line leaves the field empty.
            EXPECT_EQ(o->Value, o->DefaultValue);
            options.push_back(o->Name + "=" + o->DefaultValue + "/" + std::to_string(o->OptionType) + "/" +
                              std::to_string(o->Role));
        }
        // The order matters too: "style_out" has no line of its own and stands directly after the
        // "style" it is copied from.
        EXPECT_EQ(options, f.options);
    }
    EXPECT_EQ(caps.Get(0)->GetOption(0)->MinValue, "1");
    // Type 0 matches a format of whatever type, while a type that differs from the format's own
    // gives null even when the name fits.
    EXPECT_EQ(caps.Find("GARMIN", 0), caps.Get(1));
    EXPECT_EQ(caps.Find("garmin", gftSerial), caps.Get(1));
    EXPECT_EQ(caps.Find("garmin", gftFile), nullptr);
    EXPECT_EQ(caps.Find("mystery", 0), nullptr);
}

// A value is written when it differs from its default, case included, so "D" against "d" counts as
// changed, and so does an emptied value, written as "a=". A space, comma or quote puts the value
// in quotes with inner quotes doubled: say "hi" becomes "say ""hi""".
TEST(GPSBabelCapability, OptionsTextHoldsOnlyChangedValuesQuotedWhereNeeded) {
    struct Row {
        std::vector<std::pair<std::string, std::string>> values; // name, value; default is "d"
        std::string text;
    } const rows[] = {
        {{{"a", "d"}, {"b", "d"}}, ""},
        {{{"snlen", "12"}, {"b", "d"}}, "snlen=12"},
        {{{"a", "D"}, {"b", "x"}}, "a=D,b=x"},
        {{{"deficon", "Red Flag"}}, "deficon=\"Red Flag\""},
        {{{"a", "x,y"}, {"b", "say \"hi\""}}, "a=\"x,y\",b=\"say \"\"hi\"\"\""},
        {{{"a", ""}}, "a="},
    };
    for (const Row& row : rows) {
        TQSGPSBabelCapability c;
        for (const auto& [name, value] : row.values) {
            TQSGPSBabelCapabilityOption* o = c.AddOption();
            o->Name = name;
            o->DefaultValue = "d";
            o->Value = value;
        }
        EXPECT_EQ(c.GetOptionsText(), row.text);
    }
}

// Thirteen lines go in and nine come out: both SetupDi lines, the Get_Time line and the time-out
// line are dropped. The line about the USB port moves from ninth place to the very front, ahead of
// "first", and a device name such as /dev/ttyUSB0 is carried into the new text.
TEST(GPSBabelOutput, FriendlyLinesReplaceDropOrLead) {
    const TQStringList lines = {
        "first",
        "DELBIN: no delorme pn found",
        "[ERROR] SetupDiEnumDeviceInterfaces: The system cannot find the path specified.",
        "[ERROR] SetupDiEnumDeviceInterfaces: The device is not ready.",
        "[ERROR] Get_Time: Unknown date/time protocol",
        "If so, send GPX file to it, don't use this module.",
        "[ERROR] GPS_Packet_Read: Timeout.  No data received.",
        "GARMIN:Can't init /dev/ttyUSB0",
        "garmin:can't init usb:",
        "NAVILINK: Read Error",
        "magproto: read error",
        "NAVILINK: Read Error now",
        "last",
    };
    // The filter works in place, so the input is copied first.
    TQStringList filtered = lines;
    FilterGPSBabelOutput(filtered);
    EXPECT_EQ(filtered, (TQStringList{
                            "Unable to locate a Garmin unit on any USB port.",
                            "first",
                            "Unable to locate a DeLorme PN unit on any USB port.",
                            "  Simply copy GPX file(s) to these units.",
                            "Unable to communicate with a Garmin unit on /dev/ttyUSB0",
                            "Unable to communicate with a NaviGPS unit.",
                            "Unable to communicate with a Magellan unit.",
                            "NAVILINK: Read Error now",
                            "last",
                        }));
    std::string text = "stale";
    // The prefix matches more than one rule, and what follows it decides: "usb:" leads the list
    // (3), a device name is put into a replacement text, and nothing at all leaves the line as it
    // is (0).
    EXPECT_EQ(GPSBabelFriendlyLine("GARMIN:Can't init usb:", text), 3);
    EXPECT_EQ(GPSBabelFriendlyLine("[ERROR] Get_Time: Unknown date/time protocol", text), 2);
    // A dropped line also empties the text, so a caller never sees what the previous call left
    // there.
    EXPECT_EQ(text, "");
    EXPECT_EQ(GPSBabelFriendlyLine("GARMIN:Can't init", text), 0);
}

// When several bits are set, the later one in the order 0x04, 0x08, 0x20 gives the text. The bits
// 0x01 and 0x02 have none, because those runs explain themselves in their output lines. The upper
// half is read as unsigned, so 65535 does not turn into -1.
TEST(GPSBabelOutput, ResultTextLastNamedBitWins) {
    const struct {
        uint32_t result;
        const char* text;
    } rows[] = {
        {0, ""},
        {0x01, ""},
        {0x02, ""},
        {0x04, "Unable to locate GPSBabel executable"},
        {0x08, "Windows API Error: Failed to create named pipe"},
        {0x10 | (2u << 16), "Failed to execute GPSBabel (Error code: 2)"},
        {0x20 | (65535u << 16), "GPSBabel processing error (65535)"},
        {0x04 | 0x08, "Windows API Error: Failed to create named pipe"},
        {0x04 | 0x20 | (7u << 16), "GPSBabel processing error (7)"},
    };
    for (const auto& r : rows) EXPECT_EQ(GPSBabelResultText(r.result), r.text) << r.result;
}

// The search has to pass over a file of the right name that may not be run, in folder "a", and go
// on to "b". The path also holds a trailing slash, an empty entry and a folder that does not
// exist; the answer must have a single slash before the name.
TEST(GPSBabelLocation, TheKindFolderFirstThenTheSearchPath) {
    testsupport::TempDir dir;
    platform::ForceDirectories(dir / "kind");
    platform::ForceDirectories(dir / "a");
    platform::ForceDirectories(dir / "b");
    testsupport::WriteFile(dir / "a/gpsbabel", "not runnable\n");
    // copy_file takes the execute permission along with the contents, which is what sets this file
    // apart from the one in "a".
    std::filesystem::copy_file(kFake, platform::NativePath(dir / "b/gpsbabel"));
    const std::string path = dir / "a" + ":" + dir / "b/" + "::" + dir / "none";
    // The kind folder exists but has no program yet, so the search path decides. Once the copy
    // below is in place, the same call answers the kind folder's file.
    EXPECT_EQ(LocateGPSBabel(dir / "kind/gpsbabel", path), dir / "b/gpsbabel");
    EXPECT_EQ(LocateGPSBabel("", dir / "a"), "");
    std::filesystem::copy_file(kFake, platform::NativePath(dir / "kind/gpsbabel"));
    EXPECT_EQ(LocateGPSBabel(dir / "kind/gpsbabel", path), dir / "kind/gpsbabel");
}

// The installed GPSBabel (Debian's gpsbabel, from the install script).
TEST(GPSBabelInstalled, SetupLearnsTheVersionAndTheFormats) {
    // Ends the test with a hint on what to install, instead of letting set-up fail with no reason
    // given.
    ASSERT_TRUE(platform::FileExists(kRealGPSBabel)) << "gpsbabel is missing: run scripts/install-deps.sh";
    TQSGPSBabelWrapper w;
    ASSERT_TRUE(w.Setup(kRealGPSBabel, true, true));
    EXPECT_GE(w.CompareVersion(1, 2, 8), 0);
    EXPECT_EQ(w.VersionMajor, 1);
    EXPECT_GT(w.Capabilities.Count(), 50);
    EXPECT_FALSE(w.Filters.empty());
    const struct {
        const char* name;
        uint8_t type;
        uint16_t flags;
    } rows[] = {
        {"gpx", gftFile, 0x7FF2},
        {"garmin", gftSerial, 0x7FFD}, // serial port and USB
        {"nmea", gftFile, 0x6DB2},     // waypoints and tracks, both ways
        {"baroiq", gftSerial, 0x20A9},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const TQSGPSBabelCapability* c = w.Capabilities.Find(r.name, r.type);
        // Ends the test on a missing format, since the next line would use a null pointer.
        ASSERT_TRUE(c);
        // The device flags come in on top of what type and modes give: garmin has 0x7FF1 from the
        // listing alone, and 0x0008 for the serial port and 0x0004 for USB make it 0x7FFD.
        EXPECT_EQ(c->GetFlags(), r.flags);
    }
    TQSGPSBabelCapability* garmin = w.Capabilities.Find("garmin", gftSerial);
    EXPECT_EQ(garmin->GetOption(0)->Name, "snlen");
    EXPECT_EQ(garmin->GetOption(0)->DefaultValue, "10");
    EXPECT_EQ(garmin->GetOptionsText(), "");
    TQSGPSBabelCapability* nmea = w.Capabilities.Find("nmea", 0);
    // The option is looked for by name, as its place in the list may change between GPSBabel
    // releases. The other options keep their defaults and so stay out of the text.
    for (int i = 0; i < nmea->OptionCount(); ++i)
        if (nmea->GetOption(i)->Name == "snlen") nmea->GetOption(i)->Value = "12";
    EXPECT_EQ(nmea->GetOptionsText(), "snlen=12");
    TQStringList names;
    std::vector<TQSGPSBabelCapability*> objects;
    // The mask is a demand for all of its bits, and the last argument empties both lists first, so
    // one call's finds do not mix with the next.
    w.ListCapabilities(0x0004, names, objects, true); // reached through USB
    EXPECT_EQ(names, TQStringList{"Garmin serial/USB protocol"});
    // The pointers are those of the wrapper's own formats, not copies, so they hold only as long
    // as its list is not cleared or loaded again.
    EXPECT_EQ(objects, std::vector<TQSGPSBabelCapability*>{garmin});
    w.ListCapabilities(0x0008, names, objects, true); // through a serial port: the table's formats that exist
    std::string serial;
    for (const TQSGPSBabelCapability* c : objects) serial += c->Name + " ";
    EXPECT_EQ(serial, "baroiq garmin dg-100 m241 magellan mtk navilink skytraq wbt ");
    // Both bits must be set, so a file format that cannot read waypoints is left out. The nine
    // serial formats from the call before stay at the front, and the two lists must grow in step
    // because a description and its format are matched by index.
    w.ListCapabilities(0x0002 | 0x4000, names, objects, false); // files with waypoints to read, appended
    EXPECT_EQ(objects.size(), names.size());
    EXPECT_GT(names.size(), 20u);
}

} // namespace
