#pragma once
// bzip2 compression of whole streams (TQFileZip) and of files (TQFileZipObj),
// over the bzip2 library, with a progress event that can cancel the run.
#include "foundation/base/QSError.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

// Raised for every bzip2 error; the message is the library's error name
// ("BZ_DATA_ERROR", "BZ_DATA_ERROR_MAGIC", "BZ_UNEXPECTED_EOF", ...).
class EQSZipFileError : public EQSError {
public:
    using EQSError::EQSError;
};

class TQFileZip;
// Called once per input chunk with the fraction of the source read so far;
// clearing cont stops the run.
using TQZipProgressEvent = std::function<void(TQFileZip* sender, bool& cont, double fraction)>;

class TQFileZip {
public:
    TQFileZip();
    ~TQFileZip();
    TQFileZip(const TQFileZip&) = delete;
    TQFileZip& operator=(const TQFileZip&) = delete;

    int BlockSize() const { return blockSize_; }
    void SetBlockSize(int value);  // 1..9 (units of 100,000 bytes); others ignored
    int BufferSize() const { return bufferSize_; }
    void SetBufferSize(int value); // KB, 1..4096; others ignored
    TQZipProgressEvent OnProgress;

    // Read the source from its start to its end and write the result at the
    // target's current position. A cancelled run leaves what was written so
    // far and sets Cancelled(); a source that ends inside a compressed stream
    // raises "BZ_UNEXPECTED_EOF". Decompressing reads every stream of the
    // source, one after another, as the bzip2 command does; bytes after the
    // last stream that do not begin a stream are ignored, as it ignores them.
    // The source must hold exactly the compressed data to be read: a stream
    // that follows in it is decompressed too.
    void CompressStream(std::istream& source, std::ostream& target);
    void DecompressStream(std::istream& source, std::ostream& target);
    bool Cancelled() const { return cancelled_; }

    // One library call each, through CheckResult.
    int CompressInit();
    int Compress(int action); // 0 run, 2 finish
    int CompressEnd();
    int DecompressInit();
    int Decompress();
    int DecompressEnd();

    // Codes 0..4 are answered; any other raises EQSZipFileError.
    static int CheckResult(int code);

private:
    struct Stream;

    std::unique_ptr<Stream> stream_;
    int blockSize_ = 1;
    int bufferSize_ = 100;
    bool cancelled_ = false;
};

class TQFileZipObj;
using TQZipPercentEvent = std::function<void(TQFileZipObj* sender, bool& cont, double percent)>;

class TQFileZipObj {
public:
    TQFileZipObj();
    ~TQFileZipObj();

    TQFileZip& GetZip(); // created on first use; its progress goes through ReportProgress
    TQZipPercentEvent OnProgress;

    // Mode 0 compresses, 1 decompresses. True only when the run finished
    // without error or cancellation and the target exists; a failed run leaves
    // the partial target on disk.
    bool ProcessFile(const std::string& sourceFile, const std::string& targetFile, int mode);
    bool DecompressFile(const std::string& sourceFile, const std::string& targetFile) {
        return ProcessFile(sourceFile, targetFile, 1);
    }
    bool Cancelled() const { return cancelled_; }

private:
    void ReportProgress(TQFileZip* sender, bool& cont, double fraction);

    std::unique_ptr<TQFileZip> zip_;
    bool cancelled_ = false;
    int lastPercent_ = -1;
};
