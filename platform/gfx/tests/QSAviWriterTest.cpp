#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/tests/support/FolderFiles.h"
#include "platform/core/tests/support/PageCache.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/QSAviWriter.h"

using namespace platform;

#include "platform/core/tests/support/Tools.h"

using testsupport::Have;
using testsupport::RunTool;

namespace {

// A frame whose every pixel tells its frame, column and row.
void Frame(TBitmap32& b, int w, int h, int n) {
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, 0xFF000000u | (uint32_t(n * 37 % 256) << 16) | (uint32_t(x % 256) << 8) | uint32_t(y % 256));
}

// The frame as top-down B, G, R bytes, width x height of the movie.
std::string Bgr(const TBitmap32& b, int w, int h) {
    std::string s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = b.Pixel(x, y);
            s += char(uint8_t(p)), s += char(uint8_t(p >> 8)), s += char(uint8_t(p >> 16));
        }
    return s;
}

uint32_t U32(const std::string& d, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(d[at + size_t(i)]);
    return v;
}
uint64_t U64(const std::string& d, size_t at) { return U32(d, at) | (uint64_t(U32(d, at + 4)) << 32); }

// What a reader finds in the file, walked from the RIFF structure alone.
struct TAviRead {
    std::vector<std::string> Riffs;   // form types in order
    uint32_t AvihFrames = 0, StrhLength = 0, Rate = 0, Scale = 0, Width = 0, Height = 0, Bits = 0;
    uint32_t DmlhFrames = 0;
    std::vector<std::string> Frames;   // "00db" data in file order (bottom-up rows)
    std::vector<std::string> ByIdx1;   // frames as idx1 finds them
    std::vector<std::string> ByIndx;   // frames as indx and ix00 find them
    bool AllKeyFrames = true;
    bool Ok = true;
};

void Walk(const std::string& d, size_t at, size_t end, TAviRead& r, size_t& moviAt) {
    while (at + 8 <= end) {
        const std::string id = d.substr(at, 4);
        const uint32_t size = U32(d, at + 4);
        const size_t data = at + 8;
        if (data + size > end) { r.Ok = false; return; }
        if (id == "LIST") {
            const std::string type = d.substr(data, 4);
            if (type == "movi") moviAt = data;
            Walk(d, data + 4, data + size, r, moviAt);
        } else if (id == "avih") {
            r.AvihFrames = U32(d, data + 16);
        } else if (id == "strh") {
            r.Scale = U32(d, data + 20), r.Rate = U32(d, data + 24), r.StrhLength = U32(d, data + 32);
        } else if (id == "strf") {
            r.Width = U32(d, data + 4), r.Height = U32(d, data + 8), r.Bits = uint8_t(d[data + 14]);
        } else if (id == "dmlh") {
            r.DmlhFrames = U32(d, data);
        } else if (id == "00db") {
            r.Frames.push_back(d.substr(data, size));
        } else if (id == "idx1") {
            for (size_t e = data; e + 16 <= data + size; e += 16) {
                r.AllKeyFrames = r.AllKeyFrames && (U32(d, e + 4) & 0x10);
                const size_t chunk = moviAt + U32(d, e + 8);
                r.ByIdx1.push_back(d.substr(chunk + 8, U32(d, e + 12)));
            }
        } else if (id == "indx") {
            const uint32_t n = U32(d, data + 4);
            for (uint32_t i = 0; i < n; ++i) {
                const size_t ix = size_t(U64(d, data + 24 + 16 * i));
                if (d.substr(ix, 4) != "ix00") { r.Ok = false; return; }
                const uint32_t entries = U32(d, ix + 12);
                const uint64_t base = U64(d, ix + 20);
                for (uint32_t k = 0; k < entries; ++k) {
                    const uint32_t off = U32(d, ix + 32 + 8 * k), sz = U32(d, ix + 36 + 8 * k);
                    r.AllKeyFrames = r.AllKeyFrames && !(sz & 0x80000000u);
                    r.ByIndx.push_back(d.substr(size_t(base + off), sz & 0x7FFFFFFFu));
                }
            }
        }
        at = data + size + (size & 1);
    }
}

TAviRead ReadAvi(const std::string& d) {
    TAviRead r;
    size_t at = 0, moviAt = 0;
    while (at + 12 <= d.size() && d.substr(at, 4) == "RIFF") {
        const uint32_t size = U32(d, at + 4);
        r.Riffs.push_back(d.substr(at + 8, 4));
        Walk(d, at + 12, at + 8 + size, r, moviAt);
        at += 8 + size;
    }
    r.Ok = r.Ok && at == d.size();
    return r;
}

// Bottom-up padded rows of the file back to top-down B, G, R.
std::string TopDown(const std::string& data, int w, int h) {
    const size_t row = size_t((w * 24 + 31) / 32 * 4);
    std::string s;
    for (int y = h - 1; y >= 0; --y) s += data.substr(size_t(y) * row, size_t(w) * 3);
    return s;
}

struct TMovie {
    std::string File;
    std::vector<std::string> Written; // top-down BGR of each frame as the movie holds it
};

// Records frames of w x h; with an odd width the rows carry padding.
TMovie Record(const testsupport::TempDir& dir, const std::string& name, int w, int h, int frames, int64_t limit) {
    TMovie m;
    m.File = dir / name;
    TQSAviWriter writer;
    writer.Width = w, writer.Height = h, writer.FrameRate = 20;
    if (limit) writer.RiffLimit = limit;
    EXPECT_TRUE(writer.OpenMovie(m.File)) << writer.LastError();
    TBitmap32 b;
    for (int n = 1; n <= frames; ++n) {
        Frame(b, w, h, n);
        EXPECT_TRUE(writer.AddFrame(b)) << writer.LastError();
        m.Written.push_back(Bgr(b, w, h));
    }
    EXPECT_EQ(writer.FrameCount(), frames);
    EXPECT_TRUE(writer.CloseMovie()) << writer.LastError();
    return m;
}

} // namespace

// Our own reading of the structure: one RIFF below the limit, AVIX parts
// with OpenDML indexes above it, every frame found by every index.
TEST(AviWriter, RiffStructureAndIndexesBelowAndAcrossTheLimit) {
    testsupport::TempDir dir;
    struct Row { int w, h, frames; int64_t limit; size_t riffs; };
    const Row rows[] = {{33, 20, 7, 0, 1}, {160, 120, 30, 1 << 20, 2}, {161, 99, 40, 200000, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.w << "x" << row.h << " limit " << row.limit);
        const TMovie m = Record(dir, "m.avi", row.w, row.h, row.frames, row.limit);
        EXPECT_FALSE(FileExists(m.File + ".$$$"));
        const std::string data = testsupport::ReadFile(m.File);
        const TAviRead r = ReadAvi(data);
        ASSERT_TRUE(r.Ok);
        if (row.riffs) { EXPECT_EQ(r.Riffs.size(), row.riffs); }
        ASSERT_GE(r.Riffs.size(), 1u);
        EXPECT_EQ(r.Riffs[0], "AVI ");
        for (size_t i = 1; i < r.Riffs.size(); ++i) { EXPECT_EQ(r.Riffs[i], "AVIX"); }
        if (row.limit)
            for (size_t at = 0; at < data.size(); at += 8 + U32(data, at + 4)) { EXPECT_LE(8 + U32(data, at + 4), uint64_t(row.limit)); }
        EXPECT_EQ(r.StrhLength, uint32_t(row.frames));
        EXPECT_EQ(r.Rate, 20u);
        EXPECT_EQ(r.Scale, 1u);
        EXPECT_EQ(r.Width, uint32_t(row.w));
        EXPECT_EQ(r.Height, uint32_t(row.h));
        EXPECT_EQ(r.Bits, 24u);
        EXPECT_TRUE(r.AllKeyFrames);
        ASSERT_EQ(r.Frames.size(), size_t(row.frames));
        for (int n = 0; n < row.frames; ++n) { EXPECT_EQ(TopDown(r.Frames[size_t(n)], row.w, row.h), m.Written[size_t(n)]) << n; }
        if (r.Riffs.size() == 1) {
            EXPECT_EQ(r.AvihFrames, uint32_t(row.frames));
            EXPECT_EQ(r.ByIdx1, r.Frames);
            EXPECT_TRUE(r.ByIndx.empty());
        } else {
            EXPECT_LT(r.AvihFrames, uint32_t(row.frames)); // the first part's frames
            EXPECT_EQ(r.ByIdx1, std::vector<std::string>(r.Frames.begin(), r.Frames.begin() + r.AvihFrames));
            EXPECT_EQ(r.ByIndx, r.Frames);
            EXPECT_EQ(r.DmlhFrames, uint32_t(row.frames));
        }
    }
}

// The real judges: ffprobe reads the stream's codec, pixels, size, rate and
// frame count, and ffmpeg decodes the frames byte for byte as written, in
// one part and across AVIX parts.
TEST(AviWriter, FfprobeAndFfmpegReadTheMovie) {
    if (!Have("ffprobe") || !Have("ffmpeg")) FAIL() << "ffprobe and ffmpeg (package ffmpeg) are needed to judge AVI movies";
    testsupport::TempDir dir;
    struct Row { int w, h, frames; int64_t limit; };
    // 47 pixels a row: whole groups of 16, then the 15 left over in groups
    // of 4 and singles, and padding.
    const Row rows[] = {{33, 20, 9, 0}, {160, 120, 30, 1 << 20}, {47, 5, 4, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.w << "x" << row.h << " limit " << row.limit);
        const TMovie m = Record(dir, "p.avi", row.w, row.h, row.frames, row.limit);
        const std::string probe =
            RunTool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" + m.File + "'");
        EXPECT_NE(probe.find("codec_name=rawvideo"), std::string::npos) << probe;
        EXPECT_NE(probe.find("pix_fmt=bgr24"), std::string::npos) << probe;
        EXPECT_NE(probe.find("width=" + std::to_string(row.w) + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("height=" + std::to_string(row.h) + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("r_frame_rate=20/1"), std::string::npos) << probe;
        EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(row.frames) + "\n"), std::string::npos) << probe;
        const std::string raw = RunTool("ffmpeg -v error -i '" + m.File + "' -f rawvideo -pix_fmt bgr24 -");
        std::string all;
        for (const std::string& f : m.Written) all += f;
        EXPECT_EQ(raw.size(), all.size());
        EXPECT_TRUE(raw == all);
    }
}

// Larger frames are cut, smaller ones leave the rest of the previous frame.
TEST(AviWriter, FramesLargerAndSmallerThanTheMovie) {
    testsupport::TempDir dir;
    TQSAviWriter writer;
    writer.Width = 20, writer.Height = 10;
    ASSERT_TRUE(writer.OpenMovie(dir / "s.avi"));
    TBitmap32 big, small, first;
    Frame(big, 31, 17, 1);
    Frame(small, 7, 4, 2);
    ASSERT_TRUE(writer.AddFrame(big));
    ASSERT_TRUE(writer.AddFrame(small));
    ASSERT_TRUE(writer.CloseMovie());
    const TAviRead r = ReadAvi(testsupport::ReadFile(dir / "s.avi"));
    ASSERT_EQ(r.Frames.size(), 2u);
    EXPECT_EQ(TopDown(r.Frames[0], 20, 10), Bgr(big, 20, 10));
    TBitmap32 expected(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) expected.SetPixel(x, y, (x < 7 && y < 4 ? small : big).Pixel(x, y));
    EXPECT_EQ(TopDown(r.Frames[1], 20, 10), Bgr(expected, 20, 10));
}

TEST(AviWriter, FailuresAnswerFalseWithTheirMessagesAndKeepOtherFiles) {
    testsupport::TempDir dir;
    TBitmap32 b;
    Frame(b, 8, 8, 1);
    {
        TQSAviWriter w;
        EXPECT_FALSE(w.AddFrame(b)); // before OpenMovie
        EXPECT_EQ(w.FrameCount(), 0);
        EXPECT_FALSE(w.OpenMovie(dir / "no/such/folder/m.avi"));
        EXPECT_EQ(w.LastError(), "Unable to create AVI file");
        w.Width = 0;
        EXPECT_FALSE(w.OpenMovie(dir / "zero.avi"));
        EXPECT_EQ(w.LastError(), "Unable to create AVI stream");
        EXPECT_TRUE(testsupport::FolderFiles(dir.Path()).empty());
        EXPECT_FALSE(w.AddFrame(b));
    }
    // A movie dropped unfinished leaves the older movie of its name and the
    // user's files beside it as they were.
    testsupport::WriteFile(dir / "old.avi", "older movie");
    testsupport::WriteFile(dir / "old.avi.$bmp", "user's file");
    testsupport::PlaceUsersOwnFilesBeside(dir / "old.avi");
    auto expected = testsupport::FolderFiles(dir.Path());
    {
        TQSAviWriter w;
        w.Width = 8, w.Height = 8;
        ASSERT_TRUE(w.OpenMovie(dir / "old.avi"));
        ASSERT_TRUE(w.AddFrame(b));
        w.Reset();
        EXPECT_FALSE(w.AddFrame(b));
    }
    EXPECT_EQ(testsupport::FolderFiles(dir.Path()), expected);
    {
        TQSAviWriter w;
        w.Width = 8, w.Height = 8;
        ASSERT_TRUE(w.OpenMovie(dir / "old.avi"));
        ASSERT_TRUE(w.AddFrame(b));
        ASSERT_TRUE(w.CloseMovie());
        EXPECT_FALSE(w.CloseMovie());
    }
    EXPECT_EQ(ReadAvi(testsupport::ReadFile(dir / "old.avi")).Frames.size(), 1u);
    // Every file beside the movie byte for byte, and nothing left behind.
    expected["old.avi"] = testsupport::ReadFile(dir / "old.avi");
    EXPECT_EQ(testsupport::FolderFiles(dir.Path()), expected);
}

// Recording over a movie lets its pages in memory go, and a recording dropped
// unfinished leaves it whole.
TEST(AviWriter, RecordingOverAMovieLetsItsCachedPagesGo) {
    testsupport::TempDir dir;
    if (testsupport::InMemoryFileSystem(dir.Path())) GTEST_SKIP() << "a memory file system keeps every page";
    const TMovie old = Record(dir, "o.avi", 64, 48, 20, 0);
    const std::string before = testsupport::ReadFile(old.File);
    ASSERT_GT(testsupport::CachedPages(old.File), 0u);
    TQSAviWriter w;
    w.Width = 64, w.Height = 48;
    ASSERT_TRUE(w.OpenMovie(old.File));
    EXPECT_EQ(testsupport::CachedPages(old.File), 0u);
    w.Reset();
    EXPECT_TRUE(testsupport::ReadFile(old.File) == before);
}

// A recording killed half-way leaves its temporary movie beside the name; the
// next recording there removes it. It never removes a file that is not
// certainly such a leftover for that name: the user's files of like names, a
// link to a movie elsewhere, a file with a second name, nor the temporary
// movie of a recording still running there.
TEST(AviWriter, TheNextRecordingRemovesTheTemporaryMovieOfOneKilled) {
    testsupport::TempDir dir;
    const std::string movie = dir / "keep.avi";
    testsupport::WriteFile(movie, "the user's last movie");
    TBitmap32 b;
    Frame(b, 16, 8, 1);
    // A recording of the same name that runs on meanwhile.
    TQSAviWriter running;
    running.Width = 16, running.Height = 8;
    ASSERT_TRUE(running.OpenMovie(movie));
    ASSERT_TRUE(running.AddFrame(b));
    std::string runningTemp;
    for (const auto& [name, bytes] : testsupport::FolderFiles(dir.Path()))
        if (name != "keep.avi") runningTemp = name;
    ASSERT_FALSE(runningTemp.empty());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TQSAviWriter w;
        w.Width = 16, w.Height = 8;
        if (w.OpenMovie(movie) && w.AddFrame(b)) ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::string leftover;
    for (const auto& [name, bytes] : testsupport::FolderFiles(dir.Path()))
        if (name != "keep.avi" && name != runningTemp) leftover = name;
    ASSERT_EQ(leftover.size(), std::string("keep.avi.12345678.$$$").size()) << leftover;
    const std::string aviBytes = testsupport::ReadFile(dir / leftover);
    ASSERT_EQ(aviBytes.substr(0, 4), "RIFF");

    testsupport::PlaceUsersOwnFilesBeside(movie);
    for (const char* name : {"keep.avi.1234ABCD.$$$", "keep.avi.1234abc.$$$", "keep.avi.1234abcd.$$$.bak",
                             "other.avi.1234abcd.$$$", "keep.avi.1234abcd.$$", "elsewhere.avi", "linked.avi"})
        testsupport::WriteFile(dir / name, aviBytes);
    testsupport::WriteFile(dir / "keep.avi.1234abcd.$$$", "the user's notes");
    ASSERT_EQ(::symlink("elsewhere.avi", NativePath(dir / "keep.avi.deadbeef.$$$").c_str()), 0);
    ASSERT_EQ(::link(NativePath(dir / "linked.avi").c_str(), NativePath(dir / "keep.avi.cafebabe.$$$").c_str()), 0);
    auto expected = testsupport::FolderFiles(dir.Path());
    ASSERT_EQ(expected.erase(leftover), 1u);

    TQSAviWriter w;
    w.Width = 16, w.Height = 8;
    ASSERT_TRUE(w.OpenMovie(movie));
    EXPECT_FALSE(FileExists(dir / leftover)) << "the killed recording's temporary movie stays";
    EXPECT_TRUE(FileExists(dir / runningTemp)) << "the running recording's temporary movie went";
    EXPECT_TRUE(running.AddFrame(b));
    ASSERT_TRUE(w.AddFrame(b));
    ASSERT_TRUE(w.CloseMovie());
    running.Reset();
    EXPECT_EQ(ReadAvi(testsupport::ReadFile(movie)).Frames.size(), 1u);
    expected.erase(runningTemp); // gone with its recording
    expected["keep.avi"] = testsupport::ReadFile(movie);
    EXPECT_EQ(testsupport::FolderFiles(dir.Path()), expected);
}

// The lock on a temporary movie is taken even while another holds it for a
// moment (a recording looking for killed ones' leftovers locks each file it
// looks at): the recording waits for it rather than go on without one, so
// no later recording can take its movie for a killed one's.
TEST(AviWriter, TheLockIsTakenAfterAnotherHoldsItBriefly) {
    testsupport::TempDir dir;
    const std::string file = dir / "keep.avi.0123abcd.$$$";
    testsupport::WriteFile(file, "");
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(NativePath(file).c_str(), O_RDONLY | O_CLOEXEC);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(toParent[1], &held, 1);
        ::usleep(200 * 1000);
        ::close(fd); // lets the lock go
        char done = 0;
        (void)!::read(toChild[0], &done, 1);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(toParent[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    int fd = -1;
    EXPECT_EQ(LockMovieFile(file, fd), TMovieLock::Held);
    // Held by this process: another holder cannot have it now.
    const int other = ::open(NativePath(file).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    errno = 0;
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
    if (fd >= 0) ::close(fd);
    (void)!::write(toChild[1], "x", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int p : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(p);
}
