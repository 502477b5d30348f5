// GPS transfers: the argument vectors of the four transfers (also run by the
// installed GPSBabel), every failure message of the upload, download, export
// and import with the stand-in GPSBabel, the exchange file gone after each,
// the port list per device, and the options dialog from real capabilities.
#include "exchange/gps/B8GuiGPSTransfer.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "exchange/gpsbabel/QSGPSBabelWrapper.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/trees/B8GpsData.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "exchange/tests/support/ExchangeFiles.h"

using testsupport::kFake;
using testsupport::kRealGPSBabel;

namespace {

// Formats as GPSBabel lists them: a receiver (serial and USB), a file format
// without routes, a read-only one.
const TQStringList kListing = {
    "serial\trwrwrw\tgarmin\t\tGarmin serial/USB protocol\tgarmin",
    "option\tgarmin\tsnlen\tLength of generated shortnames\tinteger\t\t1\t\turl",
    "option\tgarmin\tdeficon\tDefault icon name\tstring\t\t\t\turl",
    "file\trwrw--\tnmea\t\tNMEA 0183 sentences\tnmea",
    "file\tr-r---\tv900\t\tColumbus/Visiontac V900 files (.csv)\tv900",
    "serial\tr-r---\tmtk\t\tMTK Logger download\tmtk",
};

// The listing has no field that sets ports here, so the device flags are put in by hand: garmin
// gets a serial port and USB, mtk a serial port only. The formats come back by value, so callers
// look up their pointers in their own copy with Find.
TQSGPSBabelCapabilities LoadedFormats() {
    TQSGPSBabelCapabilities caps;
    caps.Load(kListing);
    caps.Find("garmin", gftSerial)->DeviceFlags = gdfSerialPort | gdfUSB;
    caps.Find("mtk", gftSerial)->DeviceFlags = gdfSerialPort;
    return caps;
}

// A name the format does not have is passed over without a failure, so a misspelt option shows up
// only in a later expectation.
void SetOption(TQSGPSBabelCapability* format, const std::string& name, const std::string& value) {
    for (int i = 0; i < format->OptionCount(); ++i)
        if (format->GetOption(i)->Name == name) format->GetOption(i)->Value = value;
}

// Each row gives one transfer and the exact argument vector it must yield. The kinds are cut down
// to what the format can do in that direction: nmea (rwrw--) asked to export all three yields -w
// and -t, v900 (r-r---) exports with no kind switch at all, and importing routes and tracks from
// v900 leaves only -t.
TEST(GPSTransferArgs, EachTransferSplitsWhereItsCommandLineHasBlanks) {
    TQSGPSBabelCapabilities caps = LoadedFormats();
    TQSGPSBabelCapability* garmin = caps.Find("garmin", 0);
    TQSGPSBabelCapability* nmea = caps.Find("nmea", 0);
    TQSGPSBabelCapability* v900 = caps.Find("v900", 0);
    // The blank in the folder name is deliberate: the path has to stay one argument.
    const std::string x = "/home/a b/GPSBabel/B8toGPSBabel.gpx";
    const int all = gtsWaypoints | gtsTracks | gtsRoutes;
    enum Kind { Upload, Download, Export, Import };
    struct Row {
        Kind kind;
        TQSGPSBabelCapability* format;
        int types;
        // As a port, "USB" in exactly that spelling turns into "usb:", while "usb" and device
        // paths are passed on unchanged.
        std::string other; // port or file
        // With "10" the option is absent from the expected command line; 12 and 8 appear as
        // snlen=12 and snlen=8.
        std::string snlen;
        std::string deficon;
        std::string expected; // the arguments joined by '|'
    } const rows[] = {
        {Upload, garmin, gtsWaypoints | gtsTracks, "USB", "10", "", "-w|-t|-i|gpx|-f|" + x + "|-o|garmin|-F|usb:"},
        {Upload, garmin, gtsRoutes, "/dev/ttyUSB0", "12", "", "-r|-i|gpx|-f|" + x + "|-o|garmin,snlen=12|-F|/dev/ttyUSB0"},
        {Upload, garmin, 0, "USB", "10", "Red Flag", "-i|gpx|-f|" + x + "|-o|garmin,deficon=Red Flag|-F|usb:"},
        {Download, garmin, all, "USB", "10", "", "-w|-r|-t|-i|garmin|-f|usb:|-o|gpx|-F|" + x},
        {Download, garmin, all, "usb", "8", "", "-w|-r|-t|-i|garmin,snlen=8|-f|usb|-o|gpx|-F|" + x},
        {Export, nmea, all, "/d/my \"odd\", file.nmea", "", "", "-w|-t|-i|gpx|-f|" + x + "|-o|nmea|-F|/d/my \"odd\", file.nmea"},
        {Export, v900, all, "-lead.csv", "", "", "-i|gpx|-f|" + x + "|-o|v900|-F|-lead.csv"},
        {Import, v900, gtsRoutes | gtsTracks, "/d/in, 1.csv", "", "", "-t|-i|v900|-f|/d/in, 1.csv|-o|gpx|-F|" + x},
        {Import, nmea, gtsWaypoints, "-x", "", "", "-w|-i|nmea|-f|-x|-o|gpx|-F|" + x},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        // All rows share the one garmin format, so both options are set anew each time. Otherwise
        // the 12 of the second row would still be there in the third, which expects no snlen. Rows
        // without a value go back to "10".
        SetOption(garmin, "snlen", row.snlen.empty() ? "10" : row.snlen);
        SetOption(garmin, "deficon", row.deficon);
        TQStringList args;
        // The functions take the source before the destination: upload and export pass the
        // exchange file first, download and import pass it last. Both are strings, so a swap would
        // compile and show only in the -f and -F arguments.
        switch (row.kind) {
        case Upload: args = GPSUploadArgs(*row.format, row.types, x, row.other); break;
        case Download: args = GPSDownloadArgs(*row.format, row.types, row.other, x); break;
        case Export: args = GPSExportArgs(*row.format, row.types, x, row.other); break;
        case Import: args = GPSImportArgs(*row.format, row.types, row.other, x); break;
        }
        std::string joined;
        // The separator makes the splits visible: a path cut at its blank would read
        // "/home/a|b/GPSBabel/..." and fail the comparison.
        for (const std::string& a : args) joined += (joined.empty() ? "" : "|") + a;
        EXPECT_EQ(joined, row.expected);
    }
}

// A small GPX file of two waypoints and a track of three fixes.
const char* const kGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"-41.2865\" lon=\"174.7762\"><name>Wellington</name></wpt>\n"
    "<wpt lat=\"-36.8485\" lon=\"174.7633\"><name>Auckland</name></wpt>\n"
    "<trk><name>T</name><trkseg><trkpt lat=\"-41.1\" lon=\"174.1\"/><trkpt lat=\"-41.2\" lon=\"174.2\"/>"
    "<trkpt lat=\"-41.3\" lon=\"174.3\"/></trkseg></trk>\n"
    "</gpx>\n";

// Each format makes a round trip, from the exchange file to the target and back to GPX, so that
// the real program has to accept both argument vectors. The file names hold blanks, quotes,
// commas, an apostrophe and the byte E9, which is not valid UTF-8 where it stands.
TEST(GPSTransferArgs, TheInstalledGPSBabelConvertsThroughThem) {
    ASSERT_TRUE(platform::FileExists(kRealGPSBabel)) << "gpsbabel is missing: run scripts/install-deps.sh";
    testsupport::TempDir dir;
    TQSGPSBabelWrapper w;
    ASSERT_TRUE(w.Setup(kRealGPSBabel, false, true));
    const std::string exchange = dir / "B8toGPSBabel.gpx";
    testsupport::WriteFile(exchange, kGpx);
    const struct {
        const char* format;
        const char* file;
    } rows[] = {{"kml", "a b \"c\", d.kml"}, {"unicsv", "-lead,ing.csv"}, {"gpx", "caf\xE9 'x'.gpx"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        TQSGPSBabelCapability* format = w.Capabilities.Find(r.format, 0);
        ASSERT_TRUE(format);
        // The folder comes before the name, so the dash in "-lead,ing.csv" is not the first
        // character of the argument; a bare name with a leading dash is covered by the rows of the
        // test above.
        const std::string target = dir / r.file;
        // An exit code of 0 is success. The first output line is added to the failure text only if
        // there is one, as indexing an empty list is not allowed.
        ASSERT_EQ(w.ExecuteToOutput(GPSExportArgs(*format, gtsWaypoints, exchange, target), 1), 0u)
            << (w.Output.empty() ? "" : w.Output[0]);
        ASSERT_TRUE(platform::FileExists(target));
        const std::string back = dir / "GPSBabeltoB8.gpx";
        ASSERT_EQ(w.ExecuteToOutput(GPSImportArgs(*format, gtsWaypoints, target, back), 1), 0u);
        // The waypoint names are looked for rather than the whole text, since a file that went
        // through another format need not come back byte for byte.
        const std::string gpx = testsupport::ReadFile(back);
        EXPECT_NE(gpx.find("Wellington"), std::string::npos);
        EXPECT_NE(gpx.find("Auckland"), std::string::npos);
        // The next row writes to the same name; a result left here could make a failed import look
        // like a good one.
        platform::DeleteFile(back);
    }
    // A changed option reaches GPSBabel: short names of at most 4 characters.
    TQSGPSBabelCapability* nmea = w.Capabilities.Find("nmea", 0);
    ASSERT_TRUE(nmea);
    SetOption(nmea, "snlen", "4");
    const std::string sentences = dir / "short names.nmea";
    ASSERT_EQ(w.ExecuteToOutput(GPSExportArgs(*nmea, gtsWaypoints, exchange, sentences), 1), 0u);
    const std::string text = testsupport::ReadFile(sentences);
    // In an NMEA sentence the name is the last field, followed by '*' and the checksum, so
    // ",Well*" proves that the name was cut to exactly four characters and not merely that it
    // starts that way.
    EXPECT_NE(text.find(",Well*"), std::string::npos) << text;
    EXPECT_EQ(text.find("Wellington"), std::string::npos);
}

// ---------------------------------------------------------------------------

struct TransferFixture {
    // Declared first and therefore destroyed last, so the folder outlives the members that refer
    // to files in it. The constructor also relies on it being ready.
    testsupport::TempDir dir;
    TQSGPSBabelCapabilities caps = LoadedFormats();
    TQSGPSBabelWrapper wrapper;
    std::unique_ptr<TB8GpsQMOProxyFolder> folder = NewItem<TB8GpsQMOProxyFolder>();
    std::unique_ptr<TB8GpsQMOProxyFolder> emptyFolder = NewItem<TB8GpsQMOProxyFolder>();
    // The write step records the path it was given, the import step the content it read. The
    // content must be taken during the call, because the exchange file is gone once the transfer
    // returns.
    std::string written, imported; // what the GPX steps saw
    bool importedFromReceiver = false;
    bool writeFails = false, importFails = false;
    // Names are appended directly, so the value must end in a slash. The constructor only sets the
    // path and does not create the folder.
    std::string exchangeFolder;

    TransferFixture() {
        auto* node = static_cast<TB8GpsQMOProxy*>(folder->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
        TB8GpsPointRecord r;
        r.Latitude = -41.2865;
        r.Longitude = 174.7762;
        node->AddPoint(r, "", false);
        // The "empty" folder does have a child, but one without points, so the check for data has
        // to look at the points and not just at the number of children.
        emptyFolder->AddChildOfClass(&TB8GpsQMOProxy::StaticClass());
        wrapper.ExePath = FakeProgram("exit 0\n");
        exchangeFolder = dir / "data/GPSBabel/";
    }
    // The program is copied once per fixture and reads its orders from the ".script" file beside
    // it. A second call only replaces the script, which is how a test overrides the "exit 0" set
    // by the constructor. The arguments of a run are found in "gpsbabel.args" in the same folder.
    std::string FakeProgram(const std::string& script) {
        const std::string program = dir / "gpsbabel";
        if (!platform::FileExists(program)) std::filesystem::copy_file(kFake, platform::NativePath(program));
        testsupport::WriteFile(program + ".script", script);
        return program;
    }
    // Starts from the default services and replaces the steps that would reach real data, ports or
    // dialogs. The lambdas hold a pointer to the fixture, so the fixture must outlive the form;
    // the tests declare it first for that reason.
    TB8GPSTransferServices Services() {
        TB8GPSTransferServices s = DefaultGPSTransferServices();
        s.WriteGPX = [this](TQCItem*, const std::string& file, std::string& error) {
            // Fails before anything is written, so neither the file nor the recorded path exists
            // afterwards.
            if (writeFails) {
                error = "Disk full.";
                return false;
            }
            written = file;
            testsupport::WriteFile(file, kGpx);
            return true;
        };
        s.ImportGPX = [this](TQCItem*, const std::string& file, bool receiverRecords, std::string& error) {
            // Read before the failure flag is looked at, so the content is recorded for a failing
            // import as well.
            imported = testsupport::ReadFile(file);
            importedFromReceiver = receiverRecords;
            if (importFails) error = "Failed to load XML source.";
            return !importFails;
        };
        s.ExchangeFile = [this](const std::string& name) { return exchangeFolder + name; };
        // A fixed list keeps the result independent of the machine's own ports.
        s.ListPorts = [](TQStringList& ports) { ports = {"/dev/ttyS0", "/dev/ttyUSB0"}; };
        s.ShowMessage = [](QWidget*, const std::string&, bool) {};
        return s;
    }
    // Both names are looked for whatever the direction: B8toGPSBabel.gpx goes out with upload and
    // export, GPSBabeltoB8.gpx comes in with download and import.
    bool ExchangeFilesLeft() const {
        return platform::FileExists(exchangeFolder + "B8toGPSBabel.gpx") ||
               platform::FileExists(exchangeFolder + "GPSBabeltoB8.gpx");
    }
};

enum TStep { sNone, sNoWrapper, sNoData, sNoFormat, sNoPort, sWriteFails, sNoFolder, sImportFails, sNoSource, sNoTarget };

struct FailureRow {
    // In the export and import table true means export and false import.
    bool upload; // else download
    TStep step;
    // @GPX@ and @TARGET@ are placeholders, replaced by paths in the row's own temporary folder
    // before the script is stored.
    std::string script; // the stand-in GPSBabel
    bool ok;
    // Compared in full, for successes as well as failures.
    std::string message;
};

// Every row gets a new fixture and a new form, has its one step spoiled, and runs a single
// transfer. Result, message and leftover files are then checked.
TEST(GPSUnitTransfer, EveryPathOfUploadAndDownloadEndsInItsMessageAndLeavesNoExchangeFile) {
    // Output is treated differently by outcome. After a good upload it follows the success text.
    // After a failure it is dropped in favour of the exit code, as in "out dropped" with exit 3
    // giving "(3)", except for the "Can't init usb:" line of an upload, which is reworded and
    // keeps the lines after it.
    const FailureRow rows[] = {
        {true, sNoWrapper, "", false, "GPSBabel process wrapper not assigned."},
        {true, sNoData, "", false, "No data to upload."},
        {true, sNoFormat, "", false, "Please select a target device."},
        {true, sNoPort, "", false, "Please select a port."},
        {true, sWriteFails, "", false, "Unable to create data transfer file.\nDisk full."},
        {true, sNone, "out GARMIN:Can't init usb:\nout Second line\nexit 1\n", false,
         "Unable to locate a Garmin unit on any USB port.\nSecond line"},
        {true, sNone, "exit 1\n", false, "GPSBabel processing error (1)"},
        {true, sNone, "out dropped\nexit 3\n", false, "GPSBabel processing error (3)"},
        {true, sNone, "out Sent 3 waypoints\n", true, "Data upload completed.\nSent 3 waypoints"},
        {false, sNoWrapper, "", false, "GPSBabel process wrapper not assigned."},
        {false, sNoTarget, "", false, "Download target not assigned."},
        {false, sNoFormat, "", false, "Please select a source device."},
        {false, sNoPort, "", false, "Please select a port."},
        {false, sNoFolder, "", false, "Failed to create directory for data transfer."},
        {false, sNone, "out [ERROR] GPS_Packet_Read: Timeout.  No data received.\nexit 1\n", false,
         "GPSBabel processing error (1)"},
        {false, sNone, "out GARMIN:Can't init /dev/ttyS0\nexit 2\n", false, "GPSBabel processing error (2)"},
        {false, sImportFails, "tofile @GPX@\n", false, "Failed to load XML source."},
        {false, sNone, "tofile @GPX@\n", true, "Data download completed."},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.message);
        TransferFixture f;
        testsupport::WriteFile(f.dir / "source.gpx", kGpx);
        std::string script = ReplaceAll(row.script, "@GPX@", f.dir / "source.gpx");
        f.wrapper.ExePath = f.FakeProgram(script);
        f.writeFails = row.step == sWriteFails;
        f.importFails = row.step == sImportFails;
        // A plain file named "file" takes the place of a parent folder, so creating
        // "file/GPSBabel/" below it must fail, whatever rights the user has.
        if (row.step == sNoFolder) {
            testsupport::WriteFile(f.dir / "file", "x");
            f.exchangeFolder = f.dir / "file/GPSBabel/";
        }
        TB8GuiGPSUploadDownloadForm form;
        // Set before the devices and ports, because refreshing the ports asks the services for the
        // list.
        form.Services = f.Services();
        form.SetUpload(row.upload);
        form.Wrapper = row.step == sNoWrapper ? nullptr : &f.wrapper;
        TQStringList names;
        std::vector<TQSGPSBabelCapability*> formats;
        // For sNoFormat both lists stay empty, so there is no device that could be selected.
        if (row.step != sNoFormat) {
            // Serial devices only: with no port found the list stays empty.
            const uint16_t mask = row.step == sNoPort ? 0x0008 : 0x0001;
            // The mask must let through the device selected below: mtk for sNoPort, garmin
            // otherwise. Names and formats are filled together because the form pairs them by
            // index.
            for (int i = 0; i < f.caps.Count(); ++i)
                if ((f.caps.Get(i)->GetFlags() & mask) == mask) {
                    names.push_back(f.caps.Get(i)->Description);
                    formats.push_back(f.caps.Get(i));
                }
        }
        form.SetDevices(names, formats);
        if (row.step == sNoPort) {
            ASSERT_TRUE(form.SelectDevice("MTK"));
            // DeviceChanged rebuilds the list from the cleared ports without asking the services
            // again. MTK is used because it has a serial port only; garmin would still offer its
            // USB entry.
            form.Ports.clear();
            form.DeviceChanged();
            EXPECT_EQ(form.PortList->count(), 0);
        } else if (row.step != sNoFormat) {
            ASSERT_TRUE(form.SelectDevice("garmin"));
            form.RefreshPorts();
        }
        std::string message;
        const int types = gtsWaypoints | gtsTracks;
        // The missing data is a folder with a pointless child, the missing target a null pointer;
        // both must end in a message and not in a crash.
        const bool ok = row.upload ? form.UploadData(row.step == sNoData ? f.emptyFolder.get() : f.folder.get(), types, message)
                                   : form.DownloadData(row.step == sNoTarget ? nullptr : f.folder.get(), types, message);
        EXPECT_EQ(ok, row.ok);
        EXPECT_EQ(message, row.message);
        // Checked on failures too, since each early return after the file was written has to
        // remove it as well.
        EXPECT_FALSE(f.ExchangeFilesLeft());
        // Includes the uploads that end with an error code, as the arguments are recorded there
        // too. The port is "usb:" because USB comes first in the refreshed list and is selected by
        // default.
        if (row.step == sNone && row.upload) {
            // GPSBabel was given the file the GPX step wrote, and the port.
            EXPECT_EQ(testsupport::ReadFile(f.dir / "gpsbabel.args"),
                      "-w\n-t\n-i\ngpx\n-f\n" + f.written + "\n-o\ngarmin\n-F\nusb:\n");
        }
        if (row.ok && !row.upload) {
            EXPECT_EQ(f.imported, kGpx);
            // A receiver's records: fixes without an elevation take the previous one's.
            EXPECT_TRUE(f.importedFromReceiver);
        }
    }
}

TEST(GPSDataTransfer, EveryPathOfExportAndImportEndsInItsMessageAndLeavesNoExchangeFile) {
    // For an export, the text of an "err" line becomes the message in place of the exit code,
    // while the "out" line of a failed import is dropped and the code reported.
    const FailureRow rows[] = {
        {true, sNoWrapper, "", false, "GPSBabel process wrapper not assigned."},
        {true, sNoData, "", false, "No data to upload."},
        {true, sNoFormat, "", false, "Please select an export type."},
        {true, sWriteFails, "", false, "Unable to create data transfer file.\nDisk full."},
        {true, sNone, "err nmea: cannot open file\nexit 1\n", false, "nmea: cannot open file"},
        {true, sNone, "write @TARGET@\n", true, "Data successfully exported."},
        {false, sNoWrapper, "", false, "GPSBabel process wrapper not assigned."},
        {false, sNoTarget, "", false, "Import target not assigned."},
        {false, sNoSource, "", false, "Unable to locate import source file."},
        {false, sNoFormat, "", false, "Please select an import file type."},
        {false, sNoFolder, "", false, "Failed to create directory for data transfer."},
        {false, sNone, "out bad input\nexit 4\n", false, "GPSBabel processing error (4)"},
        {false, sImportFails, "tofile @GPX@\n", false, "Failed to load XML source."},
        // GPSBabel said it was fine but wrote nothing: the import fails, and so the transfer.
        {false, sImportFails, "exit 0\n", false, "Failed to load XML source."},
        {false, sNone, "tofile @GPX@\n", true, "Data successfully imported."},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.message);
        TransferFixture f;
        testsupport::WriteFile(f.dir / "source.gpx", kGpx);
        // The blank in the name must survive: the recorded arguments show the path on one line.
        const std::string target = f.dir / "out file.nmea";
        f.wrapper.ExePath = f.FakeProgram(
            ReplaceAll(ReplaceAll(row.script, "@GPX@", f.dir / "source.gpx"), "@TARGET@", target));
        f.writeFails = row.step == sWriteFails;
        f.importFails = row.step == sImportFails;
        if (row.step == sNoFolder) {
            testsupport::WriteFile(f.dir / "file", "x");
            f.exchangeFolder = f.dir / "file/GPSBabel/";
        }
        TB8GuiGPSExportImportForm form;
        form.Services = f.Services();
        form.SetImport(!row.upload);
        form.Wrapper = row.step == sNoWrapper ? nullptr : &f.wrapper;
        if (row.step != sNoFormat) {
            // The first entry has no GPSBabel format behind it. Choosing the second one checks
            // that the position in the list leads to the matching pointer.
            form.SetFormats({"GPX XML", "NMEA 0183 sentences"}, {nullptr, f.caps.Find("nmea", 0)});
            ASSERT_TRUE(form.SelectFormat("nmea"));
        }
        std::string message;
        const int types = gtsWaypoints | gtsTracks | gtsRoutes;
        // For sNoSource the path names a file that is not created; all other imports read the
        // source.gpx written above.
        const bool ok = row.upload ? form.ExportData(row.step == sNoData ? f.emptyFolder.get() : f.folder.get(),
                                                     target, types, message)
                                   : form.ImportData(row.step == sNoTarget ? nullptr : f.folder.get(),
                                                     row.step == sNoSource ? f.dir / "missing.nmea" : f.dir / "source.gpx",
                                                     types, message);
        EXPECT_EQ(ok, row.ok);
        EXPECT_EQ(message, row.message);
        EXPECT_FALSE(f.ExchangeFilesLeft());
        if (row.ok && !row.upload) {
            EXPECT_FALSE(f.importedFromReceiver); // a user's file: no value is carried over
        }
        if (row.ok && row.upload) {
            EXPECT_TRUE(platform::FileExists(target));
            // Routes were asked for as well, but nmea cannot write them, so no -r appears.
            EXPECT_EQ(testsupport::ReadFile(f.dir / "gpsbabel.args"),
                      "-w\n-t\n-i\ngpx\n-f\n" + f.written + "\n-o\nnmea\n-F\n" + target + "\n");
        }
    }
}

// The write step fails without touching the old file, so the only thing that could be sent is the
// "stale" content.
TEST(GPSUnitTransfer, AFileLeftByAnEarlierRunIsNeverSent) {
    TransferFixture f;
    // The fixture leaves the folder uncreated, and the old file needs one to lie in.
    platform::ForceDirectories(f.exchangeFolder);
    testsupport::WriteFile(f.exchangeFolder + "B8toGPSBabel.gpx", "stale");
    f.writeFails = true;
    TB8GuiGPSUploadDownloadForm form;
    form.Services = f.Services();
    form.Wrapper = &f.wrapper;
    form.SetDevices({"Garmin serial/USB protocol"}, {f.caps.Find("garmin", 0)});
    form.RefreshPorts();
    std::string message;
    EXPECT_FALSE(form.UploadData(f.folder.get(), gtsWaypoints, message));
    EXPECT_EQ(message, "Unable to create data transfer file.\nDisk full.");
    EXPECT_FALSE(platform::FileExists(f.dir / "gpsbabel.args")); // GPSBabel never ran
    // The old file must be gone too, although this run did not write it.
    EXPECT_FALSE(f.ExchangeFilesLeft());
}

TEST(GPSUnitTransfer, PortsAndKindsFollowTheDevice) {
    // The form keeps pointers into these formats, so they are declared before it and destroyed
    // after it.
    TQSGPSBabelCapabilities caps = LoadedFormats();
    TB8GuiGPSUploadDownloadForm form;
    form.Services.ListPorts = [](TQStringList& ports) { ports = {"/dev/ttyS0", "/dev/ttyACM0"}; };
    form.SetDevices({"Garmin serial/USB protocol", "MTK Logger download", "NMEA"},
                    {caps.Find("garmin", 0), caps.Find("mtk", 0), caps.Find("nmea", 0)});
    form.RefreshPorts();
    // The expected values follow from the listing and the device flags. Garmin can do everything
    // and gets USB ahead of the ports; mtk (r-r---) offers waypoints and tracks for download and
    // nothing for upload, yet keeps its ports; nmea has no device flags and so no ports. Only
    // garmin has options in the listing, hence the advanced button.
    struct Row {
        const char* device;
        bool upload;
        std::vector<std::string> ports;
        bool portsEnabled;
        bool w, r, t;
        bool advanced;
    } const rows[] = {
        {"garmin", true, {"USB", "/dev/ttyS0", "/dev/ttyACM0"}, true, true, true, true, true},
        {"MTK", false, {"/dev/ttyS0", "/dev/ttyACM0"}, true, true, false, true, false},
        {"MTK", true, {"/dev/ttyS0", "/dev/ttyACM0"}, true, false, false, false, false},
        {"NMEA", true, {}, false, true, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        form.SetUpload(row.upload);
        ASSERT_TRUE(form.SelectDevice(row.device));
        // Called outright because the two MTK rows change only the direction; with the same device
        // selected again, no change of the selection could trigger the update.
        form.DeviceChanged();
        std::vector<std::string> ports;
        for (int i = 0; i < form.PortList->count(); ++i) ports.push_back(form.PortList->itemText(i).toStdString());
        EXPECT_EQ(ports, row.ports);
        // A combo box without entries has the index -1.
        EXPECT_EQ(form.PortList->currentIndex(), row.ports.empty() ? -1 : 0);
        EXPECT_EQ(form.PortList->isEnabled(), row.portsEnabled);
        EXPECT_EQ(form.WaypointsBox->isEnabled(), row.w);
        EXPECT_EQ(form.RoutesBox->isEnabled(), row.r);
        EXPECT_EQ(form.TracksBox->isEnabled(), row.t);
        // The form is not shown in this test, so isVisible would be false for every button.
        // isVisibleTo tells whether the button would appear if the form did.
        EXPECT_EQ(form.AdvancedButton->isVisibleTo(&form), row.advanced);
    }
    // Kinds that are checked but disabled do not count.
    form.SetUpload(false);
    form.SelectDevice("MTK");
    form.DeviceChanged();
    form.WaypointsBox->setChecked(true);
    form.RoutesBox->setChecked(true);
    form.TracksBox->setChecked(false);
    // Routes are checked but disabled for an MTK download, tracks are enabled but unchecked, which
    // leaves the waypoints alone.
    EXPECT_EQ(form.SelectedTypes(), gtsWaypoints);
    EXPECT_EQ(form.windowTitle().toStdString(), "GPS Unit Download");
}

TEST(GPSBabelOptionsDialog, BuiltFromTheInstalledGPSBabelsOptionsAndStoredBack) {
    ASSERT_TRUE(platform::FileExists(kRealGPSBabel)) << "gpsbabel is missing: run scripts/install-deps.sh";
    TQSGPSBabelWrapper w;
    ASSERT_TRUE(w.Setup(kRealGPSBabel, false, true));
    TQSGPSBabelCapability* nmea = w.Capabilities.Find("nmea", 0);
    ASSERT_TRUE(nmea);
    // No dialog is made without a format, nor for a format without options, so callers must expect
    // a null pointer.
    EXPECT_EQ(TQSCtrGPSBabelOptions::Instance()->CreateOptionsForm(nullptr), nullptr);
    TQSGPSBabelCapability bare;
    EXPECT_EQ(TQSCtrGPSBabelOptions::Instance()->CreateOptionsForm(&bare), nullptr);
    std::unique_ptr<TQSGPSBabelOptionsForm> form = TQSCtrGPSBabelOptions::Instance()->CreateOptionsForm(nmea);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle().toStdString(), " Options: NMEA 0183 sentences");
    ASSERT_EQ(form->Options.size(), static_cast<size_t>(nmea->OptionCount()));
    // Options, Editors and UseBoxes run in parallel, so one index serves all three. The lambda
    // refers to the variable and not to the dialog, so it still works after a second dialog is put
    // in it below.
    auto index = [&](const std::string& name) {
        for (size_t i = 0; i < form->Options.size(); ++i)
            if (form->Options[i]->Name == name) return i;
        // The failure is recorded and the test goes on with index 0, so later messages may speak
        // of the wrong option.
        ADD_FAILURE() << name;
        return size_t{0};
    };
    // The cast holds only for options that are not boolean; for a boolean the editor is the check
    // box itself, as is checked for gprmc below.
    auto edit = [&](const std::string& name) { return static_cast<QLineEdit*>(form->Editors[index(name)]); };
    auto use = [&](const std::string& name) { return form->UseBoxes[index(name)]; };
    // Loaded: the defaults shown, nothing checked but the booleans that are on.
    EXPECT_EQ(edit("snlen")->text().toStdString(), "6");
    EXPECT_FALSE(use("snlen")->isChecked());
    EXPECT_EQ(edit("date")->text().toStdString(), "");
    EXPECT_TRUE(use("gprmc")->isChecked());       // default "1"
    EXPECT_FALSE(use("get_posn")->isChecked());   // no default
    EXPECT_EQ(form->Editors[index("gprmc")], use("gprmc"));
    struct Row {
        std::string option;
        bool checked;
        // Ignored for booleans, whose value comes from the check box alone.
        std::string text; // for edits
        std::string value;
    } const rows[] = {
        {"snlen", true, " 12 ", "12"},
        {"date", true, "2O240101", ""},     // letters: the default (none)
        {"pause", false, "5", ""},           // unchecked: the default
        {"gprmc", false, "", "0"},           // a boolean with a default: "0"
        {"gpgga", true, "", "1"},
        {"get_posn", false, "", ""},         // a boolean without a default, off: empty
        {"ignore_fix", true, "", "1"},
    };
    for (const Row& row : rows) {
        use(row.option)->setChecked(row.checked);
        if (form->Options[index(row.option)]->OptionType != gotBoolean) edit(row.option)->setText(QString::fromStdString(row.text));
    }
    // Nothing reaches the options until this call. It writes into the options of the format
    // itself, which is why the format argument below sees the new values.
    form->StoreValues();
    for (const Row& row : rows) {
        TQSGPSBabelCapabilityOption* o = form->Options[index(row.option)];
        EXPECT_EQ(o->Value, row.value) << row.option;
    }
    // Only values that differ from their default are passed on: snlen is 12 instead of 6 and gprmc
    // 0 instead of 1, while gpgga ends as "1" and is left out, as are the empty ones.
    EXPECT_EQ(GPSFormatArg(*nmea), "nmea,snlen=12,gprmc=0,ignore_fix=1");
    // Shown again, the changed values come back checked.
    form = TQSCtrGPSBabelOptions::Instance()->CreateOptionsForm(nmea);
    EXPECT_TRUE(use("snlen")->isChecked());
    EXPECT_EQ(edit("snlen")->text().toStdString(), "12");
    EXPECT_FALSE(use("gprmc")->isChecked());
    EXPECT_GE(form->width(), 140);
}

} // namespace

namespace {

// The real GPX step and the installed GPSBabel, a file format standing in for
// a receiver: GPS data exported and imported again keeps its fixes.
TEST(GPSDataTransfer, ExportAndImportThroughTheInstalledGPSBabelKeepTheFixes) {
    ASSERT_TRUE(platform::FileExists(kRealGPSBabel)) << "gpsbabel is missing: run scripts/install-deps.sh";
    testsupport::TempDir dir;
    TQSGPSBabelWrapper w;
    ASSERT_TRUE(w.Setup(kRealGPSBabel, false, true));
    auto source = NewItem<TB8GpsQMOProxyFolder>();
    auto* track = static_cast<TB8GpsQMOProxy*>(source->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
    // Marks the points as a track; the export below asks for tracks only, and the collection at
    // the end skips nodes of any other kind.
    track->SetDataKind(gdkTrack);
    const double fixes[][2] = {{-41.2865, 174.7762}, {-41.2901, 174.7801}, {-41.3002, 174.7905}};
    for (const auto& f : fixes) {
        TB8GpsPointRecord r;
        r.Latitude = f[0];
        r.Longitude = f[1];
        track->AddPoint(r, "", false);
    }
    ASSERT_EQ(CountGpsPoints(source.get()), 3);
    const struct {
        const char* format;
        const char* file;
    } rows[] = {{"kml", "out \"1\", -a.kml"}, {"gpx", "-lead ing.gpx"}, {"unicsv", "plain.csv"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        TB8GuiGPSExportImportForm form;
        // Only the location is replaced, so the GPX steps are the real ones. The "exchange" folder
        // is not made by the test; the transfer has to create it.
        form.Services.ExchangeFile = [&](const std::string& name) { return dir / ("exchange/" + name); };
        form.Wrapper = &w;
        TQStringList names;
        std::vector<TQSGPSBabelCapability*> formats;
        w.ListCapabilities(0x0002, names, formats, true);
        form.SetFormats(names, formats);
        // Cleared first, so that a format missing from the list cannot hide behind a selection the
        // form made itself.
        form.FormatList->setCurrentIndex(-1);
        // Relies on the list keeping the order of the formats, so that an index into one is valid
        // for the other.
        for (int i = 0; i < form.FormatList->count(); ++i)
            if (formats[static_cast<size_t>(i)]->Name == row.format) form.FormatList->setCurrentIndex(i);
        ASSERT_EQ(form.SelectedFormat()->Name, row.format);
        const std::string file = dir / row.file;
        std::string message;
        ASSERT_TRUE(form.ExportData(source.get(), file, gtsTracks, message)) << message;
        EXPECT_EQ(message, "Data successfully exported.");
        ASSERT_TRUE(platform::FileExists(file));
        auto target = NewItem<TB8GpsQMOProxyFolder>();
        // The same form is switched over without choosing a format again, so the selection has to
        // survive the change of direction.
        form.SetImport(true);
        ASSERT_TRUE(form.ImportData(target.get(), file, gtsTracks | gtsWaypoints, message)) << message;
        EXPECT_EQ(message, "Data successfully imported.");
        EXPECT_FALSE(platform::FileExists(dir / "exchange/B8toGPSBabel.gpx"));
        EXPECT_FALSE(platform::FileExists(dir / "exchange/GPSBabeltoB8.gpx"));
        // The track's fixes come back in order (KML also carries them as
        // placemarks, which come back as waypoints).
        std::vector<std::pair<double, double>> back;
        // A std::function, because the lambda calls itself by name to walk nested folders.
        // Imported data may lie at any depth below the target.
        std::function<void(TQC*)> collect = [&](TQC* c) {
            for (int i = 0; i < c->GetChildCount(); ++i) {
                if (auto* node = dynamic_cast<TB8GpsQMOProxy*>(c->GetChild(i))) {
                    if (node->GetDataKind() != gdkTrack) continue;
                    for (int32_t j = 0; j < node->GetPointCount(); ++j) {
                        TB8GpsPointRecord r;
                        node->GetPoint(j, r);
                        back.emplace_back(r.Latitude, r.Longitude);
                    }
                } else if (auto* sub = dynamic_cast<TQC*>(c->GetChild(i))) {
                    collect(sub);
                }
            }
        };
        collect(target.get());
        // Must stop the test on a mismatch, since the loop below indexes three entries.
        ASSERT_EQ(back.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            // The tolerance in degrees is about 0.1 m of latitude, which leaves room for rounding
            // in the text formats. Comparing by index also checks the order.
            EXPECT_NEAR(back[i].first, fixes[i][0], 1e-6);
            EXPECT_NEAR(back[i].second, fixes[i][1], 1e-6);
        }
    }
}

} // namespace
