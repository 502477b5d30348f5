/*
 * Exercises loading, saving and block reading of files as byte buffers, and the 40-byte header
 * that item files begin with. Loading and saving come in two layers: one returns a numeric code,
 * the other a bool and an error text that adds the path to the code's message. The disk tests each
 * work in a TempDir of their own, so they share no files. Several save tests compare a listing of
 * the whole folder with what it should hold, which shows a changed neighbour as well as a stray
 * temporary file. The header tests stay in memory, writing a header and then comparing its bytes
 * or reading it back.
 */
#include "foundation/files/QFileServices.h"
#include "foundation/files/tests/support/DiskFull.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/FolderFiles.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The position in the table is the code, so a new code must go in at its own index. Code 0 is
// success and has an empty text. Code 16 and the out-of-range -1 share one text.
TEST(FileServices, ErrorTexts) {
    const char* texts[] = {"",
                           "No filename specified",
                           "Specified file path does not exist",
                           "Failed to create specified file path",
                           "No file path specified",
                           "Failed to create/open file",
                           "Error writing to file",
                           "Failed to overwrite existing file",
                           "Failed to complete file saving",
                           "File does not exist",
                           "File size exceeds restrictions",
                           "Insufficient memory to complete file load",
                           "Error reading from file",
                           "Failed to retrieve file attributes",
                           "Specified file is empty",
                           "File too small",
                           "Unknown error"};
    for (int code = 0; code <= 16; ++code) EXPECT_EQ(FileIOErrorText(code), texts[code]) << code;
    EXPECT_EQ(FileIOErrorText(-1), "Unknown error");
}

TEST(FileServices, LoadingWholeFilesAndSlices) {
    TempDir dir;
    WriteFile(dir / "ten", "0123456789");
    WriteFile(dir / "empty", "");
    // A count of 0 means the rest of the file and a limit of 0 means no limit. A slice must fit
    // exactly: offset 4 plus count 6 reaches byte 10 and loads, while 4 plus 7 asks for byte 11
    // and gives fioTooSmall instead of a shorter result. The limit is held against the size of the
    // file, not the slice, so 2 bytes of a 10-byte file still break a limit of 9.
    struct Row {
        const char* name;
        std::string file;
        int64_t count, limit, offset;
        bool terminator;
        int code;
        std::string data;
    } rows[] = {
        {"whole", dir / "ten", 0, 0, 0, false, fioOk, "0123456789"},
        {"with terminator", dir / "ten", 0, 0, 0, true, fioOk, std::string("0123456789\0", 11)},
        {"slice", dir / "ten", 3, 0, 4, false, fioOk, "456"},
        {"slice to the end", dir / "ten", 6, 0, 4, false, fioOk, "456789"},
        {"slice past the end", dir / "ten", 7, 0, 4, false, fioTooSmall, ""},
        {"limit", dir / "ten", 0, 9, 0, false, fioTooLarge, ""},
        {"limit counts the whole file", dir / "ten", 2, 9, 0, false, fioTooLarge, ""},
        {"limit equal", dir / "ten", 0, 10, 0, false, fioOk, "0123456789"},
        {"missing", dir / "none", 0, 0, 0, false, fioFileMissing, ""},
        {"folder", dir.Path(), 0, 0, 0, false, fioFileMissing, ""},
        {"empty", dir / "empty", 0, 0, 0, false, fioEmpty, ""},
    };
    for (const auto& r : rows) {
        // The two bytes put in beforehand show that a load replaces the old contents and that a
        // failed load leaves the buffer empty.
        TQByteBuffer buffer = {1, 2};
        EXPECT_EQ(LoadFileToBuffer(r.file, r.count, r.limit, buffer, r.terminator, r.offset), r.code) << r.name;
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), r.data) << r.name;
    }
    TQByteBuffer buffer;
    std::string error;
    EXPECT_FALSE(LoadFileBuffer(dir / "none", 0, buffer, false, error));
    EXPECT_EQ(error, "File does not exist (" + (dir / "none") + ")");
    // The error still holds the text of the failed call above, so the empty string afterwards
    // proves that a success clears it.
    EXPECT_TRUE(LoadFileBuffer(dir / "ten", 0, buffer, false, error));
    EXPECT_EQ(error, "");
}

TEST(FileServices, SavingCreatesFoldersAndRefusesBareNames) {
    TempDir dir;
    const char data[] = "abc";
    // The first flag lets the save create missing folders, here two levels at once. With the flag
    // off, the same kind of path gives fioPathMissing.
    EXPECT_EQ(SaveBufferToFile(dir / "new/sub/f", data, 3, true, false), fioOk);
    EXPECT_EQ(ReadFile(dir / "new/sub/f"), "abc");
    EXPECT_EQ(SaveBufferToFile(dir / "other/f", data, 3, false, false), fioPathMissing);
    // A name without a folder is refused, not written to the current directory. A name of blanks
    // counts as no name at all, which is a different code.
    EXPECT_EQ(SaveBufferToFile("bare.dat", data, 3, true, false), fioNoPath);
    EXPECT_EQ(SaveBufferToFile("  ", data, 3, true, true), fioNoFileName);
    std::string error;
    EXPECT_FALSE(SafeSaveBuffer("bare.dat", data, 3, error));
    EXPECT_EQ(error, "No file path specified (bare.dat)");
    EXPECT_TRUE(SafeSaveBuffer(dir / "made/here.dat", data, 3, error));
    EXPECT_EQ(ReadFile(dir / "made/here.dat"), "abc");
    // No file with the old style of temporary name may remain beside the finished one.
    EXPECT_FALSE(platform::FileExists(dir / "made/here.dat.$$$"));
}

// A safe save writes a temporary file of its own: the user's files beside the
// target, one named as the old temporary files were, stay byte for byte, and
// nothing is left behind.
TEST(FileServices, SafeSavesTouchNoOtherFile) {
    TempDir dir;
    testsupport::PlaceUsersOwnFilesBeside(dir / "data.bmm");
    testsupport::PlaceUsersOwnFilesBeside(dir / "data.rqs");
    // The listing is taken before the first save. Only the two targets are then changed in it, so
    // the final comparison covers the neighbours' contents and any extra file. The third save
    // replaces a target that already exists, with longer data.
    auto expected = testsupport::FolderFiles(dir.Path());
    std::string error;
    ASSERT_TRUE(SafeSaveBuffer(dir / "data.bmm", "one", 3, error));
    ASSERT_TRUE(SafeSaveBuffer(dir / "data.rqs", "two", 3, error));
    ASSERT_TRUE(SafeSaveBuffer(dir / "data.bmm", "three", 5, error));
    expected["data.bmm"] = "three";
    expected["data.rqs"] = "two";
    EXPECT_EQ(testsupport::FolderFiles(dir.Path()), expected);
}

// Every way a safe save can fail leaves the old file exactly as it was.
TEST(FileServices, FailedSafeSavesLeaveTheOldFile) {
    const std::string old = "the previous version";
    // Far larger than the 4096 given to DiskFull below, so the write has to stop part way.
    const std::string fresh(100000, 'n');

    {   // The disk fills up while the new file is written.
        TempDir dir;
        WriteFile(dir / "f.dat", old);
        int code;
        {
            // The inner block ends the shortage right after the save, before the folder is listed.
            testsupport::DiskFull full(4096);
            code = SafeSaveBufferToFile(dir / "f.dat", fresh.data(), fresh.size(), ".$$$", true, false);
        }
        EXPECT_EQ(code, fioWriteFailed);
        // Comparing the whole folder checks two things at once: the old contents are intact, and
        // the partly written temporary file is gone.
        EXPECT_EQ(testsupport::FolderFiles(dir.Path()), (std::map<std::string, std::string>{{"f.dat", old}}));
    }
    {   // The folder cannot be written.
        TempDir dir;
        WriteFile(dir / "f.dat", old);
        ::chmod(platform::NativePath(dir.Path()).c_str(), 0555);
        int code;
        {
            // Permission bits do not stop a process running as root, so without this the save
            // could succeed on the 0555 folder. The mode is put back to 0755 after the block, so
            // that the folder can be written to again.
            testsupport::Unprivileged user;
            code = SafeSaveBufferToFile(dir / "f.dat", fresh.data(), fresh.size(), ".$$$", true, false);
        }
        ::chmod(platform::NativePath(dir.Path()).c_str(), 0755);
        EXPECT_EQ(code, fioCreateFailed);
        EXPECT_EQ(ReadFile(dir / "f.dat"), old);
    }
}

// A save that cannot land leaves nothing of its own behind, however often it
// is tried: the temporary file of each try has a name of its own, so one
// kept would be one more stray file per save (an autosave of a read-only
// counter file tries every few minutes).
TEST(FileServices, SavesThatCannotLandLeaveNoFileBehind) {
    const std::string old = "the previous version";
    const std::string fresh(100000, 'n');
    struct Row {
        const char* what;
        bool readOnlyFile; // else a folder holds the target's name
        int code;
    };
    // The two targets fail with different codes: an existing file that may not be replaced gives
    // fioOverwriteFailed, a folder under the target's name gives fioCompleteFailed.
    for (const Row& row : {Row{"read-only target", true, fioOverwriteFailed},
                           Row{"a folder in the target's place", false, fioCompleteFailed}}) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        if (row.readOnlyFile) {
            WriteFile(dir / "f.dat", old);
            platform::SetReadOnly(dir / "f.dat", true);
        } else {
            // The subfolder keeps the blocking folder from being empty, so it cannot simply be
            // removed to make room for the file.
            platform::ForceDirectories(dir / "f.dat/inside");
        }
        const auto before = testsupport::FolderFiles(dir.Path());
        // Three tries, because temporary names differ from try to try and leftovers would add up
        // instead of overwriting one another.
        for (int save = 0; save < 3; ++save)
            EXPECT_EQ(SafeSaveBufferToFile(dir / "f.dat", fresh.data(), fresh.size(), ".$$$", true, false), row.code);
        EXPECT_EQ(testsupport::FolderFiles(dir.Path()), before);
        // The listing maps names to contents, so the folder, which holds no file, is checked by
        // itself.
        if (!row.readOnlyFile) EXPECT_TRUE(platform::DirectoryExists(dir / "f.dat/inside"));
    }
}

TEST(FileServices, ReadFileBlock) {
    TempDir dir;
    std::string data(10000, '\0');
    // Since 7 is odd, the bytes run through all 256 values before they repeat. A block read from a
    // slightly wrong offset therefore differs: byte 100 is 700 mod 256 = 188, byte 101 is 195.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    WriteFile(dir / "blocks", data);
    TQByteBuffer buffer;
    std::string error;
    ASSERT_TRUE(ReadFileBlock(dir / "blocks", 100, 9000, buffer, error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(std::string(buffer.begin(), buffer.end()) == data.substr(100, 9000));
    // An empty block right at the end of the file is valid. The buffer still holds 9000 bytes from
    // the read before, so it must be emptied.
    ASSERT_TRUE(ReadFileBlock(dir / "blocks", 10000, 0, buffer, error));
    EXPECT_TRUE(buffer.empty());

    struct Row {
        std::string file;
        int64_t offset, count;
        std::string error;
    } rows[] = {
        {dir / "none", 0, 1, "File (" + (dir / "none") + ") does not exist."},
        {dir / "blocks", 9000, 1001, "File (" + (dir / "blocks") + ") is too small for the block asked for."},
        {dir / "blocks", -1, 10, "File (" + (dir / "blocks") + ") is too small for the block asked for."},
        {dir / "blocks", 20000, 1, "File (" + (dir / "blocks") + ") is too small for the block asked for."},
    };
    for (const auto& r : rows) {
        buffer = {1};
        EXPECT_FALSE(ReadFileBlock(r.file, r.offset, r.count, buffer, error));
        EXPECT_EQ(error, r.error);
        EXPECT_TRUE(buffer.empty());
    }
}

TEST(ItemFileHeader, BytesOfTheLayout) {
    uint8_t header[40];
    // The layout is six 4-byte little-endian fields, the sixth being today's day number, followed
    // by 16 bytes of 0xFF: 24 + 16 = 40. The class code is passed as 16 bits but takes four, so
    // -300 becomes 0xFFFFFED4. The last byte of the date can be fixed at 0, as day numbers stay
    // far below 2^24.
    EXPECT_EQ(WriteItemFileHeader(header, 0x01020304, 77, -2, -300), 40u);
    int32_t today = TodayDayNumber();
    EXPECT_GT(today, 45000); // after 2023
    const uint8_t expected[40] = {
        0x04, 0x03, 0x02, 0x01,                                  // total length
        0xB3, 0xB5, 0x56, 0x07,                                  // 123123123
        77, 0, 0, 0,                                             // file type
        0xFE, 0xFF, 0xFF, 0xFF,                                  // caller value -2
        0xD4, 0xFE, 0xFF, 0xFF,                                  // class code -300, sign-extended
        static_cast<uint8_t>(today), static_cast<uint8_t>(today >> 8), static_cast<uint8_t>(today >> 16), 0,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(header, header + 40), std::vector<uint8_t>(expected, expected + 40));
}

TEST(ItemFileHeader, ChecksOfTheReader) {
    // 40 bytes of header and 8 of contents; the length field must state all 48, not the header
    // alone.
    TQByteBuffer file(48, 0xAA);
    WriteItemFileHeader(file.data(), 48, 5, 9, 1234);
    auto enciphered = file;
    enciphered[4] = 0x3D; // 111222333 = 0x06A11E3D
    enciphered[5] = 0x1E;
    enciphered[6] = 0xA1;
    enciphered[7] = 0x06;
    // The returned position tells how far the reader came, counting the field that failed: 4 after
    // the length, 8 after the marker, 12 after the file type, 40 when all is well. Fewer than 40
    // bytes gives 0 before anything is read, even with both ignore flags set.
    struct Row {
        const char* name;
        TQByteBuffer bytes;
        size_t length;
        int32_t fileType;
        bool ignoreType, ignoreLength;
        size_t position;
        bool ok;
    } rows[] = {
        {"valid", file, 48, 5, false, false, 40, true},
        {"enciphered marker", enciphered, 48, 5, false, false, 40, true},
        {"length differs", file, 47, 5, false, false, 4, false},
        {"length ignored", file, 47, 5, false, true, 40, true},
        {"other file type", file, 48, 6, false, false, 12, false},
        {"file type ignored", file, 48, 6, true, false, 40, true},
        {"too short", file, 39, 5, true, true, 0, false},
    };
    for (const auto& r : rows) {
        int32_t marker = 0, caller = 0, date = 0;
        int16_t cls = 0;
        // Starts non-empty, so the valid rows also prove that the reader clears it.
        std::string error = "x";
        EXPECT_EQ(ReadItemFileHeader(r.bytes.data(), r.length, r.fileType, marker, caller, cls, date, error,
                                     r.ignoreType, r.ignoreLength),
                  r.position)
            << r.name;
        EXPECT_EQ(error, r.ok ? "" : "Unknown file format.") << r.name;
        if (r.ok) {
            EXPECT_EQ(caller, 9);
            EXPECT_EQ(cls, 1234);
            EXPECT_EQ(date, TodayDayNumber());
        }
    }
    auto badMarker = file;
    // Turns the first marker byte from 0xB3 into 0xB2, which matches neither accepted marker.
    // Neither ignore flag covers the marker.
    badMarker[4] ^= 1;
    int32_t marker = 0, caller = 0, date = 0;
    int16_t cls = 0;
    std::string error;
    EXPECT_EQ(ReadItemFileHeader(badMarker.data(), 48, 5, marker, caller, cls, date, error, false, false), 8u);
    EXPECT_EQ(error, "Unknown file format.");
    // A null pointer is answered with 0 whatever length comes with it.
    EXPECT_EQ(ReadItemFileHeader(nullptr, 48, 5, marker, caller, cls, date, error, false, false), 0u);
}

} // namespace
