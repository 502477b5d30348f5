// The GPS controller: its "GPS" menu, the tracking window's place, the
// shared wrapper's one set-up and the dialogs' lists and defaults, the four
// GPS commands, point properties from the bus, and the paste table between
// GPS data and user map data.
#include "exchange/gps/B8ControlerGPS.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>

#include "exchange/gps/B8GuiGPSLiveTrackingForm.h"
#include "exchange/gps/B8GuiGPSPointForm.h"
#include "exchange/gps/B8GuiGPSTransfer.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QCCopyPasteControler.h"
#include "foundation/objects/QCItem.h"
#include "foundation/objects/QObserver.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/clipboard/B8ControlerClipboard.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "exchange/tests/support/WebMapPlaces.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/modules/QMOProxy.h"
#include "exchange/shapefiles/tests/support/BlockObjects.h"

using testsupport::kFake;

namespace {

// Only X and Y vary: points made here share one latitude and longitude, so they serve tests that
// count points, not tests that compare places.
TB8GpsPointRecord Fix(int32_t x, int32_t y) {
    TB8GpsPointRecord r;
    r.X = x;
    r.Y = y;
    r.Latitude = -41.28;
    r.Longitude = 174.77;
    return r;
}

// SetUp points the controller's callbacks at this fixture and TearDown releases the controller
// before the members go. The callbacks hold the fixture's address, so a controller that outlived a
// test would call into a dead object. Tests steer dialogs and questions through answer and yes,
// and read what happened from shown and questions.
class GpsControler : public ::testing::Test {
protected:
    void SetUp() override {
        gps = TB8ControlerGPS::Instance();
        // No dialog really runs: its address is noted and answer is returned at once. The lambda
        // reads answer at each call, so a test can change it between two commands.
        gps->RunModal = [this](QDialog& dialog) {
            shown.push_back(&dialog);
            return answer;
        };
        // Yes/no questions are kept as text, so a test can check both the wording and that nothing
        // was asked.
        gps->Confirm = [this](const std::string& text) {
            questions.push_back(text);
            return yes;
        };
        // The stand-in answers the three set-up queries, each leaving a mark.
        const std::string program = dir / "gpsbabel";
        // The program lies in the test's own directory under the name gpsbabel, with its script
        // beside it under the same path plus ".script".
        std::filesystem::copy_file(kFake, platform::NativePath(program));
        // "write" lines leave the mark files that Marked looks for, "out" lines print the answer.
        // The -^3 answers are tab-separated, the second field being the read/write mask: "r-r-r-"
        // for nmea has no w, so that device may be offered for download but not for upload.
        testsupport::WriteFile(program + ".script",
                               "if -V out GPSBabel Version 1.8.0\n"
                               "if -V write " + dir.Path() + "version\n"
                               "if -%0 write " + dir.Path() + "filters\n"
                               "if -^3 write " + dir.Path() + "capabilities\n"
                               "if -^3 out serial\trwrwrw\tgarmin\t\tGarmin serial/USB protocol\tgarmin\n"
                               "if -^3 out file\trw----\tgpx\tgpx\tGPX XML\tgpx\n"
                               "if -^3 out serial\trwrwrw\tgarmin301\t\tGarmin 301 heart rate\tgarmin301\n"
                               "if -^3 out file\trwrw--\tkml\tkml\tGoogle Earth (Keyhole) Markup Language\tkml\n"
                               "if -^3 out serial\tr-r-r-\tnmea\t\tNMEA 0183 sentences\tnmea\n");
        // The path is captured by value, because program is a local of SetUp and the callback is
        // used after SetUp has returned.
        gps->GPSBabelPath = [program] { return program; };
        node = Add<TB8GpsQMOProxy>(folder.get(), "Walk");
        other = Add<TB8GpsQMOProxy>(folder.get(), "Drive");
        // Exactly two points: the valid point numbers are 1 and 2, and the paste test's counts
        // rest on this. The node "Drive" stays empty.
        node->AddPoint(Fix(17480000, 54280000), "", false);
        node->AddPoint(Fix(17480100, 54280100), "", false);
        node->SetDataKind(gdkTrack);
    }
    // Runs after the test body but before the fixture's members are destroyed, so folder and its
    // nodes are still alive here.
    void TearDown() override {
        TB8ControlerGPS::ReleaseInstance();
        TB8ControlerClipboard::ReleaseInstance();
        TQCCopyPasteControler::ReleaseInstance();
        // The bus is only looked up and may be null, as in a test that never used it.
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
        // The paste test's observers write to a vector local to that test, while node and other
        // live on until the fixture is destroyed. Unsubscribing here keeps their later notices
        // from reaching the dead vector.
        TQObserverManager::Instance()->UnsubscribeAll(this);
    }
    // Gives null when the parent made no child or one of another class; the name is set only on
    // success. The pointer is not for the caller to delete: the tests leave the child to its tree.
    template <class T>
    T* Add(TQC* parent, const std::string& name) {
        auto* item = dynamic_cast<T*>(parent->AddChildOfClass(&T::StaticClass()));
        if (item) item->SetDisplayName(name);
        return item;
    }
    // A mark file shows that a query ran at least once since the file was last removed, not how
    // often.
    bool Marked(const char* name) { return platform::FileExists(dir / name); }

    // Declared first and so destroyed last: the files in it outlast the registry and the tree of
    // items.
    testsupport::TempDir dir;
    testsupport::ScratchRegistry registry;
    TB8ControlerGPS* gps = nullptr;
    std::vector<QDialog*> shown;
    std::vector<std::string> questions;
    // Dialogs count as cancelled unless a test says otherwise, so a command then opens its dialog
    // but its entry point returns false.
    int answer = QDialog::Rejected;
    bool yes = true;
    // Made with the fixture, before SetUp, which hangs node and other under it; both are plain
    // pointers into this tree.
    std::unique_ptr<TB8GpsQMOProxyFolder> folder = NewItem<TB8GpsQMOProxyFolder>(nullptr, 1, "GPS");
    TB8GpsQMOProxy* node = nullptr;
    TB8GpsQMOProxy* other = nullptr;
};

TEST_F(GpsControler, TheGPSMenuGoesJustBeforeTheLastMenuAndLeavesOnRemove) {
    QMenuBar bar;
    for (const char* name : {"File", "Tools", "Help"}) bar.addMenu(name);
    gps->MenuBar = [&bar] { return &bar; };
    // Reads the bar anew at each call, so the same helper serves before and after the removal.
    auto titles = [&bar] {
        std::vector<std::string> t;
        for (QAction* a : bar.actions()) t.push_back(a->text().toStdString());
        return t;
    };
    gps->InstallMenu();
    // The second call must change nothing: the titles below still hold one "GPS".
    gps->InstallMenu();
    EXPECT_EQ(titles(), (std::vector<std::string>{"File", "Tools", "GPS", "Help"}));
    // An assertion that stops the test, since the next lines go through the pointer.
    ASSERT_NE(gps->MenuItem(), nullptr);
    ASSERT_EQ(gps->MenuItem()->actions().size(), 1);
    EXPECT_EQ(gps->MenuItem()->actions()[0]->text().toStdString(), "Live Tracking...");
    gps->Remove();
    EXPECT_EQ(titles(), (std::vector<std::string>{"File", "Tools", "Help"}));
}

TEST_F(GpsControler, TheTrackingWindowOpensBelowTheTopAndInsideTheRightEdgeOnce) {
    QMainWindow main;
    main.setGeometry(200, 100, 900, 700);
    gps->MainWindow = [&main] { return &main; };
    QMenuBar bar;
    bar.addMenu("Help");
    gps->MenuBar = [&bar] { return &bar; };
    gps->InstallMenu();
    // Goes through the menu entry as a click would; the form is made by this and not by
    // InstallMenu alone.
    gps->MenuItem()->actions()[0]->trigger();
    TB8GuiGPSLiveTrackingForm* form = gps->LiveTrackingFormIfMade();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // The outer frame is measured, not the client area, so a title bar and borders count in the
    // place.
    const QRect frame = main.frameGeometry();
    EXPECT_EQ(form->frameGeometry().top(), frame.top() + 55);
    // With a main frame starting at 200 and 900 wide, a form 300 wide starts at 200 + 900 - 300 -
    // 10 = 790, which leaves 10 pixels to the right edge.
    EXPECT_EQ(form->frameGeometry().left(), frame.left() + frame.width() - form->frameGeometry().width() - 10);
    form->close();
    // Moved while closed, so that the next opening shows whether the place is worked out again. It
    // must not be: the same form comes back where the user left it.
    form->move(5, 5);
    gps->ShowLiveTracking();
    EXPECT_EQ(gps->LiveTrackingFormIfMade(), form);
    EXPECT_EQ(form->pos(), QPoint(5, 5));
    form->close();
}

TEST_F(GpsControler, GPSBabelIsAskedThreeTimesOnFirstUseOnlyAndDefaultsAreChosen) {
    // Nothing has been asked yet: making the controller and setting its path starts no query.
    EXPECT_FALSE(Marked("version"));
    TB8GuiGPSExportImportForm& exportForm = gps->ExportForm();
    for (const char* mark : {"version", "filters", "capabilities"}) {
        EXPECT_TRUE(Marked(mark)) << mark;
        // The marks are cleared so that a query repeated by the other three forms would show up as
        // a new file.
        std::filesystem::remove(platform::NativePath(dir / mark));
    }
    TB8GuiGPSExportImportForm& importForm = gps->ImportForm();
    TB8GuiGPSUploadDownloadForm& upload = gps->UploadForm();
    TB8GuiGPSUploadDownloadForm& download = gps->DownloadForm();
    EXPECT_EQ(&gps->UploadForm(), &upload);
    for (const char* mark : {"version", "filters", "capabilities"}) EXPECT_FALSE(Marked(mark)) << mark;
    auto items = [](QComboBox* list) {
        std::vector<std::string> t;
        for (int i = 0; i < list->count(); ++i) t.push_back(list->itemText(i).toStdString());
        return t;
    };
    // Write masks and read masks; the last "Garmin" device is the default.
    EXPECT_EQ(items(exportForm.FormatList),
              (std::vector<std::string>{"GPX XML", "Google Earth (Keyhole) Markup Language"}));
    // Both file formats can be read and written, at least for one kind of data ("rw----" for gpx),
    // so the import and export lists agree.
    EXPECT_EQ(items(importForm.FormatList),
              (std::vector<std::string>{"GPX XML", "Google Earth (Keyhole) Markup Language"}));
    EXPECT_EQ(exportForm.FormatList->currentText().toStdString(), "GPX XML");
    EXPECT_EQ(importForm.FormatList->currentText().toStdString(), "GPX XML");
    EXPECT_EQ(items(upload.DeviceList),
              (std::vector<std::string>{"Garmin serial/USB protocol", "Garmin 301 heart rate"}));
    // Reading is enough here, so the nmea device joins the two Garmin ones.
    EXPECT_EQ(items(download.DeviceList), (std::vector<std::string>{"Garmin serial/USB protocol",
                                                                     "Garmin 301 heart rate", "NMEA 0183 sentences"}));
    EXPECT_EQ(upload.DeviceList->currentText().toStdString(), "Garmin 301 heart rate");
    // NMEA comes last in this list, yet the choice stays on the last name with "Garmin" in it.
    EXPECT_EQ(download.DeviceList->currentText().toStdString(), "Garmin 301 heart rate");
    EXPECT_TRUE(upload.Upload);
    EXPECT_FALSE(download.Upload);
    EXPECT_FALSE(exportForm.Import);
    EXPECT_TRUE(importForm.Import);
    // The form works with the controller's own wrapper, which is why one set-up serves it.
    EXPECT_EQ(upload.Wrapper, &gps->Wrapper());
}

TEST_F(GpsControler, TheFourCommandsFollowTheSelectionToTheirDialogs) {
    TB8ControlerAction table;
    TQCItem* selected = nullptr;
    // Only the apMyData page has a selection; a command that asked for another page would get
    // null. The variable is captured by reference, so each row below just assigns it.
    table.GetSelection = [&selected](int page) { return page == apMyData ? selected : nullptr; };
    gps->InstallCommands(table);
    TB8UserQMORoot userRoot(nullptr, 0, "User");
    TQCItem* shapes = userRoot.AddChildOfClass(&TB8UserQMOFolder::StaticClass());
    struct Row {
        const char* id;
        TQCItem* item;
        bool enabled;
    } const rows[] = {
        {"GpsExport", node, true},      {"GpsExport", folder.get(), true}, {"GpsExport", shapes, false},
        {"GpsExport", nullptr, false},  {"GpsImport", folder.get(), true}, {"GpsImport", node, false},
        {"GpsUpload", node, true},      {"GpsUpload", folder.get(), true}, {"GpsUpload", shapes, false},
        {"GpsDownload", folder.get(), true}, {"GpsDownload", node, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.id) + (row.item ? " " + row.item->GetDisplayName() : " none"));
        selected = row.item;
        const TB8ActionEffect& effect = table.Effects[row.id];
        // A command without a callback counts as disabled instead of failing on an empty call.
        EXPECT_EQ(effect.Execute && effect.Enabled && effect.Enabled(), row.enabled);
        shown.clear();
        // Run even when disabled: the command must check the selection itself and open nothing,
        // not rely on its greyed entry.
        effect.Execute();
        ASSERT_EQ(shown.size(), row.enabled ? 1u : 0u);
        if (!row.enabled) continue;
        const std::string id = row.id;
        if (id == "GpsExport") {
            EXPECT_EQ(shown[0], &gps->ExportForm());
            // Read after the command has returned: the form is kept and still holds the item it
            // was opened for.
            EXPECT_EQ(gps->ExportForm().Source, row.item);
        } else if (id == "GpsImport") {
            EXPECT_EQ(shown[0], &gps->ImportForm());
            EXPECT_EQ(gps->ImportForm().Target, row.item);
        } else if (id == "GpsUpload") {
            EXPECT_EQ(shown[0], &gps->UploadForm());
            EXPECT_EQ(gps->UploadForm().Source, row.item);
        } else {
            EXPECT_EQ(shown[0], &gps->DownloadForm());
            EXPECT_EQ(gps->DownloadForm().Target, row.item);
        }
    }
    // OK from a dialog is the entry point's answer.
    answer = QDialog::Accepted;
    EXPECT_TRUE(gps->ExportToFile(node));
    // The dialog would answer OK here, so false means the item was refused before any dialog.
    EXPECT_FALSE(gps->ExportToFile(shapes));
    answer = QDialog::Rejected;
    EXPECT_FALSE(gps->DownloadFromDevice(folder.get()));
}

TEST_F(GpsControler, PointPropertiesOpenOnlyForANumberOfTheNode) {
    gps->InstallHandlers();
    TB8UserQMORoot userRoot(nullptr, 0, "User");
    // Point numbers start at 1: with two points, 1 and 2 open the form while 0, 3 and -1 do not.
    // Items travel as void pointers, so a live item that is no GPS node and a null one are tried
    // with a number that would be valid.
    for (const auto& [item, value, opens] : std::vector<std::tuple<void*, int32_t, bool>>{
             {node, 0, false}, {node, 1, true}, {node, 2, true}, {node, 3, false}, {node, -1, false},
             {&userRoot, 1, false}, {nullptr, 1, false}}) {
        SCOPED_TRACE(value);
        shown.clear();
        // Delivery is immediate: shown is read on the next line with no event loop in between.
        TB8ControlerMsg::Instance()->PostItem(this, item, value, {msgShowGpsPointProperties});
        ASSERT_EQ(shown.size(), opens ? 1u : 0u);
        if (!opens) continue;
        EXPECT_EQ(shown[0], &gps->PointForm());
        EXPECT_EQ(gps->PointForm().Node, node);
        EXPECT_EQ(gps->PointForm().Number, value);
    }
    // The selection message has a subscriber that does nothing.
    TB8ControlerMsg::Instance()->PostItem(this, node, 1, {msgGpsItemSelected});
    gps->Remove();
}

TEST_F(GpsControler, PasteTableBetweenGpsDataAndUserMapData) {
    std::vector<uint32_t> flags; // first: the items below notify as they go
    gps->InstallHandlers();
    TB8ControlerClipboard* clip = TB8ControlerClipboard::Instance();
    TB8UserQMORoot userRoot(nullptr, 0, "User");
    auto* userFolder = Add<TB8UserQMOFolder>(&userRoot, "Mine");
    auto* shapes = Add<TB8UserQMO>(userFolder, "Shapes");
    auto* texts = Add<TB8UserTextQMO>(userFolder, "Texts");
    TB8UserIconRoot iconRoot(nullptr, 0, "Icons");
    auto* iconFolder = Add<TB8UserIconFolder>(&iconRoot, "Pins");
    auto* icons = Add<TB8UserIcon>(iconFolder, "Huts");
    for (TQCItem* item : std::initializer_list<TQCItem*>{shapes, texts, icons, node, other})
        TQObserverManager::Instance()->Subscribe(
            this, item,
            TQObserverHandler([&flags](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { flags.push_back(f); },
                              "w"),
            0xFFFFFFFF, false);
    // Looks for a notice whose flags equal f exactly, not for a bit within it: a notice of 66 (64
    // + 2) does not match 2.
    auto hasFlag = [&flags](uint32_t f) { return std::find(flags.begin(), flags.end(), f) != flags.end(); };

    // Kind 2, a GPS node copied: into each user collection, as objects of its kind.
    ASSERT_TRUE(clip->Copy(node, -1));
    // Index -1 copies the whole item and gives kind 2; index 0, used further down, takes a single
    // object and gives kind 1.
    ASSERT_EQ(clip->PasteKind(), 2);
    EXPECT_FALSE(clip->CanPaste(userFolder));
    EXPECT_FALSE(clip->CanPaste(node)); // onto itself
    // Pasting a node onto itself returns 0 without asking the user anything.
    EXPECT_EQ(clip->Paste(node), 0);
    EXPECT_TRUE(questions.empty());
    // The two-point track becomes one object in the shape layer, but one object per point in the
    // text and icon layers.
    struct Target {
        TQCBaseMO* collection;
        int objects;  // after the paste
        uint8_t kind; // of the first object
    } const targets[] = {{shapes, 1, 2}, {texts, 2, 6}, {icons, 2, 5}};
    for (const Target& t : targets) {
        SCOPED_TRACE(t.collection->GetDisplayName());
        // Emptied for each target, so that the flag 8 found below comes from this paste.
        flags.clear();
        EXPECT_TRUE(clip->CanPaste(t.collection));
        // The results differ by target: 4 for a user collection, 1 for a GPS node, 0 when nothing
        // was pasted.
        EXPECT_EQ(clip->Paste(t.collection), 4);
        ASSERT_EQ(t.collection->GetObjectCount(), t.objects);
        EXPECT_EQ(GetMapObjectKind(t.collection->GetBlock(), 1), t.kind);
        EXPECT_TRUE(hasFlag(8));
    }
    // Onto another node: asked first; No pastes nothing, Yes copies all but
    // the target's visibility.
    other->SetShow(false);
    yes = false;
    // Still offered although the user will say No: the question belongs to Paste, and CanPaste
    // asks nothing, as the single entry in questions shows.
    EXPECT_TRUE(clip->CanPaste(other));
    EXPECT_EQ(clip->Paste(other), 0);
    EXPECT_EQ(other->GetPointCount(), 0);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Are you sure you want to copy GPS layer \"Walk\" to \"Drive\"?");
    yes = true;
    flags.clear();
    EXPECT_EQ(clip->Paste(other), 1);
    EXPECT_EQ(other->GetPointCount(), 2);
    EXPECT_FALSE(other->GetShow());
    EXPECT_TRUE(hasFlag(66));

    // Kind 2, user texts or icons copied: onto a GPS node as points; not
    // onto a user collection.
    for (TQCBaseMO* source : std::initializer_list<TQCBaseMO*>{texts, icons}) {
        SCOPED_TRACE(source->GetDisplayName());
        ASSERT_TRUE(clip->Copy(source, -1));
        ASSERT_EQ(clip->PasteKind(), 2);
        EXPECT_FALSE(clip->CanPaste(shapes));
        const int32_t before = other->GetPointCount();
        EXPECT_EQ(clip->Paste(other), 1);
        // Each source holds the two objects pasted above and adds two points to those already
        // there, so "Drive" goes from 2 to 4 and then to 6.
        EXPECT_EQ(other->GetPointCount(), before + 2);
    }
    // Kind 2, a user shape layer copied: not for GPS nodes.
    ASSERT_TRUE(clip->Copy(shapes, -1));
    // The layer as a whole is refused, while a single polyline out of it is accepted below.
    EXPECT_FALSE(clip->CanPaste(other));

    // Kind 1, one polyline object: onto a GPS node as its vertices.
    ASSERT_TRUE(clip->Copy(shapes, 0));
    ASSERT_EQ(clip->PasteKind(), 1);
    EXPECT_FALSE(clip->CanPaste(folder.get()));
    const int32_t before = node->GetPointCount();
    EXPECT_TRUE(clip->CanPaste(node));
    // Called on the controller directly, not through the clipboard object; the copied data is the
    // same.
    EXPECT_EQ(gps->Paste(node), 1);
    // The line came from this node's own track and has two vertices, which are added: 2 points
    // become 4.
    EXPECT_EQ(node->GetPointCount(), before + 2);

    // Without the handlers nothing of this is offered.
    gps->RemoveHandlers();
    // The clipboard still holds the polyline this node accepted a moment ago, so the refusal can
    // only come from the removed handlers.
    EXPECT_FALSE(clip->CanPaste(node));
}

// Pasting between GPS data and a layer kept in Web Mercator (edited in the
// Web map) keeps the places: a line of the layer becomes GPS points at its
// latitudes and longitudes, and a GPS track becomes an object of the layer
// in its Web Mercator numbers, on both sides of 180 degrees.
TEST_F(GpsControler, PastingWithALayerKeptInWebMercatorKeepsThePlaces) {
    // The projection must be set up before the first place is converted; the last line of the test
    // deletes it again.
    ProductProjection();
    gps->InstallHandlers();
    TB8ControlerClipboard* clip = TB8ControlerClipboard::Instance();
    const auto& places = testsupport::WebMapPlaces();
    TB8UserQMORoot userRoot(nullptr, 0, "User");
    auto* shapes = Add<TB8UserQMO>(Add<TB8UserQMOFolder>(&userRoot, "Mine"), "Wharekauri");
    std::vector<TPoint> line;
    // The line keeps the order of the places, so entry i can be compared with place i after each
    // paste.
    for (const auto& p : places) line.push_back(testsupport::KeptPoint(mpEPSG3857, p));
    const TQMOBlock block = testsupport::ObjectsBlock({{mokPolyline, line}});
    shapes->SetMapData(int32_t(block.size()), block.data());
    // The block's numbers are already Web Mercator ones; the layer has to be marked so, or they
    // would be read in the wrong system.
    shapes->SetProjection(mpEPSG3857, false);

    ASSERT_TRUE(clip->Copy(shapes, 0));
    // A new, empty node, so its point count after the paste is exactly the number of places.
    auto* walk = Add<TB8GpsQMOProxy>(folder.get(), "Walk along");
    ASSERT_EQ(gps->Paste(walk), 1);
    ASSERT_EQ(walk->GetPointCount(), int32_t(places.size()));
    for (int32_t i = 0; i < walk->GetPointCount(); ++i) {
        SCOPED_TRACE(places[size_t(i)].Name);
        TB8GpsPointRecord r;
        // GetPoint counts from 0, unlike the point numbers sent over the bus, which start at 1.
        ASSERT_TRUE(walk->GetPoint(i, r));
        EXPECT_LT(testsupport::MetresFrom(places[size_t(i)], r.Latitude, r.Longitude), 0.2);
    }

    ASSERT_TRUE(clip->Copy(walk, -1));
    ASSERT_EQ(clip->Paste(shapes), 4);
    // Object 1 is still the line set above; the pasted track is object 2, whose points are read
    // below.
    ASSERT_EQ(shapes->GetObjectCount(), 2);
    // The paste must convert the track to the layer's system, not move the layer to another one.
    EXPECT_EQ(KeptProjectionOf(shapes), mpEPSG3857);
    const std::vector<TPoint> pasted = GetMapObjectPointList(shapes->GetBlock(), 2);
    ASSERT_EQ(pasted.size(), places.size());
    for (size_t i = 0; i < pasted.size(); ++i) {
        SCOPED_TRACE(places[i].Name);
        double lat = 0, lon = 0;
        // Read back with the layer's projection: numbers stored in another system would land far
        // outside the 0.2 metres allowed.
        ASSERT_TRUE(NativeToLatLong(mpEPSG3857, pasted[i], lat, lon));
        EXPECT_LT(testsupport::MetresFrom(places[i], lat, lon), 0.2);
    }
    // The instance is shared by the whole process, so it is removed before the next test runs.
    delete TQControlerMapDataProjection::AccessInstance(0);
}

} // namespace
