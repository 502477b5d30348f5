/*
 * Opens compiled containers, keeps their directories in memory and reads a vector layer's data-set
 * roots out of them. The controller shares ownership of one reference per container name; a
 * reference resolves the name to a path and owns the opened file, which holds header, directory
 * and a reopenable stream. Reload rebuilds the list and opens the containers, after which the
 * streams are closed but the directories stay, so a member lookup needs no disk access.
 * LoadLayerData goes from member name to directory entry to file offset, reopening the stream on
 * demand. A container must have been opened before its members can be found.
 */
#include "mapdata/modules/DMXCompiledFile.h"
#include "platform/core/Bytes.h"

#include <algorithm>
#include <cstring>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXStream.h"
#include "platform/core/Files.h"

namespace {

void Log(int log, int16_t code, const std::string& text) {
    TQAppControl::Instance()->LogMessage(log, code, false, text);
}

} // namespace

// ---- TDMXCompiledFile -------------------------------------------------------

TDMXCompiledFile::TDMXCompiledFile(TDMXCompiledFileRef* ref) : TQCCompiledFile(ref) {}

// Defined here because the header only forward-declares TDMXFileStream, and destroying the
// unique_ptr needs the complete type.
TDMXCompiledFile::~TDMXCompiledFile() = default;

// Does not open anything: a closed stream gives null, so LoadLayerData runs EnsureStream first.
// The file keeps ownership of the returned stream.
std::istream* TDMXCompiledFile::GetStream() { return Stream && Stream->IsOpen() ? Stream.get() : nullptr; }

bool TDMXCompiledFile::EnsureStream() {
    if (Stream && Stream->IsOpen()) return true;
    // Without a directory read from FileName there is nothing to reopen; Close clears both.
    if (!Opened) return false;
    // A stream closed after an earlier pass is opened again: its buffer and
    // what it learnt of the record sizes are kept.
    if (!Stream) Stream = std::make_unique<TDMXFileStream>();
    return Stream->Open(FileName);
}

// Keeps the stream object and the directory, so EnsureStream can reopen the same file later. Close
// is the full reset.
void TDMXCompiledFile::CloseStream() {
    if (Stream) Stream->Close();
}

// A non-zero version only switches the check on; the comparison is between the version word now on
// disk and the one kept in Header at opening. True is also the answer when the file is not opened
// or its stream cannot be opened. The stream is left open afterwards.
bool TDMXCompiledFile::CheckVersion(int32_t version) {
    if (version == 0 || !Opened || !EnsureStream()) return true;
    // The header is read again from the start of the file, wherever the
    // stream stood, and the position is kept for the caller.
    const int64_t here = Stream->rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    uint8_t header[kDMXHeaderSize];
    const bool ok = SeekStream(*Stream, 0) && ReadStreamBytes(*Stream, header, sizeof header);
    if (here >= 0) SeekStream(*Stream, here);
    // A header that can no longer be read counts as a different version, which makes the
    // reference's Open reload the container.
    return ok && platform::GetLE16(header) == platform::GetLE16(Header);
}

void TDMXCompiledFile::Close() {
    Stream.reset();
    Opened = false;
    Directory.clear();
    DataStart = 0;
    FileSize = 0;
    FileName.clear();
    std::memset(Header, 0, sizeof Header);
}

uint16_t TDMXCompiledFile::GetFileVersion() const { return platform::GetLE16(Header); }

int TDMXCompiledFile::GetEntryCount() const { return static_cast<int>(Directory.size() / kDMXEntrySize); }

// Indexes are 1-based: entry 2 starts at byte 64 of Directory, which is byte 76 of the file. The
// pointer goes into Directory and is valid only until Close or ReadDirectory replaces it.
const uint8_t* TDMXCompiledFile::Entry(int index) const {
    if (!Opened || index < 1 || index > GetEntryCount()) return nullptr;
    return Directory.data() + static_cast<size_t>(index - 1) * kDMXEntrySize;
}

std::string TDMXCompiledFile::GetEntryName(int index) const {
    const uint8_t* e = Entry(index);
    if (!e) return {};
    // The length byte comes from the file, so it is capped: a stored 200 would otherwise run past
    // the 51-character field into the offset and size.
    const size_t length = std::min<size_t>(e[0], kDMXMaxNameLength);
    return std::string(reinterpret_cast<const char*>(e + 1), length);
}

bool TDMXCompiledFile::IsEntrySound(int index) const {
    const uint8_t* e = Entry(index);
    if (!e || e[0] > kDMXMaxNameLength) return false;
    // The sum is done in 64 bits so that two large 32-bit fields cannot wrap round. With 3 entries
    // the data starts at 204; in a file of 1000 bytes, a member at offset 700 may have 96 bytes
    // (204 + 700 + 96 = 1000) but not 97.
    const int64_t start = DataStart + platform::GetLE32(e + 52);
    return start + static_cast<int64_t>(platform::GetLE32(e + 56)) <= FileSize;
}

int TDMXCompiledFile::FindEntry(const std::string& name) {
    const std::string wanted = TrimBlanks(name);
    if (!Opened || wanted.empty()) return -1;
    const int count = GetEntryCount();
    for (int i = 1; i <= count; ++i) {
        const uint8_t* e = Entry(i);
        // Comparing the length byte first rejects most names cheaply. An unsound entry is skipped
        // rather than ending the search, so a later sound entry of the same name can still be
        // found. Only the wanted name was trimmed; blanks in a stored name count.
        if (e[0] != wanted.size() || !IsEntrySound(i)) continue;
        if (SameTextAscii(std::string_view(reinterpret_cast<const char*>(e + 1), e[0]), wanted)) return i;
    }
    return -1;
}

// The result counts from the start of the file, ready for seeking. Zero means a bad index and
// cannot be a real offset, since the data area starts at byte 12 or later. Soundness is not
// checked here; FindEntry returns only sound entries.
int64_t TDMXCompiledFile::GetEntryOffset(int index) {
    const uint8_t* e = Entry(index);
    return e ? DataStart + platform::GetLE32(e + 52) : 0;
}

// Zero stands both for a bad index and for an empty member.
int64_t TDMXCompiledFile::GetEntrySize(int index) {
    const uint8_t* e = Entry(index);
    return e ? platform::GetLE32(e + 56) : 0;
}

bool TDMXCompiledFile::ReadDirectory(std::istream& stream, int64_t size, uint16_t supportedVersion,
                                     bool ignoreVersion, bool& reported, const std::string& fileName) {
    // The old directory is dropped first, so a failure on the way leaves the container closed,
    // though Header may already hold the new bytes. OpenContainer then clears those through Close.
    Opened = false;
    Directory.clear();
    if (!SeekStream(stream, 0) || !ReadStreamBytes(stream, Header, sizeof Header)) return false;
    const uint16_t version = platform::GetLE16(Header);
    if (!ignoreVersion && version > supportedVersion) {
        // The flag belongs to the caller and outlives this call, so repeated attempts on the same
        // refused file log one message until the reference resets it.
        if (!reported) {
            Log(0, 23, fileName + " (" + std::to_string(version) + "/" + std::to_string(supportedVersion) + ")");
            reported = true;
        }
        return false;
    }
    // The directory must lie inside the file before any of it is taken; a
    // short one leaves the container closed.
    const uint64_t count = platform::GetLE32(Header + 4);
    // Widened to 64 bits before multiplying: the largest 32-bit count times 64 would overflow 32
    // bits and could pass the size test below as a small number.
    const uint64_t directorySize = count * kDMXEntrySize;
    // A negative size is taken as 0 and refused, as even the header does not fit. This test also
    // bounds the allocation that follows by the file's size.
    if (static_cast<uint64_t>(kDMXHeaderSize) + directorySize > static_cast<uint64_t>(std::max<int64_t>(size, 0)))
        return false;
    std::vector<uint8_t> directory(directorySize);
    if (!SeekStream(stream, kDMXHeaderSize) || !ReadStreamBytes(stream, directory.data(), directory.size()))
        return false;
    // The members are set only after the whole directory has been read, with Opened last, so a
    // short read cannot leave a half-filled directory marked as opened.
    Directory = std::move(directory);
    DataStart = kDMXHeaderSize + static_cast<int64_t>(directorySize);
    FileSize = size;
    FileName = fileName;
    Opened = true;
    return true;
}

bool TDMXCompiledFile::OpenContainer(const std::string& fileName, uint16_t supportedVersion,
                                     bool ignoreVersion, bool& reported) {
    Close();
    if (!platform::FileExists(fileName)) return false;
    try {
        auto stream = std::make_unique<TDMXFileStream>();
        if (!stream->Open(fileName)) return false;
        Stream = std::move(stream);
        uint8_t header[kDMXHeaderSize];
        if (!ReadStreamBytes(*Stream, header, sizeof header)) {
            Close();
            return false;
        }
        const uint16_t version = platform::GetLE16(header);
        // Checks run only for a version that will be accepted; a newer one goes straight to
        // ReadDirectory, which refuses and reports it. A true answer from VerifyStream leads to a
        // fresh stream and does not itself decide whether the container opens.
        if (ignoreVersion || version <= supportedVersion) {
            TQControlerCME* controler = Ref ? static_cast<TDMXCompiledFileRef*>(Ref)->GetControler() : nullptr;
            if (controler && controler->VerifyStream(fileName, version, *Stream)) {
                // A check that read from the stream leaves it anywhere: start over.
                auto again = std::make_unique<TDMXFileStream>();
                if (!again->Open(fileName)) {
                    Close();
                    return false;
                }
                Stream = std::move(again);
            }
        }
        ReadDirectory(*Stream, Stream->FileSize(), supportedVersion, ignoreVersion, reported, fileName);
    } catch (...) {
        // An exception, for instance from allocating the directory, ends as an ordinary failure
        // with all state reset.
        Close();
        return false;
    }
    CloseStream();
    if (!Opened) Close();
    return Opened;
}

// ---- TDMXCompiledFileRef ----------------------------------------------------

TDMXCompiledFileRef::TDMXCompiledFileRef(TQControlerCME* owner, int32_t version, const std::string& name)
    : TQCCompiledFileRef(owner, version, name), Name(TrimBlanks(name)),
      Version(static_cast<uint16_t>(version)) {}

TDMXCompiledFileRef::~TDMXCompiledFileRef() = default;

// The constructor accepts only a TQControlerCME as owner, which is what makes the downcast valid.
TQControlerCME* TDMXCompiledFileRef::GetControler() const { return static_cast<TQControlerCME*>(Owner); }

bool TDMXCompiledFileRef::LocateFile(const std::string& name, std::string& path) {
    return TQAppControl::Instance()->LocateFile(name, false, path, 1, 3, "CME");
}

bool TDMXCompiledFileRef::ResolvePath() {
    if (!Path.empty() && platform::FileExists(Path)) return true;
    std::string found;
    // The returned flag is not used, because an override may fill the path without the file being
    // there; existence is tested on the path itself.
    LocateFile(Name, found);
    if (!found.empty() && platform::FileExists(found)) {
        Path = found;
        return true;
    }
    Path.clear();
    return false;
}

// Version 0 skips the header test and deletes whatever Path names. Otherwise a header version of
// 9000 is deleted for 10000, while 10000 itself is kept, as is a file whose header cannot be read.
bool TDMXCompiledFileRef::DeleteIfOlder(int32_t version) {
    if (Path.empty() || !platform::FileExists(Path)) return false;
    if (version != 0) {
        TDMXFileStream stream;
        uint8_t header[kDMXHeaderSize];
        if (!stream.Open(Path) || !ReadStreamBytes(stream, header, sizeof header)) return false;
        if (platform::GetLE16(header) >= version) return false;
    }
    // The opened container lets go of its stream before the deletion, since some platforms refuse
    // to delete a file that is in use. The local stream above has already ended with its block.
    if (File) File->Close();
    if (!platform::DeleteFile(Path)) return false;
    Path.clear();
    return true;
}

// More than a query: a closed stream is opened if the container's directory has been read.
bool TDMXCompiledFileRef::IsStreamOpen() { return File && File->EnsureStream(); }

// Without release the directory survives and members can still be looked up. With release the file
// object is destroyed, so pointers obtained from GetDMXFile become invalid and Open has to build a
// new one.
void TDMXCompiledFileRef::CloseFile(bool release) {
    if (!File) return;
    File->CloseStream();
    if (release) {
        File->Close();
        File.reset();
    }
}

// Reuses an opened container while its file exists and its version word is unchanged; otherwise
// closes it and tries to open again. The changed flag speaks only of a container that was open
// before, so a first opening leaves it false.
bool TDMXCompiledFileRef::Open(bool& changed, bool& versionDiffers, bool ignoreVersion) {
    changed = false;
    versionDiffers = false;
    if (File && File->IsOpened()) {
        const bool vanished = !platform::FileExists(File->GetFileName());
        const bool otherVersion = !vanished && !File->CheckVersion(Version);
        if (!vanished && !otherVersion) return true;
        changed = true;
        versionDiffers = otherVersion;
        // The missing and version messages may appear again after a change. OpeningReported is not
        // reset, so the opening message is logged once per reference.
        MissingReported = false;
        VersionReported = false;
        File->Close();
    }
    if (ResolvePath()) {
        if (!File) File = std::make_unique<TDMXCompiledFile>(this);
        if (!OpeningReported) {
            Log(2, 2, Name);
            OpeningReported = true;
        }
        // A failed opening keeps the File object in its closed state, and the next call tries
        // again.
        File->OpenContainer(Path, Version, ignoreVersion, VersionReported);
    } else {
        if (!MissingReported) {
            Log(1, 3, Name);
            MissingReported = true;
        }
        if (File) {
            File->Close();
            File.reset();
        }
    }
    return File && File->IsOpened();
}

// ---- TQControlerCME ---------------------------------------------------------

TQControlerCME* TQControlerCME::Instance(CreateFn create) {
    return dynamic_cast<TQControlerCME*>(TQCompiledFileControler::Instance(
        create ? create : []() -> TQCompiledFileControler* { return new TQControlerCME(); }));
}

TQControlerCME::TQControlerCME() = default;

TQControlerCME::~TQControlerCME() = default;

// Counts from 0, unlike the 1-based directory entries.
TDMXCompiledFileRef* TQControlerCME::GetRef(int index) const {
    return index >= 0 && index < static_cast<int>(Refs.size()) ? Refs[static_cast<size_t>(index)].get() : nullptr;
}

TDMXCompiledFileRef* TQControlerCME::FindRef(const std::string& name) const {
    const std::string wanted = TrimBlanks(name);
    for (const auto& ref : Refs)
        if (SameTextAscii(ref->GetName(), wanted)) return ref.get();
    return nullptr;
}

// Turns a plain pointer into the shared ownership held in Refs, which SetContainer needs; null
// when the reference is not in the list.
std::shared_ptr<TDMXCompiledFileRef> TQControlerCME::GetSharedRef(const TDMXCompiledFileRef* ref) const {
    for (const auto& r : Refs)
        if (r.get() == ref) return r;
    return nullptr;
}

void TQControlerCME::GetFileNames(std::vector<std::string>& list) const {
    list.clear();
    for (const auto& ref : Refs) list.push_back(ref->GetName());
}

std::unique_ptr<TDMXCompiledFileRef> TQControlerCME::NewFileRef(int32_t version, const std::string& name) {
    return std::make_unique<TDMXCompiledFileRef>(this, version, name);
}

TQCCompiledFileRef* TQControlerCME::AddFile(const std::string& name, int32_t version) {
    // An existing reference is returned as it is, and its version is not updated to the one passed
    // in.
    if (TDMXCompiledFileRef* existing = FindRef(name)) return existing;
    // NewFileRef is virtual, so a derived controller decides the reference type and thereby how
    // containers are located.
    Refs.push_back(NewFileRef(version, name));
    return Refs.back().get();
}

bool TQControlerCME::RemoveFile(const std::string& name) {
    for (auto it = Refs.begin(); it != Refs.end(); ++it) {
        if (!SameTextAscii((*it)->GetName(), TrimBlanks(name))) continue;
        (*it)->CloseFile(true);
        // The file was released before this because another shared owner may keep the reference
        // itself alive. Erasing invalidates the iterator, so the loop must end here.
        Refs.erase(it);
        return true;
    }
    return false;
}

// Verifications go together with the references, so after a Reload they have to be added again.
void TQControlerCME::Clear() {
    Refs.clear();
    Verifications.clear();
}

void TQControlerCME::Close() { Clear(); }

void TQControlerCME::AddVerification(const std::string& name, int32_t version, int64_t size, uint32_t) {
    AddVerification(TDMXCompiledFileVerification{name, version, size, nullptr});
}

void TQControlerCME::AddVerification(const TDMXCompiledFileVerification& verification) {
    Verifications.push_back(verification);
}

int TQControlerCME::Verify(const std::string& fileName, int32_t version, std::istream* stream) {
    return stream && VerifyStream(fileName, version, *stream) ? 1 : 0;
}

bool TQControlerCME::VerifyStream(const std::string& fileName, int32_t version, std::istream& stream) {
    if (Verifications.empty()) return false;
    const int64_t size = GetStreamSize(stream);
    const std::string bare = ExtractFileName(fileName);
    bool answered = false;
    for (const TDMXCompiledFileVerification& v : Verifications) {
        // Size and version are compared before the name, and a VersionKey of -1 accepts any
        // version. The loop does not stop at the first answer, so all matching callbacks run.
        if (v.FileSize != size || (v.VersionKey != -1 && v.VersionKey != version)) continue;
        if (!SameTextAscii(v.FileName, bare) || !v.Callback) continue;
        if (v.Callback(stream, fileName)) answered = true;
    }
    return answered;
}

void TQControlerCME::CloseStreams(bool release) {
    for (const auto& ref : Refs) ref->CloseFile(release);
}

bool TQControlerCME::CloseFileStream(const std::string& name, bool release) {
    TDMXCompiledFileRef* ref = FindRef(name);
    if (!ref) return false;
    ref->CloseFile(release);
    return true;
}

bool TQControlerCME::NotifyFile(const std::string& name) {
    TDMXCompiledFileRef* ref = FindRef(name);
    if (!ref) return false;
    bool changed = false, versionDiffers = false;
    const bool opened = ref->Open(changed, versionDiffers, IgnoreVersionFlag != 0);
    // A container replaced by one of another version that opens well arrives here with both opened
    // and failed true; a vanished one has opened false and failed true.
    if (changed) FileOpened(ref, changed, opened, !opened || versionDiffers);
    // Closes only the stream, so the directory stays ready for lookups.
    ref->CloseFile(false);
    return opened;
}

void TQControlerCME::OpenAll(bool report) {
    for (const auto& ref : Refs) {
        bool changed = false, versionDiffers = false;
        const bool opened = ref->Open(changed, versionDiffers, IgnoreVersionFlag != 0);
        // With report set, the hook also hears of unchanged containers. It runs while Refs is
        // being iterated, so an override must not add or remove references.
        if (changed || report) FileOpened(ref.get(), changed, opened, !opened || versionDiffers);
    }
    // Needed for containers that were already open: their version check reopens the stream and
    // leaves it so.
    CloseStreams(false);
}

// GetContainerFileNames adds nothing in the base class, so a plain TQControlerCME ends up with no
// references; derived controllers supply the names.
void TQControlerCME::Reload() {
    Clear();
    std::vector<std::string> names;
    GetContainerFileNames(names);
    for (const std::string& name : names) AddFile(name, kDMXSupportedVersion);
    OpenAll(true);
}

// ---- product classes --------------------------------------------------------

bool TB8DMXCompiledFileRef::LocateFile(const std::string& name, std::string& path) {
    path = TQControlerIO::Instance()->FindCMEFile(name);
    return !path.empty() && platform::FileExists(path);
}

TB8ControlerCME::TB8ControlerCME() {
    // The handler captures this, so it has to be removed before the object is gone; Close and the
    // destructor both see to that, and Subscribed keeps it from being done twice.
    TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgAppShown, msgProjectionSwitchCompiledData},
                                                  [this](void*) { Reload(); });
    Subscribed = true;
}

TB8ControlerCME::~TB8ControlerCME() {
    if (Subscribed)
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

void TB8ControlerCME::Close() {
    // Unsubscribing comes before the list is emptied, as a message arriving later would fill it
    // again through Reload.
    if (Subscribed) {
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
        Subscribed = false;
    }
    TQControlerCME::Close();
}

std::unique_ptr<TDMXCompiledFileRef> TB8ControlerCME::NewFileRef(int32_t version, const std::string& name) {
    return std::make_unique<TB8DMXCompiledFileRef>(this, version, name);
}

void TB8ControlerCME::GetContainerFileNames(std::vector<std::string>& list) {
    // This call clears the list, so the demo name must be added after it. The order also matters
    // for lookups: LoadLayerData takes the first container holding a member, so the standard ones
    // win over the demo container.
    ListCMECatalogueFiles(list);
    // The demo map's container follows the standard ones.
    const bool webMercator = TQControlerMapDataProjection::Instance()->CurrentProjection == mpEPSG3857;
    list.push_back(DemoContainerName(webMercator ? "WM" : "TM"));
}

// The prefix goes directly before each name, giving for instance "TMBNNIStd.cme". Six names
// result, or seven with Web Mercator.
void ListCMECatalogueFiles(std::vector<std::string>& list, const std::string& prefix, bool webMercator) {
    list.clear();
    for (const char* name : {"BNNIDyn.cme", "BNSIDyn.cme", "BNNIStd.cme", "BNSIStd.cme"})
        list.push_back(prefix + name);
    if (webMercator) list.push_back(prefix + "BNOStd.cme");
    list.push_back(prefix + "BNSeaBedContours.cme");
    list.push_back(prefix + "BNConsAreas.cme");
}

void ListCMECatalogueFiles(std::vector<std::string>& list) {
    const TQControlerMapDataProjection* projection = TQControlerMapDataProjection::Instance();
    const bool webMercator = projection->CurrentProjection == mpEPSG3857;
    ListCMECatalogueFiles(list, webMercator ? "WM" : "TM", webMercator);
}

// A layer that is not a TDMOLayerProxy, null included, has no permission flag of its own and
// follows the enabled flag alone.
bool TQControlerCME::AllowFileData(TQCItem* layer) {
    if (!GetEnabled(0)) return false;
    const auto* dmoLayer = dynamic_cast<const TDMOLayerProxy*>(layer);
    return !dmoLayer || dmoLayer->AllowLoadFromFile != 0;
}

bool TQControlerCME::LoadLayerData(TDMOLayerProxy* layer, TDMXCompiledFileRef* ref, bool closeAfter) {
    if (!layer) return false;
    // The old roots go first, so a layer whose names can no longer be read ends up empty, not with
    // stale data.
    layer->ClearChildren();
    bool any = false;
    for (const std::string& name : layer->GetFileNames()) {
        TDMOProxyRoot* root = nullptr;
        if (AllowFileData(layer)) {
            std::string path;
            TQAppControl::Instance()->LocateFile(name, false, path, 1, 3, "DMD");
            if (!path.empty() && platform::FileExists(path)) {
                TDMXFileStream stream;
                if (stream.Open(path)) {
                    TQCItem* item = ReadDataSetCell(stream, layer, 0, 0, 0);
                    root = dynamic_cast<TDMOProxyRoot*>(item);
                    if (root) root->SetFileName(path);
                    else delete item;
                }
            }
        }
        // Reached with no root when stand-alone files are not allowed, or the file is missing,
        // cannot be opened or holds something other than a data-set root. Each case falls back to
        // the containers.
        if (!root) {
            const std::string member = ExtractFileName(name);
            TDMXCompiledFileRef* found = nullptr;
            int index = -1;
            // A given reference is the only one searched, even if another container holds the
            // member.
            if (ref) {
                if (ref->GetDMXFile()) index = ref->GetDMXFile()->FindEntry(member);
                found = ref;
            } else {
                for (const auto& r : Refs) {
                    if (!r->GetDMXFile()) continue;
                    index = r->GetDMXFile()->FindEntry(member);
                    if (index > 0) {
                        found = r.get();
                        break;
                    }
                }
            }
            // FindEntry gives -1 for no match and counts from 1, hence the test above 0.
            // EnsureStream reopens the stream that was closed after the directory was read.
            if (found && index > 0 && found->GetDMXFile()->EnsureStream()) {
                TDMXCompiledFile* file = found->GetDMXFile();
                const int64_t base = file->GetEntryOffset(index);
                TQCItem* item = ReadDataSetCell(*file->GetStream(), layer, base, 0, 0);
                root = dynamic_cast<TDMOProxyRoot*>(item);
                // The root records its container and the member's start offset, where a
                // stand-alone root records its path instead.
                if (root) root->SetContainer(GetSharedRef(found), base);
                else delete item;
                // Leaving the stream open saves reopening it when the next name lies in the same
                // container.
                if (closeAfter) file->CloseStream();
            }
        }
        any = any || root != nullptr;
    }
    return any;
}
