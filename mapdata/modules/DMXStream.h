#pragma once
// Read-only streams for data sets and compiled containers. Cells are read as
// small seeks and reads scattered over a large file: a record's head, then
// the record from the head on. The file stream keeps a read buffer and
// seeks inside it without asking the disk; a fill at a new place takes a
// little, a fill where the last read ended takes more (neighbouring cells
// lie one behind the other); larger reads take exactly their bytes, at
// their offset, in one call. What it takes
// from the disk is counted, so that tests and benchmarks can see how much a
// pass really reads.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace platform {
class File;
}

// A seekable read buffer over one file opened for reading.
class TDMXFileBuf : public std::streambuf {
public:
    explicit TDMXFileBuf(size_t bufferSize = 65536);
    ~TDMXFileBuf() override;
    bool Open(const std::string& path);
    bool IsOpen() const;
    // Closes the file. The buffer and the record-size hint stay for the
    // next Open (a file opened pass after pass reads its first record in
    // one call and allocates nothing); a buffer a prefetch grew past
    // kMaxKeptBuffer is given back. Nothing read before is shown again.
    void Close();
    int64_t FileSize() const { return Size; }
    // The size of the records being read: later fills at a new place take
    // about that much, so that a record's head and body come in one call.
    void HintRecordSize(int64_t bytes);
    // The last size hinted, 0 before any.
    int64_t GetRecordSizeHint() const { return RecordHint; }
    // Brings the bytes [pos, pos + length) into the buffer with one read
    // (the buffer grows to at most kMaxPrefetch; the file's end limits the
    // range) and stands at pos. Bytes already in the buffer are not read
    // again. False when nothing could be read.
    bool Prefetch(int64_t pos, int64_t length);
    // The next n bytes where the buffer holds them all: a pointer valid
    // until the next read, seek or prefetch, and the stream stands after
    // them; null (and nothing moved) otherwise.
    const uint8_t* Peek(size_t n);

    static constexpr int64_t kMaxPrefetch = int64_t(1) << 20;
    static constexpr size_t kMaxKeptBuffer = size_t(256) << 10;

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    std::streamsize showmanyc() override;

private:
    int64_t Position() const { return BufferStart + (gptr() - eback()); }
    // Reads at most n bytes at the file position; -1 on failure.
    int64_t ReadAt(int64_t pos, char* dest, size_t n);

    // Shows the held bytes from pos on when pos lies among them.
    bool ShowHeld(int64_t pos);

    std::unique_ptr<platform::File> File;
    std::unique_ptr<char[]> Buffer;
    size_t BufferSize;
    size_t InitialSize;
    size_t FillLimit;        // the most a fill of its own takes (a prefetch may take more)
    int64_t BufferStart = 0; // file position of eback()
    // The file bytes the buffer holds, kept over seeks elsewhere, so that a
    // seek away and back (a size query, a table entry) reads nothing again.
    int64_t HeldStart = 0;
    int64_t HeldLength = 0;
    int64_t RecordHint = 0;
    int64_t Size = 0;
    int64_t LastDiskEnd = -1; // where the last read from the disk ended
    int64_t Run = 0;          // bytes read from the disk in a row up to there
    int64_t SmallFill;        // the fill at a new place
};

// A read-only file stream for data sets and containers.
class TDMXFileStream : public std::istream {
public:
    TDMXFileStream();
    ~TDMXFileStream() override;
    bool Open(const std::string& path);
    // Closes the file, keeping the buffer for the next Open (see TDMXFileBuf::Close).
    void Close();
    bool IsOpen() const { return Buf.IsOpen(); }
    int64_t FileSize() const { return Buf.FileSize(); }

private:
    TDMXFileBuf Buf;
};

// A stream over bytes held in memory (not copied; they must outlive it).
class TDMXMemoryBuf : public std::streambuf {
public:
    TDMXMemoryBuf(const uint8_t* data, size_t size);
    // The next n bytes, the stream standing after them; null when fewer are left.
    const uint8_t* Peek(size_t n);

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
};

class TDMXMemoryStream : public std::istream {
public:
    TDMXMemoryStream(const uint8_t* data, size_t size);

private:
    TDMXMemoryBuf Buf;
};

// Bytes that data-set and container file streams have taken from the disk
// since the program started, and bytes their readers asked for (the
// difference is what the read buffer took ahead).
int64_t GetDataStreamBytesRead();
int64_t GetDataStreamBytesRequested();
// Reads the data-set and container file streams have asked of the disk.
int64_t GetDataStreamReadCalls();

// The size of a seekable stream (its position is kept); -1 when unknown.
int64_t GetStreamSize(std::istream& stream);
// Passes a record size on to a data-set file stream (other streams ignore it).
void HintStreamRecordSize(std::istream& stream, int64_t bytes);
// The record size last hinted to a data-set file stream; 0 for others.
int64_t GetStreamRecordSizeHint(std::istream& stream);
// Reads [pos, pos + length) of a data-set file stream in one call ahead of
// reads there (others ignore it); the stream then stands at pos.
void PrefetchStream(std::istream& stream, int64_t pos, int64_t length);
// The next n bytes without a copy where a data-set file or memory stream
// holds them all (counted as read); null otherwise, the position unchanged.
const uint8_t* PeekStreamBytes(std::istream& stream, size_t n);
// Reads exactly n bytes at the current position; false when fewer arrived.
bool ReadStreamBytes(std::istream& stream, void* dest, size_t n);
// Seeks to an absolute position; false when the position is negative or
// the stream refuses it.
bool SeekStream(std::istream& stream, int64_t pos);
