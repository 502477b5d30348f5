#include "platform/gfx/QSAviWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/TempBeside.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BRAKON_AVI_SSSE3 1
#endif

namespace platform {

namespace {

constexpr uint32_t kKeyFrame = 0x10;          // AVIIF_KEYFRAME
constexpr uint32_t kHasIndex = 0x10;          // AVIF_HASINDEX
constexpr uint32_t kIsInterleaved = 0x100;    // AVIF_ISINTERLEAVED
constexpr int kSuperIndexEntries = 256;       // RIFF parts a movie may have
constexpr uint32_t kSuperIndexSize = 24 + 16 * kSuperIndexEntries;
constexpr uint32_t kOdmlSize = 4 + 8 + 248;   // "odml" + the "dmlh" chunk

// A temporary movie that a recording of the target left when it was cut
// short (the program killed), removed. Only a file that is certainly one:
// named as the temporary files beside a target are ("<target>.<8 hex
// digits>.$$$"), a plain file of the user's with no other name, an AVI
// movie by its first bytes, and locked by no recording (each holds a lock
// on its temporary movie while it writes; a killed one holds none). It is
// removed while this lock is held, so no recording can be using it.
void RemoveLeftoverMovies(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::vector<DirEntry> entries;
    if (base.empty() || !ListDirectory(folder, entries)) return;
    for (const DirEntry& e : entries) {
        const std::string& name = e.name;
        if (e.isDir || name.size() != base.size() + 13 || name.compare(0, base.size(), base) != 0 ||
            name[base.size()] != '.' || name.compare(name.size() - 4, 4, ".$$$") != 0)
            continue;
        const std::string_view digits(name.data() + base.size() + 1, 8);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            continue;
        const std::string path = NativePath((slash == std::string::npos ? std::string() : folder) + name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, named {};
        char head[12];
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
            std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

// Little-endian fields into a byte buffer.
struct TOut {
    std::vector<uint8_t> B;
    void U8(uint8_t v) { B.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
    void U64(uint64_t v) { U32(uint32_t(v)), U32(uint32_t(v >> 32)); }
    void Cc(const char* c) { B.insert(B.end(), c, c + 4); }
    void Zero(size_t n) { B.insert(B.end(), n, 0); }
};

void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

// One row of 0xAARRGGBB pixels to B, G, R bytes: four pixels go out as
// three little-endian words, the rest byte by byte.
void RowToBgr(const TColor32* src, uint8_t* dst, int w) {
    int x = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; x + 4 <= w; x += 4, dst += 12) {
            const uint32_t p0 = src[x], p1 = src[x + 1], p2 = src[x + 2], p3 = src[x + 3];
            const uint32_t words[3] = {(p0 & 0xFFFFFFu) | p1 << 24, (p1 >> 8 & 0xFFFFu) | p2 << 16,
                                       (p2 >> 16 & 0xFFu) | p3 << 8};
            std::memcpy(dst, words, 12);
        }
    for (; x < w; ++x, dst += 3) {
        const uint32_t p = src[x];
        dst[0] = uint8_t(p), dst[1] = uint8_t(p >> 8), dst[2] = uint8_t(p >> 16);
    }
}

#ifdef BRAKON_AVI_SSSE3
// The same with byte shuffles: 16 pixels (64 bytes) become 48 bytes in three
// stores, so the conversion costs little beside writing the frame out.
__attribute__((target("ssse3"))) void RowToBgrSsse3(const TColor32* src, uint8_t* dst, int w) {
    const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    int x = 0;
    for (; x + 16 <= w; x += 16, dst += 48) {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), drop);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 4)), drop);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 8)), drop);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 12)), drop);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    RowToBgr(src + x, dst, w - x);
}
#endif

using TRowConverter = void (*)(const TColor32*, uint8_t*, int);

TRowConverter RowConverter() {
#ifdef BRAKON_AVI_SSSE3
    static const TRowConverter best = __builtin_cpu_supports("ssse3") ? RowToBgrSsse3 : RowToBgr;
    return best;
#else
    return RowToBgr;
#endif
}

} // namespace

TQSAviWriter::TQSAviWriter() = default;

TQSAviWriter::~TQSAviWriter() { Reset(); }

bool TQSAviWriter::IsOpen() const { return file_ && file_->IsOpen(); }

void TQSAviWriter::Reset() {
    if (file_) {
        file_->Close();
        file_.reset();
        if (!tempName_.empty()) DeleteFile(tempName_);
    }
    Unlock();
    frameCount_ = 0;
    lastError_.clear();
    fileName_.clear();
    tempName_.clear();
    parts_.clear();
    pos_ = 0;
}

void TQSAviWriter::Fail(const std::string& message) {
    Reset();
    lastError_ = message;
}

bool TQSAviWriter::Append(const void* data, size_t size) {
    if (!file_->Write(data, size)) return false;
    pos_ += int64_t(size);
    return true;
}

bool TQSAviWriter::WriteAt(int64_t offset, const void* data, size_t size) {
    return file_->Seek(offset) && file_->Write(data, size) && file_->Seek(pos_);
}

void TQSAviWriter::Unlock() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

TMovieLock LockMovieFile(const std::string& path, int& fd) {
    fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return TMovieLock::Failed;
    // Another holds it only for a moment (a recording looking at the files
    // beside the name): wait for it. Only a file system without locks lets
    // the recording go on without one.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const bool noLocks = errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
        ::close(fd);
        fd = -1;
        return noLocks ? TMovieLock::NoLocks : TMovieLock::Failed;
    }
    return TMovieLock::Held;
}

bool TQSAviWriter::OpenMovie(const std::string& fileName) {
    Reset();
    if (fileName.empty()) {
        lastError_ = "Unable to create AVI file";
        return false;
    }
    RemoveLeftoverMovies(fileName);
    file_ = std::make_unique<File>();
    // A temporary file of its own beside the movie: a file the user keeps
    // there under any name is never truncated or deleted. It is locked
    // before anything is written to it, for as long as the movie is open,
    // so that no other recording takes it for a killed one's.
    tempName_ = CreateTempFileBeside(fileName);
    const bool ready = !tempName_.empty() && LockMovieFile(tempName_, lockFd_) != TMovieLock::Failed;
    if (!ready || !file_->Open(tempName_, File::ForCreate)) {
        file_.reset();
        if (!tempName_.empty()) DeleteFile(tempName_);
        tempName_.clear();
        Unlock();
        lastError_ = "Unable to create AVI file";
        return false;
    }
    if (Width < 1 || Height < 1 || FrameRate < 1 || int64_t(Width) * Height > (int64_t(1) << 28)) {
        Fail("Unable to create AVI stream");
        return false;
    }
    width_ = Width, height_ = Height, rate_ = FrameRate;
    rowBytes_ = uint32_t(((int64_t(width_) * 24 + 31) / 32) * 4);
    const size_t frameBytes = size_t(rowBytes_) * size_t(height_);
    chunk_.assign(8 + frameBytes, 0);
    std::memcpy(chunk_.data(), "00db", 4);
    Put32(chunk_.data() + 4, uint32_t(frameBytes));
    if (!WriteHeaders() || !StartPart()) {
        Fail("Unable to create AVI stream");
        return false;
    }
    fileName_ = fileName;
    // An older movie of the name stays whole on disk until the new one
    // replaces it; its pages in memory would only crowd out the new movie's
    // (which then costs the system reclaiming other pages while we write).
    DropCachedPages(fileName);
    return true;
}

// RIFF "AVI " with the header list; sizes and counts are patched at close.
bool TQSAviWriter::WriteHeaders() {
    const uint32_t frameBytes = rowBytes_ * uint32_t(height_);
    TOut o;
    o.Cc("RIFF"), o.U32(0), o.Cc("AVI ");
    const size_t hdrl = o.B.size();
    o.Cc("LIST"), o.U32(0), o.Cc("hdrl");
    o.Cc("avih"), o.U32(56);
    o.U32(uint32_t(1000000 / rate_)); // microseconds per frame
    o.U32(uint32_t(std::min<int64_t>(int64_t(frameBytes) * rate_, 0xFFFFFFFF)));
    o.U32(0);                           // padding granularity
    o.U32(kHasIndex | kIsInterleaved);
    o.U32(0);                           // total frames (patched)
    o.U32(0);                           // initial frames
    o.U32(1);                           // streams
    o.U32(frameBytes + 8);              // suggested buffer size
    o.U32(uint32_t(width_)), o.U32(uint32_t(height_));
    o.Zero(16);
    const size_t strl = o.B.size();
    o.Cc("LIST"), o.U32(0), o.Cc("strl");
    o.Cc("strh"), o.U32(56);
    o.Cc("vids"), o.Cc("DIB ");
    o.U32(0), o.U16(0), o.U16(0), o.U32(0); // flags, priority, language, initial frames
    o.U32(1), o.U32(uint32_t(rate_));        // scale, rate
    o.U32(0), o.U32(0);                      // start, length (patched)
    o.U32(uint32_t(int64_t(width_) * height_ * 4)); // suggested buffer size
    o.U32(0xFFFFFFFFu), o.U32(0);            // quality (default), sample size
    o.U16(0), o.U16(0), o.U16(uint16_t(width_)), o.U16(uint16_t(height_));
    o.Cc("strf"), o.U32(40);
    o.U32(40), o.U32(uint32_t(width_)), o.U32(uint32_t(height_)); // rows bottom-up
    o.U16(1), o.U16(24), o.U32(0), o.U32(frameBytes);
    o.U32(0), o.U32(0), o.U32(0), o.U32(0);
    // Room for the OpenDML super index, a JUNK chunk unless the movie needs it.
    superIndexOffset_ = int64_t(o.B.size());
    o.Cc("JUNK"), o.U32(kSuperIndexSize), o.Zero(kSuperIndexSize);
    Put32(o.B.data() + strl + 4, uint32_t(o.B.size() - strl - 8));
    // Room for the OpenDML header list with the total frame count.
    odmlOffset_ = int64_t(o.B.size());
    o.Cc("JUNK"), o.U32(kOdmlSize), o.Zero(kOdmlSize);
    Put32(o.B.data() + hdrl + 4, uint32_t(o.B.size() - hdrl - 8));
    parts_.push_back({});
    parts_.back().RiffStart = 0;
    return Append(o.B.data(), o.B.size());
}

bool TQSAviWriter::StartPart() {
    TOut o;
    TPart& part = parts_.back();
    if (parts_.size() > 1) o.Cc("RIFF"), o.U32(0), o.Cc("AVIX");
    part.MoviStart = pos_ + int64_t(o.B.size());
    o.Cc("LIST"), o.U32(0), o.Cc("movi");
    return Append(o.B.data(), o.B.size());
}

// The bytes a part holds once it has the given frames and its indexes.
int64_t TQSAviWriter::PartBytesAfter(size_t frames) const {
    const TPart& part = parts_.back();
    const int64_t chunkBytes = int64_t(chunk_.size());
    int64_t bytes = (part.MoviStart - part.RiffStart) + 12 + int64_t(frames) * chunkBytes;
    bytes += 32 + 8 * int64_t(frames);                      // ix00
    if (parts_.size() == 1) bytes += 8 + 16 * int64_t(frames); // idx1
    return bytes;
}

// Writes the part's standard index, closes its movi list (and, in the
// first part, writes idx1) and patches the part's sizes.
bool TQSAviWriter::EndPart() {
    TPart& part = parts_.back();
    const uint32_t frameBytes = uint32_t(chunk_.size() - 8);
    TOut ix;
    ix.Cc("ix00"), ix.U32(uint32_t(24 + 8 * part.Offsets.size()));
    ix.U16(2), ix.U8(0), ix.U8(1); // longs per entry, sub-type, index of chunks
    ix.U32(uint32_t(part.Offsets.size()));
    ix.Cc("00db");
    const uint64_t base = uint64_t(part.MoviStart + 8);
    ix.U64(base), ix.U32(0);
    for (uint32_t off : part.Offsets) ix.U32(off + 8), ix.U32(frameBytes); // data after the chunk header
    part.IndexOffset = pos_;
    part.IndexSize = uint32_t(ix.B.size());
    if (!Append(ix.B.data(), ix.B.size())) return false;
    uint8_t size[4];
    Put32(size, uint32_t(pos_ - part.MoviStart - 8));
    if (!WriteAt(part.MoviStart + 4, size, 4)) return false;
    if (parts_.size() == 1) {
        TOut idx;
        idx.Cc("idx1"), idx.U32(uint32_t(16 * part.Offsets.size()));
        for (uint32_t off : part.Offsets) idx.Cc("00db"), idx.U32(kKeyFrame), idx.U32(off), idx.U32(frameBytes);
        if (!Append(idx.B.data(), idx.B.size())) return false;
    }
    Put32(size, uint32_t(pos_ - part.RiffStart - 8));
    return WriteAt(part.RiffStart + 4, size, 4);
}

bool TQSAviWriter::AddFrame(const TBitmap32& frame) {
    if (!IsOpen()) return false;
    const auto failed = [this] { return "Error appending frame " + std::to_string(frameCount_ + 1) + " to AVI stream"; };
    // Draw the frame at (0, 0): the file's rows run bottom-up.
    const int w = std::min(frame.Width(), width_), h = std::min(frame.Height(), height_);
    const TColor32* bits = frame.ConstBits();
    const TRowConverter toBgr = RowConverter();
    for (int y = 0; y < h && bits; ++y)
        toBgr(bits + ptrdiff_t(y) * frame.Stride(), chunk_.data() + 8 + size_t(height_ - 1 - y) * rowBytes_, w);
    TPart* part = &parts_.back();
    if (!part->Offsets.empty() && PartBytesAfter(part->Offsets.size() + 1) > RiffLimit) {
        if (int(parts_.size()) >= kSuperIndexEntries || !EndPart()) {
            Fail(failed());
            return false;
        }
        parts_.push_back({});
        parts_.back().RiffStart = pos_;
        if (!StartPart()) {
            Fail(failed());
            return false;
        }
        part = &parts_.back();
    }
    const int64_t offset = pos_ - (part->MoviStart + 8);
    if (offset > 0xFFFFFFF0 || !Append(chunk_.data(), chunk_.size())) {
        Fail(failed());
        return false;
    }
    part->Offsets.push_back(uint32_t(offset));
    ++frameCount_;
    return true;
}

bool TQSAviWriter::CloseMovie() {
    if (!IsOpen()) return false;
    bool ok = EndPart();
    uint8_t v[4];
    const uint32_t firstFrames = uint32_t(parts_.front().Offsets.size());
    // avih: total frames of the first part; strh: the movie's length.
    Put32(v, firstFrames);
    ok = ok && WriteAt(12 + 12 + 8 + 16, v, 4);
    Put32(v, uint32_t(frameCount_));
    ok = ok && WriteAt(12 + 12 + 64 + 12 + 8 + 32, v, 4);
    if (ok && parts_.size() > 1) {
        TOut s;
        s.Cc("indx"), s.U32(kSuperIndexSize);
        s.U16(4), s.U8(0), s.U8(0); // longs per entry, sub-type, index of indexes
        s.U32(uint32_t(parts_.size()));
        s.Cc("00db"), s.Zero(12);
        for (const TPart& p : parts_) s.U64(uint64_t(p.IndexOffset)), s.U32(p.IndexSize), s.U32(uint32_t(p.Offsets.size()));
        s.Zero(size_t(kSuperIndexSize + 8) - s.B.size());
        TOut d;
        d.Cc("LIST"), d.U32(kOdmlSize), d.Cc("odml"), d.Cc("dmlh"), d.U32(248), d.U32(uint32_t(frameCount_));
        d.Zero(244);
        ok = WriteAt(superIndexOffset_, s.B.data(), s.B.size()) && WriteAt(odmlOffset_, d.B.data(), d.B.size());
    }
    ok = ok && file_->Flush();
    ok = file_->Close() && ok;
    file_.reset();
    ok = ok && RenameFile(tempName_, fileName_);
    Unlock();
    if (!ok) {
        DeleteFile(tempName_);
        Reset();
        lastError_ = "Unable to complete AVI file";
        return false;
    }
    tempName_.clear();
    parts_.clear();
    return true;
}

} // namespace platform
