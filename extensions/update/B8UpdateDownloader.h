#pragma once
// The updater's one worker thread: in passes it downloads the files of the
// queued and automatic packages (resuming partial files), checks each
// against its signed hash and size, unpacks it, and turns a complete download
// folder into a finished one. It reports through callbacks only.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TQHTTPQuery;
class TB8UpdatePackages;
class TB8UpdatePackage;
class TB8UpdatePackageFile;

class TB8ThreadDownloader {
public:
    using TStatus = std::function<void(TB8ThreadDownloader*, const std::string& Text, bool Persistent)>;
    using TLog = std::function<void(TB8ThreadDownloader*, const std::string& Text)>;
    using TProxy = std::function<void(TQHTTPQuery*)>;
    using TFinished = std::function<void(TB8ThreadDownloader*)>;

    explicit TB8ThreadDownloader(TB8UpdatePackages* Packages);
    ~TB8ThreadDownloader();
    TB8ThreadDownloader(const TB8ThreadDownloader&) = delete;
    TB8ThreadDownloader& operator=(const TB8ThreadDownloader&) = delete;

    // Starts a pass (the thread is made on the first); a pass already
    // running is left alone.
    void Resume();
    // Asks the thread to end: transfers and unpacking stop at their next
    // progress report. With Wait, returns when it has ended.
    void Terminate(bool Wait);
    bool Terminated() const { return TerminateFlag.load(); }
    bool IsRunning() const { return Running.load(); }
    void SetCancel(bool Value) { Cancel.store(Value); }
    void SetRestart(bool Value);
    std::string GetCurrentName(const std::string& Default) const;
    void ReportStatus(const std::string& Text, bool Force, bool Persistent, int MinIntervalMs);
    void Log(const std::string& Text);
    // The last pass's state code and error text (for tests and the log).
    int State() const { return StateCode.load(); }
    std::string ErrorText() const;
    // The query of the worker, for BeforePass: Terminate cancels it too. Only
    // the worker itself may use it (one request at a time per query).
    TQHTTPQuery* HttpQuery() const { return Query.get(); }
    // Whether the caller runs on this downloader's worker thread.
    bool OnWorkerThread() const;

    TStatus OnStatus;
    TLog OnLog;
    TProxy OnProxy;
    TFinished OnFinished;
    // Run on the worker at the start of each pass (the server queries); a
    // false answer ends the pass before any package.
    std::function<bool()> BeforePass;
    // The signed package text, kept in each finished package's folder under
    // this name so that the installer can check it again. Set on the worker
    // (by BeforePass).
    std::string PackageInfoText;
    std::string PackageInfoName = "BrakonPackageInfo.txt";
    int32_t ChunkSize = 100000;
    int TimeOut = 24000;
    // Where the files come from: an https address ending in "/" under which
    // "update/" + download source is fetched, and the CA file to trust
    // (empty: the system's).
    std::string BaseAddress;
    std::string CaFile;
    // For tests: the clock of the status reports, in milliseconds.
    std::function<int64_t()> Clock;

private:
    void Execute();
    int ProcessPackages();
    int ProcessPackage(TB8UpdatePackage* Package);
    bool DownloadPackage(TB8UpdatePackage* Package);
    bool DownloadFile(TB8UpdatePackageFile* File);
    bool TransferFile(const std::string& Url, const std::string& Folder, const std::string& DisplayName,
                      bool Resumable, const std::string& FileName, int64_t Limit);
    bool UnpackFile(TB8UpdatePackageFile* File, const std::string& RawPath, const std::string& UnpackedPath);
    bool UnzipFile(const std::string& Archive, const std::string& Folder, TB8UpdatePackageFile* File);
    bool DecompressFile(const std::string& Source, const std::string& Target, int64_t Limit);
    bool Stopping() const { return Cancel.load() || TerminateFlag.load(); }
    void SetState(int Code, const std::string& Error = std::string());

    TB8UpdatePackages* Packages;
    std::unique_ptr<TQHTTPQuery> Query;
    std::atomic<bool> Running{false};
    std::atomic<int> StateCode{0};
    std::atomic<bool> Cancel{false};
    std::atomic<bool> Restart{false};
    std::atomic<bool> TerminateFlag{false};
    mutable std::mutex Lock;
    std::condition_variable Wake;
    bool PassAsked = false;
    std::string Error;
    int64_t LastStatus = -1;
    TB8UpdatePackageFile* Current = nullptr;
    std::string ProgressPrefix;
    int FailedTransfers = 0;
    std::thread Thread;
};

// The checks the unpacker makes of an archive before it writes anything:
// every stored name is a safe relative name of a plain file, no link, and
// every listed entry is there. False with a reason otherwise.
bool CheckZipEntries(const std::string& Archive, const std::vector<std::string>& Listed, std::string& Why);
// Writes the listed entries (checked first) into Folder under their names.
// False when one could not be written whole, Progress answered false, or
// the entries together would pass Limit bytes (-1: none; Oversize is set).
bool ExtractZipEntries(const std::string& Archive, const std::string& Folder, const std::vector<std::string>& Listed,
                       int64_t Limit, bool& Oversize, const std::function<bool(int Percent)>& Progress);
// Decodes a bzip2 file (every stream in it) into Sink in pieces; Progress
// (percent of the source read) answers false to stop. 0 whole, 1 stopped,
// 2 unreadable or damaged, 3 more than Limit bytes (-1: none), 4 Sink failed.
int Bunzip2File(const std::string& Source, int64_t Limit, const std::function<bool(const char*, size_t)>& Sink,
                const std::function<bool(int Percent)>& Progress);
// Lower-case hex SHA-256 of what a bzip2 file or a zip archive's entry
// unpacks to; empty when it cannot be read whole within Limit bytes.
std::string Sha256OfBzip2File(const std::string& Source, int64_t Limit);
std::string Sha256OfZipEntry(const std::string& Archive, const std::string& Entry, int64_t Limit);
