/*
 * Serves seeks and reads on a file out of one buffer, and offers the same calls over bytes in
 * memory. A read takes from the get area first, then from the range the buffer still holds, and
 * goes to the disk through ReadAt when neither has the byte. ReadAt also tracks the current run of
 * adjoining reads, which sets the size of the next fill. Seeks move pointers and leave the disk
 * alone. The free functions that take a stream work on its buffer directly, so they neither test
 * nor set the stream's state flags.
 */
#include "mapdata/modules/DMXStream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <typeinfo>

#include "platform/core/Files.h"

namespace {
// Reads of at least this many bytes beyond the buffer skip it.
constexpr std::streamsize kDirectRead = 64;
// A fill at a new place takes a little (a record's head and what follows);
// a fill where the last read ended takes about as much as was read in a row
// so far, so that neighbouring cells come in few calls.
constexpr int64_t kSmallFill = 1024;
constexpr int64_t kRunFill = 4096;
// The counters are independent totals shared by the file buffers of the whole program; no other
// data is published through them, so relaxed ordering is enough.
std::atomic<int64_t> gBytesRead{0};
// Grows in TDMXFileBuf::Peek and xsgetn; characters taken one at a time from the get area are not
// counted.
std::atomic<int64_t> gBytesRequested{0};
std::atomic<int64_t> gReadCalls{0};
} // namespace

int64_t GetDataStreamBytesRead() { return gBytesRead.load(std::memory_order_relaxed); }
int64_t GetDataStreamBytesRequested() { return gBytesRequested.load(std::memory_order_relaxed); }
int64_t GetDataStreamReadCalls() { return gReadCalls.load(std::memory_order_relaxed); }

// ---- TDMXFileBuf ------------------------------------------------------------

TDMXFileBuf::TDMXFileBuf(size_t bufferSize)
    : Buffer(new char[std::max<size_t>(bufferSize, 64)]), BufferSize(std::max<size_t>(bufferSize, 64)),
      InitialSize(BufferSize), FillLimit(BufferSize), SmallFill(std::min<int64_t>(kSmallFill, static_cast<int64_t>(BufferSize))) {
    // An empty get area sends the first read to the held range and then to the disk.
    setg(Buffer.get(), Buffer.get(), Buffer.get());
}

void TDMXFileBuf::HintRecordSize(int64_t bytes) {
    // A hint of 4000 gives fills of 4000 + 1000 + 64 = 5064 bytes; a hint of 400 gives 564, which
    // is raised to 1024. FillLimit caps the result, and a negative hint counts as 0.
    RecordHint = std::max<int64_t>(bytes, 0);
    // Records of one data set differ in size by a tenth or so: a fill a
    // quarter larger than the last takes the next record whole as a rule,
    // where one just too small costs a second read.
    SmallFill = std::clamp<int64_t>(RecordHint + RecordHint / 4 + 64, std::min<int64_t>(kSmallFill, static_cast<int64_t>(FillLimit)),
                                    static_cast<int64_t>(FillLimit));
}

namespace {
// The stream's file buffer, or nil: asked for several times per cell, so
// the exact class is tried before a dynamic_cast.
TDMXFileBuf* FileBufOf(std::streambuf* buf) {
    if (buf && typeid(*buf) == typeid(TDMXFileBuf)) return static_cast<TDMXFileBuf*>(buf);
    return dynamic_cast<TDMXFileBuf*>(buf);
}
} // namespace

void HintStreamRecordSize(std::istream& stream, int64_t bytes) {
    if (auto* buf = FileBufOf(stream.rdbuf())) buf->HintRecordSize(bytes);
}

int64_t GetStreamRecordSizeHint(std::istream& stream) {
    auto* buf = FileBufOf(stream.rdbuf());
    return buf ? buf->GetRecordSizeHint() : 0;
}

void PrefetchStream(std::istream& stream, int64_t pos, int64_t length) {
    if (auto* buf = FileBufOf(stream.rdbuf())) buf->Prefetch(pos, length);
}

const uint8_t* PeekStreamBytes(std::istream& stream, size_t n) {
    std::streambuf* buf = stream.rdbuf();
    if (auto* file = FileBufOf(buf)) return file->Peek(n);
    if (auto* memory = dynamic_cast<TDMXMemoryBuf*>(buf)) return memory->Peek(n);
    return nullptr;
}

TDMXFileBuf::~TDMXFileBuf() = default;

bool TDMXFileBuf::Open(const std::string& path) {
    // The previous file is given up first, so a failed Open leaves the buffer closed, not on the
    // old file.
    Close();
    auto file = std::make_unique<platform::File>();
    if (!file->Open(path, platform::File::ForRead)) return false;
    // The size Open saw: data-set files are read only, so no second look.
    const int64_t size = file->SizeAtOpen() >= 0 ? file->SizeAtOpen() : file->Size();
    if (size < 0) return false;
    // Members change only after both the open and the size query succeeded.
    File = std::move(file);
    Size = size;
    BufferStart = 0;
    HeldStart = HeldLength = 0;
    // Without this, a first read at the offset where the previous file's last read ended would
    // pass for a continuation and take a large fill.
    LastDiskEnd = -1;
    Run = 0;
    setg(Buffer.get(), Buffer.get(), Buffer.get());
    return true;
}

bool TDMXFileBuf::IsOpen() const { return File != nullptr; }

void TDMXFileBuf::Close() {
    File.reset();
    // A buffer grown by a prefetch to 1 MB goes back to InitialSize; one of 200 KB stays as it is.
    if (BufferSize > std::max(kMaxKeptBuffer, InitialSize)) {
        Buffer.reset(new char[InitialSize]);
        BufferSize = InitialSize;
    }
    Size = 0;
    BufferStart = 0;
    // With no held range, ShowHeld cannot present bytes of the closed file after the next Open.
    HeldStart = HeldLength = 0;
    setg(Buffer.get(), Buffer.get(), Buffer.get());
}

// Repeats short reads until n bytes are in, the file ends or an error comes. An error after some
// bytes returns those bytes as a short count; -1 means that nothing arrived.
int64_t TDMXFileBuf::ReadAt(int64_t pos, char* dest, size_t n) {
    if (!File || pos < 0) return -1;
    gReadCalls.fetch_add(1, std::memory_order_relaxed);
    size_t total = 0;
    while (total < n) {
        const int64_t got = File->ReadAt(pos + static_cast<int64_t>(total), dest + total, n - total);
        if (got < 0) return total ? static_cast<int64_t>(total) : -1;
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    gBytesRead.fetch_add(static_cast<int64_t>(total), std::memory_order_relaxed);
    // A read that starts where the last one ended adds to the run, another one restarts it: 1024
    // bytes at 0 and then 4096 at 1024 make a run of 5120.
    Run = pos == LastDiskEnd ? Run + static_cast<int64_t>(total) : static_cast<int64_t>(total);
    LastDiskEnd = pos + static_cast<int64_t>(total);
    return static_cast<int64_t>(total);
}

bool TDMXFileBuf::ShowHeld(int64_t pos) {
    // The end of the held range does not count as held: no byte could be shown there, and
    // underflow reads *gptr() right after a true result.
    if (HeldLength <= 0 || pos < HeldStart || pos >= HeldStart + HeldLength) return false;
    BufferStart = HeldStart;
    setg(Buffer.get(), Buffer.get() + (pos - HeldStart), Buffer.get() + HeldLength);
    return true;
}

TDMXFileBuf::int_type TDMXFileBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const int64_t pos = Position();
    if (!File || pos >= Size) return traits_type::eof();
    // A direct read in xsgetn can end inside the held range. With 5000 to 6024 held, a seek to
    // 4900 and a read of 100 bytes arrive at 5000, and the buffer goes on from there without the
    // disk.
    if (ShowHeld(pos)) return traits_type::to_int_type(*gptr());
    // With no hint and the default buffer, reading on from a new place fills 1024, 4096, 5120,
    // 10240 bytes and so on up to 65536, since each fill equals the run so far within its bounds.
    const int64_t fill = pos == LastDiskEnd ? std::clamp<int64_t>(Run, kRunFill, static_cast<int64_t>(FillLimit))
                                            : SmallFill;
    const size_t want = static_cast<size_t>(std::min<int64_t>(fill, Size - pos));
    const int64_t got = ReadAt(pos, Buffer.get(), want);
    BufferStart = pos;
    // The buffer was the target of the read, so the old held range is gone even when the read
    // failed.
    HeldStart = pos;
    HeldLength = std::max<int64_t>(got, 0);
    if (got <= 0) {
        setg(Buffer.get(), Buffer.get(), Buffer.get());
        return traits_type::eof();
    }
    setg(Buffer.get(), Buffer.get(), Buffer.get() + got);
    return traits_type::to_int_type(*gptr());
}

bool TDMXFileBuf::Prefetch(int64_t pos, int64_t length) {
    if (!File || pos < 0 || pos >= Size || length <= 0) return false;
    length = std::min({length, Size - pos, kMaxPrefetch});
    if (HeldLength > 0 && pos >= HeldStart && pos + length <= HeldStart + HeldLength) return ShowHeld(pos);
    // Of a range that begins among the held bytes, only what follows them
    // is read: they are moved to the front, the rest read behind them.
    int64_t kept = 0;
    // With 1000 to 5096 held, a prefetch of 3000 bytes at 4000 keeps 1096 and reads the other 1904
    // at 5096. A range held in full has returned above, so at least one byte is left to read.
    if (HeldLength > 0 && pos >= HeldStart && pos < HeldStart + HeldLength) kept = HeldStart + HeldLength - pos;
    // FillLimit does not grow with the buffer, so ordinary fills keep their size after a large
    // prefetch.
    if (static_cast<size_t>(length) > BufferSize) {
        std::unique_ptr<char[]> grown(new char[static_cast<size_t>(length)]);
        if (kept > 0) std::memcpy(grown.get(), Buffer.get() + (pos - HeldStart), static_cast<size_t>(kept));
        Buffer = std::move(grown);
        BufferSize = static_cast<size_t>(length);
    } else if (kept > 0) {
        // Source and target may overlap, which memcpy does not allow.
        std::memmove(Buffer.get(), Buffer.get() + (pos - HeldStart), static_cast<size_t>(kept));
    }
    int64_t got = ReadAt(pos + kept, Buffer.get() + kept, static_cast<size_t>(length - kept));
    // Kept bytes are valid whatever the disk did, so a failed read still leaves them to show and
    // the call succeeds.
    if (kept > 0) got = got < 0 ? kept : got + kept;
    BufferStart = pos;
    HeldStart = pos;
    HeldLength = std::max<int64_t>(got, 0);
    setg(Buffer.get(), Buffer.get(), Buffer.get() + HeldLength);
    return got > 0;
}

const uint8_t* TDMXFileBuf::Peek(size_t n) {
    // gbump takes an int, so a longer advance could not be expressed.
    if (n > static_cast<size_t>(INT32_MAX)) return nullptr;
    if (gptr() == egptr()) ShowHeld(Position());
    // No fill happens here: when the bytes are only partly buffered, the caller has to read or
    // prefetch them.
    if (static_cast<size_t>(egptr() - gptr()) < n) return nullptr;
    const char* p = gptr();
    gbump(static_cast<int>(n));
    gBytesRequested.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
    return reinterpret_cast<const uint8_t*>(p);
}

// Empties the buffer, then chooses by what is left. With 50 bytes buffered, a read of 200 copies
// 50 and takes 150 straight from the disk; a read of 100 copies 50 and refills for the other 50,
// which is below kDirectRead.
std::streamsize TDMXFileBuf::xsgetn(char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        if (gptr() == egptr()) ShowHeld(Position());
        const std::streamsize inBuffer = egptr() - gptr();
        if (inBuffer > 0) {
            const std::streamsize take = std::min(inBuffer, n - done);
            std::memcpy(s + done, gptr(), static_cast<size_t>(take));
            gbump(static_cast<int>(take));
            done += take;
            continue;
        }
        const std::streamsize rest = n - done;
        if (rest >= kDirectRead) {
            // Larger reads go straight to the caller's memory, exactly.
            const int64_t pos = Position();
            const int64_t got = ReadAt(pos, s + done, static_cast<size_t>(rest));
            if (got <= 0) break;
            done += got;
            // The direct read did not touch Buffer, so the held range stays valid; only the get
            // area is emptied and placed behind the bytes delivered.
            BufferStart = pos + got;
            setg(Buffer.get(), Buffer.get(), Buffer.get());
            if (got < rest) break;
            continue;
        }
        if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
    }
    gBytesRequested.fetch_add(done, std::memory_order_relaxed);
    return done;
}

TDMXFileBuf::pos_type TDMXFileBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                           std::ios_base::openmode which) {
    if (!(which & std::ios_base::in) || !File) return pos_type(off_type(-1));
    int64_t target = 0;
    if (dir == std::ios_base::beg) target = off;
    else if (dir == std::ios_base::cur) target = Position() + off;
    else target = Size + off;
    // A target beyond the file's end is accepted; the next read there reports end of file.
    if (target < 0) return pos_type(off_type(-1));
    // Here the end of the held range is included, unlike in ShowHeld: the get area is then empty
    // but its position is right, and the next read continues from it.
    if (HeldLength > 0 && target >= HeldStart && target <= HeldStart + HeldLength) {
        BufferStart = HeldStart;
        setg(Buffer.get(), Buffer.get() + (target - HeldStart), Buffer.get() + HeldLength);
    } else {
        BufferStart = target;
        setg(Buffer.get(), Buffer.get(), Buffer.get());
    }
    return pos_type(off_type(target));
}

TDMXFileBuf::pos_type TDMXFileBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

std::streamsize TDMXFileBuf::showmanyc() {
    // Counts to the file's end, not just the buffered bytes; -1 tells the caller that a further
    // read would meet the end.
    const int64_t left = Size - Position();
    return left > 0 ? static_cast<std::streamsize>(left) : -1;
}

// ---- TDMXFileStream ---------------------------------------------------------

TDMXFileStream::TDMXFileStream() : std::istream(nullptr) { rdbuf(&Buf); }

TDMXFileStream::~TDMXFileStream() = default;

bool TDMXFileStream::Open(const std::string& path) {
    // Drops end-of-file and fail bits left by the previous file, which would block formatted and
    // unformatted reads on the new one.
    clear();
    if (!Buf.Open(path)) {
        setstate(std::ios_base::failbit);
        return false;
    }
    return true;
}

void TDMXFileStream::Close() {
    Buf.Close();
    clear();
}

// ---- TDMXMemoryStream -------------------------------------------------------

TDMXMemoryBuf::TDMXMemoryBuf(const uint8_t* data, size_t size) {
    // setg wants a char pointer; the cast is for that alone, as the class sets up no put area.
    char* p = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    setg(p, p, p + size);
}

const uint8_t* TDMXMemoryBuf::Peek(size_t n) {
    if (n > static_cast<size_t>(INT32_MAX) || static_cast<size_t>(egptr() - gptr()) < n) return nullptr;
    const char* p = gptr();
    gbump(static_cast<int>(n));
    return reinterpret_cast<const uint8_t*>(p);
}

TDMXMemoryBuf::pos_type TDMXMemoryBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                               std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type base = 0;
    if (dir == std::ios_base::cur) base = gptr() - eback();
    else if (dir == std::ios_base::end) base = egptr() - eback();
    const off_type target = base + off;
    // Standing right at the end is allowed, going past it is not: over 100 bytes, 100 succeeds and
    // 101 returns -1 with the position unchanged.
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

TDMXMemoryBuf::pos_type TDMXMemoryBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

TDMXMemoryStream::TDMXMemoryStream(const uint8_t* data, size_t size)
    : std::istream(nullptr), Buf(data, size) {
    // Buf is a member and is constructed after the istream base, so the base starts with no
    // buffer; setting it here also clears the bad bit which that left.
    rdbuf(&Buf);
}

// ---- helpers ----------------------------------------------------------------

int64_t GetStreamSize(std::istream& stream) {
    std::streambuf* buf = stream.rdbuf();
    if (!buf) return -1;
    // A file stream knows its size without seeking there and back.
    if (auto* file = FileBufOf(buf)) return file->IsOpen() ? file->FileSize() : -1;
    const auto here = buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == std::streampos(-1)) return -1;
    const auto end = buf->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    // Goes back even when the seek to the end failed, so that the caller's position is kept.
    buf->pubseekpos(here, std::ios_base::in);
    return end == std::streampos(-1) ? -1 : static_cast<int64_t>(end);
}

bool ReadStreamBytes(std::istream& stream, void* dest, size_t n) {
    std::streambuf* buf = stream.rdbuf();
    if (!buf) return false;
    if (n == 0) return true;
    // After a short read the bytes that arrived are in dest and the stream stands behind them;
    // nothing is rolled back.
    return buf->sgetn(static_cast<char*>(dest), static_cast<std::streamsize>(n)) ==
           static_cast<std::streamsize>(n);
}

bool SeekStream(std::istream& stream, int64_t pos) {
    std::streambuf* buf = stream.rdbuf();
    if (!buf || pos < 0) return false;
    // Whether a position past the end is refused depends on the buffer: TDMXMemoryBuf refuses it,
    // an open TDMXFileBuf accepts it.
    return buf->pubseekpos(std::streampos(pos), std::ios_base::in) != std::streampos(-1);
}
