/*
 * Checks a bzip2 wrapper against the installed bzip2 command, in both directions, and against the
 * library's error names. The stream helpers build a fresh zip object for each call, so no setting
 * carries over from one case to the next, and a raised error is turned into text that a table row
 * can compare. The file-level tests drive an object that owns such a zip, reports percentages
 * through a callback and can be stopped from inside it. Tests that touch the disk work in a
 * temporary folder of their own.
 */
#include "foundation/files/QFileZip.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Runs the real bzip2 command; a missing tool fails the test with a clear message.
void Bzip2(const std::string& args) {
    // An ASSERT that fails in here returns from this helper alone; the calling test runs on to its
    // next line.
    ASSERT_EQ(std::system("command -v bzip2 >/dev/null 2>&1"), 0)
        << "the bzip2 command is needed (Debian package bzip2, installed by scripts/install-deps.sh)";
    ASSERT_EQ(std::system(("bzip2 " + args).c_str()), 0) << "bzip2 " << args;
}

// The standard fixes the mt19937 sequence, so a seed gives the same bytes on each run. Each draw
// keeps its low 8 bits. Such bytes hardly compress, so the output is about as long as the input
// and fills small buffers many times.
std::string Random(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

// Each line ends in the length so far modulo 997, which keeps the lines from being identical: the
// first has 20 bytes and ends in 0, the next ends in 20, the one after in 41. The loop can
// overshoot, so the result is cut to the exact size.
std::string Text(size_t size) {
    std::string s;
    while (s.size() < size) s += "Kia ora, Aotearoa " + std::to_string(s.size() % 997) + "\n";
    return s.substr(0, size);
}

std::string Compress(const std::string& data, int blockSize, int bufferKb) {
    TQFileZip zip;
    zip.SetBlockSize(blockSize);
    zip.SetBufferSize(bufferKb);
    std::istringstream in(data);
    std::ostringstream out;
    zip.CompressStream(in, out);
    return out.str();
}

std::string Decompress(const std::string& data, int bufferKb = 100) {
    TQFileZip zip;
    zip.SetBufferSize(bufferKb);
    std::istringstream in(data);
    std::ostringstream out;
    zip.DecompressStream(in, out);
    return out.str();
}

// The fallback text equals no library error name, so input that is wrongly accepted fails its row
// instead of passing unnoticed.
std::string ErrorOf(const std::string& compressed) {
    try {
        Decompress(compressed);
    } catch (const EQSZipFileError& e) {
        return e.what();
    }
    return "<no error>";
}

struct Case {
    const char* name;
    std::string data;
    int blockSize, bufferKb;
};

// bzip2 blocks hold 100,000 bytes times the block size. 300,000 bytes at size 1 and 1,200,000 at
// size 9 therefore need more than one block, while 150,000 at size 3 fit in one and are passed
// through 1 KB buffers.
std::vector<Case> Cases() {
    return {{"empty", "", 1, 100},
            {"short text", "hello", 1, 100},
            {"text, small buffers", Text(300000), 1, 1},
            {"incompressible, block 9", Random(1200000, 7), 9, 100},
            {"incompressible, tiny buffers", Random(150000, 8), 3, 1}};
}

TEST(QFileZip, OurOutputDecompressesWithTheBzip2Command) {
    TempDir dir;
    for (const auto& c : Cases()) {
        WriteFile(dir / "ours.bz2", Compress(c.data, c.blockSize, c.bufferKb));
        Bzip2("-dc '" + platform::NativePath(dir / "ours.bz2") + "' > '" + platform::NativePath(dir / "out") + "'");
        // A plain truth check prints the case name on failure, not a megabyte of binary data.
        EXPECT_TRUE(ReadFile(dir / "out") == c.data) << c.name;
    }
}

TEST(QFileZip, Bzip2CommandOutputDecompressesWithOurs) {
    TempDir dir;
    for (const auto& c : Cases()) {
        WriteFile(dir / "in", c.data);
        Bzip2("-c -" + std::to_string(c.blockSize) + " '" + platform::NativePath(dir / "in") + "' > '" +
              platform::NativePath(dir / "theirs.bz2") + "'");
        // The block size goes to the command and the buffer size to our side: a decompressor
        // learns the block size from the stream header.
        EXPECT_TRUE(Decompress(ReadFile(dir / "theirs.bz2"), c.bufferKb) == c.data) << c.name;
    }
}

TEST(QFileZip, SameBytesAsTheBzip2Command) {
    TempDir dir;
    std::string data = Text(250000);
    WriteFile(dir / "in", data);
    Bzip2("-c -1 '" + platform::NativePath(dir / "in") + "' > '" + platform::NativePath(dir / "theirs.bz2") + "'");
    // The 7 KB buffer must leave no trace in the output. Only the data and the block size, 1 on
    // both sides, may shape the bytes.
    EXPECT_TRUE(Compress(data, 1, 7) == ReadFile(dir / "theirs.bz2"));
}

TEST(QFileZip, DamagedInputRaisesTheLibraryErrorName) {
    std::string good = Compress(Text(50000), 1, 100);
    std::string magic = good;
    magic[0] = 'X';
    std::string body = good;
    // The stream header takes 4 bytes and the first block's marker and checksum another 10, so
    // bytes 20 to 59 lie inside the block's own data. The header is still accepted and the error
    // has to come from the block. XOR with a nonzero value changes each of the bytes.
    for (size_t i = 20; i < 60; ++i) body[i] = static_cast<char>(body[i] ^ 0x5A);
    // A cut shows only as input that ends too early. Dropping the last 4 bytes leaves the data
    // blocks whole but takes away the tail of the closing checksum, so the end of the stream is
    // never reached. Empty input counts as such a cut too, not as empty data.
    struct Row {
        const char* name;
        std::string input;
        const char* error;
    } rows[] = {{"wrong magic", magic, "BZ_DATA_ERROR_MAGIC"},
                {"damaged block", body, "BZ_DATA_ERROR"},
                {"cut short", good.substr(0, good.size() / 2), "BZ_UNEXPECTED_EOF"},
                {"cut before the end marker", good.substr(0, good.size() - 4), "BZ_UNEXPECTED_EOF"},
                {"empty", "", "BZ_UNEXPECTED_EOF"},
                {"not bzip2 at all", "plain text, no header", "BZ_DATA_ERROR_MAGIC"}};
    for (const auto& r : rows) EXPECT_EQ(ErrorOf(r.input), r.error) << r.name;
}

// What the bzip2 command makes of some bytes: its output, and whether it
// succeeded.
struct ToolResult {
    std::string output;
    bool ok;
};
ToolResult Bzip2Decompress(const TempDir& dir, const std::string& bytes) {
    // This has to be an EXPECT, because ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(std::system("command -v bzip2 >/dev/null 2>&1"), 0)
        << "the bzip2 command is needed (Debian package bzip2, installed by scripts/install-deps.sh)";
    WriteFile(dir / "tool.bz2", bytes);
    // The shell creates tool.out before bzip2 starts, so the file can be read even when the
    // command fails; it then holds whatever was written up to the error.
    const int rc = std::system(("bzip2 -dc '" + platform::NativePath(dir / "tool.bz2") + "' > '" +
                                platform::NativePath(dir / "tool.out") + "' 2>/dev/null")
                                   .c_str());
    return {ReadFile(dir / "tool.out"), rc == 0};
}

// Concatenated streams (as `bzip2 -c a b` and parallel compressors write
// them) and what may follow the last one, each read as the bzip2 command
// reads it, with buffers small enough that streams end inside a chunk and
// at its edge.
TEST(QFileZip, EveryConcatenatedStreamAsTheBzip2CommandReadsThem) {
    TempDir dir;
    const std::string a = Text(70000), b = Random(5000, 3), c = "third";
    WriteFile(dir / "a", a);
    WriteFile(dir / "b", b);
    WriteFile(dir / "c", c);
    WriteFile(dir / "empty", "");
    // One call with four files writes four streams back to back. The empty file gets a stream of
    // its own that adds no data, which is why the final check expects just a + b + c.
    Bzip2("-c '" + platform::NativePath(dir / "a") + "' '" + platform::NativePath(dir / "empty") + "' '" +
          platform::NativePath(dir / "b") + "' '" + platform::NativePath(dir / "c") + "' > '" +
          platform::NativePath(dir / "abc.bz2") + "'");
    const std::string abc = ReadFile(dir / "abc.bz2");
    const std::string one = Compress(c, 1, 100);
    // The rows that begin with `one` are well under 1 KB in total, so whatever follows the first
    // stream is already in the buffer when that stream ends.
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"four streams of the bzip2 command", abc},
        {"two of ours", Compress(a, 1, 100) + one},
        {"then bytes that are no stream", one + "garbage"},
        {"then zero bytes", one + std::string(3, '\0')},
        {"then a cut magic", one + "BZ"},
        {"then a magic alone", one + "BZh9"},
        {"then a magic and no stream", one + "BZh9xxxxxxxxxxxxxxxxxxxxxxx"},
        {"then half a stream", one + Compress(a, 1, 100).substr(0, 40)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows carry no expected result. The command decides whether a tail is an error, and
        // our side has to agree at each buffer size.
        const ToolResult tool = Bzip2Decompress(dir, r.bytes);
        for (int bufferKb : {1, 2, 100}) {
            SCOPED_TRACE("buffer " + std::to_string(bufferKb) + " KB");
            std::string ours;
            bool ok = true;
            try {
                ours = Decompress(r.bytes, bufferKb);
            } catch (const EQSZipFileError&) {
                ok = false;
            }
            EXPECT_EQ(ok, tool.ok);
            // After an error Decompress hands nothing back, while the command may have written
            // part of the data, so the outputs are compared only when our side finished.
            if (ok) {
                EXPECT_TRUE(ours == tool.output) << ours.size() << " bytes, the tool " << tool.output.size();
            }
        }
    }
    EXPECT_TRUE(Decompress(abc, 1) == a + b + c);
}

TEST(QFileZip, ResultCodes) {
    // The codes are bzlib's, save that -9, its configuration error, is reported as unknown here. 5
    // is the first positive code past the valid ones and is refused as well.
    struct Row {
        int code;
        const char* error;
    } rows[] = {{-1, "BZ_SEQUENCE_ERROR"}, {-2, "BZ_PARAM_ERROR"},      {-3, "BZ_MEM_ERROR"},
                {-4, "BZ_DATA_ERROR"},     {-5, "BZ_DATA_ERROR_MAGIC"}, {-6, "BZ_IO_ERROR"},
                {-7, "BZ_UNEXPECTED_EOF"}, {-8, "BZ_OUTBUFF_FULL"},     {-9, "BZ_UNKNOWN_ERROR"},
                {5, "BZ_UNKNOWN_ERROR"}};
    for (const auto& r : rows) {
        try {
            TQFileZip::CheckResult(r.code);
            // Without this line a code that raises nothing would pass.
            ADD_FAILURE() << r.code;
        } catch (const EQSZipFileError& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }
    // Codes 0 to 4 are bzlib's success states, and they come back unchanged so that a caller can
    // tell them apart.
    for (int ok = 0; ok <= 4; ++ok) EXPECT_EQ(TQFileZip::CheckResult(ok), ok);
}

TEST(QFileZip, SettingsOutsideTheirLimitsAreIgnored) {
    TQFileZip zip;
    EXPECT_EQ(zip.BlockSize(), 1);
    EXPECT_EQ(zip.BufferSize(), 100);
    // A value out of range keeps the old setting and is not clamped: a block size of 10 leaves 1,
    // not 9.
    zip.SetBlockSize(0);
    zip.SetBlockSize(10);
    zip.SetBufferSize(5000);
    zip.SetBufferSize(0);
    EXPECT_EQ(zip.BlockSize(), 1);
    EXPECT_EQ(zip.BufferSize(), 100);
    zip.SetBlockSize(9);
    zip.SetBufferSize(4096);
    EXPECT_EQ(zip.BlockSize(), 9);
    EXPECT_EQ(zip.BufferSize(), 4096);
}

TEST(QFileZipObj, FilesBothWaysWithPercentProgress) {
    TempDir dir;
    std::string data = Random(400000, 3);
    WriteFile(dir / "src", data);
    TQFileZipObj obj;
    // With 10 KB buffers the 400,000 bytes take about 40 chunks, enough for a real series of
    // reports.
    obj.GetZip().SetBufferSize(10);
    std::vector<double> percents;
    obj.OnProgress = [&](TQFileZipObj*, bool&, double p) { percents.push_back(p); };
    ASSERT_TRUE(obj.ProcessFile(dir / "src", dir / "src.bz2", 0));
    // One report per whole percentage change, ending at 100.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
    Bzip2("-t '" + platform::NativePath(dir / "src.bz2") + "'");
    // The callback is still attached and goes on adding to percents, so the checks on that list
    // have to come before this call.
    ASSERT_TRUE(obj.DecompressFile(dir / "src.bz2", dir / "back"));
    EXPECT_TRUE(ReadFile(dir / "back") == data);

    // Modes other than 0 (compress) and 1 (decompress) are refused. At this level failures come
    // back as false, not as an exception.
    EXPECT_FALSE(obj.ProcessFile(dir / "src", dir / "x", 2));
    EXPECT_FALSE(obj.DecompressFile(dir / "missing", dir / "x"));
    EXPECT_FALSE(obj.DecompressFile(dir / "src", dir / "y")); // not bzip2
    EXPECT_FALSE(obj.DecompressFile(dir / "src.bz2", dir / "no/such/folder/z"));
}

TEST(QFileZipObj, CancelFromTheProgressEvent) {
    TempDir dir;
    std::string data = Random(400000, 4);
    WriteFile(dir / "src", data);
    for (int mode : {0, 1}) {
        std::string source = dir / "src";
        if (mode == 1) {
            Bzip2("-c '" + platform::NativePath(source) + "' > '" + platform::NativePath(dir / "src.bz2") + "'");
            source = dir / "src.bz2";
        }
        TQFileZipObj obj;
        obj.GetZip().SetBufferSize(10);
        double stoppedAt = -1;
        obj.OnProgress = [&](TQFileZipObj*, bool& cont, double p) {
            // Only the first report at or past 50 is recorded; a later one cannot overwrite it.
            if (p >= 50 && stoppedAt < 0) {
                stoppedAt = p;
                cont = false;
            }
        };
        EXPECT_FALSE(obj.ProcessFile(source, dir / "partial", mode)) << mode;
        // The false result alone does not tell a cancel from a failure; this flag does.
        EXPECT_TRUE(obj.Cancelled());
        EXPECT_GE(stoppedAt, 50);
        // One chunk is about 2.5 percent of the file, so the first report past 50 must come well
        // before 60.
        EXPECT_LT(stoppedAt, 60);
        EXPECT_TRUE(platform::FileExists(dir / "partial")); // left as it was
    }
}

TEST(QFileZipObj, StoppingAtTheLastChunkIsACancelToo) {
    TempDir dir;
    // 1000 bytes fit in a single chunk of the default 100 KB buffer, so the first report is also
    // the last. Stopping there must still count as a cancel, though no input is left to read.
    WriteFile(dir / "src", Text(1000));
    TQFileZipObj obj;
    obj.OnProgress = [](TQFileZipObj*, bool& cont, double) { cont = false; };
    EXPECT_FALSE(obj.ProcessFile(dir / "src", dir / "out.bz2", 0));
    EXPECT_TRUE(obj.Cancelled());
}

} // namespace
