#pragma once
// An uncompressed AVI movie written frame by frame: one video stream of
// 24-bit bottom-up frames ("00db" chunks, each a key frame), the classic
// "idx1" index in the first RIFF part, and past the RIFF size limit (1 GB)
// the OpenDML extension: further "AVIX" parts, a standard index "ix00" in
// every part and a super index "indx" in the stream header. The movie is
// written to a temporary file of its own beside the name (created
// exclusively, "<name>.<unique>.$$$") and renamed over the name when it is
// closed, so an older movie of that name stays whole until the new one is
// complete (only its cached pages are let go when the new one is opened).
// A recording holds a lock on its temporary file while it writes; opening a
// movie removes the temporary files beside the name that recordings killed
// half-way left (no lock held, an AVI movie by its first bytes).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap32.h"

namespace platform {

class File;

class TQSAviWriter {
public:
    TQSAviWriter();
    ~TQSAviWriter();
    TQSAviWriter(const TQSAviWriter&) = delete;
    TQSAviWriter& operator=(const TQSAviWriter&) = delete;

    // Frame size in pixels and frames per second, read when a movie is opened.
    int32_t Width = 640;
    int32_t Height = 480;
    int32_t FrameRate = 20;
    // The size a RIFF part may reach before the next one begins.
    int64_t RiffLimit = int64_t(1) << 30;

    int32_t FrameCount() const { return frameCount_; }
    const std::string& LastError() const { return lastError_; }
    const std::string& FileName() const { return fileName_; }
    bool IsOpen() const;

    // False with the reason in LastError ("Unable to create AVI file", ...).
    bool OpenMovie(const std::string& fileName);
    // The frame drawn at (0, 0) without scaling onto the movie's frame:
    // a larger one is cut at the right and bottom, a smaller one leaves the
    // rest as the previous frame left it (black at first). False before
    // OpenMovie (LastError unchanged) and when the frame cannot be written
    // ("Error appending frame N to AVI stream").
    bool AddFrame(const TBitmap32& frame);
    // Completes the headers and indexes and puts the movie in place; false
    // (the reason in LastError, the unfinished file removed) when that fails.
    // Nothing when no movie is open.
    bool CloseMovie();
    // Drops an open movie unfinished (its temporary file removed); frame
    // count, error and name cleared.
    void Reset();

private:
    struct TPart {
        int64_t RiffStart = 0;  // offset of "RIFF"
        int64_t MoviStart = 0;  // offset of "LIST" of the movi list
        std::vector<uint32_t> Offsets; // of each frame chunk, from the movi list's type code
        int64_t IndexOffset = 0; // of its "ix00" chunk
        uint32_t IndexSize = 0;
    };
    bool WriteHeaders();
    bool StartPart();
    bool EndPart();
    bool WriteAt(int64_t offset, const void* data, size_t size);
    bool Append(const void* data, size_t size);
    int64_t PartBytesAfter(size_t frames) const;
    void Fail(const std::string& message);
    void Unlock();

    std::unique_ptr<File> file_;
    std::string fileName_;
    std::string tempName_;
    int lockFd_ = -1; // holds the lock on the temporary movie while it is written
    std::string lastError_;
    int32_t frameCount_ = 0;
    int64_t pos_ = 0;
    int32_t width_ = 0, height_ = 0, rate_ = 0;
    uint32_t rowBytes_ = 0;
    std::vector<uint8_t> chunk_; // "00db", size, then the 24-bit rows of the movie's frame
    std::vector<TPart> parts_;
    int64_t superIndexOffset_ = 0;
    int64_t odmlOffset_ = 0;
};

// The lock a recording holds on its temporary movie while it writes: the
// file opened for reading and locked exclusively. Held (fd open and locked),
// NoLocks (the file system has no locks: the recording goes on without one,
// fd -1) or Failed (fd -1). Exposed for tests.
enum class TMovieLock { Held, NoLocks, Failed };
TMovieLock LockMovieFile(const std::string& path, int& fd);

} // namespace platform
