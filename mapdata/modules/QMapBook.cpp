/*
 * Reads map books: free functions parse a file's header and directory, and TQMapBook keeps the
 * result so that single entries can be read by index or name. ReadBook serves both TQMapBook::Open
 * and ReadMapBookEntry. Entry bytes come through ReadEntryData, which opens the file anew for each
 * read, so no file object is kept between calls. Compressed entries are written through a
 * LimitedSink that bounds their output. TQMapBook adds a budget for the whole book and a record of
 * the streams already read, and both last from Open to Close.
 */
#include "mapdata/modules/QMapBook.h"
#include "platform/core/Bytes.h"

#include "foundation/app/QAppControl.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QFileZip.h"
#include "platform/core/Files.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <sstream>
#include <streambuf>

namespace {

// The two entry numbers are copied from the file without a range check; GetEntryName makes that
// check when the start entry is looked up.
struct Header {
    int32_t StartEntry = -1;
    int32_t BookDataEntry = -1;
    int32_t ModuleID = -1;
    uint32_t Flags = 0;
    uint32_t Count = 0;
};

// A map book is longer than its header and starts with the magic, a zero
// word and header version 0.
bool ReadHeader(platform::File& f, Header& h) {
    const int64_t size = f.Size();
    uint8_t b[kMapBookHeaderSize];
    if (size <= kMapBookHeaderSize || !f.Seek(0) || !f.ReadExactly(b, sizeof b)) return false;
    // The version is the little-endian word at bytes 8 and 9. Bytes 10, 11 and 16 to 19 are
    // neither checked nor kept. The header is filled in only after this test, so a refused file
    // leaves it as it was passed in.
    if (platform::GetLE32(b) != kMapBookMagic || platform::GetLE32(b + 4) != 0 || (b[8] | b[9] << 8) != 0) return false;
    h.Count = platform::GetLE32(b + 12);
    h.StartEntry = static_cast<int32_t>(platform::GetLE32(b + 20));
    h.BookDataEntry = static_cast<int32_t>(platform::GetLE32(b + 24));
    h.ModuleID = static_cast<int32_t>(platform::GetLE32(b + 28));
    h.Flags = platform::GetLE32(b + 32);
    return true;
}

// The header and the whole directory; a directory that the file does not
// hold in full refuses the book (its size is checked before anything is
// allocated).
bool ReadBook(const std::string& fileName, Header& h, std::vector<TQMapBookEntry>& directory) {
    platform::File f;
    if (!f.Open(fileName, platform::File::ForRead) || !ReadHeader(f, h)) return false;
    // Widened before multiplying: a count of 0x04000001 times 64 would wrap to 64 in 32 bits and
    // pass the size test below.
    const int64_t need = static_cast<int64_t>(h.Count) * kMapBookEntrySize;
    if (need > f.Size() - kMapBookHeaderSize) return false;
    std::vector<uint8_t> raw(static_cast<size_t>(need));
    // ReadHeader stopped at byte 36, so the directory follows without a seek.
    if (!f.ReadExactly(raw.data(), raw.size())) return false;
    directory.resize(h.Count);
    for (size_t i = 0; i < directory.size(); ++i) {
        const uint8_t* e = raw.data() + i * kMapBookEntrySize;
        // A length above the field's room reads the whole field and no more.
        const size_t length = std::min<size_t>(e[0], kMapBookNameMax);
        // The length is in byte 0, the name in bytes 1 to 51; bytes 60 to 63 are not read. Offset
        // and size are taken unchecked, and ReadEntryInto holds them against the file size, so one
        // bad line does not keep the book from opening.
        directory[i].Name.assign(reinterpret_cast<const char*>(e + 1), length);
        directory[i].Offset = platform::GetLE32(e + 52);
        directory[i].Size = platform::GetLE32(e + 56);
    }
    return true;
}

// Passes what the decompressor writes on to a string or to another stream's
// buffer until kMapBookEntryLimit bytes have gone through; past that it
// refuses the write, the decompressor stops with an error and Over is set.
class LimitedSink : public std::streambuf {
public:
    // A memory target wins when given; otherwise the target buffer must not be null, since xsputn
    // calls it untested. Neither is owned and both must outlive the sink. No put area is set, so
    // nothing waits for a flush and Written is current after each call.
    LimitedSink(std::string* memory, std::streambuf* target, uint64_t limit)
        : Memory(memory), Target(target), Limit(limit) {}
    bool Over = false;
    uint64_t GetWritten() const { return Written; }

protected:
    // A result below n makes the ostream on top fail. With a limit of 10 and 8 bytes written, a
    // write of 5 passes 2, sets Over and returns 2, while a write of 2 passes whole and leaves
    // Over false.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n <= 0) return 0;
        // What fits goes through, so that the limit is met exactly.
        if (static_cast<uint64_t>(n) > Limit - Written) {
            Over = true;
            n = static_cast<std::streamsize>(Limit - Written);
            if (n == 0) return 0;
        }
        std::streamsize done = n;
        if (Memory)
            Memory->append(s, static_cast<size_t>(n));
        else
            done = Target->sputn(s, n);
        // Counts what the target took, not what was offered. Written therefore stays at or below
        // Limit, and the subtraction above cannot wrap.
        Written += static_cast<uint64_t>(done);
        return done;
    }
    // Without a put area each single character put lands here and meets the same limit. An eof
    // argument carries no character and is answered with success.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::string* Memory;
    std::streambuf* Target;
    uint64_t Limit;
    uint64_t Written = 0;
};

// Nothing is logged when there is no application object. Limits from 1 MB up are named in whole
// megabytes, rounded down: 5000000 bytes read as 4 MB.
void ReportOversizeEntry(const std::string& fileName, uint32_t offset, uint64_t limit, bool book) {
    const std::string bound = limit >= (uint64_t(1) << 20) ? std::to_string(limit >> 20) + " MB"
                                                           : std::to_string(limit) + " bytes";
    if (TQAppControl* app = TQAppControl::AccessInstance(0))
        app->LogMessage(0, 0, true,
                        "Map book entry refused (" + fileName + ", at " + std::to_string(offset) + "): " +
                            (book ? "the book unpacks to more than its budget with it."
                                  : "it unpacks to more than " + bound + "."));
}

// How one unpacking went: the bytes it wrote, and whether it stopped at its
// limit.
struct Unpacking {
    // Filled in even when the decompressor throws, so that ReadDirectoryEntry can charge the bytes
    // written before the error.
    uint64_t Written = 0;
    bool Over = false;
};

// Reads Size bytes at Offset into a memory target (emptied first) or a
// stream target, through the decompressor when one is given, unpacking at
// most Limit bytes. The decompressor gets exactly the entry's own bytes.
bool ReadEntryInto(const std::string& fileName, uint32_t offset, uint32_t size, TQFileZip* decompressor,
                   std::string* memory, std::ostream* stream, uint64_t limit, Unpacking& done) {
    if ((!memory && !stream) || !platform::FileExists(fileName)) return false;
    try {
        platform::File f;
        if (!f.Open(fileName, platform::File::ForRead)) return false;
        // An entry reaching past the end of the file cannot be read; it is
        // refused before its size is allocated.
        if (static_cast<int64_t>(offset) + size > f.Size() || !f.Seek(offset)) return false;
        if (decompressor) {
            std::string packed(size, '\0');
            if (!f.ReadExactly(packed.data(), packed.size())) return false;
            std::istringstream source(std::move(packed));
            // The sink writes to the stream's buffer directly, past the stream's own state, so a
            // stream that has already failed or has no buffer must be turned away here.
            if (memory) memory->clear();
            else if (!*stream || !stream->rdbuf()) return false;
            LimitedSink sink(memory, memory ? nullptr : stream->rdbuf(), limit);
            std::ostream target(&sink);
            try {
                decompressor->DecompressStream(source, target);
            } catch (...) {
                // The sink ends with this block, so its counters are saved before the exception
                // goes on to the outer handler, which turns it into false.
                done.Written = sink.GetWritten();
                done.Over = sink.Over;
                throw;
            }
            done.Written = sink.GetWritten();
            return true;
        }
        // Without a decompressor the bytes are copied as they are: the limit is not applied and
        // the counters stay at zero.
        if (memory) {
            memory->resize(size);
            return f.ReadExactly(memory->data(), size);
        }
        // Copying in pieces keeps a large entry out of memory. When a later piece fails, the
        // stream keeps the earlier ones; only memory targets are emptied on failure.
        char buffer[65536];
        uint32_t left = size;
        while (left > 0) {
            const size_t n = std::min<size_t>(left, sizeof buffer);
            if (!f.ReadExactly(buffer, n)) return false;
            stream->write(buffer, static_cast<std::streamsize>(n));
            if (!*stream) return false;
            left -= static_cast<uint32_t>(n);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// A memory target holds nothing of an entry that could not be read.
bool ReadEntryData(const std::string& fileName, uint32_t offset, uint32_t size, TQFileZip* decompressor,
                   std::string* memory, std::ostream* stream, uint64_t limit, Unpacking& done) {
    const bool ok = ReadEntryInto(fileName, offset, size, decompressor, memory, stream, limit, done);
    if (!ok && memory) memory->clear();
    return ok;
}

// Trims before the cut, so "pics\a.gif " gives "a.gif". A name ending in a separator gives an
// empty string.
std::string BareName(const std::string& name) {
    const std::string trimmed = TrimBlanks(name);
    const size_t cut = trimmed.find_last_of("/\\:");
    return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

} // namespace

// 500 packed bytes give 500000, which the floor raises to 1 MB; 5000 give 5000000; 20000 give
// 20000000, which is cut to 16 MB. The product is formed in 64 bits and cannot overflow.
uint64_t MapBookEntryLimit(uint32_t PackedSize) {
    return std::min(kMapBookEntryLimit, std::max(kMapBookEntryFloor, kMapBookRatioLimit * PackedSize));
}

// The directory is not read, so a book whose directory is cut short still gives its identifier. A
// header that itself holds -1 looks the same as a failure.
int32_t ReadMapBookModuleID(const std::string& FileName) {
    try {
        platform::File f;
        Header h;
        if (f.Open(FileName, platform::File::ForRead) && ReadHeader(f, h)) return h.ModuleID;
    } catch (...) {
    }
    return -1;
}

// Needs no open TQMapBook: each call reads header and directory again, and only the limit per
// entry applies, not a budget for the book.
int ReadMapBookEntry(const std::string& FileName, const std::string& EntryName, TQFileZip* Decompressor,
                     std::unique_ptr<std::string>& Stream) {
    Stream.reset();
    try {
        Header h;
        std::vector<TQMapBookEntry> directory;
        if (!ReadBook(FileName, h, directory)) return -1;
        const bool stored = (h.Flags & kMapBookStored) != 0;
        if (!stored && !Decompressor) return -1;
        for (size_t i = 0; i < directory.size(); ++i) {
            if (!SameTextAscii(directory[i].Name, EntryName)) continue;
            auto data = std::make_unique<std::string>();
            const uint64_t limit = MapBookEntryLimit(directory[i].Size);
            Unpacking done;
            if (!ReadEntryData(FileName, directory[i].Offset, directory[i].Size, stored ? nullptr : Decompressor,
                               data.get(), nullptr, limit, done)) {
                // The first match decides. If it cannot be read, a later entry of the same name is
                // not tried.
                if (done.Over) ReportOversizeEntry(FileName, directory[i].Offset, limit, false);
                return -1;
            }
            Stream = std::move(data);
            return static_cast<int>(i) + 1;
        }
    } catch (...) {
    }
    return -1;
}

// ---------------------------------------------------------------------------

TQMapBook::TQMapBook(TQFileZip* Decompressor) : Decompressor(Decompressor) {}

TQMapBook::~TQMapBook() { Close(); }

// Members are set only after the tests have passed, so a refused book leaves the object closed.
// The book that was open before is gone either way.
bool TQMapBook::Open(const std::string& Name) {
    Close();
    try {
        Header h;
        std::vector<TQMapBookEntry> directory;
        if (!ReadBook(Name, h, directory)) return false;
        // Indices are plain int, so the count has to fit one.
        if (h.Count == 0 || h.Count > static_cast<uint32_t>(INT32_MAX)) return false;
        if (!(h.Flags & kMapBookStored) && !Decompressor) return false;
        FileName = Name;
        ModuleID = h.ModuleID;
        Flags = h.Flags;
        Directory = std::move(directory);
        EntryCount = static_cast<int>(h.Count);
        StartEntry = h.StartEntry;
        BookDataEntry = h.BookDataEntry;
        // A file of 1 MB gets 16 + 32 = 48 MB. The max keeps a negative size from becoming a huge
        // unsigned budget.
        Budget = kMapBookBookLimit +
                 kMapBookBookFactor * static_cast<uint64_t>(std::max<int64_t>(0, platform::FileSize(Name)));
        return true;
    } catch (...) {
        Close();
        return false;
    }
}

// The stream record is keyed by offsets within this one file, so it must not survive into the next
// book. The decompressor stays for a later Open.
bool TQMapBook::Close() {
    const bool had = !Directory.empty();
    FileName.clear();
    ModuleID = -1;
    Flags = 0;
    Directory.clear();
    EntryCount = 0;
    StartEntry = -1;
    BookDataEntry = -1;
    Budget = 0;
    Unpacked = 0;
    Streams.clear();
    return had;
}

// The -1 can go straight into ReadEntry, which refuses it. Where names differ only in case, the
// first entry hides the later ones.
int TQMapBook::IndexOfEntry(const std::string& Name) const {
    const std::string bare = BareName(Name);
    for (int i = 0; i < EntryCount; ++i)
        if (SameTextAscii(Directory[static_cast<size_t>(i)].Name, bare)) return i + 1;
    return -1;
}

std::string TQMapBook::GetEntryName(int Index) const {
    return Index >= 1 && Index <= EntryCount ? Directory[static_cast<size_t>(Index - 1)].Name : std::string();
}

std::string TQMapBook::GetStartPageName() const { return GetEntryName(StartEntry); }

bool TQMapBook::ReadDirectoryEntry(int Index, std::string* Memory, std::ostream* Stream) {
    if (Index < 1 || Index > EntryCount) return false;
    const TQMapBookEntry& e = Directory[static_cast<size_t>(Index - 1)];
    Unpacking done;
    // Stored entries touch neither the budget nor the stream record, so GetUnpackedCount stays 0
    // for them.
    if (IsStored()) return ReadEntryData(FileName, e.Offset, e.Size, nullptr, Memory, Stream, 0, done);
    const auto key = std::make_pair(e.Offset, e.Size);
    const auto seen = Streams.find(key);
    if (seen != Streams.end() && !seen->second) {
        if (Memory) Memory->clear();
        return false;
    }
    // A stream read before in full is not charged again.
    const uint64_t entryLimit = MapBookEntryLimit(e.Size);
    const uint64_t limit = seen != Streams.end() ? entryLimit : std::min(entryLimit, Budget);
    const bool ok = ReadEntryData(FileName, e.Offset, e.Size, Decompressor, Memory, Stream, limit, done);
    if (seen == Streams.end()) {
        // Failed reads are charged too. One that fails without passing its limit gets no record
        // below, so another try is unpacked and charged again.
        Budget -= std::min(Budget, done.Written);
        Unpacked += done.Written;
    }
    if (done.Over) {
        // A limit below the entry's own means that the budget was the tighter bound. With 3 MB
        // left and an entry limit of 16 MB, unpacking stops at 3 MB, the budget drops to 0 and the
        // log names the book.
        ReportOversizeEntry(FileName, e.Offset, limit, limit < entryLimit);
        Streams[key] = false;
    } else if (ok) {
        Streams.emplace(key, true);
    }
    return ok;
}

bool TQMapBook::ReadEntry(int Index, std::string* Stream) {
    if (!Stream) return false;
    return ReadDirectoryEntry(Index, Stream, nullptr);
}

bool TQMapBook::ReadEntry(int Index, std::ostream* Stream) {
    if (!Stream) return false;
    return ReadDirectoryEntry(Index, nullptr, Stream);
}

bool TQMapBook::ReadEntryByName(const std::string& Name, std::string* Stream) {
    return ReadEntry(IndexOfEntry(Name), Stream);
}

bool TQMapBook::ReadEntryText(const std::string& Name, std::string& Text) {
    // An unknown name becomes index -1, which is refused before the target is touched, so the text
    // has to be cleared here.
    Text.clear();
    return ReadEntry(IndexOfEntry(Name), &Text);
}
