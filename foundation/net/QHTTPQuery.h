#pragma once
// Web pages as text and file downloads over HTTP, in one request or resumably
// in byte ranges, through an optional proxy. Used by the update checker on the
// GUI thread and by its downloader thread; Cancel may come from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/base/QStrUtils.h"

namespace platform {
class HttpClient;
}

// A byte buffer of text with the searches that cut a page apart.
class TQCharParser {
public:
    void SetText(const std::string& Text);
    const std::string& Text() const { return Buffer; }
    int32_t CountText(const std::string& Pattern, bool CaseSensitive) const;
    // Offset of the Occurrence-th Pattern at or after Start; -1 when none.
    int32_t FindText(const std::string& Pattern, int32_t Start, bool CaseSensitive,
                     int32_t Occurrence = 1) const;
    // MaxCount 0 or less replaces every occurrence. Answers the number replaced.
    int32_t ReplaceText(const std::string& Pattern, const std::string& Replacement,
                        int32_t MaxCount, bool CaseSensitive);
    // Finds Open at or after Start and the next Close after it (exact case).
    // OpenOffset is where Open starts, or where it ends with SkipOpen; false
    // when either is missing.
    bool FindBetween(const std::string& Open, const std::string& Close, bool SkipOpen,
                     int32_t& CloseOffset, int32_t& OpenOffset, int32_t Start = 0) const;
    // The text between them cut into Lines (cleared first).
    bool LinesBetween(const std::string& Open, const std::string& Close, bool SkipOpen,
                      bool SkipBlank, TQStringList& Lines, int32_t Start = 0) const;

private:
    std::string Buffer;
};

// What identifies one version of a file on the server, kept beside a
// partial download: a strong ETag, else the modification date, and the size.
struct TQResumeInfo {
    std::string Validator;
    int64_t Size = -1;
    bool operator==(const TQResumeInfo&) const = default;
};
// The record's text: the validator on the first line, the size on the second.
std::string FormatResumeInfo(const TQResumeInfo& info);
// False for a record that is not two such lines (the partial file is then
// not trusted and the download starts again).
bool ParseResumeInfo(std::string_view text, TQResumeInfo& info);

// The Content-Range of a partial answer, "bytes first-last/total" (total
// -1 for "*"); false for any other form or for numbers that do not fit
// (first <= last, last < total).
bool ParseContentRange(std::string_view value, int64_t& first, int64_t& last, int64_t& total);

class TQHTTPQuery {
public:
    using TStatusEvent = std::function<void(const std::string& Text, TQHTTPQuery* Query, double Fraction)>;

    // Takes the proxy settings of the file locator, when there is one, as
    // if SetProxy had been called with them.
    TQHTTPQuery();
    ~TQHTTPQuery();
    TQHTTPQuery(const TQHTTPQuery&) = delete;
    TQHTTPQuery& operator=(const TQHTTPQuery&) = delete;

    static const char* const UserAgent;

    TStatusEvent OnStatus;

    void Setup(const std::string& Host, int Port, int TimeOut, const std::string& User,
               const std::string& Password, bool DownloadEvents);
    void SetProxy(bool UseProxy, const std::string& Server, int Port, const std::string& User,
                  const std::string& Password);

    // Error text, empty on success. With BodyOnly, Lines gets the printable
    // lines of the page's body; RawLines always the whole page.
    std::string GetText(const std::string& Host, int Port, const std::string& Url, int TimeOut,
                        const std::string& User, const std::string& Password, bool BodyOnly,
                        TQStringList* Lines, TQStringList* RawLines = nullptr);
    // One request. The file takes TargetFile's name only when it came whole.
    int DownloadFile(const std::string& Host, int Port, const std::string& Url,
                     const std::string& TargetFile, int TimeOut, const std::string& User,
                     const std::string& Password, std::string& ErrorText);
    // In ranges of ChunkSize bytes into PartialFile, resuming what an earlier
    // run left there, then moved to TargetFile.
    int DownloadResumable(const std::string& Host, int Port, const std::string& Url,
                          const std::string& PartialFile, const std::string& TargetFile,
                          bool Restart, int32_t ChunkSize, int TimeOut, const std::string& User,
                          const std::string& Password, std::string& ErrorText);

    // Only https addresses, trusting CaFile's certificates (empty: the
    // system's); kept for every later request of this query.
    void SetTls(bool HttpsOnly, const std::string& CaFile);
    // The most bytes a download may bring (-1 no limit): a larger file is
    // refused before or while it comes, and nothing of it is kept.
    void SetSizeLimit(int64_t Bytes) { SizeLimit = Bytes; }

    // Thread-safe: the running transfer stops at its next progress report.
    // A request that begins afterwards clears it and runs.
    void Cancel();
    // Thread-safe: cancels the running transfer and every later one, also a
    // request that was just beginning (its owner is stopping for good).
    void Close();
    bool Cancelled() const { return CancelFlag.load(); }
    void Disconnect();
    void DoStatus(const std::string& Text, double Fraction);

    double CurrentFraction() const { return Fraction; }
    int64_t ExpectedSize() const { return Expected; }

    // The record kept beside a partial file: what the server said the file
    // was when the partial download began.
    static std::string ResumeInfoFileName(const std::string& PartialFile);

private:
    void OnWorkProgress(int64_t received);
    // Clears an earlier request's cancel; a closed query stays cancelled.
    void BeginRequest();

    std::unique_ptr<platform::HttpClient> Http;
    double Fraction = 0;
    int64_t Expected = 0;
    int64_t Remaining = 0;
    int64_t Offset = 0;
    int64_t SizeLimit = -1;
    std::string ProgressText = "Downloading File...";
    std::atomic<bool> CancelFlag{false};
    std::atomic<bool> Closed{false};
};
