#pragma once
// Keeps the program's data current: asks the update server (https only) for
// the signed package information, runs the downloader, installs finished
// packages at the next start through the catalogue and the state file, and
// keeps the update log.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "extensions/update/B8UpdatePackages.h"

class TB8ThreadDownloader;
class TQHTTPQuery;

// Ends, from another thread, the server queries made under it (the update
// window's, which run on a thread of their own): Stop closes the running
// ones and refuses every later one.
class TB8UpdateQueryStop {
public:
    void Stop();
    bool Stopped() const;
    // False (and nothing is noted) once stopped.
    bool Enter(TQHTTPQuery* Query);
    void Leave(TQHTTPQuery* Query);

private:
    mutable std::mutex Lock;
    bool IsStopped = false;
    std::vector<TQHTTPQuery*> Running;
};
namespace platform {
class TGuiThreadCaller;
}

class TB8ControlerUpdate {
public:
    TB8ControlerUpdate();
    virtual ~TB8ControlerUpdate();
    TB8ControlerUpdate(const TB8ControlerUpdate&) = delete;
    TB8ControlerUpdate& operator=(const TB8ControlerUpdate&) = delete;
    static TB8ControlerUpdate* Instance();
    static TB8ControlerUpdate* AccessInstance(int Request);
    static void ReleaseInstance();

    // Installation settings: the server's https address (ending in "/"), its
    // Ed25519 public key, the CA file to trust (empty: the system's) and the
    // installation's identifier. Without address or key nothing is fetched.
    std::string BaseAddress;
    std::string PublicKey;
    std::string CaFile;
    std::string InstallationId;
    std::string ProgramVersionText = "8.42";
    // "Auto-update program" and "Auto-retry when download fails".
    std::function<bool()> AutoUpdate;
    std::function<bool()> AutoRetry;
    // Arms the re-check timer; OnRecheckTimer is its handler.
    std::function<void(int Ms)> StartRetryTimer;

    void SetUpdateFolder(const std::string& Folder);
    std::string GetUpdateFolder() const { return Folder; }
    std::string GetUpdateInfoFileName() const { return Folder + "BrakonUpdateInfo.dat"; }
    std::string GetLogFileName() const { return Folder + "BrakonUpdate.log"; }
    static std::string SignedTextFileName() { return "BrakonPackageInfo.txt"; }

    // The log keeps its newest part: a write that takes it past LogCapBytes
    // cuts it back to its last LogKeepBytes; a read takes at most the last
    // LogCapBytes and, of those, the last LogReadLines lines.
    static constexpr int64_t LogCapBytes = 2 * 1024 * 1024;
    static constexpr int64_t LogKeepBytes = 1024 * 1024;
    static constexpr size_t LogReadLines = 10000;
    void WriteLog(void* Sender, const std::string& Message);
    bool ReadLog(void* Sender, std::vector<std::string>& Lines, std::string& ErrorText);
    void ClearLog(void* Sender);

    // GET of a text page over https: "" on success.
    std::string HttpGetText(const std::string& Url, std::string& Body, TB8UpdateQueryStop* Stop = nullptr);
    // GET of a file over https into Target (kept only when it came whole
    // and within Limit bytes): "" on success.
    std::string HttpGetFile(const std::string& Url, const std::string& Target, int64_t Limit,
                            TB8UpdateQueryStop* Stop = nullptr);
    // The information query: 0 with the information file's address; 1 the
    // query failed; 2 the server's error (its text); 255 an answer of another
    // form; 4 an address that is not https on the update server's own host.
    int FetchUpdateInfoUrl(std::string& Address, std::string& ErrorText, TB8UpdateQueryStop* Stop = nullptr);
    // The information file into GetUpdateInfoFileName(): the code above, or
    // 3 when the file did not come. Fetched once a run: after a success,
    // later calls answer 0 at once.
    int DownloadUpdateInformation(std::string& ErrorText, TB8UpdateQueryStop* Stop = nullptr);
    // Whether Address is https on the host (and port) of BaseAddress.
    bool OnUpdateServer(const std::string& Address) const;
    bool PackageListParsed() const;
    bool FetchPackageList(bool Force, std::string& ErrorText, TB8UpdateQueryStop* Stop = nullptr);
    bool LoadPackageInformation(bool Force, TB8UpdateQueryStop* Stop = nullptr);
    bool CheckUpdateFolderWritable(bool Force);
    int32_t DaysSinceLastCheck();
    bool IsDownloaderRunning() const;
    bool StartDownloader();
    void StopDownloader(bool Wait);
    void ResumeUpdate();
    void RequestPackageDownload(const std::string& Text);
    void CheckForUpdates(bool Force);
    void OnRecheckTimer();
    void OnDownloaderFinished();
    void RegisterMessageHandlers();

    int InstallDownloadedPackages();
    int InstallPackageFolder(const std::string& PackageFolder);
    bool InstallUpdateFile(const std::string& Path, std::string& Target);
    // Whether Name in a finished folder is the file the signed text names:
    // a stored file has its signed hash; a zip entry or bzip2 output is what
    // the download kept beside it (checked once against its signed hash,
    // noted in RawChecked) unpacks to.
    static bool MatchesSignedFile(const std::string& PackageFolder, const TB8UpdatePackageFile& File,
                                  const std::string& Name, std::set<const TB8UpdatePackageFile*>& RawChecked);

    TB8UpdatePackages& Packages() { return List; }
    TB8ThreadDownloader* Downloader() const { return Thread.get(); }

private:
    bool ServerSet(std::string& Why) const;
    // The last Bytes of a file, from the first line start within them.
    static bool ReadLogTail(const std::string& Path, int64_t Bytes, std::string& Tail);
    void PostStatus(const std::string& Text, bool Persistent);
    bool BeforePass();

    mutable std::recursive_mutex Lock;
    // Held while the package information is fetched and parsed: the window
    // (GUI thread) and the worker may both ask for it first.
    mutable std::recursive_mutex FetchLock;
    std::unique_ptr<TB8ThreadDownloader> Thread;
    std::unique_ptr<platform::TGuiThreadCaller> Caller;
    TB8UpdatePackages List;
    std::string SignedText;
    std::vector<std::string> CachedLines;
    std::atomic<bool> ListBusy{false};
    bool InfoFetched = false;
    std::atomic<bool> InfoFileDownloaded{false};
    std::atomic<int> QueryNumber{0};
    // Read without the fetch lock: the window's pages ask while a fetch may run.
    std::atomic<bool> ListParsed{false};
    bool WritableTested = false;
    bool Writable = false;
    std::atomic<bool> StartLinePending{false};
    std::string Folder;
};
