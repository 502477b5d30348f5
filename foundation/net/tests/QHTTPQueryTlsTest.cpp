// Downloads over https: the certificate is checked against the CA given,
// only https is fetched when asked, redirects and other non-success answers
// never become the file, and a size limit keeps an oversize file out.
#include "foundation/net/QHTTPQuery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "foundation/net/tests/support/HttpTestServers.h"

namespace fs = std::filesystem;
using testsupport::Lighttpd;
using testsupport::RandomBytes;
using testsupport::ReadAll;
using testsupport::ScriptedHttpServer;

namespace {

// A fresh temporary directory for one download, removed with its contents at the end of the scope.
// RefusedAnswersWriteNothing depends on this, because its emptiness check must not see files from
// an earlier row.
class Scratch {
public:
    Scratch() {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array rather
        // than a pointer to a literal.
        char tmpl[] = "/tmp/brakon-tls-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    ~Scratch() {
        // The error_code overload reports a failed removal in ec instead of throwing, since an
        // exception leaving a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    std::string operator/(const std::string& name) const { return (Path / name).string(); }
    fs::path Path;
};

// One https server is started for the whole suite and shared by its tests, which only read from
// it.
class HttpsQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Server = new Lighttpd(true);
        // A failed start is only noted here. SetUp then fails each test with the server's own
        // error text.
        if (!Server->Error().empty()) return;
        // The size limits used below are chosen around this size: 249999 is one byte too few and
        // 250000 just fits.
        Server->WriteFile("file.bin", RandomBytes(250000, 1));
        Server->WriteFile("page.txt", "0\r\nhello\r\n");
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(Server->Running() && Server->Error().empty()) << Server->Error(); }
    static Lighttpd* Server;
};
Lighttpd* HttpsQueryTest::Server = nullptr;

TEST_F(HttpsQueryTest, TrustedServerGivesPagesAndFilesInRanges) {
    Scratch dir;
    TQHTTPQuery q;
    q.SetTls(true, Server->CaFile());
    TQStringList lines;
    // GetText returns the error text itself, empty on success, while the download calls return a
    // code and put the text in error.
    EXPECT_EQ(q.GetText("", 0, Server->BaseUrl() + "page.txt", 5000, "", "", false, &lines), "");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "hello");
    std::string error;
    EXPECT_EQ(q.DownloadResumable("", 0, Server->BaseUrl() + "file.bin", dir / "~f", dir / "f", false, 100000,
                                  5000, "", "", error),
              0)
        << error;
    EXPECT_EQ(ReadAll(dir / "f"), ReadAll(Server->Root() / "file.bin"));
}

// Every one of these fails and leaves no file behind, neither the target nor a partial one.
TEST_F(HttpsQueryTest, RefusedAnswersWriteNothing) {
    ScriptedHttpServer moved([](const testsupport::HttpRequest&) {
        // The body is complete, 12 bytes as announced, so a client that overlooked the 302 status
        // would have a well-formed answer to save.
        return std::string("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 12\r\n"
                           "Connection: close\r\n\r\nnot the file");
    });
    const std::string plain = "http://127.0.0.1:" + std::to_string(moved.Port()) + "/file.bin";
    struct Row {
        const char* what;
        std::string url;
        bool httpsOnly;
        bool trustCa;
        int64_t limit;
    } rows[] = {
        {"untrusted certificate", Server->BaseUrl() + "file.bin", true, false, -1},
        {"http address when https is required", plain, true, true, -1},
        {"redirect to http", Server->BaseUrl() + "to-http/file.bin", true, true, -1},
        {"redirect to https", Server->BaseUrl() + "to-https/file.bin", true, true, -1},
        {"a 3xx answer's body", plain, false, true, -1},
        {"a file over the size limit", Server->BaseUrl() + "file.bin", true, true, 249999},
    };
    for (const Row& r : rows) {
        for (bool resumable : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (resumable ? " (ranges)" : " (whole)"));
            Scratch dir;
            TQHTTPQuery q;
            q.SetTls(r.httpsOnly, r.trustCa ? Server->CaFile() : "");
            q.SetSizeLimit(r.limit);
            std::string error;
            const int code = resumable ? q.DownloadResumable("", 0, r.url, dir / "~f", dir / "f", false, 100000,
                                                             5000, "", "", error)
                                       : q.DownloadFile("", 0, r.url, dir / "f", 5000, "", "", error);
            EXPECT_NE(code, 0);
            EXPECT_NE(error, "");
            // The streamed operand is evaluated only when the check fails. In an empty directory
            // the iterator would equal the end and must not be dereferenced.
            EXPECT_TRUE(fs::is_empty(dir.Path)) << fs::directory_iterator(dir.Path)->path();
            TQStringList lines;
            // The size limit row skips GetText, so its lines are empty simply because nothing
            // filled them.
            if (r.limit < 0) {
                EXPECT_NE(q.GetText("", 0, r.url, 5000, "", "", false, &lines), "");
            }
            EXPECT_TRUE(lines.empty());
        }
    }
    // Only the addresses that were not refused before connecting reached the scripted server.
    EXPECT_EQ(moved.Requests().size(), 4u);
}

// The limit lets a file of exactly its size through.
TEST_F(HttpsQueryTest, SizeLimitIsInclusive) {
    // Both download paths have to agree on the boundary, as they do for the refusal at 249999
    // above.
    for (bool resumable : {false, true}) {
        Scratch dir;
        TQHTTPQuery q;
        q.SetTls(true, Server->CaFile());
        q.SetSizeLimit(250000);
        std::string error;
        const int code = resumable ? q.DownloadResumable("", 0, Server->BaseUrl() + "file.bin", dir / "~f",
                                                         dir / "f", false, 100000, 5000, "", "", error)
                                   : q.DownloadFile("", 0, Server->BaseUrl() + "file.bin", dir / "f", 5000, "",
                                                    "", error);
        EXPECT_EQ(code, 0) << error;
        EXPECT_EQ(fs::file_size(dir / "f"), 250000u);
    }
}

} // namespace
