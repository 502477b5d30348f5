/*
 * Checks the map book reader against books assembled in memory: a BookSpec describes the content,
 * BuildMapBook turns it into bytes, BookFolder puts them on disk, and TQMapBook or the free
 * functions ReadMapBookModuleID and ReadMapBookEntry read them back. Damage is made either in the
 * spec before building or in the finished bytes afterwards, using the layout that the tests rely
 * on: a 36-byte header, then 64 bytes of directory per entry, then the entry data. Entry numbers
 * start at 1 in the reader but at 0 in spec.Entries and layout.Placed, hence the many i - 1 terms.
 * The later tests cover how far compressed entries may unpack, singly and per book.
 */
#include "mapdata/modules/QMapBook.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "foundation/files/QFileZip.h"
#include "mapdata/modules/tests/support/MapBookBuilder.h"

using namespace booktest;

namespace {

// Owns a temporary folder for one test and deletes it with its content on destruction. The tests
// declare it first, so it is destroyed last, after the books that were opened from its files.
class BookFolder {
public:
    BookFolder() {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/brakon-bmb-XXXXXX";
        path_ = mkdtemp(name) ? name : "";
    }
    ~BookFolder() {
        // The error_code overload reports failures through ec instead of throwing; an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps newlines and 8-bit bytes as given, and trunc drops the old content
        // when a test writes the same name again, as the loops with case.bmb and entry.bz2 do.
        std::ofstream f(File(name), std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The stream is closed when the function returns, so the bytes are flushed by the time the
        // caller opens the returned path.
        return File(name);
    }

private:
    std::string path_;
};

// Repeatable filler: std::mt19937 yields the same sequence for the same seed on any platform, so a
// failing test fails again with the same bytes.
std::string Noise(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>("abcdefgh ijkl\n<>/\xE9\x00"[gen() % 18]);
    return s;
}

// Entries of every sort: a page, the item tree (binary, with zero bytes and
// 8-bit characters), a large picture, an empty bookmark file.
BookSpec SampleBook(bool stored) {
    BookSpec spec;
    spec.Stored = stored;
    // The order matters, because tests address these entries by number: index.htm is 1, book.qcb
    // 2, Page1.HTM 3, aerial.jpg 4 and marks.txt 5. The explicit length 10 for book.qcb keeps what
    // follows its zero byte; without it the string would end after one character.
    spec.Entries = {
        {"index.htm", "<html><body>Start page</body></html>", {}, {}, {}},
        {"book.qcb", std::string("\x7B\x00\x01\xE9\xFF tree", 10), {}, {}, {}},
        {"Page1.HTM", "<p>Caf\xE9 on the hill</p>", {}, {}, {}},
        {"aerial.jpg", Noise(300000, 3), {}, {}, {}},
        {"marks.txt", "", {}, {}, {}},
    };
    return spec;
}

} // namespace

TEST(MapBook, StoredBookReadsEveryEntryWithoutDecompressor) {
    BookFolder dir;
    const BookSpec spec = SampleBook(true);
    const std::string file = dir.Write("guide.bmb", BuildMapBook(spec));
    // The null decompressor is part of the check: a stored book has to open and read with none at
    // hand.
    TQMapBook book(nullptr);
    ASSERT_TRUE(book.Open(file));
    EXPECT_TRUE(book.IsOpen());
    EXPECT_EQ(book.GetEntryCount(), 5);
    EXPECT_EQ(book.GetModuleID(), 4711);
    EXPECT_TRUE(book.IsStored());
    EXPECT_EQ(book.GetStartPageName(), "index.htm");
    EXPECT_EQ(book.GetBookDataEntry(), 2);
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(book.GetEntryName(i), spec.Entries[size_t(i - 1)].Name);
        // Old content in the string shows that the string overload replaces its target, while the
        // stream overload below must leave "kept:" in front.
        std::string data = "left over";
        ASSERT_TRUE(book.ReadEntry(i, &data));
        EXPECT_EQ(data, spec.Entries[size_t(i - 1)].Data);
        std::ostringstream out;
        out << "kept:";
        ASSERT_TRUE(book.ReadEntry(i, static_cast<std::ostream*>(&out)));
        EXPECT_EQ(out.str(), "kept:" + spec.Entries[size_t(i - 1)].Data) << "a stream target is appended to";
    }
    std::string text = "old";
    // The entry is called Page1.HTM in the book, so this lookup also shows that case is ignored.
    ASSERT_TRUE(book.ReadEntryText("page1.htm", text));
    EXPECT_EQ(text, "<p>Caf\xE9 on the hill</p>") << "bytes unchanged";
    // A failed lookup must also clear the target, so a caller cannot mistake the previous page for
    // the missing one.
    EXPECT_FALSE(book.ReadEntryText("absent.htm", text));
    EXPECT_EQ(text, "");
    // 0 and 6 lie just outside the valid range 1 to 5 on either side; names come back empty and
    // reads return false.
    EXPECT_EQ(book.GetEntryName(0), "");
    EXPECT_EQ(book.GetEntryName(6), "");
    EXPECT_FALSE(book.ReadEntry(0, &text));
    EXPECT_FALSE(book.ReadEntry(6, &text));
    // The cast picks the string overload; a bare nullptr would fit both pointer types and not
    // compile.
    EXPECT_FALSE(book.ReadEntry(1, static_cast<std::string*>(nullptr)));
    EXPECT_EQ(ReadMapBookModuleID(file), 4711);

    // A stored book ignores a decompressor it is given.
    TQFileZip zip;
    TQMapBook withZip(&zip);
    ASSERT_TRUE(withZip.Open(file));
    ASSERT_TRUE(withZip.ReadEntryByName("INDEX.htm", &text));
    EXPECT_EQ(text, spec.Entries[0].Data);
    std::unique_ptr<std::string> entry;
    // The result is the entry's number, 4 for aerial.jpg, and the data arrives in a string that
    // the caller owns through the unique_ptr.
    EXPECT_EQ(ReadMapBookEntry(file, "AERIAL.JPG", &zip, entry), 4);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, spec.Entries[3].Data);

    // Close tells whether something was loaded: true the first time, false the second. Afterwards
    // the start entry is -1 and reads are refused, so a closed book can still be asked.
    EXPECT_TRUE(book.Close());
    EXPECT_FALSE(book.IsOpen());
    EXPECT_EQ(book.GetStartEntry(), -1);
    EXPECT_FALSE(book.Close()) << "nothing was loaded any more";
    EXPECT_FALSE(book.ReadEntry(1, &text));
}

TEST(MapBook, CompressedEntriesAreBzip2StreamsOfTheirOwn) {
    BookFolder dir;
    const BookSpec spec = SampleBook(false);
    BookLayout layout;
    const std::string file = dir.Write("guide.bmb", BuildMapBook(spec, &layout));
    // The fixture's entries are real bzip2 streams: the bzip2 command reads them.
    ASSERT_EQ(std::system("command -v bzip2 >/dev/null 2>&1"), 0)
        << "the bzip2 command is needed (Debian package bzip2, installed by scripts/install-deps.sh)";
    // Each packed entry goes through the external bzip2 command first. This proves the fixture
    // independently, so a failure further down points at the reader and not at the builder.
    for (size_t i = 0; i < layout.Placed.size(); ++i) {
        SCOPED_TRACE(spec.Entries[i].Name);
        const std::string packed = dir.Write("entry.bz2", layout.Placed[i].second);
        ASSERT_EQ(std::system(("bzip2 -dc '" + packed + "' > '" + dir.File("entry.out") + "'").c_str()), 0);
        std::ifstream in(dir.File("entry.out"), std::ios::binary);
        // The extra parentheses around the first argument keep the line from being parsed as a
        // function declaration.
        const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(plain, spec.Entries[i].Data);
    }

    // The book is given a pointer to zip, so zip is declared first and thereby destroyed after the
    // book.
    TQFileZip zip;
    TQMapBook book(&zip);
    ASSERT_TRUE(book.Open(file));
    EXPECT_FALSE(book.IsStored());
    for (int i = 1; i <= book.GetEntryCount(); ++i) {
        // Each entry is followed by the next one's stream; only its own is read.
        std::string data;
        ASSERT_TRUE(book.ReadEntry(i, &data)) << i;
        EXPECT_EQ(data, spec.Entries[size_t(i - 1)].Data) << i;
    }
    std::ostringstream out;
    ASSERT_TRUE(book.ReadEntry(3, static_cast<std::ostream*>(&out)));
    EXPECT_EQ(out.str(), spec.Entries[2].Data);
    std::unique_ptr<std::string> entry;
    EXPECT_EQ(ReadMapBookEntry(file, "page1.htm", &zip, entry), 3);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, spec.Entries[2].Data);

    // Without a decompressor a compressed book does not open.
    TQMapBook bare(nullptr);
    EXPECT_FALSE(bare.Open(file));
    EXPECT_FALSE(bare.IsOpen());
    // entry still holds page1.htm from the successful read above, so the check after this call
    // proves that a failure resets the pointer.
    EXPECT_EQ(ReadMapBookEntry(file, "page1.htm", nullptr, entry), -1);
    EXPECT_FALSE(entry);
}

TEST(MapBook, DamagedCompressedEntriesReadAsFalse) {
    BookFolder dir;
    BookSpec spec = SampleBook(false);
    BookLayout layout;
    std::string bytes = BuildMapBook(spec, &layout);
    // Entry 1: a byte inside the stream flipped; entry 3 cut short by its size.
    bytes[layout.Placed[0].first + layout.Placed[0].second.size() / 2] ^= 0x55;
    // Only the size recorded in the directory shrinks, by 10 bytes; the stream itself stays whole
    // in the file. The reader has to respect the recorded size and so finds a stream without its
    // end.
    const uint32_t size3 = static_cast<uint32_t>(layout.Placed[2].second.size()) - 10;
    // Writes the size field of entry 3 in little-endian order. The third directory line starts at
    // 36 + 64 * 2 = 164 and its size field lies 56 bytes in, so bytes 220 to 223 change.
    for (int i = 0; i < 4; ++i) bytes[36 + 64 * 2 + 56 + i] = static_cast<char>(size3 >> (8 * i));
    const std::string file = dir.Write("bad.bmb", bytes);
    TQFileZip zip;
    TQMapBook book(&zip);
    // Opening succeeds because the header and directory bounds are intact; damage inside an entry
    // shows when that entry is read.
    ASSERT_TRUE(book.Open(file));
    std::string data = "x";
    EXPECT_FALSE(book.ReadEntry(1, &data));
    EXPECT_EQ(data, "");
    EXPECT_FALSE(book.ReadEntry(3, &data));
    // Entry 2 lies between the two damaged ones and is read after both failures, so a failed read
    // must not spoil the decompressor or the book for the next one.
    EXPECT_TRUE(book.ReadEntry(2, &data));
    std::unique_ptr<std::string> entry;
    EXPECT_EQ(ReadMapBookEntry(file, "index.htm", &zip, entry), -1);
    EXPECT_FALSE(entry);
}

TEST(MapBook, NamesAndIndexes) {
    BookFolder dir;
    BookSpec spec = SampleBook(true);
    // The two added entries become numbers 6 and 7: one with a path in its own name, one repeating
    // the name of entry 1.
    spec.Entries.push_back({"Pages/Deep.htm", "deep", {}, {}, {}});
    spec.Entries.push_back({"index.htm", "second of the name", {}, {}, {}});
    const std::string file = dir.Write("guide.bmb", BuildMapBook(spec));
    TQMapBook book(nullptr);
    ASSERT_TRUE(book.Open(file));
    // A name to look up and the entry number expected for it, with -1 for not found.
    struct Row {
        const char* name;
        int want;
    } rows[] = {
        {"index.htm", 1},               // the first of two equal names
        {"PAGE1.htm", 3},
        {"C:\\Books\\Guide\\PAGE1.HTM", 3}, // the path is stripped
        {"/home/u/books/page1.htm", 3},
        {"D:page1.htm", 3},              // so is a drive
        {"  page1.htm  ", 3},            // and blanks around it
        {"Pages/Deep.htm", -1},          // entry names are matched as bare names
        {"page1", -1},
        {"", -1},
    };
    for (const Row& r : rows) EXPECT_EQ(book.IndexOfEntry(r.name), r.want) << r.name;

    // The one-entry reader takes the name as passed: no path stripping.
    std::unique_ptr<std::string> entry;
    // Whole names are compared here, ignoring case: "guide/page1.htm" and "page1.htm " with its
    // trailing blank match nothing, while "PAGES/deep.HTM" finds entry 6, which IndexOfEntry
    // cannot reach because it strips the folder from the query. A missing file gives the same -1
    // as a missing entry.
    EXPECT_EQ(ReadMapBookEntry(file, "guide/page1.htm", nullptr, entry), -1);
    EXPECT_EQ(ReadMapBookEntry(file, "PAGES/deep.HTM", nullptr, entry), 6);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, "deep");
    EXPECT_EQ(ReadMapBookEntry(file, "page1.htm ", nullptr, entry), -1);
    EXPECT_EQ(ReadMapBookEntry(dir.File("missing.bmb"), "page1.htm", nullptr, entry), -1);
}

TEST(MapBook, HeaderAndDirectoryCases) {
    BookFolder dir;
    // One variant of the sample book. edit changes the spec before building, cut changes the
    // finished bytes, and an empty function leaves that stage alone.
    struct Row {
        const char* what;
        std::function<void(BookSpec&)> edit;
        std::function<void(std::string&)> cut; // applied to the bytes
        int32_t moduleID;                      // what ReadMapBookModuleID gives
        bool opens;
        std::string startPage;
    };
    // A start entry outside 1 to 5 leaves the book usable, with an empty start page name. The size
    // cases follow from the layout: five entries need 36 + 64 * 5 = 356 bytes before any data, so
    // a cut to 36 + 64 * 3 + 10 = 238 bytes refuses the book, and a count of 10000 would need
    // 640036 bytes, more than this book of some 300 KB has.
    const std::vector<Row> rows = {
        {"sound", {}, {}, 4711, true, "index.htm"},
        {"start entry 0", [](BookSpec& s) { s.StartEntry = 0; }, {}, 4711, true, ""},
        {"start entry past the count", [](BookSpec& s) { s.StartEntry = 6; }, {}, 4711, true, ""},
        {"start entry negative", [](BookSpec& s) { s.StartEntry = -3; }, {}, 4711, true, ""},
        {"start entry last", [](BookSpec& s) { s.StartEntry = 5; }, {}, 4711, true, "marks.txt"},
        {"wrong magic", [](BookSpec& s) { s.Magic = 0x05B44C11; }, {}, -1, false, ""},
        {"second word not 0", [](BookSpec& s) { s.Zero = 1; }, {}, -1, false, ""},
        {"header version 1", [](BookSpec& s) { s.Version = 1; }, {}, -1, false, ""},
        {"no entries", [](BookSpec& s) { s.Count = 0; }, {}, 4711, false, ""},
        // The directory must be in the file: a short one refuses the book.
        {"count past the end of the file", [](BookSpec& s) { s.Count = 10000; }, {}, 4711, false, ""},
        {"count of 4 GB", [](BookSpec& s) { s.Count = 0xFFFFFFFF; }, {}, 4711, false, ""},
        {"header only, 36 bytes", {}, [](std::string& b) { b.resize(36); }, -1, false, ""},
        {"header and one byte", {}, [](std::string& b) { b.resize(37); }, 4711, false, ""},
        {"ends inside the directory", {}, [](std::string& b) { b.resize(36 + 64 * 3 + 10); }, 4711, false, ""},
        {"empty file", {}, [](std::string& b) { b.clear(); }, -1, false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BookSpec spec = SampleBook(true);
        if (r.edit) r.edit(spec);
        std::string bytes = BuildMapBook(spec);
        if (r.cut) r.cut(bytes);
        const std::string file = dir.Write("case.bmb", bytes);
        // The module number depends on the header alone, so it can be 4711 for a book that Open
        // refuses, for instance with no entries or a cut directory.
        EXPECT_EQ(ReadMapBookModuleID(file), r.moduleID);
        TQMapBook book(nullptr);
        EXPECT_EQ(book.Open(file), r.opens);
        EXPECT_EQ(book.IsOpen(), r.opens);
        EXPECT_EQ(book.GetStartPageName(), r.startPage);
        std::unique_ptr<std::string> entry;
        // Page1.HTM is entry 3 in each variant that opens, whatever the start entry says; a
        // refused book gives -1 here as well.
        EXPECT_EQ(ReadMapBookEntry(file, "Page1.htm", nullptr, entry), r.opens ? 3 : -1);
        if (!r.opens) {
            EXPECT_EQ(book.GetEntryCount(), 0);
        }
    }
}

TEST(MapBook, EntryBoundsAndNameLengths) {
    BookFolder dir;
    BookSpec spec = SampleBook(true);
    // A first build, done just to learn the file length, from which the offsets below are
    // computed.
    const std::string bytes0 = BuildMapBook(spec);
    const uint32_t end = static_cast<uint32_t>(bytes0.size());
    spec.Entries[0].Size = end; // reaches past the end of the file
    spec.Entries[1].Offset = end + 5;
    spec.Entries[1].Size = 1;
    // The boundary case: offset plus size equals the file length exactly, which must still be
    // accepted. One byte more would reach outside.
    spec.Entries[2].Offset = end - 9; // the last nine bytes, exactly to the end
    spec.Entries[2].Size = 9;
    spec.Entries[3].Offset = 0xFFFFFFF0u; // offset and size beyond any file
    spec.Entries[3].Size = 0xFFFFFFF0u;
    // A name of 60 characters with a recorded length of 200 must be cut to the 51 characters the
    // field has room for, without running on into the offset that follows at byte 52 of the line.
    spec.Entries[4].Name = std::string(60, 'n');
    spec.Entries[4].NameLength = 200; // more than the field holds: 51 characters
    const std::string bytes = BuildMapBook(spec);
    // The offsets were computed from the first build, so they hold only if the edited fields and
    // the longer name have not changed the file length.
    ASSERT_EQ(bytes.size(), bytes0.size() + 0);
    const std::string file = dir.Write("bounds.bmb", bytes);
    TQMapBook book(nullptr);
    ASSERT_TRUE(book.Open(file));
    std::string data = "x";
    EXPECT_FALSE(book.ReadEntry(1, &data));
    EXPECT_EQ(data, "");
    EXPECT_FALSE(book.ReadEntry(2, &data));
    ASSERT_TRUE(book.ReadEntry(3, &data));
    EXPECT_EQ(data, bytes.substr(end - 9));
    EXPECT_FALSE(book.ReadEntry(4, &data));
    std::ostringstream out;
    EXPECT_FALSE(book.ReadEntry(4, static_cast<std::ostream*>(&out)));
    EXPECT_EQ(book.GetEntryName(5), std::string(51, 'n'));
    EXPECT_EQ(book.IndexOfEntry(std::string(51, 'N')), 5);

    TQFileZip zip;
    // The same spec is built again as a compressed book. The checks here use just entry 4, whose
    // offset and size lie beyond any file, and entry 5, whose recorded name length of 0 must give
    // an empty name.
    spec.Stored = false;
    spec.Entries[4].NameLength = 0;
    const std::string packed = dir.Write("packed.bmb", BuildMapBook(spec));
    TQMapBook compressed(&zip);
    ASSERT_TRUE(compressed.Open(packed));
    EXPECT_FALSE(compressed.ReadEntry(4, &data)) << "4 GB are never allocated";
    EXPECT_EQ(compressed.GetEntryName(5), "");
}

TEST(MapBook, EveryTruncatedPrefixIsRefusedOrReadsTruly) {
    BookFolder dir;
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "bzip2");
        BookSpec spec = SampleBook(stored);
        // The picture shrinks from 300000 to 3000 bytes because the loop below opens the book once
        // for each possible file length.
        spec.Entries[3].Data = Noise(3000, 9);
        BookLayout layout;
        const std::string full = BuildMapBook(spec, &layout);
        TQFileZip zip;
        zip.SetBufferSize(4);
        const std::string file = dir.Write("cut.bmb", full);
        // Shortest last: each step cuts the same file one byte shorter.
        for (size_t n = full.size(); n-- > 0;) {
            ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(n)), 0);
            // The module number needs more than 36 bytes: a file of 37 gives it, a bare header of
            // 36 does not.
            ASSERT_EQ(ReadMapBookModuleID(file), n > 36 ? 4711 : -1) << n;
            TQMapBook book(&zip);
            if (!book.Open(file)) {
                // With five entries the directory ends at byte 356. From that length on, the book
                // has to open even if entry data is missing.
                ASSERT_LT(n, 36u + 64 * 5) << "only a short directory refuses the book";
                continue;
            }
            for (int i = 1; i <= book.GetEntryCount(); ++i) {
                // The entries near the cut; those well before it were read
                // whole at earlier lengths already.
                const auto& [at, bytes] = layout.Placed[size_t(i - 1)];
                // Skips entries that end more than 64 bytes before the cut. An entry ending at
                // byte 1000 is passed over while n is above 1064 and is tried at each length from
                // 1064 down.
                if (at + bytes.size() + 64 < n) continue;
                std::string data;
                // A read may fail, but a read that reports success must give the original data,
                // and the entry must lie wholly within the n bytes left.
                if (book.ReadEntry(i, &data)) {
                    ASSERT_EQ(data, spec.Entries[size_t(i - 1)].Data) << n;
                    ASSERT_LE(at + bytes.size(), n);
                }
            }
        }
    }
}

// Letters that bzip2 packs to about half their size, made quickly.
std::string Letters(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    // The steps below are a xorshift generator, which would stay at zero for ever if started
    // there; setting the lowest bit rules that out.
    uint32_t x = seed | 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>('a' + x % 26);
    }
    return s;
}

// A few kilobytes of bzip2 that unpack past the entry limit, and directory
// lines that all name that one stream: each such entry is refused, the
// others read, and an entry of exactly the limit still reads.
TEST(MapBook, EntriesUnpackingPastTheLimitAreRefused) {
    BookFolder dir;
    BookSpec spec;
    spec.Stored = false;
    // bomb.jpg is one byte over the entry limit and full.jpg exactly at it. full.jpg uses letters
    // because the allowance grows with the packed size: packed to about half, it gets the top
    // limit and not a smaller one.
    spec.Entries = {
        {"index.htm", "<html>start</html>", {}, {}, {}},
        {"bomb.jpg", std::string(kMapBookEntryLimit + 1, '\0'), {}, {}, {}},
        {"full.jpg", Letters(kMapBookEntryLimit, 11), {}, {}, {}},
    };
    BookLayout layout;
    // This first build supplies the packed size of the bomb and a provisional offset for the
    // copies.
    std::string bytes = BuildMapBook(spec, &layout);
    ASSERT_LT(layout.Placed[1].second.size(), 20000u);
    // Lines 4..6 name the bomb's stream again.
    BookSpec copies = spec;
    // The copies carry no data of their own; their offset and size are set by hand to point at the
    // stream of entry 2.
    for (int i = 0; i < 3; ++i)
        copies.Entries.push_back({"again" + std::to_string(i) + ".jpg", "", {}, layout.Placed[1].first,
                                  static_cast<uint32_t>(layout.Placed[1].second.size())});
    // The same entries placed after the longer directory.
    BookLayout placed;
    bytes = BuildMapBook(copies, &placed);
    // Three more directory lines move the data 3 * 64 = 192 bytes back, so the offsets taken from
    // the first build are out of date. The loop writes the new ones into the lines: for i = 3 the
    // offset goes to bytes 280 to 283 and the size to 284 to 287, lowest byte first.
    for (size_t i = 3; i < copies.Entries.size(); ++i) {
        const size_t d = 36 + 64 * i + 52;
        for (int k = 0; k < 4; ++k) {
            bytes[d + k] = static_cast<char>(placed.Placed[1].first >> (8 * k));
            bytes[d + 4 + k] = static_cast<char>(placed.Placed[1].second.size() >> (8 * k));
        }
    }
    const std::string file = dir.Write("bomb.bmb", bytes);

    TQFileZip zip;
    TQMapBook book(&zip);
    ASSERT_TRUE(book.Open(file));
    ASSERT_EQ(book.GetEntryCount(), 6);
    for (int i : {2, 4, 5, 6}) {
        SCOPED_TRACE(i);
        std::string data = "x";
        EXPECT_FALSE(book.ReadEntry(i, &data));
        EXPECT_EQ(data, "");
    }
    std::ostringstream out;
    // A stream target may already have received part of the data when the entry is refused, so the
    // check bounds the amount written and does not ask for an empty stream.
    EXPECT_FALSE(book.ReadEntry(2, static_cast<std::ostream*>(&out)));
    EXPECT_LE(out.str().size(), kMapBookEntryLimit);
    std::string data;
    EXPECT_TRUE(book.ReadEntry(1, &data));
    EXPECT_EQ(data, spec.Entries[0].Data);
    EXPECT_TRUE(book.ReadEntry(3, &data));
    EXPECT_EQ(data, spec.Entries[2].Data);
    std::unique_ptr<std::string> entry;
    EXPECT_EQ(ReadMapBookEntry(file, "bomb.jpg", &zip, entry), -1);
    EXPECT_FALSE(entry);
    EXPECT_EQ(ReadMapBookEntry(file, "index.htm", &zip, entry), 1);
}

// How far an entry may unpack: the floor for small streams, a thousand times
// the packed size between, the entry limit above.
TEST(MapBook, EntryLimitFollowsThePackedSize) {
    // The rows sit on either side of both bends. 1048 packed bytes would allow 1048000, which is
    // below the floor, so the floor holds; 1049 allow 1049000. At the top, 16777 still gives
    // 16777000, while 16778 is capped.
    const struct {
        uint32_t packed;
        uint64_t limit;
    } rows[] = {
        {0, kMapBookEntryFloor},
        {1048, kMapBookEntryFloor},
        {1049, 1049000},
        {16777, 16777000},
        {16778, kMapBookEntryLimit},
        {UINT32_MAX, kMapBookEntryLimit},
    };
    for (const auto& r : rows) EXPECT_EQ(MapBookEntryLimit(r.packed), r.limit) << r.packed;
}

// Sixty-five small streams, each unpacking to twice the floor: each is
// stopped at the floor, the book as a whole at its budget; a stream refused
// once is not unpacked again, and a stream read in full reads again at no
// charge.
TEST(MapBook, ABookUnpacksNoMoreThanItsBudget) {
    BookFolder dir;
    // Packed once, placed 65 times: each copy is a stream of its own.
    const std::string bomb = Bzip2(std::string(2 * kMapBookEntryFloor, '\0'));
    BookSpec spec;
    spec.Stored = true; // the bytes are written as given, then marked packed
    // This entry unpacks to 200000 bytes, well under the floor, so its own limit never stops it
    // and it can be read in full.
    spec.Entries.push_back({"index.htm", Bzip2(std::string(200000, 'p')), {}, {}, {}});
    constexpr int kBombs = 65;
    for (int i = 0; i < kBombs; ++i) spec.Entries.push_back({"bomb" + std::to_string(i) + ".jpg", bomb, {}, {}, {}});
    std::string bytes = BuildMapBook(spec);
    // Clears the stored flag in header byte 32, so the reader takes the entries, which were packed
    // beforehand, for compressed ones.
    bytes[32] = char(bytes[32] & ~char(kMapBookStored));
    const std::string file = dir.Write("bombs.bmb", bytes);
    // The budget is a fixed amount plus a share that grows with the file size, so it has to be
    // computed from the file as written.
    const uint64_t budget = kMapBookBookLimit + kMapBookBookFactor * std::filesystem::file_size(file);
    ASSERT_LT(budget, kMapBookEntryFloor * kBombs) << "the bombs must outrun the budget";

    TQFileZip zip;
    TQMapBook book(&zip);
    ASSERT_TRUE(book.Open(file));
    std::string data;
    // Read first, while the budget is untouched; its 200000 bytes are the first charge. The second
    // read must succeed without adding to the count.
    ASSERT_TRUE(book.ReadEntry(1, &data));
    EXPECT_EQ(data, std::string(200000, 'p'));
    uint64_t charged = book.GetUnpackedCount();
    EXPECT_EQ(charged, data.size());
    ASSERT_TRUE(book.ReadEntry(1, &data));
    EXPECT_EQ(book.GetUnpackedCount(), charged) << "a stream read in full is charged once";
    for (int i = 2; i <= kBombs + 1; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(book.ReadEntry(i, &data));
        EXPECT_EQ(data, "");
        // No single bomb may cost more than the floor. The early ones cost just that, the one that
        // meets the end of the budget costs what is left, and those after it add nothing.
        EXPECT_LE(book.GetUnpackedCount() - charged, kMapBookEntryFloor);
        charged = book.GetUnpackedCount();
    }
    EXPECT_EQ(charged, budget) << "the budget is spent to the byte, no further";
    for (int i = 2; i <= kBombs + 1; ++i) {
        std::ostringstream out;
        EXPECT_FALSE(book.ReadEntry(i, static_cast<std::ostream*>(&out)));
    }
    EXPECT_EQ(book.GetUnpackedCount(), charged) << "refused streams are not unpacked again";
    // Opening again starts a fresh budget.
    ASSERT_TRUE(book.Open(file));
    EXPECT_EQ(book.GetUnpackedCount(), 0u);
    // After reopening, a bomb refused earlier is unpacked afresh and charged one floor, so the
    // record of refused streams is reset along with the count. The good entry still fits in what
    // remains.
    EXPECT_FALSE(book.ReadEntry(kBombs + 1, &data));
    EXPECT_EQ(book.GetUnpackedCount(), kMapBookEntryFloor);
    ASSERT_TRUE(book.ReadEntry(1, &data));
    EXPECT_EQ(data, std::string(200000, 'p'));
}
