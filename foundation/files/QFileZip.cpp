/*
 * Compresses and expands bzip2 data in chunks, between standard streams and, one layer up, between
 * named files. A run measures the source, sets up the library state, then alternates between
 * reading a chunk and stepping the library until that chunk is used up, writing output after a
 * step. Progress is reported before a chunk is processed, and the handler can stop the run through
 * its bool. The stream layer throws EQSZipFileError; ProcessFile turns exceptions into false. One
 * library state is shared by both directions, so an object handles one run at a time.
 */
#include "foundation/files/QFileZip.h"

#include "platform/core/Files.h"

#include <bzlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <vector>

struct TQFileZip::Stream {
    bz_stream s;
};

namespace {

// Ordered by the library's negative codes: code -1 is at index 0, and -5 (BZ_DATA_ERROR_MAGIC) is
// at index 4.
constexpr const char* kErrorNames[] = {
    "BZ_SEQUENCE_ERROR", "BZ_PARAM_ERROR", "BZ_MEM_ERROR",     "BZ_DATA_ERROR",
    "BZ_DATA_ERROR_MAGIC", "BZ_IO_ERROR",  "BZ_UNEXPECTED_EOF", "BZ_OUTBUFF_FULL"};

[[noreturn]] void Raise(int code) {
    if (code <= -1 && code >= -8) throw EQSZipFileError(kErrorNames[-code - 1]);
    throw EQSZipFileError("BZ_UNKNOWN_ERROR");
}

// Ends the library's compressor or decompressor on every way out of a run.
struct EndGuard {
    bz_stream* s;
    bool compress;
    ~EndGuard() {
        // Results are dropped because a destructor must not throw. If a restart inside
        // DecompressStream fails, the zeroed state makes this call a harmless parameter error.
        if (compress)
            BZ2_bzCompressEnd(s);
        else
            BZ2_bzDecompressEnd(s);
    }
};

} // namespace

TQFileZip::TQFileZip() : stream_(std::make_unique<Stream>()) { std::memset(&stream_->s, 0, sizeof stream_->s); }

// Defined here, where Stream is a complete type, because destroying stream_ needs its full
// definition.
TQFileZip::~TQFileZip() = default;

// A value outside 1 to 9, the range bzip2 accepts, is ignored and the previous setting stays.
void TQFileZip::SetBlockSize(int value) {
    if (value >= 1 && value <= 9) blockSize_ = value;
}

// Counted in KiB, so the upper limit gives buffers of 4 MiB, which still fit the library's
// unsigned counters.
void TQFileZip::SetBufferSize(int value) {
    if (value >= 1 && value <= 4096) bufferSize_ = value;
}

// Codes 0 to 4 are the library's success states and go back to the caller, who needs them to tell
// BZ_STREAM_END from the rest; others throw.
int TQFileZip::CheckResult(int code) {
    if (code >= BZ_OK && code <= BZ_STREAM_END) return code;
    Raise(code);
}

int TQFileZip::CompressInit() { return CheckResult(BZ2_bzCompressInit(&stream_->s, blockSize_, 0, 0)); }
int TQFileZip::Compress(int action) { return CheckResult(BZ2_bzCompress(&stream_->s, action)); }
int TQFileZip::CompressEnd() { return CheckResult(BZ2_bzCompressEnd(&stream_->s)); }
int TQFileZip::DecompressInit() { return CheckResult(BZ2_bzDecompressInit(&stream_->s, 0, 0)); }
int TQFileZip::Decompress() { return CheckResult(BZ2_bzDecompress(&stream_->s)); }
int TQFileZip::DecompressEnd() { return CheckResult(BZ2_bzDecompressEnd(&stream_->s)); }

void TQFileZip::CompressStream(std::istream& source, std::ostream& target) {
    cancelled_ = false;
    const size_t bufferBytes = static_cast<size_t>(bufferSize_) * 1024;
    std::vector<char> in(bufferBytes), out(bufferBytes);
    bz_stream& s = stream_->s;

    // Clears an end-of-file flag left by earlier reading, which would make the seeks fail. The
    // source must be seekable, and is processed from its beginning wherever it stood.
    source.clear();
    source.seekg(0, std::ios::end);
    const std::streamoff size = source.tellg();
    source.seekg(0, std::ios::beg);
    if (size < 0 || !source) throw EQSZipFileError("BZ_IO_ERROR");

    std::memset(&s, 0, sizeof s);
    CompressInit();
    // Created after CompressInit has succeeded, so from here a cancel, an exception or a normal
    // return releases the library's memory.
    EndGuard guard{&s, true};

    // Runs one library step on a fresh output buffer and writes what it produced.
    auto produce = [&](int action) {
        s.next_out = out.data();
        s.avail_out = static_cast<unsigned>(bufferBytes);
        int code = Compress(action);
        const size_t produced = bufferBytes - s.avail_out;
        if (produced > 0) {
            target.write(out.data(), static_cast<std::streamsize>(produced));
            if (!target) throw EQSZipFileError("BZ_IO_ERROR");
        }
        return code;
    };

    bool cont = true;
    std::streamoff position = 0;
    while (position < size && cont) {
        source.read(in.data(), static_cast<std::streamsize>(std::min<std::streamoff>(size - position, bufferBytes)));
        std::streamsize n = source.gcount();
        if (n <= 0) throw EQSZipFileError("BZ_IO_ERROR");
        position += n;
        // The fraction counts bytes read, this chunk included, so it reaches 1.0 before the last
        // chunk is compressed. A stop here leaves the chunk unprocessed.
        if (OnProgress) OnProgress(this, cont, static_cast<double>(position) / static_cast<double>(size));
        s.next_in = in.data();
        s.avail_in = static_cast<unsigned>(n);
        while (s.avail_in > 0 && cont) produce(BZ_RUN);
    }
    if (!cont) {
        cancelled_ = true;
        return;
    }
    // One finishing step may fill the output buffer with more still pending, hence the loop. An
    // empty source comes straight here and yields a valid, empty bzip2 stream.
    while (produce(BZ_FINISH) != BZ_STREAM_END) {
    }
}

void TQFileZip::DecompressStream(std::istream& source, std::ostream& target) {
    cancelled_ = false;
    const size_t bufferBytes = static_cast<size_t>(bufferSize_) * 1024;
    std::vector<char> in(bufferBytes), out(bufferBytes);
    bz_stream& s = stream_->s;

    source.clear();
    source.seekg(0, std::ios::end);
    const std::streamoff size = source.tellg();
    source.seekg(0, std::ios::beg);
    if (size < 0 || !source) throw EQSZipFileError("BZ_IO_ERROR");

    std::memset(&s, 0, sizeof s);
    DecompressInit();
    EndGuard guard{&s, false};

    // Streams follow one another, as the bzip2 command writes them for
    // several files and parallel compressors for one: each is decompressed
    // in turn. What follows the last stream without a stream's magic is
    // ignored, as the bzip2 command ignores it.
    int streams = 0;        // streams ended so far
    bool inStream = false;  // the current stream has taken input
    bool rest = false;      // the input left is not a stream
    size_t produced = 0;
    auto step = [&]() -> int {
        s.next_out = out.data();
        s.avail_out = static_cast<unsigned>(bufferBytes);
        const unsigned before = s.avail_in;
        // Called directly, not through Decompress(), because a magic error after a completed
        // stream marks trailing data and must not throw. Before the first stream ends, the same
        // code goes on to CheckResult.
        const int code = BZ2_bzDecompress(&s);
        if (code == BZ_DATA_ERROR_MAGIC && streams > 0) {
            rest = true;
            return code;
        }
        CheckResult(code);
        // Tells a started stream from a decompressor merely made ready for one; without it, a
        // source ending exactly at a stream's end would look truncated.
        if (s.avail_in != before) inStream = true;
        produced = bufferBytes - s.avail_out;
        if (produced > 0) {
            target.write(out.data(), static_cast<std::streamsize>(produced));
            if (!target) throw EQSZipFileError("BZ_IO_ERROR");
        }
        if (code == BZ_STREAM_END) {
            ++streams;
            inStream = false;
            // A fresh decompressor for what follows; the input stays where it is.
            char* nextIn = s.next_in;
            // The unread input must be saved before the state is zeroed: if a stream ends with 300
            // bytes of the chunk left, the next one starts on those 300.
            const unsigned availIn = s.avail_in;
            BZ2_bzDecompressEnd(&s);
            std::memset(&s, 0, sizeof s);
            DecompressInit();
            s.next_in = nextIn;
            s.avail_in = availIn;
        }
        return code;
    };

    bool cont = true;
    std::streamoff position = 0;
    while (position < size && cont && !rest) {
        source.read(in.data(), static_cast<std::streamsize>(std::min<std::streamoff>(size - position, bufferBytes)));
        std::streamsize n = source.gcount();
        if (n <= 0) throw EQSZipFileError("BZ_IO_ERROR");
        position += n;
        if (OnProgress) OnProgress(this, cont, static_cast<double>(position) / static_cast<double>(size));
        s.next_in = in.data();
        s.avail_in = static_cast<unsigned>(n);
        while (s.avail_in > 0 && cont && !rest) step();
    }
    if (!cont) {
        cancelled_ = true;
        return;
    }
    // Finished when trailing data was met, or when the last stream ended and no other began. An
    // empty source does not qualify and ends below as BZ_UNEXPECTED_EOF.
    if (rest || (streams > 0 && !inStream)) return;
    // The input has ended inside a stream: collect the output the library
    // still holds. A stream whose end marker never came is truncated.
    for (;;) {
        if (step() == BZ_STREAM_END) return;
        if (produced == 0) throw EQSZipFileError("BZ_UNEXPECTED_EOF");
    }
}

// ---------------------------------------------------------------------------

TQFileZipObj::TQFileZipObj() = default;
TQFileZipObj::~TQFileZipObj() = default;

TQFileZip& TQFileZipObj::GetZip() {
    if (!zip_) zip_ = std::make_unique<TQFileZip>();
    // Set again on each call, so a handler placed directly on the returned object lasts until the
    // next GetZip, which ProcessFile also calls.
    zip_->OnProgress = [this](TQFileZip* sender, bool& cont, double fraction) {
        ReportProgress(sender, cont, fraction);
    };
    return *zip_;
}

void TQFileZipObj::ReportProgress(TQFileZip*, bool& cont, double fraction) {
    if (!OnProgress) return;
    int percent = static_cast<int>(std::nearbyint(fraction * 100.0));
    // Passes on changes of the whole percent: chunks at 0.6%, 1.3% and 1.9% give 1, 1 and 2, and
    // the second 1 is skipped.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    OnProgress(this, cont, percent);
    // A handler that stops the run cancels it, also on the last chunk: the
    // output is not complete until the run has finished.
    if (!cont) cancelled_ = true;
}

// Mode 0 compresses and 1 decompresses. The source is opened first, so a missing one leaves an
// existing target untouched; after that the target is truncated, and a failed or cancelled run
// leaves in it what was written.
bool TQFileZipObj::ProcessFile(const std::string& sourceFile, const std::string& targetFile, int mode) {
    cancelled_ = false;
    if (mode != 0 && mode != 1) return false;
    std::ifstream source(platform::NativePath(sourceFile), std::ios::binary);
    if (!source) return false;
    std::ofstream target(platform::NativePath(targetFile), std::ios::binary | std::ios::trunc);
    if (!target) return false;
    // No real percentage equals -1, so the first report of a run gets through even when it is 0.
    lastPercent_ = -1;
    bool ok = false;
    try {
        TQFileZip& zip = GetZip();
        if (mode == 0)
            zip.CompressStream(source, target);
        else
            zip.DecompressStream(source, target);
        ok = !cancelled_ && !zip.Cancelled();
    } catch (...) {
        ok = false;
    }
    // Closing flushes the last buffered bytes, so a full disk may show up only here; the stream
    // state is therefore tested afterwards.
    target.close();
    ok = ok && !target.fail();
    return ok && platform::FileExists(targetFile);
}
