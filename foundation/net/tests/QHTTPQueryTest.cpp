/*
 * Tests TQHTTPQuery against HTTP servers on the local machine, after a few tests of the parsing
 * helpers alone. The fixture starts one lighttpd for its tests and fills it with pages and files;
 * ScriptedHttpServer stands in where a test needs answers that lighttpd would not give, or a
 * proxy. Downloads are judged by the return code, the error text, the files left in a temporary
 * folder and the byte ranges that the server logged. That log grows over the whole suite, so tests
 * compare only its newer entries or use a path of their own.
 */
#include "foundation/net/QHTTPQuery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "foundation/files/QControlerIO.h"
#include "foundation/net/tests/support/HttpTestServers.h"
#include "platform/core/tests/support/FolderFiles.h"
#include "platform/core/tests/support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::HttpRequest;
using testsupport::Lighttpd;
using testsupport::TempDir;
using testsupport::RandomBytes;
using testsupport::ReadAll;
using testsupport::ScriptedHttpServer;

namespace {

// One lighttpd for the whole suite.
class HttpQueryTest : public ::testing::Test {
protected:
    // Stops early if the server did not come up; the failure is then reported by SetUp, since no
    // test can use the files.
    static void SetUpTestSuite() {
        Server = new Lighttpd();
        if (!Server->Running() || !Server->Error().empty()) return;
        // The page mixes what the text extraction has to cope with: line breaks as CRLF and as a
        // tag in either case, a control byte, blank lines and a byte outside ASCII.
        Server->WriteFile("page.html",
                          "<html><head><title>t</title></head><body>\r\nFirst line<BR>second\x01 line\r\n"
                          "\r\n   \r\n<br>caf\xE9\r\n</body></html>\r\n");
        Server->WriteFile("nobody.html", "<html>no body here</html>");
        Server->WriteFile("empty.html", "");
        Server->WriteFile("secret/page.html", "secret text");
        Server->WriteFile("file.bin", RandomBytes(50000, 1));
        Server->WriteFile("norange/file.bin", RandomBytes(30000, 2));
        Server->WriteFile("slow/big.bin", RandomBytes(2000000, 3));
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(Server->Running() && Server->Error().empty()) << Server->Error();
    }
    int Port() const { return Server->Port(); }
    // lighttpd logs a request after its reply has gone out, so a client can
    // be done before the line is written: read until the log stops growing.
    std::vector<std::string> Ranges(const std::string& path) {
        std::vector<std::string> log = Server->AccessLog();
        for (int i = 0; i < 10; ++i) {
            std::vector<std::string> again = Server->AccessLog();
            if (again == log) break;
            log = std::move(again);
        }
        std::vector<std::string> out;
        // The space after the path keeps longer paths out, and the leading GET keeps out HEAD
        // requests. What follows the last space of a line is the requested range, or "-" when
        // there was none.
        for (const std::string& line : log)
            if (line.rfind("GET " + path + " ", 0) == 0) out.push_back(line.substr(line.rfind(' ') + 1));
        return out;
    }
    static Lighttpd* Server;
};
Lighttpd* HttpQueryTest::Server = nullptr;

// A last byte has to lie below the total, so 0-1000 of 1000 is refused: the last byte there is
// 999. An unknown total, written as a star, comes back as -1. The unit is matched in its exact
// case, and signs, trailing blanks and numbers beyond 64 bits are refused.
TEST(HttpResumeRecord, ContentRangeTakesOnlyTheSatisfiedFormWithNumbersThatFit) {
    struct Row {
        const char* value;
        bool ok;
        int64_t first, last, total;
    } rows[] = {
        {"bytes 0-99/1000", true, 0, 99, 1000},
        {"bytes 5904-49999/50000", true, 5904, 49999, 50000},
        {"bytes 10-19/*", true, 10, 19, -1},
        {"bytes */1000", false, 0, 0, 0},
        {"bytes 20-10/1000", false, 0, 0, 0},
        {"bytes 0-1000/1000", false, 0, 0, 0},
        {"bytes -5-3/10", false, 0, 0, 0},
        {"bytes +1-3/10", false, 0, 0, 0},
        {"bytes 1-3/10 ", false, 0, 0, 0},
        {"Bytes 1-3/10", false, 0, 0, 0},
        {"bytes 1-3", false, 0, 0, 0},
        {"bytes 99999999999999999999-1/2", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Row& r : rows) {
        int64_t first = 0, last = 0, total = 0;
        EXPECT_EQ(ParseContentRange(r.value, first, last, total), r.ok) << r.value;
        if (r.ok) {
            EXPECT_EQ(first, r.first) << r.value;
            EXPECT_EQ(last, r.last) << r.value;
            EXPECT_EQ(total, r.total) << r.value;
        }
    }
}

// The record is a validator line followed by a number line whose newline may be missing. The
// number may be -1 but not less, and an empty validator survives the round trip.
TEST(HttpResumeRecord, RecordsReadBackAndDamagedOnesAreRefused) {
    for (const TQResumeInfo& info : {TQResumeInfo{"\"abc\"", 50000}, TQResumeInfo{"", -1},
                                     TQResumeInfo{"Tue, 01 Jan 2030 00:00:00 GMT", 0}}) {
        TQResumeInfo back;
        ASSERT_TRUE(ParseResumeInfo(FormatResumeInfo(info), back)) << info.Validator;
        EXPECT_EQ(back, info);
    }
    struct Row {
        const char* text;
        bool ok;
    } rows[] = {{"v\n12\n", true}, {"v\n12", true},    {"v\n-1\n", true},  {"v\n", false},
                {"v", false},        {"v\n12x\n", false}, {"v\n-2\n", false}, {"v\n 12\n", false},
                {"v\n12\nmore", false}, {"", false}};
    for (const Row& r : rows) {
        TQResumeInfo info;
        EXPECT_EQ(ParseResumeInfo(r.text, info), r.ok) << r.text;
    }
}

// Positions count from 0: in "abXab" the second match starts at 3, found either by starting the
// search at 1 or by asking for match number 2 from 0.
TEST(QCharParser, FindsCountsReplacesAndCutsLines) {
    TQCharParser p;
    p.SetText("abXab<b>one\r\ntwo\n\n</b>");
    EXPECT_EQ(p.CountText("AB", false), 2);
    EXPECT_EQ(p.CountText("AB", true), 0);
    EXPECT_EQ(p.FindText("ab", 1, true), 3);
    EXPECT_EQ(p.FindText("ab", 0, true, 2), 3);
    TQStringList lines;
    // The blank line between "two" and the closing tag is dropped, and CRLF and LF both end a
    // line.
    EXPECT_TRUE(p.LinesBetween("<b>", "</b>", true, true, lines));
    EXPECT_EQ(lines, (TQStringList{"one", "two"}));
    EXPECT_EQ(p.ReplaceText("ab", "xyz", 1, true), 1);
    EXPECT_EQ(p.Text().substr(0, 6), "xyzXab");
    EXPECT_EQ(p.ReplaceText("ab", "", 0, true), 1);
    EXPECT_EQ(p.Text().substr(0, 4), "xyzX");
    EXPECT_FALSE(p.LinesBetween("<i>", "</b>", true, true, lines));
    EXPECT_TRUE(lines.empty());
}

// GetText returns an empty string on success and the error text otherwise. With extraction of the
// body on, lines gets the cleaned text, while raw keeps the page's lines as they came.
TEST_F(HttpQueryTest, GetTextPages) {
    TQHTTPQuery q;
    std::vector<std::pair<std::string, double>> status;
    q.OnStatus = [&](const std::string& t, TQHTTPQuery*, double f) { status.emplace_back(t, f); };
    TQStringList lines, raw;
    EXPECT_EQ(q.GetText("127.0.0.1", Port(), "/page.html", 5000, "", "", true, &lines, &raw), "");
    // The tag splits a line whatever its case, the control byte disappears, and the lines that are
    // empty or hold only spaces are left out.
    EXPECT_EQ(lines, (TQStringList{"First line", "second line", "caf\xE9"}));
    // Six raw lines: the head, the two-part line, an empty one, one of three spaces, the caf line
    // and the closing tags.
    EXPECT_EQ(raw.size(), 6u);
    EXPECT_EQ(raw.front(), "<html><head><title>t</title></head><body>");
    ASSERT_GE(status.size(), 4u);
    EXPECT_EQ(status.front(), std::make_pair(std::string("Connecting to the internet host"), 0.0));
    EXPECT_EQ(status[1], std::make_pair(std::string("Resolving host address"), 0.1));
    EXPECT_EQ(status.back(), std::make_pair(std::string("Done."), 0.0));

    // Without a body both tags: no lines, the raw page whole.
    EXPECT_EQ(q.GetText("127.0.0.1", Port(), "/nobody.html", 5000, "", "", true, &lines, &raw), "");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(raw, (TQStringList{"<html>no body here</html>"}));

    EXPECT_EQ(q.GetText("127.0.0.1", Port(), "/empty.html", 5000, "", "", false, &lines),
              "Internet host refused to return data");
    EXPECT_EQ(q.GetText("127.0.0.1", Port(), "/secret/page.html", 5000, "alice", "s3cret", false, &lines),
              "");
    EXPECT_EQ(lines, (TQStringList{"secret text"}));
    // The message has to carry the server's status but not the password that was sent, and the
    // lines of the earlier good request must be gone.
    const std::string refused =
        q.GetText("127.0.0.1", Port(), "/secret/page.html", 5000, "alice", "wrong", false, &lines);
    EXPECT_NE(refused.find("401"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("wrong"), std::string::npos);
    EXPECT_TRUE(lines.empty());
}

TEST_F(HttpQueryTest, DownloadFileWholeOrNotAtAll) {
    TempDir dir;
    TQHTTPQuery q;
    std::string error;
    const std::string target = dir / "sub/file.bin";
    EXPECT_EQ(q.DownloadFile("127.0.0.1", Port(), "/file.bin", target, 5000, "", "", error), 0) << error;
    EXPECT_EQ(ReadAll(target), ReadAll(Server->Root() / "file.bin"));
    EXPECT_EQ(error, "");

    // A missing file: an error, and the old target is not replaced.
    EXPECT_EQ(q.DownloadFile("127.0.0.1", Port(), "/missing.bin", target, 5000, "", "", error), -1);
    EXPECT_NE(error.find("404"), std::string::npos) << error;
    EXPECT_EQ(fs::file_size(target), 50000u);
    // Nothing but the target may remain in the folder, so a work file left behind by the failed
    // attempt would show up as a second entry.
    EXPECT_EQ(testsupport::FolderFiles(dir / "sub/").size(), 1u);

    // A user's own files beside the target, one under the name the download
    // once used for its work file: a download, whole or failed, leaves them.
    testsupport::PlaceUsersOwnFilesBeside(target);
    // The target is left out on both sides of the comparison, since the download replaces it; the
    // other entries have to match before and after.
    auto others = testsupport::FolderFiles(dir / "sub/");
    others.erase("file.bin");
    for (const char* url : {"/missing.bin", "/file.bin"}) {
        SCOPED_TRACE(url);
        q.DownloadFile("127.0.0.1", Port(), url, target, 5000, "", "", error);
        auto files = testsupport::FolderFiles(dir / "sub/");
        EXPECT_EQ(files.erase("file.bin"), 1u);
        EXPECT_EQ(files, others);
    }
}

// Answers lighttpd would not give: short bodies.
TEST_F(HttpQueryTest, ShortBodiesAreFailures) {
    // Both scripted answers fall short, but in different ways: one sends less than its own header
    // announces, the other agrees with its header and misses only the size given to HEAD.
    const std::string body = RandomBytes(5000, 9);
    ScriptedHttpServer server([&](const HttpRequest& r) -> std::string {
        if (r.Target == "/short") {  // announces 5000, sends 1000
            return "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body.substr(0, 1000);
        }
        // "/onebyteshort": the size query says 5000, the body is 4999 bytes.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: ";
        if (r.Method == "HEAD") return head + "5000\r\n\r\n";
        return head + "4999\r\n\r\n" + body.substr(0, 4999);
    });
    TempDir dir;
    TQHTTPQuery q;
    std::string error;
    EXPECT_EQ(q.DownloadFile("127.0.0.1", server.Port(), "/short", dir / "a.bin", 5000, "", "", error), -1);
    EXPECT_FALSE(fs::exists(dir / "a.bin"));
    EXPECT_FALSE(fs::exists(dir / "a.bin.$$$"));

    EXPECT_EQ(q.DownloadResumable("127.0.0.1", server.Port(), "/short", dir / "b.part", dir / "b.bin",
                                  false, 0, 5000, "", "", error),
              -1);
    EXPECT_FALSE(fs::exists(dir / "b.bin"));

    // This body is complete by its own length, so only the comparison with the size from HEAD
    // finds the missing byte. The result is -6, the 4999 bytes stay in the partial file, and no
    // target is made.
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", server.Port(), "/onebyteshort", dir / "c.part",
                                  dir / "c.bin", false, 0, 5000, "", "", error),
              -6);
    EXPECT_EQ(error, "Download failed");
    EXPECT_EQ(fs::file_size(dir / "c.part"), 4999u);
    EXPECT_FALSE(fs::exists(dir / "c.bin"));
}

// A download goes into the partial file first and reaches the target only when it is whole; if
// cancelled, the partial file stays and the next call goes on from it.
TEST_F(HttpQueryTest, ResumableInChunksAndAfterAnInterruption) {
    TempDir dir;
    TQHTTPQuery q;
    std::string error;
    const std::string whole = ReadAll(Server->Root() / "file.bin");
    // Earlier tests may have fetched the same file, so the log's present length marks where this
    // test's entries begin.
    const size_t logged = Ranges("/file.bin").size();

    // In 16384-byte ranges, end inclusive.
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", Port(), "/file.bin", dir / "a.part", dir / "out/a.bin",
                                  false, 16384, 5000, "", "", error),
              0)
        << error;
    EXPECT_EQ(ReadAll(dir / "out/a.bin"), whole);
    EXPECT_FALSE(fs::exists(dir / "a.part"));
    auto chunked = Ranges("/file.bin");
    chunked.erase(chunked.begin(), chunked.begin() + static_cast<long>(logged));
    // 50000 bytes make three ranges of 16384 and a last one of 848, cut at the file's final byte.
    EXPECT_EQ(chunked,
              (std::vector<std::string>{"bytes=0-16383", "bytes=16384-32767", "bytes=32768-49151",
                                        "bytes=49152-49999"}));

    // Interrupted after the first two ranges of 10000 bytes...
    int chunks = 0;
    q.OnStatus = [&](const std::string& t, TQHTTPQuery* self, double) {
        if (t == "Disconnected from host" && ++chunks == 3) self->Cancel();  // HEAD + 2 GETs
    };
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", Port(), "/file.bin", dir / "b.part", dir / "b.bin",
                                  false, 10000, 5000, "", "", error),
              1);
    EXPECT_EQ(error, "Download cancelled");
    EXPECT_EQ(fs::file_size(dir / "b.part"), 20000u);
    EXPECT_FALSE(fs::exists(dir / "b.bin"));
    // ...and resumed 4096 bytes before the end of what came.
    q.OnStatus = nullptr;
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", Port(), "/file.bin", dir / "b.part", dir / "b.bin",
                                  false, 10000, 5000, "", "", error),
              0)
        << error;
    EXPECT_EQ(ReadAll(dir / "b.bin"), whole);
    const auto ranges = Ranges("/file.bin");
    ASSERT_GE(ranges.size(), 4u);
    // 20000 - 4096 = 15904, so the last 4096 bytes are fetched again. From there four requests
    // reach the end: 15904, 25904, 35904 and 45904 are their first bytes.
    EXPECT_EQ(ranges[ranges.size() - 4], "bytes=15904-25903");
    EXPECT_EQ(ranges.back(), "bytes=45904-49999");

    // A partial file shorter than 4096 bytes is kept and filled from 0.
    chunks = 0;
    q.OnStatus = [&](const std::string& t, TQHTTPQuery* self, double) {
        if (t == "Disconnected from host" && ++chunks == 2) self->Cancel();  // HEAD + 1 GET
    };
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", Port(), "/file.bin", dir / "s.part", dir / "s.bin",
                                  false, 3000, 5000, "", "", error),
              1);
    // 3000 bytes are fewer than the 4096 to step back, so the resumed download begins at 0 rather
    // than at a negative position.
    EXPECT_EQ(fs::file_size(dir / "s.part"), 3000u);
    q.OnStatus = nullptr;
    const size_t before = Ranges("/file.bin").size();
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", Port(), "/file.bin", dir / "s.part", dir / "s.bin",
                                  false, 30000, 5000, "", "", error),
              0)
        << error;
    EXPECT_EQ(ReadAll(dir / "s.bin"), whole);
    EXPECT_EQ(Ranges("/file.bin").at(before), "bytes=0-29999");

    // Restart deletes a partial file of the same file and starts at 0.
    std::ofstream(dir / "c.part") << "junk";
    // Partial file and target are one path here, so finishing must not delete the file it has just
    // completed.
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", Port(), "/file.bin", dir / "c.part", dir / "c.part",
                                  true, 0, 5000, "", "", error),
              0);
    EXPECT_EQ(ReadAll(dir / "c.part"), whole);
}

TEST_F(HttpQueryTest, ServerWithoutRangesGetsOneFullRequest) {
    TempDir dir;
    TQHTTPQuery q;
    std::string error;
    std::ofstream(dir / "n.part") << RandomBytes(8000, 5);  // not of this file
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", Port(), "/norange/file.bin", dir / "n.part",
                                  dir / "n.bin", false, 10000, 5000, "", "", error),
              0)
        << error;
    EXPECT_EQ(ReadAll(dir / "n.bin"), ReadAll(Server->Root() / "norange/file.bin"));
    // One entry with no range, although ranges of 10000 were asked for. The list can be compared
    // whole because no other test here fetches this path.
    EXPECT_EQ(Ranges("/norange/file.bin"), (std::vector<std::string>{"-"}));
}

// A file that changes on the server: its ETag changes with it.
TEST_F(HttpQueryTest, ChangedFileIsDownloadedAgainNotAppended) {
    // Guards content, etag and gets, which the handler uses while serving and the test body
    // changes between runs.
    std::mutex lock;
    std::string content = RandomBytes(30000, 11);
    std::string etag = "\"v1\"";
    int gets = 0;
    ScriptedHttpServer server([&](const HttpRequest& r) -> std::string {
        std::lock_guard<std::mutex> g(lock);
        std::string head = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nETag: " + etag + "\r\n";
        if (r.Method == "HEAD")
            return head + "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n";
        std::string answer;
        long long from = 0, to = 0;
        const std::string range = r.Header("Range");
        // If-Range makes the range conditional: with a validator that no longer matches, the
        // server has to send the whole current file with status 200.
        const bool same = r.Header("If-Range").empty() || r.Header("If-Range") == etag;
        if (!range.empty() && same && std::sscanf(range.c_str(), "bytes=%lld-%lld", &from, &to) == 2) {
            answer = "HTTP/1.1 206 Partial Content\r\nETag: " + etag + "\r\nContent-Range: bytes " +
                     std::to_string(from) + "-" + std::to_string(to) + "/" +
                     std::to_string(content.size()) + "\r\nContent-Length: " +
                     std::to_string(to - from + 1) + "\r\n\r\n" + content.substr(from, to - from + 1);
        } else {
            answer = head + "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content;
        }
        if (++gets == 1) {  // the file changes after the first part went out
            content = RandomBytes(25000, 12);
            etag = "\"v2\"";
        }
        return answer;
    });
    TempDir dir;
    TQHTTPQuery q;
    std::string error;
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", server.Port(), "/f", dir / "f.part", dir / "f.bin",
                                  false, 10000, 5000, "", "", error),
              0)
        << error;
    EXPECT_EQ(ReadAll(dir / "f.bin"), RandomBytes(25000, 12));
    const auto requests = server.Requests();
    // The second GET asks for 10000-19999 under the old validator, gets all 25000 bytes of the new
    // file instead and must put them in place of the first 10000, not behind them.
    ASSERT_EQ(requests.size(), 3u);  // HEAD, first part, the whole new file
    EXPECT_EQ(requests[1].Header("If-Range"), "\"v1\"");
    EXPECT_EQ(requests[2].Header("Range"), "bytes=10000-19999");

    // Between two runs: a partial file of version 2 is not resumed from version 3.
    {
        std::lock_guard<std::mutex> g(lock);
        content = RandomBytes(30000, 13);  // v2 again for the first run
        etag = "\"v2\"";
        // Starting gets at 1 makes the next GET number 2, so the handler does not swap the file
        // this time.
        gets = 1;
    }
    int done = 0;
    q.OnStatus = [&](const std::string& t, TQHTTPQuery* self, double) {
        if (t == "Disconnected from host" && ++done == 2) self->Cancel();
    };
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", server.Port(), "/g", dir / "g.part", dir / "g.bin",
                                  false, 10000, 5000, "", "", error),
              1);
    EXPECT_EQ(fs::file_size(dir / "g.part"), 10000u);
    {
        std::lock_guard<std::mutex> g(lock);
        content = RandomBytes(28000, 14);
        etag = "\"v3\"";
    }
    q.OnStatus = nullptr;
    const size_t before = server.Requests().size();
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", server.Port(), "/g", dir / "g.part", dir / "g.bin",
                                  false, 10000, 5000, "", "", error),
              0)
        << error;
    EXPECT_EQ(ReadAll(dir / "g.bin"), RandomBytes(28000, 14));
    // The entry at before is the HEAD, the next one the first GET. A resume would have started at
    // 10000 - 4096 = 5904; starting at 0 shows that the old part was not reused.
    EXPECT_EQ(server.Requests()[before + 1].Header("Range"), "bytes=0-9999");
}

TEST_F(HttpQueryTest, ThroughAProxyWithLogin) {
    // The password holds an at sign and a colon, which separate parts of a URL or a login, so the
    // test also shows that they arrive unharmed.
    ScriptedHttpServer proxy(testsupport::ProxyHandler("puser", "p@ss:word"));
    TempDir dir;
    TQHTTPQuery q;
    std::string error;
    q.SetProxy(true, "127.0.0.1", proxy.Port(), "puser", "p@ss:word");
    TQStringList lines;
    EXPECT_EQ(q.GetText("127.0.0.1", Port(), "/secret/page.html", 5000, "alice", "s3cret", false, &lines), "");
    EXPECT_EQ(lines, (TQStringList{"secret text"}));
    EXPECT_EQ(q.DownloadResumable("127.0.0.1", Port(), "/file.bin", dir / "p.part", dir / "p.bin", false,
                                  20000, 5000, "", "", error),
              0)
        << error;
    EXPECT_EQ(ReadAll(dir / "p.bin"), ReadAll(Server->Root() / "file.bin"));
    auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 5u);  // page, HEAD, three ranges
    // A proxy is given the full address in the request line, as it has to know which server to
    // ask.
    EXPECT_EQ(requests[0].Target, "http://127.0.0.1:" + std::to_string(Port()) + "/secret/page.html");
    EXPECT_EQ(requests[4].Header("Range"), "bytes=40000-49999");

    // A wrong proxy password is refused by the proxy, and not shown.
    q.SetProxy(true, "127.0.0.1", proxy.Port(), "puser", "nope");
    const std::string refused = q.GetText("127.0.0.1", Port(), "/page.html", 5000, "", "", false, &lines);
    EXPECT_NE(refused.find("407"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("nope"), std::string::npos);

    // Without the proxy the request goes straight to the server.
    q.SetProxy(false, "127.0.0.1", proxy.Port(), "puser", "p@ss:word");
    EXPECT_EQ(q.GetText("127.0.0.1", Port(), "/page.html", 5000, "", "", false, &lines), "");
    // Six is the five from before and the one refused with 407; the direct request adds none.
    EXPECT_EQ(proxy.Requests().size(), 6u);
}

// The proxy the file locator carries reaches every new query.
TEST_F(HttpQueryTest, TheLocatorsProxyIsUsedUnlessSetOtherwise) {
    ScriptedHttpServer proxy(testsupport::ProxyHandler("puser", "p@ss:word"));
    ASSERT_EQ(TQControlerIO::AccessInstance(0), nullptr);
    TQControlerIO* io = TQControlerIO::Instance();
    io->SetUseProxy(true);
    io->SetProxyServer("127.0.0.1");
    io->SetProxyPort(proxy.Port());
    io->SetProxyUser("puser");
    io->SetProxyPassword("p@ss:word");
    TQStringList lines;
    {
        // Built after the settings are made, without a SetProxy call, so the proxy can only come
        // from the locator.
        TQHTTPQuery q;
        EXPECT_EQ(q.GetText("127.0.0.1", Port(), "/page.html", 5000, "", "", false, &lines), "");
        ASSERT_EQ(proxy.Requests().size(), 1u);
        EXPECT_EQ(proxy.Requests()[0].Target, "http://127.0.0.1:" + std::to_string(Port()) + "/page.html");
        // The query's own setting wins over the locator, which still asks for the proxy: the count
        // stays at 1.
        q.SetProxy(false, "", 0, "", "");
        EXPECT_EQ(q.GetText("127.0.0.1", Port(), "/page.html", 5000, "", "", false, &lines), "");
        EXPECT_EQ(proxy.Requests().size(), 1u);
    }
    io->SetUseProxy(false);
    {
        TQHTTPQuery q;
        EXPECT_EQ(q.GetText("127.0.0.1", Port(), "/page.html", 5000, "", "", false, &lines), "");
        EXPECT_EQ(proxy.Requests().size(), 1u);
    }
    // Freed so that queries in later tests do not go to a proxy that ends with this test.
    delete io;
    EXPECT_EQ(TQControlerIO::AccessInstance(0), nullptr);
}

TEST_F(HttpQueryTest, CancelFromAnotherThread) {
    TempDir dir;
    TQHTTPQuery q;
    std::string error;
    // Set by the status event and polled by the canceller, so Cancel comes while the body is being
    // received and not before.
    std::atomic<bool> receiving{false};
    q.OnStatus = [&](const std::string& t, TQHTTPQuery*, double) {
        if (t == "Downloading File...") receiving = true;
    };
    std::thread canceller([&] {
        while (!receiving) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        q.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    const int result = q.DownloadResumable("127.0.0.1", Port(), "/slow/big.bin", dir / "s.part",
                                           dir / "s.bin", false, 0, 20000, "", "", error);
    canceller.join();
    // At 16 KB/s the whole file would take two minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(result, 1) << error;
    EXPECT_EQ(error, "Download cancelled");
    EXPECT_TRUE(fs::exists(dir / "s.part"));
    // A size below 2000000 shows that the transfer really was cut short; the partial file stays
    // for a later resume, and no target appears.
    EXPECT_LT(fs::file_size(dir / "s.part"), 2000000u);
    EXPECT_FALSE(fs::exists(dir / "s.bin"));
}

} // namespace
