#include "mapdata/modules/DMXStream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/core/Files.h"

namespace {
// Reads of at least this many bytes beyond the buffer skip it.
constexpr std::streamsize kDirectRead = 64;
// A fill at a new place takes a little (a record's head and what follows);
// a fill where the last read ended takes about as much as was read in a row
// so far, so that neighbouring cells come in few calls.
constexpr int64_t kSmallFill = 1024;
constexpr int64_t kRunFill = 4096;
std::atomic<int64_t> gBytesRead{0};
std::atomic<int64_t> gBytesRequested{0};
} // namespace

int64_t GetDataStreamBytesRead() { return gBytesRead.load(std::memory_order_relaxed); }
int64_t GetDataStreamBytesRequested() { return gBytesRequested.load(std::memory_order_relaxed); }

// ---- TDMXFileBuf ------------------------------------------------------------

TDMXFileBuf::TDMXFileBuf(size_t bufferSize)
    : Buffer(new char[std::max<size_t>(bufferSize, 64)]), BufferSize(std::max<size_t>(bufferSize, 64)),
      SmallFill(std::min<int64_t>(kSmallFill, static_cast<int64_t>(BufferSize))) {
    setg(Buffer.get(), Buffer.get(), Buffer.get());
}

void TDMXFileBuf::HintRecordSize(int64_t bytes) {
    SmallFill = std::clamp<int64_t>(bytes + 64, std::min<int64_t>(kSmallFill, static_cast<int64_t>(BufferSize)),
                                    static_cast<int64_t>(BufferSize));
}

void HintStreamRecordSize(std::istream& stream, int64_t bytes) {
    if (auto* buf = dynamic_cast<TDMXFileBuf*>(stream.rdbuf())) buf->HintRecordSize(bytes);
}

TDMXFileBuf::~TDMXFileBuf() = default;

bool TDMXFileBuf::Open(const std::string& path) {
    Close();
    auto file = std::make_unique<platform::File>();
    if (!file->Open(path, platform::File::ForRead)) return false;
    const int64_t size = file->Size();
    if (size < 0) return false;
    File = std::move(file);
    Size = size;
    BufferStart = 0;
    LastDiskEnd = -1;
    Run = 0;
    setg(Buffer.get(), Buffer.get(), Buffer.get());
    return true;
}

bool TDMXFileBuf::IsOpen() const { return File != nullptr; }

void TDMXFileBuf::Close() {
    File.reset();
    Size = 0;
    BufferStart = 0;
    setg(Buffer.get(), Buffer.get(), Buffer.get());
}

int64_t TDMXFileBuf::ReadAt(int64_t pos, char* dest, size_t n) {
    if (!File || pos < 0) return -1;
    size_t total = 0;
    while (total < n) {
        const int64_t got = File->ReadAt(pos + static_cast<int64_t>(total), dest + total, n - total);
        if (got < 0) return total ? static_cast<int64_t>(total) : -1;
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    gBytesRead.fetch_add(static_cast<int64_t>(total), std::memory_order_relaxed);
    Run = pos == LastDiskEnd ? Run + static_cast<int64_t>(total) : static_cast<int64_t>(total);
    LastDiskEnd = pos + static_cast<int64_t>(total);
    return static_cast<int64_t>(total);
}

TDMXFileBuf::int_type TDMXFileBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const int64_t pos = Position();
    if (!File || pos >= Size) return traits_type::eof();
    const int64_t fill = pos == LastDiskEnd ? std::clamp<int64_t>(Run, kRunFill, static_cast<int64_t>(BufferSize))
                                            : SmallFill;
    const size_t want = static_cast<size_t>(std::min<int64_t>(fill, Size - pos));
    const int64_t got = ReadAt(pos, Buffer.get(), want);
    BufferStart = pos;
    if (got <= 0) {
        setg(Buffer.get(), Buffer.get(), Buffer.get());
        return traits_type::eof();
    }
    setg(Buffer.get(), Buffer.get(), Buffer.get() + got);
    return traits_type::to_int_type(*gptr());
}

std::streamsize TDMXFileBuf::xsgetn(char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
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
    if (target < 0) return pos_type(off_type(-1));
    const int64_t bufferEnd = BufferStart + (egptr() - eback());
    if (target >= BufferStart && target <= bufferEnd) {
        setg(eback(), eback() + (target - BufferStart), egptr());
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
    const int64_t left = Size - Position();
    return left > 0 ? static_cast<std::streamsize>(left) : -1;
}

// ---- TDMXFileStream ---------------------------------------------------------

TDMXFileStream::TDMXFileStream() : std::istream(nullptr) { rdbuf(&Buf); }

TDMXFileStream::~TDMXFileStream() = default;

bool TDMXFileStream::Open(const std::string& path) {
    clear();
    if (!Buf.Open(path)) {
        setstate(std::ios_base::failbit);
        return false;
    }
    return true;
}

// ---- TDMXMemoryStream -------------------------------------------------------

TDMXMemoryBuf::TDMXMemoryBuf(const uint8_t* data, size_t size) {
    char* p = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    setg(p, p, p + size);
}

TDMXMemoryBuf::pos_type TDMXMemoryBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                               std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type base = 0;
    if (dir == std::ios_base::cur) base = gptr() - eback();
    else if (dir == std::ios_base::end) base = egptr() - eback();
    const off_type target = base + off;
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

TDMXMemoryBuf::pos_type TDMXMemoryBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

TDMXMemoryStream::TDMXMemoryStream(const uint8_t* data, size_t size)
    : std::istream(nullptr), Buf(data, size) {
    rdbuf(&Buf);
}

// ---- helpers ----------------------------------------------------------------

int64_t GetStreamSize(std::istream& stream) {
    std::streambuf* buf = stream.rdbuf();
    if (!buf) return -1;
    const auto here = buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == std::streampos(-1)) return -1;
    const auto end = buf->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    buf->pubseekpos(here, std::ios_base::in);
    return end == std::streampos(-1) ? -1 : static_cast<int64_t>(end);
}

bool ReadStreamBytes(std::istream& stream, void* dest, size_t n) {
    std::streambuf* buf = stream.rdbuf();
    if (!buf) return false;
    if (n == 0) return true;
    return buf->sgetn(static_cast<char*>(dest), static_cast<std::streamsize>(n)) ==
           static_cast<std::streamsize>(n);
}

bool SeekStream(std::istream& stream, int64_t pos) {
    std::streambuf* buf = stream.rdbuf();
    if (!buf || pos < 0) return false;
    return buf->pubseekpos(std::streampos(pos), std::ios_base::in) != std::streampos(-1);
}
