/*
 * Feeds response heads to an HttpClient one line at a time, with no connection involved, and
 * checks what it keeps of them. Each table row gets a fresh client, so no status, length or report
 * carries over from the row before. The last part looks at header lookup by name instead.
 */
#include "platform/core/Http.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// The response head as the transfer hands it over, line by line.
TEST(HttpResponseHead, StatusHeadersAndLengthFromItsLines) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        int code;
        const char* reason;
        // -1 stands for an unknown length: none was sent, or the value is malformed, negative or
        // too large.
        int64_t length;
        // The blank line ending a head brings the report, but not after an interim 100, so
        // "continue first" has two blank lines and expects 1. A status read as 0 brings none.
        int begun; // work-begin reports
    } rows[] = {
        {"plain", {"HTTP/1.1 200 OK\r\n", "Content-Length: 42\r\n", "\r\n"}, 200, "OK", 42, 1},
        {"continue first", {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 206 Partial Content\r\n",
                            "Content-Length: 7\r\n", "\r\n"}, 206, "Partial Content", 7, 1},
        {"no reason", {"HTTP/1.1 404\r\n", "\r\n"}, 404, "", -1, 1},
        {"no status", {"HTTP/1.1\r\n", "\r\n"}, 0, "", -1, 0},
        {"status too long", {"HTTP/1.1 99999999999999999999 Big\r\n", "\r\n"}, 0, "Big", -1, 0},
        {"status with a sign", {"HTTP/1.1 -16 Odd\r\n", "\r\n"}, 0, "Odd", -1, 0},
        {"status of two digits", {"HTTP/1.1 20 OK\r\n", "\r\n"}, 0, "OK", -1, 0},
        {"length not a number", {"HTTP/1.1 200 OK\r\n", "Content-Length: 12x\r\n", "\r\n"}, 200, "OK", -1, 1},
        {"negative length", {"HTTP/1.1 200 OK\r\n", "Content-Length: -5\r\n", "\r\n"}, 200, "OK", -1, 1},
        {"huge length", {"HTTP/1.1 200 OK\r\n", "Content-Length: 99999999999999999999\r\n", "\r\n"}, 200, "OK", -1, 1},
        {"last of two", {"HTTP/1.1 200 OK\r\n", "content-length: 1\r\n", "CONTENT-LENGTH: 2\r\n", "\r\n"}, 200, "OK", 2, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        HttpClient http;
        int begun = 0;
        http.OnWorkBegin = [&](int64_t) { ++begun; };
        for (const std::string& line : r.lines) http.TakeHeaderLine(line);
        EXPECT_EQ(http.ResponseCode, r.code);
        EXPECT_EQ(http.ResponseReason, r.reason);
        EXPECT_EQ(http.ResponseContentLength, r.length);
        EXPECT_EQ(begun, r.begun);
    }
    // Lines without their CRLF are taken too. Spaces around the name and value are dropped, a line
    // without a colon changes nothing here, and an absent header reads as empty.
    HttpClient http;
    http.TakeHeaderLine("HTTP/1.1 200 OK");
    http.TakeHeaderLine("Accept-Ranges :  bytes  ");
    http.TakeHeaderLine("no colon at all");
    EXPECT_EQ(http.Header("accept-ranges"), "bytes");
    EXPECT_EQ(http.Header("ETag"), "");
}

} // namespace
