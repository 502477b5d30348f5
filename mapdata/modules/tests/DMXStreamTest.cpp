#include "mapdata/modules/DMXStream.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/core/tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

// Reads scattered over a file (small heads, whole records, runs one behind
// the other, seeks back inside the buffer) give exactly the file's bytes,
// from a file stream and from a memory stream alike.
TEST(DataStreams, ScatteredReadsGiveTheFilesBytes) {
    TempDir dir;
    std::string content(300000, '\0');
    std::mt19937 random(7);
    for (char& c : content) c = static_cast<char>(random());
    testsupport::WriteFile(dir / "data.bin", content);

    TDMXFileStream file;
    ASSERT_TRUE(file.Open(dir / "data.bin"));
    EXPECT_EQ(file.FileSize(), 300000);
    TDMXMemoryStream memory(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    for (std::istream* s : {static_cast<std::istream*>(&file), static_cast<std::istream*>(&memory)}) {
        EXPECT_EQ(GetStreamSize(*s), 300000);
        int64_t pos = 0;
        for (int i = 0; i < 2000; ++i) {
            const int kind = static_cast<int>(random() % 4);
            if (kind == 0) pos = random() % 300000;                      // somewhere new
            else if (kind == 1) pos = std::max<int64_t>(0, pos - 12);    // back over a head
            const size_t n = kind == 3 ? random() % 70000 : random() % 5000; // sometimes large
            const size_t expect = std::min<size_t>(n, content.size() - static_cast<size_t>(pos));
            std::string got(n, '\0');
            ASSERT_TRUE(SeekStream(*s, pos));
            if (i % 7 == 0) HintStreamRecordSize(*s, static_cast<int64_t>(n));
            EXPECT_EQ(ReadStreamBytes(*s, got.data(), n), expect == n);
            if (expect == n) {
                ASSERT_EQ(got, content.substr(static_cast<size_t>(pos), n)) << i;
            }
            pos = std::min<int64_t>(pos + static_cast<int64_t>(n), 300000);
        }
        EXPECT_FALSE(SeekStream(*s, -1));
        ASSERT_TRUE(SeekStream(*s, 300000));
        char c;
        EXPECT_FALSE(ReadStreamBytes(*s, &c, 1));
        EXPECT_TRUE(ReadStreamBytes(*s, &c, 0));
    }
}

TEST(DataStreams, RecordsOneBehindTheOtherComeInFewReads) {
    TempDir dir;
    testsupport::WriteFile(dir / "data.bin", std::string(200000, 'x'));
    TDMXFileStream file;
    ASSERT_TRUE(file.Open(dir / "data.bin"));
    const int64_t read0 = GetDataStreamBytesRead(), asked0 = GetDataStreamBytesRequested();
    // Forty records of 4000 bytes: each head, then the record from its head on.
    std::vector<char> buffer(4000);
    for (int r = 0; r < 40; ++r) {
        ASSERT_TRUE(SeekStream(file, r * 4000));
        ASSERT_TRUE(ReadStreamBytes(file, buffer.data(), 12));
        HintStreamRecordSize(file, 4000);
        ASSERT_TRUE(SeekStream(file, r * 4000));
        ASSERT_TRUE(ReadStreamBytes(file, buffer.data(), 4000));
    }
    EXPECT_EQ(GetDataStreamBytesRequested() - asked0, 40 * 4012);
    // Nothing taken twice, and the read-ahead stays within one buffer.
    const int64_t read = GetDataStreamBytesRead() - read0;
    EXPECT_GE(read, 160000);
    EXPECT_LE(read, 160000 + 65536);
}

// A range read ahead serves every read inside it, also after seeks away
// and back and a size query, without taking from the disk again; a peek
// shows the bytes in place and counts them as asked for.
TEST(DataStreams, PrefetchedRangeServesReadsAndPeeks) {
    TempDir dir;
    std::string content(300000, '\0');
    std::mt19937 random(11);
    for (char& c : content) c = static_cast<char>(random());
    testsupport::WriteFile(dir / "data.bin", content);
    TDMXFileStream file;
    ASSERT_TRUE(file.Open(dir / "data.bin"));
    const int64_t read0 = GetDataStreamBytesRead(), calls0 = GetDataStreamReadCalls();
    // Larger than the stream's own buffer: the buffer grows for it, in one read.
    PrefetchStream(file, 1000, 100000);
    EXPECT_EQ(GetDataStreamBytesRead() - read0, 100000);
    EXPECT_EQ(GetDataStreamReadCalls() - calls0, 1);
    std::string got(5000, '\0');
    for (int64_t pos : {1000, 60000, 95000, 30000}) {
        ASSERT_TRUE(SeekStream(file, pos));
        EXPECT_EQ(GetStreamSize(file), 300000);
        ASSERT_TRUE(ReadStreamBytes(file, got.data(), got.size()));
        EXPECT_EQ(got, content.substr(static_cast<size_t>(pos), got.size())) << pos;
    }
    ASSERT_TRUE(SeekStream(file, 50000));
    const int64_t asked0 = GetDataStreamBytesRequested();
    const uint8_t* p = PeekStreamBytes(file, 4000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4000), content.substr(50000, 4000));
    EXPECT_EQ(GetDataStreamBytesRequested() - asked0, 4000);
    EXPECT_EQ(GetDataStreamBytesRead() - read0, 100000) << "all of it came from the range read ahead";
    EXPECT_EQ(GetDataStreamReadCalls() - calls0, 1);
    // The stream stands after the peeked bytes.
    ASSERT_TRUE(ReadStreamBytes(file, got.data(), 10));
    EXPECT_EQ(got.substr(0, 10), content.substr(54000, 10));
    // Past the range's end a peek gives nothing and moves nothing; a read
    // takes the rest from the disk.
    ASSERT_TRUE(SeekStream(file, 99000));
    EXPECT_EQ(PeekStreamBytes(file, 3000), nullptr);
    ASSERT_TRUE(ReadStreamBytes(file, got.data(), 3000));
    EXPECT_EQ(got.substr(0, 3000), content.substr(99000, 3000));
    // A prefetch over the file's end stops there.
    PrefetchStream(file, 299000, 5000);
    ASSERT_TRUE(SeekStream(file, 299500));
    ASSERT_TRUE(ReadStreamBytes(file, got.data(), 500));
    EXPECT_EQ(got.substr(0, 500), content.substr(299500, 500));
    // A range that begins among the held bytes reads only what follows
    // them, and serves every byte of itself; one that reaches past the
    // largest prefetch grows the buffer keeping what it held.
    const struct {
        int64_t Held, HeldLength, At, Length;
    } overlaps[] = {{10000, 20000, 25000, 20000}, {10000, 20000, 10000, 30000}, {10000, 20000, 29999, 2},
                    {10000, 4000, 12000, 200000}};
    for (const auto& o : overlaps) {
        PrefetchStream(file, 250000, 1000); // held elsewhere first
        PrefetchStream(file, o.Held, o.HeldLength);
        const int64_t before = GetDataStreamBytesRead(), callsBefore = GetDataStreamReadCalls();
        PrefetchStream(file, o.At, o.Length);
        EXPECT_EQ(GetDataStreamBytesRead() - before, o.At + o.Length - (o.Held + o.HeldLength)) << o.At;
        EXPECT_EQ(GetDataStreamReadCalls() - callsBefore, 1) << o.At;
        ASSERT_TRUE(SeekStream(file, o.At));
        const uint8_t* all = PeekStreamBytes(file, static_cast<size_t>(o.Length));
        ASSERT_NE(all, nullptr) << o.At;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(all), static_cast<size_t>(o.Length)),
                  content.substr(static_cast<size_t>(o.At), static_cast<size_t>(o.Length)))
            << o.At;
    }
    // Memory streams peek too; other calls leave them be.
    TDMXMemoryStream memory(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    PrefetchStream(memory, 0, 10);
    EXPECT_EQ(GetStreamRecordSizeHint(memory), 0);
    ASSERT_TRUE(SeekStream(memory, 299990));
    EXPECT_EQ(PeekStreamBytes(memory, 11), nullptr);
    p = PeekStreamBytes(memory, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, reinterpret_cast<const uint8_t*>(content.data()) + 299990);
}

// A stream closed after a pass and opened again reads the file as it is
// now (nothing held from before is shown), and keeps the record size it
// learnt: the first record of the next pass comes in one read.
TEST(DataStreams, ReopenedStreamReadsAfreshAndKeepsItsHint) {
    TempDir dir;
    std::string content(300000, '\0');
    std::mt19937 random(13);
    for (char& c : content) c = static_cast<char>(random());
    testsupport::WriteFile(dir / "data.bin", content);
    TDMXFileStream file;
    ASSERT_TRUE(file.Open(dir / "data.bin"));
    HintStreamRecordSize(file, 5000);
    PrefetchStream(file, 0, 400000); // grows the buffer past what a closed stream keeps
    std::string got(5000, '\0');
    ASSERT_TRUE(SeekStream(file, 1000));
    ASSERT_TRUE(ReadStreamBytes(file, got.data(), got.size()));
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(GetStreamSize(file), -1);

    for (char& c : content) c = static_cast<char>(~c);
    content.resize(250000);
    testsupport::WriteFile(dir / "data.bin", content);
    ASSERT_TRUE(file.Open(dir / "data.bin"));
    EXPECT_EQ(file.FileSize(), 250000);
    EXPECT_EQ(GetStreamRecordSizeHint(file), 5000);
    const int64_t read0 = GetDataStreamBytesRead();
    // A record's head, then the whole record: one read from the disk.
    ASSERT_TRUE(SeekStream(file, 1000));
    ASSERT_TRUE(ReadStreamBytes(file, got.data(), 12));
    ASSERT_TRUE(SeekStream(file, 1000));
    const uint8_t* p = PeekStreamBytes(file, 5000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 5000), content.substr(1000, 5000));
    EXPECT_LE(GetDataStreamBytesRead() - read0, 5000 + 5000 / 4 + 64);
    // The rest of the file, read in ranges larger than the kept buffer.
    PrefetchStream(file, 100000, 150000);
    ASSERT_TRUE(SeekStream(file, 240000));
    ASSERT_TRUE(ReadStreamBytes(file, got.data(), got.size()));
    EXPECT_EQ(got, content.substr(240000, 5000));
    ASSERT_TRUE(SeekStream(file, 245000));
    EXPECT_FALSE(ReadStreamBytes(file, got.data(), 5001)) << "the file is shorter now";
}

TEST(DataStreams, MissingFiles) {
    TDMXFileStream file;
    EXPECT_FALSE(file.Open("/nonexistent/brakon/data.bin"));
    EXPECT_FALSE(file.IsOpen());
    char c;
    EXPECT_FALSE(ReadStreamBytes(file, &c, 1));
    EXPECT_FALSE(SeekStream(file, 0));
    EXPECT_EQ(GetStreamSize(file), -1);
}

} // namespace
