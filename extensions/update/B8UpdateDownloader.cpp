/*
 * Runs package updates on one worker thread: Resume wakes Execute, which takes the package list
 * through ProcessPackages, ProcessPackage, DownloadPackage and DownloadFile, down to a transfer, a
 * hash check and an unpacking step. The steps report to each other through one state code, so the
 * code last set tells the caller whether to go on (13 a file done, 15 transferred, 20 unzipped, 25
 * decompressed). A package is built in a working folder and renamed to its final name when
 * complete. The free functions at file level check, unpack or hash zip and bzip2 data without
 * touching the downloader's state.
 */
#include "extensions/update/B8UpdateDownloader.h"

#include <bzlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <chrono>

#include "extensions/update/B8UpdatePackages.h"
#include "extensions/update/B8UpdateSignature.h"
#include "extensions/update/B8UpdateState.h"
#include "foundation/net/QHTTPQuery.h"
#include "platform/core/Files.h"
#include "platform/core/TempBeside.h"

namespace {

// Keeps the trailing delimiter, so the result can be joined to a name directly: "a/b.txt" gives
// "a/", and a name without a folder gives "".
std::string FolderOf(const std::string& path) {
    size_t i = path.size();
    while (i > 0 && !platform::IsPathDelimiter(path[i - 1])) --i;
    return path.substr(0, i);
}

std::string BareName(const std::string& path) { return path.substr(FolderOf(path).size()); }

// Stops at one character so that a bare root "/" stays a path instead of becoming empty.
std::string WithoutDelimiter(std::string s) {
    while (s.size() > 1 && platform::IsPathDelimiter(s.back())) s.pop_back();
    return s;
}

// Discards instead of closing, because zip_close would write back changes and these archives are
// just read.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// The downloader whose worker runs on this thread.
thread_local const TB8ThreadDownloader* tWorkerOf = nullptr;

// The handle is empty when the archive can't be opened, so callers must test it first; the libzip
// error code is dropped.
ZipHandle OpenZip(const std::string& archive) {
    int error = 0;
    return ZipHandle(zip_open(platform::NativePath(archive).c_str(), ZIP_RDONLY, &error));
}

} // namespace

// Goes through every entry of the archive, listed or not, so one bad name or link refuses the
// whole archive even if that entry would not be unpacked. Why is filled in on refusal and left
// alone on success.
bool CheckZipEntries(const std::string& Archive, const std::vector<std::string>& Listed, std::string& Why) {
    ZipHandle zip = OpenZip(Archive);
    if (!zip) {
        Why = "not a zip archive";
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Raw bytes, with no character set conversion, so the name checked here is the same form
        // that the lookups by name use.
        const char* raw = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        std::string name = raw ? raw : "";
        if (!name.empty() && name.back() == '/') name.pop_back();  // a folder entry
        if (!IsSafeArchiveEntryName(name)) {
            Why = "an entry leaves its folder (" + name + ")";
            return false;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Zip archives made on Unix keep the file mode in the upper 16 bits of the attributes:
        // 0xA1FF0000 gives mode 0xA1FF, whose type bits 0xA000 are S_IFLNK.
        if (zip_file_get_external_attributes(zip.get(), static_cast<zip_uint64_t>(i), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK) {
            Why = "an entry is a link (" + name + ")";
            return false;
        }
    }
    // The listed names come from the package information, not the archive, so they get the name
    // test too; a negative index means the archive has no such entry.
    for (const std::string& entry : Listed)
        if (!IsSafeArchiveEntryName(entry) || zip_name_locate(zip.get(), entry.c_str(), ZIP_FL_ENC_RAW) < 0) {
            Why = "a listed entry is missing (" + entry + ")";
            return false;
        }
    return true;
}

TB8ThreadDownloader::TB8ThreadDownloader(TB8UpdatePackages* List)
    : Packages(List), Query(std::make_unique<TQHTTPQuery>()) {}

// Joins the worker, since its thread function uses this object until it returns.
TB8ThreadDownloader::~TB8ThreadDownloader() { Terminate(true); }

// Asks for a pass and starts the thread on first use. Requests made while a pass runs merge into
// one further pass, and after Terminate nothing starts again.
void TB8ThreadDownloader::Resume() {
    std::lock_guard<std::mutex> g(Lock);
    if (TerminateFlag.load()) return;
    PassAsked = true;
    // Set here and not just by the worker, so a caller that asks right after Resume already sees
    // it running.
    Running.store(true);
    if (!Thread.joinable()) Thread = std::thread([this] { Execute(); });
    Wake.notify_all();
}

// Final: TerminateFlag is not cleared again here. With Wait it returns after the worker has ended,
// except when the worker itself calls it, as a thread can't join itself.
void TB8ThreadDownloader::Terminate(bool Wait) {
    {
        std::lock_guard<std::mutex> g(Lock);
        // Set under the lock, otherwise the worker could test its wait condition, miss the flag
        // and then sleep through the notification.
        TerminateFlag.store(true);
        Wake.notify_all();
    }
    // Closed, not only cancelled: a request the worker is just beginning
    // would clear a plain cancel and run its whole course.
    Query->Close();
    if (Wait && Thread.joinable() && Thread.get_id() != std::this_thread::get_id()) Thread.join();
}

// True breaks off the running pass and lets Execute begin another at once; false withdraws the
// restart but does not undo a cancel already given.
void TB8ThreadDownloader::SetRestart(bool Value) {
    Restart.store(Value);
    if (Value) {
        Cancel.store(true);
        Query->Cancel();
    }
}

std::string TB8ThreadDownloader::ErrorText() const {
    std::lock_guard<std::mutex> g(Lock);
    return Error;
}

// An empty text leaves the previous error in place, so ErrorText gives the last failure reported,
// even after later states without a text.
void TB8ThreadDownloader::SetState(int Code, const std::string& Text) {
    StateCode.store(Code);
    if (!Text.empty()) {
        std::lock_guard<std::mutex> g(Lock);
        Error = Text;
    }
}

std::string TB8ThreadDownloader::GetCurrentName(const std::string& Default) const {
    if (!Current) return Default;
    if (Current->Package) return Current->Package->DisplayName + " - " + Current->DisplayName;
    return Current->DisplayName;
}

// Drops reports that follow the last one too closely. With an interval of 1000 and the last report
// at 5000, one at 5999 is dropped and one at 6000 goes out; a forced one goes out regardless and
// restarts the interval.
void TB8ThreadDownloader::ReportStatus(const std::string& Text, bool Force, bool Persistent, int MinIntervalMs) {
    const int64_t now = Clock ? Clock()
                              : std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
    // A negative LastStatus means nothing was reported yet, so the first report passes.
    if (!Force && LastStatus >= 0 && now - LastStatus < MinIntervalMs) return;
    LastStatus = now;
    if (OnStatus) OnStatus(this, Text, Persistent);
}

void TB8ThreadDownloader::Log(const std::string& Text) {
    if (OnLog) OnLog(this, Text);
}

bool TB8ThreadDownloader::OnWorkerThread() const { return tWorkerOf == this; }

// The worker's loop: sleeps until a pass is asked for, runs it, repeats it while a restart is
// wanted, then sleeps again. Terminating leaves the loop from either place.
void TB8ThreadDownloader::Execute() {
    tWorkerOf = this;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(Lock);
            Wake.wait(g, [this] { return PassAsked || TerminateFlag.load(); });
            if (TerminateFlag.load()) break;
            // Cleared before the pass begins, so a Resume during the pass is kept as a request for
            // the next one.
            PassAsked = false;
        }
        do {
            Running.store(true);
            Restart.store(false);
            // A cancel left over from SetRestart was meant for the pass it ended; kept, it would
            // end the new one too.
            Cancel.store(false);
            FailedTransfers = 0;
            if (OnProxy) OnProxy(Query.get());
            // A BeforePass that answers false skips the packages, but the restart test and the
            // steps after the loop still run.
            if (!BeforePass || BeforePass()) ProcessPackages();
        } while (!TerminateFlag.load() && Restart.load());
        if (TerminateFlag.load()) break;
        // Called after a pass in which a transfer failed, not after each pass. The lock is not
        // held here, so the handler can call Resume or ErrorText, which take it.
        if (FailedTransfers > 0 && OnFinished) OnFinished(this);
        std::lock_guard<std::mutex> g(Lock);
        // Tested under the lock Resume uses: if a new pass was asked for meanwhile, Running stays
        // true without a gap.
        if (!PassAsked) Running.store(false);
    }
    Running.store(false);
}

// Takes the packages in list order and returns how many are complete, including those finished in
// an earlier pass. The folder clean-up at the end also runs when the loop was left early.
int TB8ThreadDownloader::ProcessPackages() {
    SetState(1);
    int complete = 0;
    try {
        for (int i = 0; i < Packages->Count(); ++i) {
            if (TerminateFlag.load()) {
                SetState(3);
                break;
            }
            TB8UpdatePackage* p = Packages->Package(i);
            const int r = ProcessPackage(p);
            if (r == 2) {
                SetState(7);
                ++complete;
                ReportStatus("Restart to complete update", true, true, 0);
                // Later packages wait until this one has been installed by a restart.
                if (p->RequiresRestart) {
                    SetState(4);
                    break;
                }
            } else if (r == 3) {
                SetState(8);
            } else {
                // Later packages are not tried before a required one is there.
                if (p->RequiredInstall) {
                    SetState(5);
                    break;
                }
                const int s = State();
                // These are the codes DownloadPackage sets on termination, exception or a missing
                // folder. A plain file failure such as 18 does not stop the loop, so one bad file
                // doesn't hold back the other packages.
                if (s == 9 || s == 10 || s == 11 || Restart.load()) break;
            }
        }
        // Download folders that no package of the list wants any more.
        std::vector<platform::DirEntry> entries;
        const std::string root = Packages->RootFolder();
        // With an empty list every update folder would look unwanted and be deleted, so the
        // clean-up needs at least one package as well as a known root.
        if (Packages->Count() > 0 && !root.empty() && platform::ListDirectory(root, entries))
            for (const platform::DirEntry& e : entries) {
                if (!e.isDir || !platform::MatchesMask(e.name, "UD_*")) continue;
                int32_t id = -1, version = -1;
                ParseUpdateName("UD", e.name, id, version);
                const TB8UpdatePackage* p = Packages->FindPackage(id);
                // A folder of version 3 goes when the list has version 5; one of version 5 or
                // newer stays.
                if (!p || version < p->Version) {
                    Log("Removed obselete update for update package ID = " + std::to_string(id) + " (" +
                        FormatUpdateVersion(version) + ")");
                    platform::DeleteTree(root + e.name);
                }
            }
    } catch (const std::exception&) {
        SetState(2, "An error occured while processing updates");
    }
    return complete;
}

// Returns the package's state after the attempt, with 2 for complete. A package in state 0 moves
// on if it is set to install by itself and its working folder can be made.
int TB8ThreadDownloader::ProcessPackage(TB8UpdatePackage* Package) {
    int r = Package->GetState();
    if (r == 0 && Package->AutoInstall && platform::ForceDirectories(Package->GetFolder(true))) r = 1;
    // The rename is the last step, so the final folder name appears once all files are in. It does
    // not replace an existing folder; if it fails the package stays at 1. The trailing delimiters
    // are removed because the folder itself is renamed.
    if (r == 1 && DownloadPackage(Package) &&
        platform::RenameFileNoReplace(WithoutDelimiter(Package->GetFolder(true)), WithoutDelimiter(Package->GetFolder(false))))
        r = 2;
    return r;
}

// Fetches or unpacks the files in order and stops at the first that does not reach state 13. True
// means that all files and the package information are in the working folder.
bool TB8ThreadDownloader::DownloadPackage(TB8UpdatePackage* Package) {
    SetState(6);
    bool result = false;
    const std::string folder = Package->GetFolder(true);
    platform::ForceDirectories(folder);
    if (!platform::DirectoryExists(folder)) {
        SetState(11, "Failed to create update directory");
        return false;
    }
    try {
        bool all = true;
        const int count = Package->FileCount();
        for (int i = 0; i < count; ++i) {
            if (TerminateFlag.load()) {
                SetState(9);
                all = false;
                break;
            }
            TB8UpdatePackageFile* f = Package->File(i);
            Current = f;
            switch (f->GetState()) {
            case 0:
            case 1:
                // The second of five files shows as "[2 of 5]".
                ProgressPrefix = "[" + std::to_string(i + 1) + " of " + std::to_string(count) + "]";
                DownloadFile(f);
                break;
            case 2:
                // The packed file is already here, so it is checked and unpacked without a new
                // transfer.
                if (UnpackFile(f, folder + f->GetFileName(true), folder + f->GetFileName(false))) SetState(13);
                break;
            default: SetState(13); break;
            }
            // The state is the one result looked at here; DownloadFile's return value is not used,
            // so each path for a finished file must end with 13.
            if (State() != 13) {
                all = false;
                break;
            }
        }
        // Written after the last file and before the folder is renamed; if it can't be written,
        // the package does not count as downloaded.
        if (all && !platform::WriteFileSafely(folder + PackageInfoName, PackageInfoText)) {
            SetState(18, "Unable to write " + folder + PackageInfoName);
            all = false;
        }
        if (all) {
            Log("Downloaded package " + Package->DisplayName + " (" + std::to_string(Package->Id) + ":" +
                FormatUpdateVersion(Package->Version) + ")");
            SetState(7);
            result = true;
            // These files go to the update root now, without waiting for the package to be
            // installed. The version is noted just for those whose move succeeded, and a failed
            // move does not fail the package.
            for (const auto& f : Package->Files) {
                if (!f->MoveToUpdateRoot) continue;
                const std::string target =
                    Packages->RootFolder() + (f->UpdateRootName.empty() ? f->SaveTarget : f->UpdateRootName);
                // Renamed over the old file in one step: a move that fails
                // (a file installed before has no unpacked copy here) keeps it.
                if (platform::RenameFile(folder + f->GetFileName(false), target)) f->StoreInstalledVersion();
            }
        }
    } catch (const std::exception&) {
        SetState(10, "An error occured while downloading update package " + Package->DisplayName);
    }
    // Points into the package list, so it is not kept beyond the work on this package.
    Current = nullptr;
    return result;
}

// Refuses a file without a hash or with an unsuitable source before any request is made, then
// transfers it, clears the old output and unpacks. Ends in 13 on success and otherwise keeps the
// code of the step that failed.
bool TB8ThreadDownloader::DownloadFile(TB8UpdatePackageFile* File) {
    SetState(12);
    try {
        const std::string folder = File->GetFolder(true);
        if (File->Sha256.empty()) {
            SetState(18, "No signed checksum for this file");
        } else if (!IsSafeArchiveEntryName(File->DownloadSource)) {
            // DownloadSource is appended to the server address, so it gets the same name test as
            // an archive entry.
            SetState(18, "The download source is no relative address");
        } else if (TransferFile(BaseAddress + "update/" + File->DownloadSource, folder, File->DisplayName, true,
                                File->GetFileName(true), File->PackedLimit())) {
            const std::string unpacked = folder + File->GetFileName(false);
            // For a file that needs no unpacking, UnpackFile judges the rename by whether the
            // target exists, so an old copy left here would pass for the new one.
            platform::DeleteFile(unpacked);
            if (platform::PathExists(unpacked))
                SetState(18, "Unable to delete " + unpacked);
            else if (UnpackFile(File, folder + File->GetFileName(true), unpacked))
                SetState(15);
        }
        // TransferFile also leaves 15, but unpacking replaces it on failure, so 15 at this point
        // means both steps succeeded.
        if (State() == 15) {
            Log("Downloaded " + File->DisplayName + " (" + std::to_string(File->FileId) + ":" +
                FormatUpdateVersion(File->Version) + ")");
            SetState(13);
            return true;
        }
        Log("Error downloading " + File->GetFileName(true) + ": " + ErrorText());
        return false;
    } catch (const std::exception&) {
        SetState(17, "An error occured while downloading update for " + File->DisplayName);
        return false;
    }
}

// Downloads under a marked temporary name beside the final one. Resumable turns on transfer in
// chunks and lets an earlier partial file be continued. Ends in 15, 16 (stopped), 17 (exception)
// or 18 (failed).
bool TB8ThreadDownloader::TransferFile(const std::string& Url, const std::string& Folder,
                                       const std::string& DisplayName, bool Resumable, const std::string& FileName,
                                       int64_t Limit) {
    SetState(14);
    try {
        Query->SetTls(true, CaFile);
        Query->SetSizeLimit(Limit);
        // The progress callback doubles as the place where a stop reaches a running transfer. It
        // is removed on both the normal and the exception path, as it belongs to this transfer
        // alone.
        Query->OnStatus = [this](const std::string&, TQHTTPQuery* q, double fraction) {
            if (Stopping()) {
                q->Cancel();
                return;
            }
            std::string text = "Downloading " + GetCurrentName("update");
            if (!ProgressPrefix.empty()) text += " " + ProgressPrefix;
            // The percentage is cut off, not rounded: 0.426 shows as 42%, and nothing is shown up
            // to 1%.
            if (fraction > 0.01) text += ": " + std::to_string(static_cast<int>(fraction * 100)) + "%";
            ReportStatus(text, false, false, 1000);
        };
        std::string error;
        const int rc = Query->DownloadResumable("", 0, Url, Folder + GetUpdateTempMarker() + FileName,
                                                Folder + FileName, !Resumable, Resumable ? ChunkSize : 0, TimeOut, "",
                                                "", error);
        Query->OnStatus = nullptr;
        if (rc == 0) {
            SetState(15);
            return true;
        }
        // A stopped transfer is not counted as failed, so it does not by itself lead to
        // OnFinished.
        if (rc == 1 || Stopping()) {
            SetState(16, "Download cancelled");
        } else {
            SetState(18, error);
            ++FailedTransfers;
        }
    } catch (const std::exception&) {
        Query->OnStatus = nullptr;
        SetState(17, DisplayName.empty() ? "An unknown download error occured"
                                         : "An error occured while downloading " + DisplayName);
    }
    return false;
}

bool TB8ThreadDownloader::UnpackFile(TB8UpdatePackageFile* File, const std::string& RawPath,
                                     const std::string& UnpackedPath) {
    // The file must be the one the signed text names before anything reads it.
    const int64_t limit = File->PackedLimit();
    // A file over its limit is not hashed at all; the empty hash then fails the comparison below.
    // A negative limit means none.
    const bool tooLarge = limit >= 0 && platform::FileSize(RawPath) > limit;
    const std::string hash = tooLarge ? std::string() : Sha256OfFile(RawPath, &TerminateFlag);
    // Empty is tested by itself, because a failed hash would otherwise equal an empty signed one.
    if (hash.empty() || hash != File->Sha256) {
        // A stop can break off the hashing, which says nothing about the file, so it is kept.
        if (Stopping()) {
            SetState(16, "Download cancelled");
            return false;
        }
        platform::DeleteFile(RawPath);
        SetState(18, "The file does not match its signed checksum (deleted)");
        Log("Error: " + BareName(RawPath) + " does not match its signed checksum - deleted");
        return false;
    }
    switch (File->UnpackType) {
    case 1:
        UnzipFile(RawPath, FolderOf(UnpackedPath), File);
        return State() == 20;
    case 2:
        DecompressFile(RawPath, UnpackedPath, File->UnpackedLimit());
        // Data that fails to decompress is deleted so it is not tried again; a stop gives 26 and
        // keeps it.
        if (State() == 27 || State() == 28) {
            Log("Error deflating file (source deleted): " + RawPath);
            platform::DeleteFile(RawPath);
        }
        return State() == 25;
    default:
        platform::RenameFile(RawPath, UnpackedPath);
        if (platform::FileExists(UnpackedPath)) return true;
        SetState(18, "Unable to rename " + UnpackedPath);
        return false;
    }
}

// Writes the listed entries and ignores others. The names are joined to Folder without a test, so
// CheckZipEntries must have accepted them before. After a failure the entries already written
// stay, and the caller removes them.
bool ExtractZipEntries(const std::string& Archive, const std::string& Folder, const std::vector<std::string>& Listed,
                       int64_t Limit, bool& Oversize, const std::function<bool(int Percent)>& Progress) {
    Oversize = false;
    ZipHandle zip = OpenZip(Archive);
    if (!zip) return false;
    int64_t total = 0;
    std::string buffer(1 << 16, '\0');
    for (size_t i = 0; i < Listed.size(); ++i) {
        const std::string target = Folder + Listed[i];
        platform::ForceDirectories(FolderOf(target));
        const zip_int64_t index = zip_name_locate(zip.get(), Listed[i].c_str(), ZIP_FL_ENC_RAW);
        zip_file_t* in = index < 0 ? nullptr : zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0);
        if (!in) return false;
        platform::File out;
        // Written beside its name (a new one, made exclusively) and renamed
        // when whole; made without execute permission.
        const std::string temp = platform::CreateTempFileBeside(target);
        bool good = !temp.empty() && out.Open(temp, platform::File::ForCreate);
        for (zip_int64_t n; good && (n = zip_fread(in, buffer.data(), buffer.size())) != 0;) {
            // Counts over all entries together: with a limit of 1000, entries of 600 and 500 bytes
            // fail in the second one, before the piece that crosses the limit is written.
            total += n;
            // Percent counts entries, not bytes: the third of four shows 50 throughout. A false
            // answer from Progress ends the unpacking.
            if (n < 0 || (Progress && !Progress(static_cast<int>(i * 100 / Listed.size())))) {
                good = false;
            } else if (Limit >= 0 && total > Limit) {
                Oversize = true;
                good = false;
            } else {
                good = out.Write(buffer.data(), static_cast<size_t>(n));
            }
        }
        zip_fclose(in);
        // Close comes first in the expression so the file is closed in any case, and a failing
        // close counts as a failed write.
        good = out.Close() && good;
        if (!good || !platform::RenameFile(temp, target)) {
            if (!temp.empty()) platform::DeleteFile(temp);
            return false;
        }
    }
    return true;
}

// Checks the archive, unpacks it and confirms that each listed file exists. A refused archive is
// deleted; one that merely fails to unpack is kept, but its output is removed.
bool TB8ThreadDownloader::UnzipFile(const std::string& Archive, const std::string& Folder, TB8UpdatePackageFile* File) {
    SetState(19);
    const std::vector<std::string>& listed = File->ZipEntries;
    auto removeListed = [&] {
        for (const std::string& e : listed) platform::DeleteFile(Folder + e);
    };
    try {
        std::string why;
        if (!CheckZipEntries(Archive, listed, why)) {
            platform::DeleteFile(Archive);
            SetState(23, "Failed to unpack " + File->DisplayName + ": " + why);
            Log("Error: refused archive " + BareName(Archive) + ": " + why);
            return false;
        }
        // Old copies must go first, or the count of present files below could include them.
        removeListed();
        bool oversize = false;
        const bool whole = ExtractZipEntries(
            Archive, Folder, listed, File->UnpackedLimit(), oversize, [&](int percent) {
                if (Stopping()) return false;
                ReportStatus("Unpacking " + GetCurrentName("update") + ": " + std::to_string(percent) + "%", false,
                             false, 1000);
                return true;
            });
        size_t present = 0;
        for (const std::string& e : listed) present += platform::FileExists(Folder + e) ? 1 : 0;
        if (whole && present == listed.size()) {
            // The archive stays: the installer checks the entries against it.
            SetState(20);
            return true;
        }
        SetState(Cancel.load() || TerminateFlag.load() ? 21 : 22,
                 oversize ? "The archive unpacks beyond its allowed size" : "Failed to unpack " + File->DisplayName);
        if (oversize) Log("Error: " + BareName(Archive) + " unpacks beyond its allowed size");
        removeListed();
    } catch (const std::exception&) {
        SetState(23, "Unknown error unpacking archive");
    }
    return false;
}

// Hands the unpacked data to Sink in pieces of up to 64 KB. Returns 0 when whole, 1 when Progress
// ended it, 2 for unreadable or damaged input, 3 beyond Limit and 4 when Sink refused. Sink may
// have received data before a failure, so the caller must discard it unless the result is 0.
int Bunzip2File(const std::string& Source, int64_t Limit, const std::function<bool(const char*, size_t)>& Sink,
                const std::function<bool(int Percent)>& Progress) {
    platform::File in;
    if (!in.Open(Source, platform::File::ForRead)) return 2;
    bz_stream z{};
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return 2;
    std::string inBuf(1 << 16, '\0'), outBuf(1 << 16, '\0');
    const int64_t sourceSize = in.SizeAtOpen();
    int64_t total = 0, read = 0;
    int result = 0;
    bool any = false, outputFull = false;
    int rc = BZ_OK;
    for (;;) {
        // A full output buffer may leave more to come without new input.
        if (z.avail_in == 0 && !outputFull) {
            const int64_t n = in.Read(inBuf.data(), inBuf.size());
            if (n < 0) result = 2;
            // End of input is no error yet; the test after the loop decides whether it came at a
            // stream's end.
            if (n <= 0) break;
            read += n;
            z.next_in = inBuf.data();
            z.avail_in = static_cast<unsigned>(n);
        }
        z.next_out = outBuf.data();
        z.avail_out = static_cast<unsigned>(outBuf.size());
        rc = BZ2_bzDecompress(&z);
        if (rc != BZ_OK && rc != BZ_STREAM_END) {
            result = 2;
            break;
        }
        const size_t produced = outBuf.size() - z.avail_out;
        outputFull = z.avail_out == 0;
        total += static_cast<int64_t>(produced);
        // Tested before Sink is called, so Sink never gets more than Limit bytes in total.
        if (Limit >= 0 && total > Limit) {
            result = 3;
            break;
        }
        if (produced && !Sink(outBuf.data(), produced)) {
            result = 4;
            break;
        }
        if (rc == BZ_STREAM_END) {
            any = true;
            // Another stream may follow, as the bzip2 command reads them.
            BZ2_bzDecompressEnd(&z);
            // The rest of the input buffer already belongs to the next stream, so its position is
            // saved before the decoder is reset and restored after.
            const unsigned left = z.avail_in;
            char* next = z.next_in;
            z = bz_stream{};
            if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return 2;
            z.next_in = next;
            z.avail_in = left;
            rc = BZ_OK;
        }
        // Based on input read: 65536 of 262144 bytes gives 25.
        if (Progress && !Progress(sourceSize > 0 ? static_cast<int>(read * 100 / sourceSize) : 100)) {
            result = 1;
            break;
        }
    }
    BZ2_bzDecompressEnd(&z);
    // Whole streams only: input that ends inside one is damaged.
    if (result == 0 && !(any && rc == BZ_OK && z.total_in_lo32 == 0 && z.total_in_hi32 == 0)) result = 2;
    return result;
}

// Hashes the unpacked data without writing it to disk; any failure, including passing Limit, gives
// an empty string.
std::string Sha256OfBzip2File(const std::string& Source, int64_t Limit) {
    TB8Sha256 hash;
    if (Bunzip2File(Source, Limit, [&](const char* data, size_t size) { hash.Add(data, size); return true; }, nullptr) != 0)
        return {};
    return hash.Final();
}

// Here Limit applies to this one entry, not to the whole archive as in ExtractZipEntries. An entry
// of zero length still gives a real hash, so an empty string means failure.
std::string Sha256OfZipEntry(const std::string& Archive, const std::string& Entry, int64_t Limit) {
    ZipHandle zip = OpenZip(Archive);
    if (!zip || !IsSafeArchiveEntryName(Entry)) return {};
    const zip_int64_t index = zip_name_locate(zip.get(), Entry.c_str(), ZIP_FL_ENC_RAW);
    zip_file_t* in = index < 0 ? nullptr : zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0);
    if (!in) return {};
    TB8Sha256 hash;
    std::string buffer(1 << 16, '\0');
    int64_t total = 0;
    bool good = true;
    for (zip_int64_t n; good && (n = zip_fread(in, buffer.data(), buffer.size())) != 0;) {
        total += n;
        // A read error or an exceeded limit stops before the piece is hashed, and the partial hash
        // is then thrown away.
        good = n > 0 && (Limit < 0 || total <= Limit);
        if (good) hash.Add(buffer.data(), static_cast<size_t>(n));
    }
    zip_fclose(in);
    return good ? hash.Final() : std::string();
}

// Ends in 25 when the output is whole, 26 when stopped, 27 when unpacking failed and 28 after an
// exception, which includes a target that can't be created. UnpackFile uses these codes to decide
// whether the source is kept.
bool TB8ThreadDownloader::DecompressFile(const std::string& Source, const std::string& Target, int64_t Limit) {
    SetState(24);
    platform::DeleteFile(Target);
    try {
        platform::File out;
        if (!out.Open(Target, platform::File::ForCreate)) throw std::runtime_error("open");
        const int result = Bunzip2File(
            Source, Limit, [&](const char* data, size_t size) { return out.Write(data, size); },
            [&](int percent) {
                if (Stopping()) return false;
                ReportStatus("Deflating " + GetCurrentName("update") + ": " + std::to_string(percent) + "%", false,
                             false, 1000);
                return true;
            });
        // Closing comes before the result is tested, so the file is no longer open when a bad
        // output is deleted below.
        const bool ok = out.Close() && result == 0;
        if (ok) {
            // The source stays beside its output: the installer checks the
            // output against it (the source is what the text signs).
            SetState(25);
            return true;
        }
        platform::DeleteFile(Target);
        SetState(Stopping() ? 26 : 27, result == 3 ? "The file unpacks beyond its allowed size"
                                                   : "Failed to extract " + GetCurrentName("update"));
    } catch (const std::exception&) {
        platform::DeleteFile(Target);
        SetState(28, "An unknow error occured during file extraction");
    }
    return false;
}
