// Arbitrary bytes as what an HTTP server answers before the body, and as the
// record kept beside a partial download: the reply head is read line by line
// into the client's response fields, its Content-Range is read as a resumed
// download reads it, and a resume record that reads back writes the same
// text it was read from (once normalised).
#include "foundation/net/QHTTPQuery.h"
#include "platform/core/Http.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::HttpClient http;
    int begun = 0;
    http.OnWorkBegin = [&](int64_t length) {
        ++begun;
        if (length < -1)
            __builtin_trap();
    };
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        http.TakeHeaderLine(text.substr(start, end - start + (end < text.size() ? 1 : 0)));
        start = end + 1;
    }
    if (http.ResponseCode < 0 || http.ResponseCode > 999)
        __builtin_trap();
    const std::string range = http.Header("Content-Range");
    int64_t first = 0, last = 0, total = 0;
    if (ParseContentRange(range, first, last, total) && (first < 0 || first > last || (total >= 0 && last >= total)))
        __builtin_trap();
    (void)http.Header("Accept-Ranges");
    (void)http.Header("ETag");

    TQResumeInfo info;
    if (ParseResumeInfo(text, info)) {
        TQResumeInfo back;
        const std::string written = FormatResumeInfo(info);
        if (!ParseResumeInfo(written, back) || !(back == info) || FormatResumeInfo(back) != written)
            __builtin_trap();
    }
    return 0;
}
