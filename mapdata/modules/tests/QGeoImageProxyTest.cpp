/*
 * Checks the geo-image item and its folder class: property tables, header reading, the
 * missing-file mark and the search for moved files. The file tests share one path: builder bytes
 * go into a temporary Folder, an item is pointed at the path with SetSourceFile, and EnsureHeader
 * is asked to load. What the item then holds is compared with the bytes written. CountedProxy adds
 * a count of notifications, so that a setter called with an unchanged value can be shown to stay
 * silent. The last test changes the search folders of the shared TQControlerIO instance and has to
 * put them back.
 */
#include "mapdata/modules/QGeoImageProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "foundation/files/QControlerIO.h"
#include "mapdata/modules/tests/support/GeoImageFileBuilder.h"

using namespace geoimagetest;

namespace {

// Owns one temporary directory for the length of a test; the destructor removes it with all it
// contains.
class Folder {
public:
    Folder() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/brakon-geo-XXXXXX";
        path_ = mkdtemp(name) ? name : "";
    }
    ~Folder() {
        // The error_code overload reports a failed removal without throwing, which matters inside
        // a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        // An ofstream does not create directories, so the parents are made first; this lets a name
        // carry subfolders, as in "images/GeoImages/North/Whangarei.cmi".
        std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
        // The stream closes as the function returns, so the caller gets the path of a finished
        // file. Truncation lets HeaderFixtures write row after row under one name without
        // leftovers from a longer one.
        std::ofstream f(File(name), std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return File(name);
    }

private:
    std::string path_;
};

// Counts the change notifications the item sends.
class CountedProxy : public TQMOGeoImageProxy {
public:
    using TQMOGeoImageProxy::TQMOGeoImageProxy;
    // Counts first and then passes the call on, so the item still behaves as it does without the
    // counter.
    void Notify(TQObservedItem* originator, TQCChangeFlags flags, bool propagate) override {
        ++Count;
        Last = flags;
        TQMOGeoImageProxy::Notify(originator, flags, propagate);
    }
    int Count = 0;
    TQCChangeFlags Last = 0;
};

} // namespace

TEST(GeoImage, SchemaAndFolder) {
    auto item = NewItem<TQMOGeoImageProxy>();
    EXPECT_EQ(item->GetPropertyCount(), 6);
    EXPECT_EQ(item->ClassType().GetClassCaption(), "Geo-referenced Image");
    // The four arrays run in step and describe properties 2 to 5, hence the i + 2 in the loop; 0
    // and 1 are covered by the total count alone.
    const char* tags[] = {"ULID", "SOFI", "GRSC", "OPTI"};
    const char* names[] = {"Unique Layer ID", "Source File", "Grayscale", "Options"};
    const uint8_t kinds[] = {ptNumber, ptString, ptBoolean, ptNumber};
    const uint8_t subs[] = {pstInt32, pstFileName, pstYesNo, pstInt32};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(item->GetPropertyTag(i + 2), tags[i]);
        EXPECT_EQ(item->GetPropertyName(i + 2), names[i]);
        uint8_t sub = 0;
        EXPECT_EQ(item->GetPropertyType(i + 2, sub), kinds[i]);
        EXPECT_EQ(sub, subs[i]);
    }
    EXPECT_EQ(item->GetPropertyNumber(2), -1) << "no layer ID yet";
    EXPECT_EQ(item->GetPropertyNumber(5), 0);
    EXPECT_FALSE(item->GetPropertyBoolean(4));
    EXPECT_EQ(item->GetPropertyString(3), "");
    // Values go in through the generic property setters and are read through the typed getters,
    // which shows that both reach the same state.
    item->SetPropertyNumber(2, 77);
    item->SetPropertyNumber(5, 3);
    item->SetPropertyBoolean(4, true);
    item->SetPropertyString(3, "/images/Auckland/akl-2008.cmi");
    EXPECT_EQ(item->GetLayerID(), 77);
    EXPECT_EQ(item->GetOptions(), 3);
    EXPECT_TRUE(item->GetGrayscale());
    EXPECT_EQ(item->GetPropertyString(3), "/images/Auckland/akl-2008.cmi");
    EXPECT_EQ(item->GetBareFileName(), "akl-2008.cmi");

    auto folder = NewItem<TQGeoImageProxyFolder>();
    EXPECT_EQ(folder->GetPropertyCount(), 4);
    EXPECT_EQ(folder->GetPropertyTag(3), "SHOW");
    EXPECT_EQ(folder->ClassType().GetClassCaption(), "Geo-referenced Folder");
    EXPECT_TRUE(folder->GetPropertyBoolean(3));
    folder->SetPropertyBoolean(3, false);
    EXPECT_FALSE(folder->GetShow());
    ASSERT_EQ(folder->ClassType().GetChildClassCount(), 2);
    // A folder accepts images and further folders of its own class, so folders can nest.
    EXPECT_EQ(folder->ClassType().GetChildClass(0), &TQMOGeoImageProxy::StaticClass());
    EXPECT_EQ(folder->ClassType().GetChildClass(1), &TQGeoImageProxyFolder::StaticClass());
}

TEST(GeoImage, HeaderFixtures) {
    Folder dir;
    const GeoImageSpec sound;
    const size_t soundSize = BuildGeoImageFile(sound).size(); // 8 + 88 + 40
    struct Row {
        const char* what;
        GeoImageSpec spec;
        bool loads;
    };
    // Starts from the default spec and applies one edit, so a row differs from the sound file in
    // one respect and its result can be put down to that.
    auto with = [&](auto edit) {
        GeoImageSpec s;
        edit(s);
        return s;
    };
    // The sound file has 136 bytes, so the two rows near the file size give block sizes of 128 and
    // 127. With 8 + 88 = 96 bytes ahead of the block only 40 are left, so 127 cannot be read in
    // full either.
    const Row rows[] = {
        {"sound", sound, true},
        {"block followed by tiles", with([](GeoImageSpec& s) { s.Tail = std::string(5000, 't'); }), true},
        {"block smaller than what follows", with([](GeoImageSpec& s) { s.BlockSizeField = 12; }), true},
        {"wrong magic", with([](GeoImageSpec& s) { s.Magic = 0x2743715B; }), false},
        {"magic in the other byte order", with([](GeoImageSpec& s) { s.Magic = 0x5A714327; }), false},
        {"second word not zero", with([](GeoImageSpec& s) { s.Zero = 1; }), false},
        {"head only", with([](GeoImageSpec& s) { s.CutTo = 8; }), false},
        {"descriptor cut short", with([](GeoImageSpec& s) { s.CutTo = 8 + 87; }), false},
        {"block size 0", with([](GeoImageSpec& s) { s.BlockSizeField = 0; }), false},
        {"block size negative", with([](GeoImageSpec& s) { s.BlockSizeField = -40; }), false},
        {"block size the file size minus 8",
         with([&](GeoImageSpec& s) { s.BlockSizeField = static_cast<int32_t>(soundSize - 8); }), false},
        {"block size just below it, but the block is short",
         with([&](GeoImageSpec& s) { s.BlockSizeField = static_cast<int32_t>(soundSize - 9); }), false},
        {"block cut short", with([](GeoImageSpec& s) { s.CutTo = 8 + 88 + 39; }), false},
        {"block size of 2 GB", with([](GeoImageSpec& s) { s.BlockSizeField = 0x7FFFFFFF; }), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string bytes = BuildGeoImageFile(r.spec);
        const std::string file = dir.Write("image.cmi", bytes);
        auto item = NewItem<TQMOGeoImageProxy>();
        item->SetSourceFile(file);
        EXPECT_EQ(item->EnsureHeader(false), r.loads);
        EXPECT_EQ(item->IsHeaderLoaded(), r.loads);
        // A file that is present but refused must not get the missing mark, which stands for a
        // path where nothing was found.
        EXPECT_FALSE(item->IsFileMissing()) << "the file is there";
        if (r.loads) {
            EXPECT_EQ(std::string(item->GetHeader().begin(), item->GetHeader().end()), bytes.substr(8, 88));
            // The size field, when set, overrides the length of the block in the file: with 12 in
            // the field, 12 of the 40 bytes are expected and the rest is ignored.
            const size_t n = r.spec.BlockSizeField ? size_t(*r.spec.BlockSizeField) : r.spec.Block.size();
            EXPECT_EQ(item->GetExtraBlock().size(), n);
            EXPECT_EQ(std::string(item->GetExtraBlock().begin(), item->GetExtraBlock().end()),
                      bytes.substr(96, n));
        } else {
            // A failed load leaves nothing partial behind. In "block cut short" the 88 descriptor
            // bytes are all in the file, yet the header must still read as zeros.
            EXPECT_TRUE(item->GetExtraBlock().empty());
            EXPECT_TRUE(std::all_of(item->GetHeader().begin(), item->GetHeader().end(),
                                    [](uint8_t b) { return b == 0; }));
        }
    }
}

TEST(GeoImage, MissingMarkAndRetry) {
    Folder dir;
    auto item = NewItem<CountedProxy>();
    const std::string file = dir.File("later.cmi");
    item->SetSourceFile(file);
    EXPECT_FALSE(item->EnsureHeader(false));
    EXPECT_TRUE(item->IsFileMissing());
    // The file now appears under the very path that failed before, so the mark alone keeps the
    // next call from finding it.
    dir.Write("later.cmi", BuildGeoImageFile({}));
    EXPECT_FALSE(item->EnsureHeader(false)) << "a missing file is not looked for again";
    EXPECT_TRUE(item->IsFileMissing());
    EXPECT_TRUE(item->EnsureHeader(true)) << "unless asked to retry";
    EXPECT_FALSE(item->IsFileMissing());

    // Setting the same file changes nothing; another file drops the header
    // and the missing mark.
    item->Count = 0;
    item->SetSourceFile(file);
    EXPECT_EQ(item->Count, 0);
    EXPECT_TRUE(item->IsHeaderLoaded());
    item->SetSourceFile(dir.File("gone.cmi"));
    EXPECT_EQ(item->Count, 1);
    EXPECT_EQ(item->Last, cfValue);
    EXPECT_FALSE(item->IsHeaderLoaded());
    EXPECT_FALSE(item->EnsureHeader(false));
    EXPECT_TRUE(item->IsFileMissing());
    item->SetSourceFile(file);
    EXPECT_FALSE(item->IsFileMissing()) << "a new file is looked for afresh";
    EXPECT_TRUE(item->EnsureHeader(false));
    // A grayscale change drops the header too; the same value does nothing.
    item->Count = 0;
    item->SetGrayscale(false);
    EXPECT_EQ(item->Count, 0);
    EXPECT_TRUE(item->IsHeaderLoaded());
    item->SetGrayscale(true);
    EXPECT_EQ(item->Count, 1);
    EXPECT_FALSE(item->IsHeaderLoaded());
    // The count stands at 1 from the grayscale change: the first layer ID makes it 2, the repeated
    // one adds nothing, and the options make it 3.
    item->SetLayerID(5);
    item->SetLayerID(5);
    item->SetOptions(2);
    EXPECT_EQ(item->Count, 3);
}

TEST(GeoImage, FoundThroughTheLocator) {
    Folder dir;
    // Moved into the geo-image folder beside its old place, two levels down.
    const std::string moved = dir.Write("images/GeoImages/North/Whangarei.cmi", BuildGeoImageFile({}));
    auto item = NewItem<TQMOGeoImageProxy>();
    // The stored path has a small w while the file on disk has a capital one, so the match has to
    // ignore case as well as the changed folder.
    item->SetSourceFile(dir.File("images/whangarei.cmi"));
    ASSERT_TRUE(item->EnsureHeader(false));
    EXPECT_EQ(item->GetSourceFile(), moved) << "the found file replaces the path";
    EXPECT_EQ(item->GetBareFileName(), "Whangarei.cmi");

    // Only in a search folder.
    const std::string elsewhere = dir.Write("search/Napier.cmi", BuildGeoImageFile({}));
    TQControlerIO* io = TQControlerIO::Instance();
    // The search folders belong to the shared instance and would carry over into later tests, so
    // they are saved here and restored at the end.
    const TQStringList saved = io->GetSearchFolders();
    io->SetSearchFolders({dir.File("search")});
    auto other = NewItem<TQMOGeoImageProxy>();
    other->SetSourceFile("/nowhere/Napier.cmi");
    // EXPECT is used rather than ASSERT, because an early return would skip restoring the search
    // folders.
    EXPECT_TRUE(other->EnsureHeader(false));
    EXPECT_EQ(other->GetSourceFile(), elsewhere);
    io->SetSearchFolders(saved);
}
