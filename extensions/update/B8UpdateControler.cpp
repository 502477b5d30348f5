/*
 * Carries an update from the server's signed package list to the replaced file. CheckForUpdates
 * and ResumeUpdate start a worker thread, whose BeforePass hook fetches, verifies and parses the
 * list and hands over the signed text. InstallDownloadedPackages is a separate step that checks
 * the "UF_" folders against their signed text again before it copies anything. Lock guards the log
 * and the cached text; FetchLock keeps fetches apart and is taken before Lock where both are held.
 * Folder, server address and key must be set before the worker starts, and its calls reach the GUI
 * thread through Caller.
 */
#include "extensions/update/B8UpdateControler.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>
#include <set>

#include "extensions/update/B8FileVersions.h"
#include "extensions/update/B8UpdateDownloader.h"
#include "extensions/update/B8UpdateSignature.h"
#include "extensions/update/B8UpdateState.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileServices.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/net/QHTTPQuery.h"
#include "platform/core/Files.h"
#include "platform/core/TempBeside.h"
#include "platform/core/GuiThreadCall.h"
#include "platform/gui/EventErrors.h"

namespace {

TB8ControlerUpdate* gUpdate = nullptr;

// Takes LF and CRLF endings and keeps blank lines inside the text. A final line end adds no empty
// line: "0\naddress\n" gives two lines, the count FetchUpdateInfoUrl insists on.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buf[64]; // room for any int fields
    std::snprintf(buf, sizeof buf, "[%04d/%02d/%02d %02d:%02d:%02d]", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

bool CopyFileSafely(const std::string& from, const std::string& to) {
    // The old file stays until the new one is whole beside it, under a name
    // of its own: a file of the user's beside it is never touched.
    platform::File in, out;
    if (!in.Open(from, platform::File::ForRead)) return false;
    // Being in the target's own folder, the temporary file is on the same file system, so the
    // rename can put it in place without another copy.
    const std::string temp = platform::CreateTempFileBeside(to);
    if (temp.empty()) return false;
    if (!out.Open(temp, platform::File::ForCreate)) {
        platform::DeleteFile(temp);
        return false;
    }
    std::string buf(1 << 16, '\0');
    bool good = true;
    // Read gives 0 at the end and a negative number on failure. The test of good comes first, so
    // nothing more is read after a failed write.
    for (int64_t n; good && (n = in.Read(buf.data(), buf.size())) != 0;)
        good = n > 0 && out.Write(buf.data(), static_cast<size_t>(n));
    // Close stands first so that it also runs after a failed copy, and a failure to close keeps
    // the file from being renamed into place.
    good = out.Close() && good;
    if (good && platform::RenameFile(temp, to)) return true;
    platform::DeleteFile(temp);
    return false;
}

} // namespace

TB8ControlerUpdate::TB8ControlerUpdate() : Caller(std::make_unique<platform::TGuiThreadCaller>()) {}

TB8ControlerUpdate::~TB8ControlerUpdate() {
    // The order matters: the worker's callbacks use this object, so it has to end first. Then the
    // posted calls, which hold this too, are cancelled, and the bus handlers go last.
    StopDownloader(true);
    Caller->Cancel();
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    if (gUpdate == this) gUpdate = nullptr;
}

// Request 0 only looks and may return null, which suits code that must not bring the object to
// life; 1 creates it when needed.
TB8ControlerUpdate* TB8ControlerUpdate::AccessInstance(int Request) {
    switch (Request) {
    case 0: return gUpdate;
    case 1:
        if (!gUpdate) gUpdate = new TB8ControlerUpdate();
        return gUpdate;
    default: gUpdate = nullptr; return nullptr;
    }
}

TB8ControlerUpdate* TB8ControlerUpdate::Instance() { return AccessInstance(1); }

void TB8ControlerUpdate::ReleaseInstance() {
    TB8ControlerUpdate* u = gUpdate;
    // Cleared before the delete, so that code running during the destruction gets null from
    // AccessInstance(0), not a half-destroyed object.
    gUpdate = nullptr;
    delete u;
}

// Other methods append names straight to Folder, so it must end in a delimiter whenever it isn't
// empty.
void TB8ControlerUpdate::SetUpdateFolder(const std::string& Path) {
    Folder = Path;
    if (!Folder.empty() && !platform::IsPathDelimiter(Folder.back())) Folder += '/';
    List.SetRootFolder(Folder);
}

// Called from the worker as well as the GUI thread, and by methods that already hold Lock, which
// is why the mutex is recursive. A message of just "\n" writes an empty line without a time stamp;
// without a folder nothing is written.
void TB8ControlerUpdate::WriteLog(void*, const std::string& Message) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    if (Folder.empty()) return;
    platform::ForceDirectories(Folder);
    const std::string log = GetLogFileName();
    AppendLineToFile(log, Message == "\n" ? std::string() : Stamp() + " " + Message, true);
    // Only the newest part is kept: past the cap the log is cut back to its
    // last LogKeepBytes, from a line start.
    if (platform::FileSize(log) <= LogCapBytes) return;
    std::string tail;
    // When the tail can't be read, the log stays as it is, over its cap, and the next message
    // tries again.
    if (ReadLogTail(log, LogKeepBytes, tail)) platform::WriteFileSafely(log, tail);
}

// Reads at most the last Bytes of the file, from a line start. With 1000 bytes and a limit of 300
// it reads from 700, then drops everything up to and including the first line end.
bool TB8ControlerUpdate::ReadLogTail(const std::string& Path, int64_t Bytes, std::string& Tail) {
    Tail.clear();
    platform::File f;
    if (!f.Open(Path, platform::File::ForRead)) return false;
    const int64_t size = f.Size();
    if (size < 0) return false;
    const int64_t from = size > Bytes ? size - Bytes : 0;
    Tail.resize(static_cast<size_t>(size - from));
    // ReadAt may give fewer bytes than asked for, so it is repeated. Zero means that the file has
    // become shorter than its size said, and what was read counts.
    for (size_t got = 0; got < Tail.size();) {
        const int64_t n = f.ReadAt(from + static_cast<int64_t>(got), Tail.data() + got, Tail.size() - got);
        if (n < 0) return false;
        if (n == 0) {
            Tail.resize(got);
            break;
        }
        got += static_cast<size_t>(n);
    }
    // A cut start lands inside a line: the tail begins with the next whole one.
    if (from > 0) {
        const size_t nl = Tail.find('\n');
        // Without a line end the whole tail lies inside one line and is dropped. A cut that
        // happens to fall on a line start loses that line too.
        Tail.erase(0, nl == std::string::npos ? Tail.size() : nl + 1);
    }
    return true;
}

bool TB8ControlerUpdate::ReadLog(void*, std::vector<std::string>& Lines, std::string& ErrorText) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    Lines.clear();
    const std::string log = GetLogFileName();
    std::string tail;
    // The text file's own error texts for a missing or unreadable log.
    if (!platform::FileExists(log)) {
        ErrorText = TextFileErrorText(2);
        return false;
    }
    if (!ReadLogTail(log, LogCapBytes, tail)) {
        ErrorText = TextFileErrorText(4);
        return false;
    }
    ErrorText.clear();
    // The newest lines matter: a long log shows its end.
    size_t pos = 0;
    while (pos < tail.size()) {
        size_t end = tail.find('\n', pos);
        if (end == std::string::npos) end = tail.size();
        std::string line = tail.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Lines.push_back(std::move(line));
        pos = end + 1;
    }
    // The byte limit alone may still leave too many lines; the oldest go from the front.
    if (Lines.size() > LogReadLines) Lines.erase(Lines.begin(), Lines.end() - static_cast<std::ptrdiff_t>(LogReadLines));
    return true;
}

void TB8ControlerUpdate::ClearLog(void* Sender) {
    {
        // Held over both steps, so that no line from the worker gets between the emptying and the
        // "Log cleared" entry.
        std::lock_guard<std::recursive_mutex> g(Lock);
        platform::WriteFileSafely(GetLogFileName(), "");
        WriteLog(Sender, "Log cleared");
    }
    // Posted after the lock is released, so the log isn't blocked for other threads while the bus
    // is at work.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->Post(this, {msgUpdateLogChanged});
}

bool TB8ControlerUpdate::ServerSet(std::string& Why) const {
    // The search from position 0 tests the start of the address only, and in lower case. An empty
    // key counts as no server, because no package list could be verified without one.
    if (BaseAddress.rfind("https://", 0) != 0 || PublicKey.empty()) {
        Why = BaseAddress.empty() || PublicKey.empty() ? "No update server is set"
                                                       : "The update server address must be https";
        return false;
    }
    return true;
}

// The flag and the list change under one lock: a query has either entered before and is closed
// here, or finds the flag set and doesn't start. The flag is never taken back, so a new download
// needs a new stop object.
void TB8UpdateQueryStop::Stop() {
    std::lock_guard<std::mutex> g(Lock);
    IsStopped = true;
    // Closed, not only cancelled: a request just beginning stops too.
    for (TQHTTPQuery* q : Running) q->Close();
}

bool TB8UpdateQueryStop::Stopped() const {
    std::lock_guard<std::mutex> g(Lock);
    return IsStopped;
}

// On false the query must not start. On true it must be taken out with Leave before it is
// destroyed, since Stop uses the bare pointer.
bool TB8UpdateQueryStop::Enter(TQHTTPQuery* Query) {
    std::lock_guard<std::mutex> g(Lock);
    if (IsStopped) return false;
    Running.push_back(Query);
    return true;
}

// Waits while Stop is closing queries, which keeps the query alive until Stop is done with it.
// Removing one that isn't listed does nothing.
void TB8UpdateQueryStop::Leave(TQHTTPQuery* Query) {
    std::lock_guard<std::mutex> g(Lock);
    Running.erase(std::remove(Running.begin(), Running.end(), Query), Running.end());
}

// Returns an empty string on success, otherwise the error text. Limit is the largest size accepted
// for this one download.
std::string TB8ControlerUpdate::HttpGetFile(const std::string& Url, const std::string& Target, int64_t Limit,
                                            TB8UpdateQueryStop* Stop) {
    // The worker's own query only on the worker (StopDownloader closes it
    // there); any other thread asks through a query of its own.
    TQHTTPQuery own;
    const bool worker = Thread && Thread->OnWorkerThread();
    TQHTTPQuery* q = worker ? Thread->HttpQuery() : &own;
    // On the worker, cancelling goes by its own Terminated flag, and Stop plays no part there.
    if (worker && Thread->Terminated()) return "Cancelled";
    if (Stop && !worker && !Stop->Enter(q)) return "Download cancelled";
    // Declared after the query, so it is destroyed before it: the query leaves the list while it
    // still exists, on whichever way the function ends.
    struct Leaving {
        TB8UpdateQueryStop* Stop;
        TQHTTPQuery* Query;
        ~Leaving() {
            if (Stop) Stop->Leave(Query);
        }
    } leaving{worker ? nullptr : Stop, q};
    if (TQControlerIO* io = TQControlerIO::AccessInstance(0))
        q->SetProxy(io->GetUseProxy(), io->GetProxyServer(), io->GetProxyPort(), io->GetProxyUser(),
                    io->GetProxyPassword());
    q->SetTls(true, CaFile);
    q->SetSizeLimit(Limit);
    std::string error;
    try {
        q->DownloadFile("", 0, Url, Target, 24000, "", "", error);
    } catch (const std::exception&) {
        // Callers look at the text alone, so an exception has to become one.
        error = "Unexpected HTTP error";
    }
    // The worker's query is used again, and a later download must not inherit this limit.
    q->SetSizeLimit(-1);
    return error;
}

std::string TB8ControlerUpdate::HttpGetText(const std::string& Url, std::string& Body, TB8UpdateQueryStop* Stop) {
    // The signature covers the exact bytes: the page is kept as it came, in
    // the updates folder, and read back whole. Each query has a file of its own.
    // Made exclusively, so that no file already there is taken over.
    const std::string file =
        platform::CreateTempFileBeside(Folder + "BrakonQuery" + std::to_string(QueryNumber.fetch_add(1)), ".tmp");
    if (file.empty()) {
        Body.clear();
        return "Failed to create download target";
    }
    // Capped at 4 MiB, because the whole answer goes into memory.
    std::string error = HttpGetFile(Url, file, 4 * 1024 * 1024, Stop);
    Body.clear();
    if (error.empty()) {
        platform::File f;
        if (f.Open(file, platform::File::ForRead)) {
            char buf[8192];
            for (int64_t n; (n = f.Read(buf, sizeof buf)) > 0;) Body.append(buf, static_cast<size_t>(n));
        } else {
            error = "Unable to read the server's answer";
        }
    }
    // Removed after success and failure alike; the answer lives on in Body alone.
    platform::DeleteFile(file);
    return error;
}

namespace {

// "https://host[:port]" of an address, lower case; empty when it is not https.
std::string HttpsOrigin(const std::string& address) {
    const std::string scheme = "https://";
    if (address.size() <= scheme.size()) return {};
    std::string head = address.substr(0, scheme.size());
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head != scheme) return {};
    const size_t end = address.find_first_of("/?#", scheme.size());
    std::string origin = address.substr(0, end);
    for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A login part would name another host after its "@".
    if (origin.find('@') != std::string::npos || origin.find('\\') != std::string::npos || origin.size() == scheme.size())
        return {};
    return origin;
}

// Drops control characters as well as blanks at both ends. The unsigned cast keeps bytes from 0x80
// up, which may be negative as plain char, from being taken for blanks.
std::string TrimLine(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

} // namespace

bool TB8ControlerUpdate::OnUpdateServer(const std::string& Address) const {
    const std::string origin = HttpsOrigin(Address);
    // The empty test is needed: if neither address were https, two empty origins would compare
    // equal.
    if (origin.empty() || origin != HttpsOrigin(BaseAddress)) return false;
    for (char c : Address)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\\') return false;
    // A slash must follow the host, so an address that ends there or goes on with "?" or "#" is
    // refused.
    return Address.size() > origin.size() && Address[origin.size()] == '/';
}

// Returns 0 with Address set, or a code with ErrorText: 1 when no server is set or the request
// fails, 255 when the answer isn't two lines, 2 when the server reports an error, with its text in
// the second line, and 4 for an address elsewhere. DownloadUpdateInformation passes these on and
// adds 3 for a failed file download.
int TB8ControlerUpdate::FetchUpdateInfoUrl(std::string& Address, std::string& ErrorText, TB8UpdateQueryStop* Stop) {
    Address.clear();
    ErrorText.clear();
    if (!ServerSet(ErrorText)) return 1;
    std::string body;
    ErrorText = HttpGetText(BaseAddress + "update/bnupdate_getinfo.php?ver=" + ProgramVersionText +
                                "&cdid=" + InstallationId,
                            body, Stop);
    if (!ErrorText.empty()) return 1;
    const std::vector<std::string> lines = SplitLines(body);
    if (lines.size() != 2) {
        ErrorText = "Unexpected update server response format";
        return 255;
    }
    if (TrimLine(lines[0]) != "0") {
        ErrorText = lines[1];
        return 2;
    }
    const std::string address = TrimLine(lines[1]);
    // The book's pages run in the update window: only the server's own.
    if (!OnUpdateServer(address)) {
        ErrorText = "The update information is not on the update server";
        return 4;
    }
    Address = address;
    return 0;
}

int TB8ControlerUpdate::DownloadUpdateInformation(std::string& ErrorText, TB8UpdateQueryStop* Stop) {
    ErrorText.clear();
    // Fetched once in the life of this object; after a failure the flag stays false and the next
    // call tries again.
    if (InfoFileDownloaded) return 0;
    std::string address;
    const int code = FetchUpdateInfoUrl(address, ErrorText, Stop);
    if (code != 0) return code;
    ErrorText = HttpGetFile(address, GetUpdateInfoFileName(), 64 * 1024 * 1024, Stop);
    if (!ErrorText.empty()) return 3;
    InfoFileDownloaded = true;
    return 0;
}

bool TB8ControlerUpdate::PackageListParsed() const { return ListParsed.load(); }

bool TB8ControlerUpdate::FetchPackageList(bool Force, std::string& ErrorText, TB8UpdateQueryStop* Stop) {
    // Held during the whole request, so a second caller waits and then finds the list already
    // fetched. It must be recursive, because LoadPackageInformation holds it too.
    std::lock_guard<std::recursive_mutex> fetching(FetchLock);
    ErrorText.clear();
    if (!Force && InfoFetched) return true;
    // Reset before the request: after a failure InfoFetched stays false, and the next call asks
    // again even without Force.
    CachedLines.clear();
    ListParsed = false;
    InfoFetched = false;
    if (!ServerSet(ErrorText)) return false;
    std::string text, body;
    ErrorText = HttpGetText(BaseAddress + "update/bnupdate_getpackageinfo.php?ver=" + ProgramVersionText +
                                "&cdid=" + InstallationId,
                            text, Stop);
    if (!ErrorText.empty()) return false;
    // Nothing of the answer is kept until its signature has been checked, and the lines come from
    // the verified body, not from the raw text.
    if (!VerifySignedText(text, PublicKey, body, ErrorText)) return false;
    // Taken only after the request, so that log writes from other threads don't wait for the
    // server.
    std::lock_guard<std::recursive_mutex> g(Lock);
    SignedText = text;
    CachedLines = SplitLines(body);
    InfoFetched = true;
    return true;
}

bool TB8ControlerUpdate::LoadPackageInformation(bool Force, TB8UpdateQueryStop* Stop) {
    std::lock_guard<std::recursive_mutex> fetching(FetchLock);
    std::string error;
    if (!FetchPackageList(Force, error, Stop)) {
        WriteLog(this, "Error: Failed to fetch update package information (" + error + ")");
        return false;
    }
    // Parsed once for each fetch. If parsing fails, the next call without Force tries the same
    // cached lines again, without another request.
    if (!ListParsed) {
        std::lock_guard<std::recursive_mutex> g(Lock);
        ListBusy.store(true);
        ListParsed = List.ParsePackageInfo(CachedLines);
        ListBusy.store(false);
        // Problems are logged even when the list as a whole was accepted.
        for (const std::string& p : List.Problems) WriteLog(this, p);
        if (!ListParsed) WriteLog(this, "Error: Failed to unpack update package information");
    }
    return ListParsed;
}

// Tests by really making and removing a folder, and keeps the answer until Force asks again. The
// probe's name fits "UD_*", so CheckForUpdates has to leave it out when it looks for waiting
// downloads.
bool TB8ControlerUpdate::CheckUpdateFolderWritable(bool Force) {
    if (!Force && WritableTested) return Writable;
    const std::string probe = Folder + "UD_0000_0000";
    platform::ForceDirectories(probe);
    Writable = !Folder.empty() && platform::DirectoryExists(probe) && platform::DeleteTree(probe) &&
               !platform::PathExists(probe);
    WritableTested = true;
    return Writable;
}

// If the value passed along, today - 8, comes back, the result is 8, which is past the 7 days
// CheckForUpdates waits.
int32_t TB8ControlerUpdate::DaysSinceLastCheck() {
    const int32_t today = TodayDayNumber();
    return today - TB8ControlerIniFileUpdate::Instance()->GetLastCheck(today - 7 - 1);
}

bool TB8ControlerUpdate::IsDownloaderRunning() const { return Thread && Thread->IsRunning(); }

void TB8ControlerUpdate::PostStatus(const std::string& Text, bool Persistent) {
    // The text is captured by copy, since the call may run on the GUI thread after the worker's
    // string is gone.
    Caller->Post([Text, Persistent] {
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
            bus->PostText(nullptr, Text, {Persistent ? msgStatusText : msgStatusTextTimed});
    });
}

bool TB8ControlerUpdate::BeforePass() {
    // On the worker: the server's answer may take its whole time-out.
    if (!LoadPackageInformation(false)) return false;
    // The exchange makes this happen once for each CheckForUpdates, not once for each pass. It
    // comes after the list has loaded, so a failed fetch leaves the old check date and the check
    // stays due.
    if (StartLinePending.exchange(false)) {
        WriteLog(this, "\n");
        WriteLog(this, "Starting background update process (" + InstallationId + "/" + ProgramVersionText + ").");
        TB8ControlerIniFileUpdate::Instance()->SetLastCheck(TodayDayNumber());
    }
    // SignedText is written under this lock when a list is fetched, so it is read under it as
    // well.
    std::lock_guard<std::recursive_mutex> g(Lock);
    Thread->PackageInfoText = SignedText;
    return true;
}

bool TB8ControlerUpdate::StartDownloader() {
    if (!CheckUpdateFolderWritable(false)) return false;
    if (!Thread) {
        // Made once and used again for later starts. The address and CA file are set at this
        // point, so changing them in this object later doesn't reach the worker. It works on the
        // same List that LoadPackageInformation fills.
        Thread = std::make_unique<TB8ThreadDownloader>(&List);
        Thread->BaseAddress = BaseAddress;
        Thread->CaFile = CaFile;
        Thread->OnStatus = [this](TB8ThreadDownloader*, const std::string& text, bool persistent) {
            PostStatus(text, persistent);
        };
        Thread->OnLog = [this](TB8ThreadDownloader*, const std::string& text) { WriteLog(this, text); };
        Thread->OnFinished = [this](TB8ThreadDownloader*) {
            // Goes through Caller so that the end of the work is handled on the GUI thread, where
            // a failure is reported.
            Caller->Post([this] { platform::RunReportingErrors([this] { OnDownloaderFinished(); }); });
        };
        // Asks for the settings at each call, so a proxy changed in the meantime takes effect.
        Thread->OnProxy = [](TQHTTPQuery* q) {
            if (TQControlerIO* io = TQControlerIO::AccessInstance(0))
                q->SetProxy(io->GetUseProxy(), io->GetProxyServer(), io->GetProxyPort(), io->GetProxyUser(),
                            io->GetProxyPassword());
        };
        Thread->BeforePass = [this] { return BeforePass(); };
        Thread->ChunkSize = 100000;
    }
    // Comes after the callbacks are set, because the worker may use them from here on.
    Thread->Resume();
    return true;
}

void TB8ControlerUpdate::StopDownloader(bool Wait) {
    if (Thread) Thread->Terminate(Wait);
}

// A worker already running is told to restart rather than started a second time.
void TB8ControlerUpdate::ResumeUpdate() {
    if (IsDownloaderRunning())
        Thread->SetRestart(true);
    else
        StartDownloader();
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->Post(this, {msgUpdateLogChanged});
}

// Expects "id|version", such as "123|842", each from 0 to 9999. std::stoi stops quietly at the
// first character that isn't a digit, so the used length is compared: "12x|842" uses 2 characters
// where 3 stand before the bar, and is refused. No digits or an overflow make it throw.
void TB8ControlerUpdate::RequestPackageDownload(const std::string& Text) {
    const size_t bar = Text.find('|');
    int32_t id = -1, version = -1;
    bool good = bar != std::string::npos;
    try {
        size_t used = 0;
        if (good) id = std::stoi(Text.substr(0, bar), &used), good = used == bar;
        if (good) version = std::stoi(Text.substr(bar + 1), &used), good = used == Text.size() - bar - 1;
    } catch (const std::exception&) {
        good = false;
    }
    if (!good || id < 0 || id > 9999 || version < 0 || version > 9999) {
        WriteLog(this, "Error: Failed to initiated download for package: " + Text);
        return;
    }
    if (platform::DirectoryExists(Folder + BuildUpdateFolderName(id, version, false))) return;
    // Made before ResumeUpdate, so that the folder is there when the worker goes on.
    platform::ForceDirectories(Folder + BuildUpdateFolderName(id, version, true));
    WriteLog(this, "Initiating download for package: " + std::to_string(id) + " (" + FormatUpdateVersion(version) + ")");
    ResumeUpdate();
}

// Without Force it goes on only when a check is due or a "UD_" folder is waiting. With the last
// check 6 days ago and no such folder it returns; at 7 days it starts if AutoUpdate allows it or
// isn't set. A waiting folder counts even when AutoUpdate says no.
void TB8ControlerUpdate::CheckForUpdates(bool Force) {
    if (!Force) {
        const bool due = (!AutoUpdate || AutoUpdate()) && DaysSinceLastCheck() >= 7;
        bool waiting = false;
        std::vector<platform::DirEntry> entries;
        if (platform::ListDirectory(Folder, entries))
            for (const platform::DirEntry& e : entries)
                if (e.isDir && platform::MatchesMask(e.name, "UD_*") && !platform::MatchesMask(e.name, "UD_0000_0000"))
                    waiting = true;
        if (!due && !waiting) return;
    }
    if (!CheckUpdateFolderWritable(false)) {
        WriteLog(this, "Error: Unable to write to update path (" + Folder + ")");
        return;
    }
    std::string why;
    if (!ServerSet(why)) {
        WriteLog(this, "Error: " + why);
        return;
    }
    // Set before the start, as BeforePass on the worker reads it to write the start lines.
    StartLinePending.store(true);
    StartDownloader();
}

void TB8ControlerUpdate::OnRecheckTimer() {
    // A worker that was started in the meantime is left alone.
    if (!IsDownloaderRunning()) StartDownloader();
}

void TB8ControlerUpdate::OnDownloaderFinished() {
    // Both hooks are optional; without either one, no retry is set up.
    if (AutoRetry && AutoRetry() && StartRetryTimer) StartRetryTimer(300000);
}

void TB8ControlerUpdate::RegisterMessageHandlers() {
    List.SetRootFolder(Folder);
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // The messages come from the window's links and menus: a failure is
    // shown, never passed on into the window system's loop.
    bus->AddNotifyHandler(this, {msgAppClosing}, [this](void*) {
        if (TB8ControlerMsg* b = TB8ControlerMsg::AccessInstance(0)) b->RemoveHandlers(this);
    });
    bus->AddTextHandler(this, {msgUpdatePackageRequest}, [this](void*, const std::string& text) {
        platform::RunReportingErrors([&] { RequestPackageDownload(text); });
    });
    bus->AddNotifyHandler(this, {msgResumeUpdate},
                          [this](void*) { platform::RunReportingErrors([this] { ResumeUpdate(); }); });
    bus->AddNotifyHandler(this, {msgClearUpdateLog},
                          [this](void* sender) { platform::RunReportingErrors([&] { ClearLog(sender); }); });
}

// A package skipped with code 1, 2 or 3 keeps its folder and the next one is tried; -1 means that
// copying failed part way, and ends the run. The count includes packages that turned out to be
// installed already, since these return 0 too.
int TB8ControlerUpdate::InstallDownloadedPackages() {
    int installed = 0;
    std::vector<platform::DirEntry> entries;
    platform::ListDirectory(Folder, entries);
    for (const platform::DirEntry& e : entries) {
        if (!e.isDir || !platform::MatchesMask(e.name, "UF_*")) continue;
        const std::string path = Folder + e.name;
        const int code = InstallPackageFolder(path);
        if (code == 0) ++installed;
        else if (code == 1) WriteLog(this, "Error: Skipped package (cannot recognize package id/version): " + path);
        else if (code == 2) WriteLog(this, "Error: Skipped package (some files not known): " + path);
        else if (code == 3) WriteLog(this, "Error: Skipped package (package information not verified): " + path);
        else if (code == -1) {
            WriteLog(this, "Error: Downloaded package processing failed - terminating processing");
            break;
        }
    }
    // Runs after an early end as well, so the versions of files already replaced are stored.
    TB8ControlerIniFileUpdate::Instance()->SaveChanges();
    return installed;
}

int TB8ControlerUpdate::InstallPackageFolder(const std::string& PackageFolder) {
    int32_t id = -1, version = -1;
    std::string bare = PackageFolder;
    while (!bare.empty() && platform::IsPathDelimiter(bare.back())) bare.pop_back();
    // The trailing delimiters are off first, so that the part after the last one is the folder's
    // name, from which id and version are read, and not an empty string.
    const std::string folder = bare + "/";
    bare = bare.substr(bare.find_last_of("/\\") == std::string::npos ? 0 : bare.find_last_of("/\\") + 1);
    if (!ParseUpdateName("UF", bare, id, version) || id <= 0 || version < 0) return 1;
    // An equal or newer version is installed: with 842 recorded, a folder for 840 is deleted
    // unread.
    if (TB8ControlerIniFileUpdate::Instance()->GetPackageVersion(id, 0) >= version) {
        WriteLog(this, "Package already installed - deleting directory: " + PackageFolder);
        platform::DeleteTree(PackageFolder);
        return 0;
    }
    // The package text kept beside the files must still carry the server's
    // signature, and name this package and every file in the folder.
    std::string text, body, error;
    {
        platform::File f;
        if (f.Open(folder + SignedTextFileName(), platform::File::ForRead)) {
            char buf[8192];
            for (int64_t n; (n = f.Read(buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        }
    }
    // A list of its own, so that checking a folder leaves the worker's List as it is.
    TB8UpdatePackages signedList;
    if (text.empty() || PublicKey.empty() || !VerifySignedText(text, PublicKey, body, error) ||
        !signedList.ParsePackageInfo(SplitLines(body)))
        return 3;
    const TB8UpdatePackage* package = signedList.FindPackage(id);
    // A valid signature isn't enough: the text of another package or version put into this folder
    // is refused here.
    if (!package || package->Version != version) return 3;
    std::vector<platform::DirEntry> entries;
    platform::ListDirectory(folder, entries);
    std::vector<std::string> files;
    std::set<const TB8UpdatePackageFile*> rawChecked;
    for (const platform::DirEntry& e : entries) {
        // Other names are passed over and are not installed.
        if (e.isDir || !platform::MatchesMask(e.name, "UF_*")) continue;
        int32_t fileId = -1, fileVersion = -1;
        if (!ParseUpdateName("UF", e.name, fileId, fileVersion) || !TB8ControlerFileVersions::Instance()->FindEntry(fileId))
            return 2;
        const TB8UpdatePackageFile* named = nullptr;
        for (const auto& f : package->Files) {
            // A file is known either by id, version and name together, or as one of the names
            // listed for a zip package. One unknown file refuses the whole folder, before anything
            // is copied.
            bool listed = f->FileId == fileId && f->Version == fileVersion && f->GetFileName(false) == e.name;
            for (const std::string& z : f->ZipEntries) listed = listed || z == e.name;
            if (listed) named = f.get();
        }
        if (!named) return 2;
        // Every file must still be what the signed text says before any
        // replaces an installed one.
        if (!MatchesSignedFile(folder, *named, e.name, rawChecked)) {
            WriteLog(this, "Error: " + e.name + " does not match its signed package information");
            return 3;
        }
        files.push_back(e.name);
    }
    WriteLog(this, "\r\nInstalling package ID=" + std::to_string(id));
    bool all = true;
    for (const std::string& name : files) {
        std::string target;
        // Stops at the first failure. Files already installed have left the folder, so a later run
        // has just the rest to do.
        if (!InstallUpdateFile(folder + name, target)) {
            all = false;
            break;
        }
    }
    if (all) {
        platform::DeleteTree(PackageFolder);
        // Recorded only when all files are in place; otherwise the next run would take the package
        // for installed and delete its folder.
        TB8ControlerIniFileUpdate::Instance()->SetPackageVersion(id, version);
        WriteLog(this, "Processed update package " + std::to_string(id) + " : " + FormatUpdateVersion(version));
        return 0;
    }
    WriteLog(this, "Error: Failed to process update package (" + std::to_string(id) + ", " +
                       FormatUpdateVersion(version) + ")");
    return -1;
}

// Compares one file with the signed text. RawChecked remembers the downloads whose hash has been
// checked, so a zip with many entries is hashed once for each package folder, not once for each
// entry.
bool TB8ControlerUpdate::MatchesSignedFile(const std::string& PackageFolder, const TB8UpdatePackageFile& File,
                                           const std::string& Name, std::set<const TB8UpdatePackageFile*>& RawChecked) {
    const std::string have = Sha256OfFile(PackageFolder + Name);
    if (have.empty()) return false;
    // A file stored as it came carries the signed hash itself.
    if (File.UnpackType != 1 && File.UnpackType != 2) return have == File.Sha256;
    // An unpacked one must be what the kept download, which carries the
    // signed hash, unpacks to.
    const std::string raw = PackageFolder + File.GetFileName(true);
    if (!RawChecked.count(&File)) {
        // An empty signed hash is refused first, as it would equal an empty result for a download
        // that can't be read.
        if (File.Sha256.empty() || Sha256OfFile(raw) != File.Sha256) return false;
        RawChecked.insert(&File);
    }
    // The expected hash is worked out anew from the verified download, so an unpacked file changed
    // later on disk doesn't match.
    const std::string want = File.UnpackType == 1 ? Sha256OfZipEntry(raw, Name, File.UnpackedLimit())
                                                  : Sha256OfBzip2File(raw, File.UnpackedLimit());
    return !want.empty() && want == have;
}

// Puts one checked file in its place. For a plain entry the catalogue gives the target name, not
// the package. Target is filled in before the copy, so having a value there doesn't mean success.
bool TB8ControlerUpdate::InstallUpdateFile(const std::string& Path, std::string& Target) {
    const std::string name = Path.substr(Path.find_last_of("/\\") == std::string::npos ? 0 : Path.find_last_of("/\\") + 1);
    int32_t id = -1, version = -1;
    if (!ParseUpdateName("UF", name, id, version)) return false;
    TB8FileVersionsEntry* entry = TB8ControlerFileVersions::Instance()->FindEntry(id);
    if (!entry) return false;
    std::string targetName = entry->FileName;
    if (entry->IsFolder) {
        // The first 13 characters are the prefix, id, version and separators:
        // "UF_1100_0842_style.rqs" gives "style.rqs". A name too short leaves the target empty,
        // which the test before the copy refuses.
        targetName = name.size() > 13 ? name.substr(13) : std::string();
        // A folder entry takes only names of its own kind.
        if (!IsSafeUpdateFileName(targetName) || !platform::MatchesMask(targetName, entry->Mask)) targetName.clear();
    }
    std::string relative, full;
    entry->GetTargetPath(false, relative, full);
    Target = full + targetName;
    const std::string shown = entry->IsFolder ? targetName : entry->FileName;
    // The tests run from left to right: no folder is made for a missing name or a fixed entry, and
    // nothing is copied without the folder.
    if (!targetName.empty() && entry->Fixed == 0 && platform::ForceDirectories(full) &&
        CopyFileSafely(Path, Target)) {
        platform::DeleteFile(Path);
        // Set before saving, because SaveVersion writes what GetVersion returns. The short id is
        // used here as in LoadInstalledVersions, so that the next start finds the record.
        entry->Version = version;
        entry->SaveVersion(true);
        WriteLog(this, shown + " updated to v" + FormatUpdateVersion(version));
        return true;
    }
    WriteLog(this, "Error: Failed to update " + (shown.empty() ? name : shown) + " to v" + FormatUpdateVersion(version));
    return false;
}
