/*
 * Fetches pages and files through one owned HttpClient and cuts fetched text into lines. A request
 * clears old cancel state, has Setup load host, credentials and callbacks into the client, then
 * runs the transfer and reports through DoStatus. GetText passes its page to TQCharParser, while
 * the download methods stream the body to disk and move it to the target at the end. Resuming
 * rests on a small record beside the partial file, compared with what the server answers to a Head
 * request. CancelFlag and Closed are the state shared with other threads; both are atomic.
 */
#include "foundation/net/QHTTPQuery.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "foundation/files/QControlerIO.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/Http.h"
#include "platform/core/TempBeside.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------- TQCharParser

namespace {
const uint8_t* QueryBytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int32_t Length(const std::string& s) { return static_cast<int32_t>(s.size()); }
} // namespace

void TQCharParser::SetText(const std::string& Text) { Buffer = Text; }

int32_t TQCharParser::CountText(const std::string& Pattern, bool CaseSensitive) const {
    return CountInBuffer(QueryBytes(Buffer), Length(Buffer), Pattern, CaseSensitive);
}

int32_t TQCharParser::FindText(const std::string& Pattern, int32_t Start, bool CaseSensitive,
                               int32_t Occurrence) const {
    return FindInBuffer(QueryBytes(Buffer), Length(Buffer), Pattern, Start, Occurrence, CaseSensitive);
}

// Works in two passes: CountText sizes the result, then ReplaceInBuffer fills it. Both must use
// the same pattern, case rule and limit, or dest would have the wrong length.
int32_t TQCharParser::ReplaceText(const std::string& Pattern, const std::string& Replacement,
                                  int32_t MaxCount, bool CaseSensitive) {
    int32_t count = CountText(Pattern, CaseSensitive);
    if (MaxCount > 0 && MaxCount < count) count = MaxCount;
    if (count == 0) return 0;
    // Each replacement changes the length by the difference of the two texts. In a 20-byte buffer,
    // two 4-byte patterns replaced by 2 bytes each give 20 + 2 * (2 - 4) = 16. The sum is 64-bit
    // so that a long replacement can't overflow it.
    const int64_t size =
        static_cast<int64_t>(Buffer.size()) +
        static_cast<int64_t>(count) * (static_cast<int64_t>(Replacement.size()) - Length(Pattern));
    std::string dest(static_cast<size_t>(size < 0 ? 0 : size), '\0');
    const int32_t done = ReplaceInBuffer(QueryBytes(Buffer), Length(Buffer),
                                         reinterpret_cast<uint8_t*>(dest.data()),
                                         MaxCount > 0 ? MaxCount : -1, CaseSensitive, Replacement,
                                         Pattern);
    Buffer = std::move(dest);
    return done;
}

// Both offsets are outputs even on failure: a missing Open leaves -1 in both, a missing Close
// leaves Open's start in OpenOffset and -1 in CloseOffset.
bool TQCharParser::FindBetween(const std::string& Open, const std::string& Close, bool SkipOpen,
                               int32_t& CloseOffset, int32_t& OpenOffset, int32_t Start) const {
    OpenOffset = FindText(Open, Start, true);
    CloseOffset = -1;
    if (OpenOffset < 0) return false;
    // The search for Close starts behind Open, so the two can't overlap and equal marks still find
    // a pair. With a 3-byte Open at 0 and Close at 5, SkipOpen moves OpenOffset to 3 and the text
    // between is 5 - 3 = 2 bytes long.
    CloseOffset = FindText(Close, OpenOffset + Length(Open), true);
    if (CloseOffset < 0) return false;
    if (SkipOpen) OpenOffset += Length(Open);
    return true;
}

bool TQCharParser::LinesBetween(const std::string& Open, const std::string& Close, bool SkipOpen,
                                bool SkipBlank, TQStringList& Lines, int32_t Start) const {
    // Cleared before the search, so a false answer leaves no lines of an earlier call behind.
    Lines.clear();
    int32_t openAt = 0, closeAt = 0;
    if (!FindBetween(Open, Close, SkipOpen, closeAt, openAt, Start)) return false;
    BufferToLines(QueryBytes(Buffer), Length(Buffer), openAt, closeAt - openAt, Lines, SkipBlank, true);
    return true;
}

// ---------------------------------------------------------------- TQHTTPQuery

namespace {

fs::path ToPath(const std::string& name) { return fs::path(platform::NativePath(name)); }

// The error_code overload doesn't throw; a path that can't be examined counts as absent.
bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Answers -1 when the size can't be read, so a missing file fails the same test as an empty one in
// DownloadFile.
int64_t FileSize(const fs::path& p) {
    std::error_code ec;
    auto s = fs::file_size(p, ec);
    return ec ? -1 : static_cast<int64_t>(s);
}

bool MakeFolderOf(const fs::path& p) {
    const fs::path folder = p.parent_path();
    // A bare file name has no parent path and needs no folder made.
    if (folder.empty()) return true;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Judged by the folder being there afterwards, because create_directories also answers false
    // when it already existed.
    return fs::is_directory(folder, ec);
}

// True means the file is gone, whether this call deleted it or it was never there.
bool RemoveFile(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
    return !Exists(p);
}

std::string ToLower(std::string s) {
    for (char& c : s) c = LowerCaseChar(c);
    return s;
}

// Reads the headers of the client's latest answer, so it must run before another request replaces
// them.
TQResumeInfo ServerFileInfo(const platform::HttpClient& http) {
    TQResumeInfo info;
    const std::string etag = http.Header("ETag");
    // A weak ETag, marked by W/, doesn't promise identical bytes and HTTP doesn't allow it in
    // If-Range, so the modification date is used instead. With neither header the validator stays
    // empty.
    if (!etag.empty() && etag.rfind("W/", 0) != 0)
        info.Validator = etag;
    else
        info.Validator = http.Header("Last-Modified");
    info.Size = http.ResponseContentLength;
    return info;
}

// A missing, overlong or malformed record gives false, which makes DownloadResumable start from
// the beginning.
bool ReadResumeInfo(const fs::path& p, TQResumeInfo& info) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() <= 65536 && ParseResumeInfo(text, info);
}

void WriteResumeInfo(const fs::path& p, const TQResumeInfo& info) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << FormatResumeInfo(info);
}

// Owns one C stream. Close may be called repeatedly, and the destructor covers the early returns
// of the download methods. Open doesn't close an earlier stream, so each object is opened once.
class File {
public:
    ~File() { Close(); }
    bool Open(const fs::path& p, const char* mode) {
        F = std::fopen(p.c_str(), mode);
        return F != nullptr;
    }
    void Close() {
        if (F) std::fclose(F);
        F = nullptr;
    }
    // A short write counts as failure, which the download callbacks turn into the end of the
    // transfer.
    bool Write(const char* d, size_t n) { return std::fwrite(d, 1, n, F) == n; }
    // Includes bytes still in the stream's buffer, so the size-limit check sees all that was
    // written.
    int64_t Position() { return static_cast<int64_t>(std::ftell(F)); }
    FILE* Handle() { return F; }

private:
    FILE* F = nullptr;
};

// Shortens the open file and leaves the stream at its new end. Buffered bytes are flushed first,
// or they could land in the file after the cut. Without the seek, the next write would continue at
// the old position and leave a gap.
bool CutFile(File& f, const fs::path& p, int64_t size) {
    std::fflush(f.Handle());
    std::error_code ec;
    fs::resize_file(p, static_cast<uintmax_t>(size), ec);
    return !ec && std::fseek(f.Handle(), static_cast<long>(size), SEEK_SET) == 0;
}

} // namespace

namespace {
// A decimal number of digits only, the whole text.
bool ReadDigits(std::string_view text, int64_t& value) {
    // Eighteen digits stay below the 64-bit maximum, so the sum can't overflow. Signs and spaces
    // are refused, and after a failure value may hold a partial number, which is why the parsers
    // read into locals.
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}
} // namespace

// A size of 1000 gives the validator line followed by a line with 1000. ParseResumeInfo must
// accept whatever this writes, including -1 for an unknown size.
std::string FormatResumeInfo(const TQResumeInfo& info) {
    return info.Validator + "\n" + std::to_string(info.Size) + "\n";
}

bool ParseResumeInfo(std::string_view text, TQResumeInfo& info) {
    const size_t first = text.find('\n');
    if (first == std::string_view::npos) return false;
    std::string_view size = text.substr(first + 1);
    // One final line break is optional. A further line would leave a break inside the number, and
    // ReadDigits refuses it.
    if (!size.empty() && size.back() == '\n') size.remove_suffix(1);
    int64_t value = 0;
    // ReadDigits takes no sign, so the one negative value the record may hold is matched as text.
    if (size == "-1")
        value = -1;
    else if (!ReadDigits(size, value))
        return false;
    // The output is touched only once both lines have parsed, so a bad record leaves info as it
    // was.
    info.Validator.assign(text.substr(0, first));
    info.Size = value;
    return true;
}

// For "bytes 0-499/1200" this gives first 0, last 499 and total 1200. The outputs change only on
// success.
bool ParseContentRange(std::string_view value, int64_t& first, int64_t& last, int64_t& total) {
    constexpr std::string_view unit = "bytes ";
    if (value.substr(0, unit.size()) != unit) return false;
    value.remove_prefix(unit.size());
    const size_t dash = value.find('-'), slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return false;
    int64_t f = 0, l = 0, t = -1;
    if (!ReadDigits(value.substr(0, dash), f) || !ReadDigits(value.substr(dash + 1, slash - dash - 1), l)) return false;
    const std::string_view length = value.substr(slash + 1);
    if (length != "*" && !ReadDigits(length, t)) return false;
    // Last is inclusive, so with a total of 1200 the highest valid last is 1199. An unknown total
    // skips that check.
    if (f > l || (t >= 0 && l >= t)) return false;
    first = f;
    last = l;
    total = t;
    return true;
}

const char* const TQHTTPQuery::UserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

TQHTTPQuery::TQHTTPQuery() : Http(std::make_unique<platform::HttpClient>()) {
    Http->UserAgent = UserAgent;
    // The proxy settings the file locator carries, until the caller sets others.
    if (TQControlerIO* io = TQControlerIO::AccessInstance(0))
        SetProxy(io->GetUseProxy(), io->GetProxyServer(), io->GetProxyPort(), io->GetProxyUser(),
                 io->GetProxyPassword());
}

TQHTTPQuery::~TQHTTPQuery() = default;

std::string TQHTTPQuery::ResumeInfoFileName(const std::string& PartialFile) {
    return PartialFile + ".resume";
}

// A negative fraction changes the text but keeps the progress reached so far. The handler runs on
// the calling thread.
void TQHTTPQuery::DoStatus(const std::string& Text, double NewFraction) {
    if (NewFraction >= 0) Fraction = NewFraction;
    if (OnStatus) OnStatus(Text, this, Fraction);
}

void TQHTTPQuery::Cancel() {
    // Set before the abort, so code that catches HttpAborted finds the flag and can tell a cancel
    // from a transfer ended for another reason.
    CancelFlag.store(true);
    Http->Abort();
}

void TQHTTPQuery::Close() {
    Closed.store(true);
    Cancel();
}

void TQHTTPQuery::BeginRequest() {
    CancelFlag.store(false);
    Http->ClearAbort();
    // Close sets Closed before it cancels: either this sees it, or its
    // cancel comes after the clearing above.
    if (Closed.load()) Cancel();
}

void TQHTTPQuery::Disconnect() { Http->Disconnect(); }

void TQHTTPQuery::SetTls(bool HttpsOnly, const std::string& CaFile) {
    Http->HttpsOnly = HttpsOnly;
    Http->CaFile = CaFile;
}

void TQHTTPQuery::OnWorkProgress(int64_t received) {
    // Offset is what the file held before this request. With Offset 2000, 1000 received and 4000
    // expected, the fraction is 0.75. An unknown size shows a steady half instead of dividing by
    // zero.
    const double f = Expected > 0 ? static_cast<double>(received + Offset) / static_cast<double>(Expected)
                                  : 0.5;
    DoStatus(ProgressText, f);
}

void TQHTTPQuery::Setup(const std::string& Host, int Port, int TimeOut, const std::string& User,
                        const std::string& Password, bool DownloadEvents) {
    Http->Host = Host;
    Http->Port = Port;
    Http->TimeOutMs = TimeOut;
    Http->UserName = User;
    Http->Password = Password;
    // The client is reused, so the range and extra headers of an earlier resumable download are
    // cleared here, or the next request would ask for a part only.
    Http->RangeStart = -1;
    Http->RangeEnd = -1;
    Http->RequestHeaders.clear();
    // The callbacks capture this, which holds because the query owns the client and can't be
    // copied. With DownloadEvents the connection steps stay at 0, leaving the bar to the bytes;
    // otherwise the steps themselves move it.
    Http->OnStatus = [this, DownloadEvents](platform::HttpStatus s) {
        using platform::HttpStatus;
        switch (s) {
        case HttpStatus::Resolving: DoStatus("Resolving host address", DownloadEvents ? 0 : 0.1); break;
        case HttpStatus::Connecting: DoStatus("Opening connection to host", DownloadEvents ? 0 : 0.25); break;
        case HttpStatus::Connected: DoStatus("Connected to host", DownloadEvents ? 0 : 0.5); break;
        case HttpStatus::Disconnecting: DoStatus("Disconnecting from host", DownloadEvents ? 1 : 0.75); break;
        case HttpStatus::Disconnected: DoStatus("Disconnected from host", 1); break;
        }
    };
    if (DownloadEvents) {
        Http->OnWorkBegin = [this](int64_t count) {
            if (Remaining == 0) Remaining = count;
        };
        Http->OnWork = [this](int64_t received) {
            // A cancel asked for from another thread ends the transfer here.
            if (CancelFlag.load()) Http->Abort();
            else OnWorkProgress(received);
        };
    } else {
        Http->OnWorkBegin = nullptr;
        Http->OnWork = nullptr;
    }
}

void TQHTTPQuery::SetProxy(bool UseProxy, const std::string& Server, int Port,
                           const std::string& User, const std::string& Password) {
    Http->UseProxy = UseProxy;
    // Switching the proxy off also clears its address and credentials, so none of them stay in the
    // client.
    Http->ProxyServer = UseProxy ? Server : std::string();
    Http->ProxyPort = UseProxy ? Port : 0;
    Http->ProxyUser = UseProxy ? User : std::string();
    Http->ProxyPassword = UseProxy ? Password : std::string();
}

std::string TQHTTPQuery::GetText(const std::string& Host, int Port, const std::string& Url,
                                 int TimeOut, const std::string& User, const std::string& Password,
                                 bool BodyOnly, TQStringList* Lines, TQStringList* RawLines) {
    std::string errorText;
    if (Lines) Lines->clear();
    if (RawLines) RawLines->clear();
    DoStatus("Connecting to the internet host", 0);
    try {
        Setup(Host, Port, TimeOut, User, Password, false);
        BeginRequest();
        const std::string page = Http->GetText(Url);
        // An empty page is reported as an error, and the line lists stay empty as cleared above.
        if (page.empty()) {
            errorText = "Internet host refused to return data";
        } else {
            const auto* bytes = reinterpret_cast<const uint8_t*>(page.data());
            const auto length = static_cast<int32_t>(page.size());
            if (RawLines) BufferToLines(bytes, length, 0, length, *RawLines, false, true);
            if (Lines && !BodyOnly) BufferToLines(bytes, length, 0, length, *Lines, false, true);
            if (Lines && BodyOnly) {
                TQCharParser parser;
                parser.SetText(page);
                // Break tags become real line breaks before the cut, so each ends a line; a limit
                // of 0 replaces all of them, in either case.
                parser.ReplaceText("<br>", "\r\n", 0, false);
                // The body tags must match exactly. A page without such a pair leaves Lines empty
                // without an error text.
                parser.LinesBetween("<body>", "</body>", true, true, *Lines);
                for (std::string& line : *Lines) line = KeepPrintable(line, false);
            }
        }
    } catch (const std::exception& e) {
        errorText = e.what();
        Http->Disconnect();
    }
    DoStatus("Done.", 0);
    return errorText;
}

// Answers 0 on success, -2 when the folder and -3 when the temporary file can't be made, -6 for an
// empty result, -7 for a failed rename and -1 for other failures, cancelling included.
int TQHTTPQuery::DownloadFile(const std::string& Host, int Port, const std::string& Url,
                              const std::string& TargetFile, int TimeOut, const std::string& User,
                              const std::string& Password, std::string& ErrorText) {
    ErrorText = "An unexpected error occurred";
    int result = -1;
    Offset = 0;
    Remaining = 0;
    BeginRequest();
    DoStatus("Connecting to the internet host", 0);
    const fs::path target = ToPath(TargetFile);
    // The body goes to a temporary file that takes the target's name only
    // once it came whole: a failed download never poses as the file. Its
    // name is its own, made exclusively: a file already beside the target
    // is never truncated or deleted.
    File file;
    if (!MakeFolderOf(target)) {
        ErrorText = "Failed to prepare download directory";
        DoStatus("Done.", 0);
        return -2;
    }
    const std::string tempName = platform::CreateTempFileBeside(TargetFile);
    const fs::path temp = ToPath(tempName);
    if (tempName.empty() || !file.Open(temp, "wb")) {
        // The name was already claimed by creating the file, so it is deleted when it can't be
        // opened.
        if (!tempName.empty()) RemoveFile(temp);
        ErrorText = "Failed to create download target";
        DoStatus("Done.", 0);
        return -3;
    }
    bool written = false;
    try {
        Setup(Host, Port, TimeOut, User, Password, true);
        Expected = 0;
        // Replaces the handler Setup installed, so it must come after that call. No Head request
        // is made here, and the expected size is learned only when the body begins.
        Http->OnWorkBegin = [this](int64_t count) {
            if (Remaining == 0) Remaining = count;
            Expected = count;
        };
        bool writeFailed = false, tooLarge = false;
        int64_t got = 0;
        try {
            Http->Get(Url, [&](const char* d, size_t n) {
                got += static_cast<int64_t>(n);
                // Counted before writing, so the file never grows past the limit: with a limit of
                // 1000 and 900 received, a block of 200 is refused whole.
                if (SizeLimit >= 0 && got > SizeLimit) {
                    tooLarge = true;
                    return false;
                }
                writeFailed = !file.Write(d, n);
                return !writeFailed;
            });
        } catch (const platform::HttpAborted&) {
            // The callback's refusal surfaces as HttpAborted, like a cancel. The flag turns it
            // into an ordinary error with its own text.
            if (!tooLarge) throw;
            throw std::runtime_error("File larger than allowed");
        }
        // Closing flushes the stream; the size on disk would otherwise miss buffered bytes.
        file.Close();
        if (FileSize(temp) <= 0) {
            ErrorText = "Failed to retrieve file";
            result = -6;
        } else {
            written = true;
        }
    } catch (const platform::HttpAborted&) {
        ErrorText = "Download cancelled";
        Http->Disconnect();
    } catch (const std::exception& e) {
        ErrorText = e.what();
        Http->Disconnect();
    }
    file.Close();
    if (written) {
        std::error_code ec;
        // Replaces an existing target, which stays untouched until this point.
        fs::rename(temp, target, ec);
        if (ec) {
            ErrorText = "Rename failed";
            result = -7;
        } else {
            ErrorText.clear();
            result = 0;
        }
    }
    if (result != 0) RemoveFile(temp);
    DoStatus("Done.", 0);
    return result;
}

// Runs in four steps: ask the server with Head, decide whether the partial file still fits, fetch
// the rest in a loop, then check the size and move the file. Answers 0 on success and 1 when
// cancelled. Codes from 247 to 255 come before the first body request, negative ones after it. A
// cancelled or broken transfer leaves the partial file and its record for the next run.
int TQHTTPQuery::DownloadResumable(const std::string& Host, int Port, const std::string& Url,
                                   const std::string& PartialFile, const std::string& TargetFile,
                                   bool Restart, int32_t ChunkSize, int TimeOut,
                                   const std::string& User, const std::string& Password,
                                   std::string& ErrorText) {
    ErrorText.clear();
    BeginRequest();
    Setup(Host, Port, TimeOut, User, Password, true);

    // What the server holds now.
    TQResumeInfo server;
    bool ranges = false;
    try {
        Http->Head(Url);
        Expected = Http->ResponseContentLength;
        ranges = ToLower(Http->Header("Accept-Ranges")).find("bytes") != std::string::npos;
        server = ServerFileInfo(*Http);
    } catch (const platform::HttpProtocolError& e) {
        ErrorText = "HTTP Error " + std::to_string(e.Code) + " (" + e.Reason + ")";
        return 248;
    } catch (const std::exception& e) {
        ErrorText = std::string("Download error (") + e.what() + ")";
        return 255;
    }
    if (SizeLimit >= 0 && Expected > SizeLimit) {
        ErrorText = "File larger than allowed";
        return 247;
    }
    // Without range support nothing can be continued or split, so the download becomes one plain
    // request from byte 0.
    if (!ranges) {
        Restart = true;
        ChunkSize = 0;
    }

    const fs::path partial = ToPath(PartialFile);
    const fs::path infoFile = ToPath(ResumeInfoFileName(PartialFile));
    // A partial file of another version of the file is of no use: the server's
    // file must be the one the partial download began with.
    if (!Restart && Exists(partial)) {
        TQResumeInfo kept;
        // Validator and size must both match the server's answer.
        if (!ReadResumeInfo(infoFile, kept) || !(kept == server)) Restart = true;
    }
    // The old file must really be gone, because its existence decides below between reopening and
    // creating.
    if (Restart && Exists(partial) && !RemoveFile(partial)) {
        ErrorText = "Unable to prepare download target";
        return 252;
    }
    File file;
    try {
        if (Exists(partial)) {
            if (!file.Open(partial, "r+b")) throw std::runtime_error("open");
            const int64_t size = FileSize(partial);
            // The last 4096 bytes are fetched again: a file of 10000 bytes continues at 5904, one
            // of 3000 starts at 0. Opening with r+b keeps the content that w+b would erase.
            if (!CutFile(file, partial, size > 4096 ? size - 4096 : 0)) throw std::runtime_error("cut");
        } else {
            if (!MakeFolderOf(partial)) {
                ErrorText = "Unable to prepare download path";
                return 254;
            }
            if (!file.Open(partial, "w+b")) throw std::runtime_error("create");
        }
        // Written before any body bytes arrive, so an interrupted run leaves a record that
        // describes them.
        WriteResumeInfo(infoFile, server);
    } catch (const std::exception&) {
        const bool existed = Exists(partial);
        ErrorText = existed ? "Failed to reopen download target" : "Failed to create download target";
        return existed ? 251 : 253;
    }

    int result = 0;
    bool oversize = false;
    try {
        int64_t position = file.Position();
        Remaining = Expected - position;
        Offset = position;
        // Each ranged request asks that the file still be the same one; the
        // server then sends the whole new file instead, once.
        if (!server.Validator.empty()) Http->RequestHeaders = {"If-Range: " + server.Validator};
        bool restarted = false;
        while (!CancelFlag.load() && position < Expected) {
            // A fresh file without chunks is asked for plainly, and its answer skips the range
            // check below.
            const bool ranged = position > 0 || ChunkSize > 0;
            Http->RangeStart = ranged ? position : -1;
            // The end is inclusive. From 5904 with chunks of 4000 and 10000 expected, the requests
            // cover 5904 to 9903, then 9904 to 9999.
            Http->RangeEnd = ChunkSize > 0 ? std::min<int64_t>(position + ChunkSize, Expected) - 1 : -1;
            bool first = true, writeFailed = false, tooLarge = false;
            try {
                Http->Get(Url, [&](const char* d, size_t n) {
                    if (first) {
                        first = false;
                        int64_t from = 0, to = 0, total = -1;
                        // Checked at the first block, before anything is written. Bytes from
                        // another position or of a file with another total would corrupt the
                        // partial file.
                        const bool part = Http->ResponseCode == 206 &&
                                          ParseContentRange(Http->Header("Content-Range"), from, to, total);
                        if (ranged && !(part && from == position && total == Expected)) {
                            // Not the part asked for: the whole (possibly new) file.
                            if (Http->ResponseCode != 200 || restarted) return false;
                            restarted = true;
                            // The answer holds the file from byte 0, so the old content goes
                            // first. Expected then takes the new size, which the loop and the
                            // final check use, and the record is rewritten to match the new
                            // content.
                            if (!CutFile(file, partial, 0)) return false;
                            position = 0;
                            Offset = 0;
                            Expected = Http->ResponseContentLength;
                            if (SizeLimit >= 0 && Expected > SizeLimit) return false;
                            server.Size = Expected;
                            server.Validator = ServerFileInfo(*Http).Validator;
                            WriteResumeInfo(infoFile, server);
                        }
                    }
                    if (SizeLimit >= 0 && file.Position() + static_cast<int64_t>(n) > SizeLimit) {
                        tooLarge = true;
                        return false;
                    }
                    writeFailed = !file.Write(d, n);
                    return !writeFailed;
                });
            } catch (const platform::HttpAborted&) {
                // Puts what has arrived on disk. A cancel then leaves the loop normally and
                // reaches the size check, while the other causes become errors.
                std::fflush(file.Handle());
                if (CancelFlag.load()) break;
                if (tooLarge) {
                    oversize = true;
                    throw std::runtime_error("File larger than allowed");
                }
                throw std::runtime_error(writeFailed ? "Unable to write the download target"
                                                     : "The server did not send the part asked for");
            }
            std::fflush(file.Handle());
            const int64_t now = file.Position();
            if (now <= position && !first) break;  // nothing came: no endless loop
            if (first) break;                       // empty answer
            position = now;
            Offset = position;
            // An open request brings what the server has; asking again would
            // only fetch the same bytes once more.
            if (Http->RangeEnd < 0) break;
        }
        file.Close();
        const int64_t size = FileSize(partial);
        // The size alone decides: a cancel that comes after the last byte still ends as success.
        if (size != Expected) {
            if (CancelFlag.load()) {
                ErrorText = "Download cancelled";
                result = 1;
            } else {
                ErrorText = "Download failed";
                result = -6;
            }
        } else if (TargetFile != PartialFile) {
            // Reached only when the names differ, as removing the target would otherwise delete
            // the finished download. Success is judged by the target existing after the rename,
            // which is why an earlier file is removed first.
            const fs::path target = ToPath(TargetFile);
            RemoveFile(target);
            if (!MakeFolderOf(target)) {
                ErrorText = "Unable to create download path";
                result = -2;
            } else {
                std::error_code ec;
                fs::rename(partial, target, ec);
                if (!Exists(target)) {
                    ErrorText = "Rename failed";
                    result = -7;
                }
            }
        }
        // A finished download needs no record; after a failure it stays so that the next run can
        // resume.
        if (result == 0) RemoveFile(infoFile);
    } catch (const std::exception& e) {
        ErrorText = e.what();
        result = -1;
        Http->Disconnect();
    }
    file.Close();
    if (oversize) {
        // Not the file that was announced: nothing of it is kept to resume.
        RemoveFile(partial);
        RemoveFile(infoFile);
    }
    // Drops the If-Range header, which belongs to this file only.
    Http->RequestHeaders.clear();
    DoStatus("Done.", 0);
    return result;
}
