// The map-data item commands: "Import Map Data" and "Export Map Data" as a
// user runs them, with scripted dialogs and real files.
#include "mapdata/modules/QCBaseMO.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "foundation/app/QAppServices.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

namespace {

// Answers the file dialog with a fixed file (or a cancel) and every
// message box with a fixed answer; keeps what was shown.
class TMapDataCommandDialogs : public TQDialogService {
public:
    std::optional<std::string> File;
    TQMsgResult Answer = TQMsgResult::Cancel;
    std::vector<TQOpenDialogState> FileDialogs;
    std::vector<std::string> Messages;

    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons buttons) override {
        Messages.push_back(text);
        return buttons == TQMsgButtons::OK ? TQMsgResult::OK : Answer;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState& state) override {
        FileDialogs.push_back(state);
        if (!File)
            return false;
        state.FileName = *File;
        return true;
    }
};

std::vector<uint8_t> MapDataCommandBytes(const TQCBaseMO& mo)
{
    int32_t size = 0;
    const uint8_t* b = mo.GetMapData(size);
    return b ? std::vector<uint8_t>(b, b + size) : std::vector<uint8_t>{};
}

std::vector<uint8_t> ReadMapDataCommandFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteMapDataCommandFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TQMOBlock OneLine()
{
    return testsupport::MOBlockBuilder().Points(mokPolyline, {{0, 0}, {100, 50}}).Build();
}

TQMOBlock TwoShapes()
{
    return testsupport::MOBlockBuilder()
        .Points(mokPolygon, {{10, 10}, {20, 10}, {20, 20}})
        .Points(mokPolygon, {{30, 30}, {40, 30}, {40, 40}})
        .Build();
}

class MapDataCommands : public ::testing::Test {
protected:
    void TearDown() override { TQUniqueIDManager::ReleaseInstance(); }
    testsupport::TempDir dir_;
};

// Importing into a layer that already holds objects asks first: Yes adds the
// file's objects behind the layer's own, No replaces them, Cancel keeps the
// layer as it was. An empty layer takes the file without a question.
TEST_F(MapDataCommands, ImportAsksBeforeReplacingTheLayersObjects)
{
    const std::string file = dir_ / "shapes.QMD";
    WriteMapDataCommandFile(file, TwoShapes());
    struct Row {
        const char* name;
        bool layerHoldsObjects;
        TQMsgResult answer;
        bool imported;
        int32_t objectsAfter;
        size_t questions;
    };
    const Row rows[] = {
        {"empty layer", false, TQMsgResult::Cancel, true, 2, 0},
        {"add", true, TQMsgResult::Yes, true, 3, 1},
        {"replace", true, TQMsgResult::No, true, 2, 1},
        {"cancel", true, TQMsgResult::Cancel, false, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto layer = NewItem<TQCBaseMO>(nullptr, 1, "Tracks");
        if (row.layerHoldsObjects) {
            const TQMOBlock own = OneLine();
            layer->SetMapData(static_cast<int32_t>(own.size()), own.data());
        }
        const std::vector<uint8_t> before = MapDataCommandBytes(*layer);
        TMapDataCommandDialogs dialogs;
        dialogs.File = file;
        dialogs.Answer = row.answer;
        EXPECT_EQ(layer->ExecuteAction(0, dialogs), row.imported);
        ASSERT_EQ(dialogs.FileDialogs.size(), 1u);
        EXPECT_EQ(dialogs.FileDialogs[0].Title, "Select Map Data File");
        EXPECT_EQ(dialogs.FileDialogs[0].Filter, "Qorvel Map Data|*.QMD");
        EXPECT_FALSE(dialogs.FileDialogs[0].Save);
        EXPECT_EQ(dialogs.Messages.size(), row.questions);
        if (row.questions)
            EXPECT_EQ(dialogs.Messages[0], "\"Tracks\" holds 1 object. Add the imported objects to them?\n\n"
                                           "Yes adds them, No replaces them.");
        EXPECT_EQ(layer->GetObjectCount(), row.objectsAfter);
        if (row.answer == TQMsgResult::Cancel && row.layerHoldsObjects)
            EXPECT_EQ(MapDataCommandBytes(*layer), before);
        if (row.answer == TQMsgResult::Yes) {
            // The layer's own line first, then the file's two shapes.
            const uint8_t* block = layer->GetBlock();
            EXPECT_EQ(GetMapObjectKind(block, 1), mokPolyline);
            EXPECT_EQ(GetMapObjectKind(block, 2), mokPolygon);
            EXPECT_EQ(GetMapObjectKind(block, 3), mokPolygon);
        }
        if (row.answer == TQMsgResult::No || !row.layerHoldsObjects)
            EXPECT_EQ(MapDataCommandBytes(*layer), ReadMapDataCommandFile(file));
    }
}

// A file that is no map data, a damaged one and a missing one each say why
// nothing was imported, and leave the layer as it was.
TEST_F(MapDataCommands, ImportThatCannotBeDoneSaysWhy)
{
    const std::string foreign = dir_ / "notes.QMD";
    WriteMapDataCommandFile(foreign, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    TQMOBlock damaged = TwoShapes();
    damaged.resize(damaged.size() - 5); // the header's size no longer agrees
    const std::string cut = dir_ / "cut.QMD";
    WriteMapDataCommandFile(cut, damaged);
    const std::string missing = dir_ / "missing.QMD";
    const struct {
        std::string file;
        std::string messageStart;
    } rows[] = {
        {foreign, "Import Error: " + foreign + " holds no map data."},
        {cut, "Import Error: "},
        {missing, "Import Error: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        auto layer = NewItem<TQCBaseMO>(nullptr, 1, "Tracks");
        const TQMOBlock own = OneLine();
        layer->SetMapData(static_cast<int32_t>(own.size()), own.data());
        TMapDataCommandDialogs dialogs;
        dialogs.File = row.file;
        dialogs.Answer = TQMsgResult::No;
        EXPECT_FALSE(layer->ExecuteAction(0, dialogs));
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        EXPECT_EQ(dialogs.Messages[0].rfind(row.messageStart, 0), 0u) << dialogs.Messages[0];
        EXPECT_GT(dialogs.Messages[0].size(), std::string("Import Error: ").size());
        EXPECT_EQ(MapDataCommandBytes(*layer), std::vector<uint8_t>(own.begin(), own.end()));
    }
}

// Export writes the layer's block byte for byte where the user said, through
// a save dialog; a layer without map data says so and asks for no file; a
// cancelled dialog writes nothing.
TEST_F(MapDataCommands, ExportWritesTheBlockWhereTheUserSaid)
{
    auto layer = NewItem<TQCBaseMO>(nullptr, 1, "Tracks");
    TMapDataCommandDialogs none;
    none.File = dir_ / "none.QMD";
    EXPECT_FALSE(layer->ExecuteAction(1, none));
    EXPECT_EQ(none.Messages, std::vector<std::string>{"No data to export"});
    EXPECT_TRUE(none.FileDialogs.empty());
    EXPECT_FALSE(platform::FileExists(dir_ / "none.QMD"));

    const TQMOBlock own = TwoShapes();
    layer->SetMapData(static_cast<int32_t>(own.size()), own.data());
    TMapDataCommandDialogs cancelled;
    EXPECT_FALSE(layer->ExecuteAction(1, cancelled));
    ASSERT_EQ(cancelled.FileDialogs.size(), 1u);
    EXPECT_EQ(cancelled.FileDialogs[0].Title, "Specify Export File");
    EXPECT_EQ(cancelled.FileDialogs[0].DefaultExt, "QMD");
    EXPECT_TRUE(cancelled.FileDialogs[0].Save);

    TMapDataCommandDialogs dialogs;
    dialogs.File = dir_ / "out.QMD";
    EXPECT_TRUE(layer->ExecuteAction(1, dialogs));
    EXPECT_TRUE(dialogs.Messages.empty());
    EXPECT_EQ(ReadMapDataCommandFile(dir_ / "out.QMD"), std::vector<uint8_t>(own.begin(), own.end()));

    // What was exported imports again into an empty layer as it was.
    auto again = NewItem<TQCBaseMO>(nullptr, 2, "Again");
    EXPECT_TRUE(again->ExecuteAction(0, dialogs));
    EXPECT_EQ(MapDataCommandBytes(*again), std::vector<uint8_t>(own.begin(), own.end()));

    // An export that cannot be written says why.
    TMapDataCommandDialogs blocked;
    blocked.File = dir_ / "out.QMD/inside.QMD"; // a file where the folder would be
    EXPECT_FALSE(layer->ExecuteAction(1, blocked));
    ASSERT_EQ(blocked.Messages.size(), 1u);
    EXPECT_EQ(blocked.Messages[0].rfind("Export Error: ", 0), 0u);
    EXPECT_FALSE(layer->ExecuteAction(2, dialogs));
}

} // namespace
