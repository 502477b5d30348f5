#pragma once
// Map books (".bmb"): one archive of the pages of an illustrated guide (HTML
// pages, pictures, the book's own item tree, bookmarks) under plain entry
// names. TQMapBook opens a book, lists its directory and reads single entries
// into memory, through bzip2 unless the book is stored uncompressed. The
// program never writes map books.
//
// Nothing here raises: a missing or damaged book, a short read, a bzip2
// error or an entry unpacking past kMapBookEntryLimit ends in false, -1 or
// an empty text.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TQFileZip;

constexpr uint32_t kMapBookMagic = 0x05B44C10;
constexpr int kMapBookHeaderSize = 36;
constexpr int kMapBookEntrySize = 64;
constexpr int kMapBookNameMax = 51;
constexpr uint32_t kMapBookStored = 0x80; // flag: entries are not compressed
// The most bytes one compressed entry may unpack to. An entry is one page or
// picture that the book viewer shows on a screen, or the book's item tree:
// a few megabytes at the very most. bzip2 can turn a few hundred bytes into
// gigabytes, so an entry unpacking to more than this is refused (logged, the
// read answers false) and the rest of the book reads as before.
constexpr uint64_t kMapBookEntryLimit = uint64_t(16) << 20;
// Real entries pack to far more than a thousandth of what they unpack to
// (text and item trees to a fifth or a hundredth, pictures to about their own
// size), so an entry may unpack to at most kMapBookRatioLimit times its
// packed size, and always to kMapBookEntryFloor: a few hundred bytes cannot
// claim the full entry limit.
constexpr uint64_t kMapBookRatioLimit = 1000;
constexpr uint64_t kMapBookEntryFloor = uint64_t(1) << 20;
// One open book unpacks at most this plus kMapBookBookFactor times its file
// size in all (each stretch of packed bytes counted once, however many lines
// name it): a book of many bombs stops there, while a real book, which
// unpacks to a few times its size, never comes near.
constexpr uint64_t kMapBookBookLimit = uint64_t(16) << 20;
constexpr uint64_t kMapBookBookFactor = 32;

// The most bytes an entry of PackedSize bytes may unpack to.
uint64_t MapBookEntryLimit(uint32_t PackedSize);

// One line of the directory as read.
struct TQMapBookEntry {
    std::string Name;
    uint32_t Offset = 0; // from the start of the file
    uint32_t Size = 0;   // as stored (compressed size in bzip2 books)
};

// The module identifier of a map book (from its header alone), else -1.
int32_t ReadMapBookModuleID(const std::string& FileName);

// Reads the first entry whose name equals EntryName in any letter case (the
// name is taken as passed, folders and all) into a new buffer. Its 1-based
// index, or -1 and no buffer when the file is no map book, the book is
// compressed and no decompressor is given, the name is absent or the entry
// cannot be read.
int ReadMapBookEntry(const std::string& FileName, const std::string& EntryName, TQFileZip* Decompressor,
                     std::unique_ptr<std::string>& Stream);

class TQMapBook {
public:
    // The decompressor is not owned and may be null (stored books only).
    explicit TQMapBook(TQFileZip* Decompressor);
    ~TQMapBook();
    TQMapBook(const TQMapBook&) = delete;
    TQMapBook& operator=(const TQMapBook&) = delete;

    // Closes any open book; keeps the new one when its header and whole
    // directory could be read, it has an entry and it can be read (stored,
    // or a decompressor is present). Whether a book is open.
    bool Open(const std::string& FileName);
    bool IsOpen() const { return EntryCount > 0; }
    // Forgets the book; whether a directory had been loaded.
    bool Close();

    // The bare file name (behind the last '/', '\' or ':') of the trimmed
    // name, matched in any letter case: the first entry's 1-based index, or -1.
    int IndexOfEntry(const std::string& Name) const;
    std::string GetEntryName(int Index) const; // empty outside 1..count
    std::string GetStartPageName() const;      // empty when the start entry is outside 1..count

    // The entry's bytes (decompressed for bzip2 books). A memory target is
    // emptied first; false outside 1..count, without a target or when the
    // entry cannot be read in full. A stream that went past its limit or the
    // book's budget is refused from then on without unpacking it again.
    bool ReadEntry(int Index, std::string* Stream);
    bool ReadEntry(int Index, std::ostream* Stream);
    bool ReadEntryByName(const std::string& Name, std::string* Stream);
    // Text is cleared, then holds the entry's bytes unchanged.
    bool ReadEntryText(const std::string& Name, std::string& Text);

    const std::string& GetFileName() const { return FileName; }
    int32_t GetModuleID() const { return ModuleID; }
    uint32_t GetFlags() const { return Flags; }
    bool IsStored() const { return (Flags & kMapBookStored) != 0; }
    int GetEntryCount() const { return EntryCount; }
    int32_t GetStartEntry() const { return StartEntry; }
    int32_t GetBookDataEntry() const { return BookDataEntry; }
    const std::vector<TQMapBookEntry>& GetDirectory() const { return Directory; }
    // Bytes unpacked from this book so far, each stream counted once.
    uint64_t GetUnpackedCount() const { return Unpacked; }

private:
    bool ReadDirectoryEntry(int Index, std::string* Memory, std::ostream* Stream);

    TQFileZip* Decompressor;
    std::string FileName;
    int32_t ModuleID = -1;
    uint32_t Flags = 0;
    std::vector<TQMapBookEntry> Directory;
    int EntryCount = 0;
    int32_t StartEntry = -1;
    int32_t BookDataEntry = -1;
    uint64_t Budget = 0;   // what the book may still unpack
    uint64_t Unpacked = 0;
    // Packed streams (offset, size) read before: whether each unpacked in full.
    std::map<std::pair<uint32_t, uint32_t>, bool> Streams;
};
