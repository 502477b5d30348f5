/*
 * Writes, inspects and restores backup containers: a fixed head, a table of entries and then the
 * packed trees. Writing measures the trees to build the table, then packs them into a temporary
 * file that is renamed at the end. Reading takes the head and table first and checks them against
 * the real file size; a restore then fetches the one entry whose class code matches the target.
 * The restore unpacks into a fresh item and moves the children over only after a complete read.
 */
#include "exchange/backup/B8BackupFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "foundation/base/QCaptions.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCItem.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QPack.h"
#include "foundation/objects/QUniqueID.h"
#include "platform/core/Files.h"
#include "platform/core/Letters.h"
#include "platform/core/TempBeside.h"

namespace {

// One row for each tree, in the order of the bt constants, because the Include, Has and trees
// arrays share that index. Code is what an entry stores as its type, so changing one cuts off
// existing backups.
struct TreeInfo {
    int32_t Code;
    const char* RestoreText;
};
// Map data 9060 (TB8UserQMORoot), icons 22001 (TB8UserIconRoot), saved
// locations 21201 (TB8GotoFolder), map styles 21221 (TB8SchemeEntryFolder).
constexpr TreeInfo kTrees[btCount] = {
    {9060, "User Map Data"}, {22001, "User Icon Data"}, {21201, "User Gotos"}, {21221, "User Map Schemes"}};

// Little-endian whatever the host: the bytes 64 23 00 00 give 0x2364, or 9060. Each byte is
// widened to unsigned first, so a top byte of 0x80 or more is not shifted into a sign bit.
int32_t Get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
void Put32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

// Packs as the tree's own data file does: the stored children included.
std::vector<uint8_t> PackTree(TQCItem* item, int32_t& size) {
    int32_t entries = 0;
    size = item->GetPackedSize(false, true, entries, 0, true);
    if (size < 0) throw EQSStreamError("The tree is too large for a backup");
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    TQPackWriter out(buffer.data(), buffer.size());
    item->Pack(out, false, true, 0, true);
    // The entry table holds the announced size, so a tree that packs to another length would shift
    // everything after it.
    if (out.Offset() != buffer.size()) throw EQSStreamError("The packed tree differs from its announced size");
    return buffer;
}

// Restores notifications when the unpack leaves early.
struct NotifyOff {
    // Keeps the earlier state instead of simply switching notifications on at the end, so an item
    // that was already silent stays silent.
    TQCItem* Item;
    bool Was;
    explicit NotifyOff(TQCItem* item) : Item(item), Was(item->GetNotifyDisabled()) { item->SetNotifyDisabled(true); }
    ~NotifyOff() { Item->SetNotifyDisabled(Was); }
};

// Unpacks the packed tree into a fresh item of the top's class; only when
// every byte of it reads cleanly do its children take the place of the top's.
// A restore that fails puts the ID counters back: the IDs it read belong to
// nothing, and a damaged backup must not use up the range for this session
// and, through the saved counter, for every later one.
class TIDCountersKept {
public:
    TIDCountersKept()
        : ids_(TQUniqueIDManager::Instance()), persistent_(ids_->GetPersistentCounter()),
          session_(ids_->GetSessionCounter()) {}
    ~TIDCountersKept() {
        if (restored_) return;
        ids_->SetPersistentCounter(persistent_);
        ids_->SetSessionCounter(session_);
    }
    TIDCountersKept(const TIDCountersKept&) = delete;
    TIDCountersKept& operator=(const TIDCountersKept&) = delete;
    void Restored() { restored_ = true; }

private:
    // Declared ahead of the counters because members are initialised in declaration order and the
    // counters are read through it.
    TQUniqueIDManager* ids_;
    int64_t persistent_, session_;
    bool restored_ = false;
};

// Works in two stages. Up to counters.Restored() only the fresh item is filled, so a failure there
// leaves the top as it was; after that the top's children are replaced and one notification is
// sent.
int RestoreInto(TQC* top, const uint8_t* data, size_t size) {
    TIDCountersKept counters;
    // The unique_ptr owns the fresh item on every way out, along with any children not yet moved
    // to the top.
    std::unique_ptr<TQCItem> made(top->ClassType().CreateInstance(nullptr, -1, top->GetDisplayName()));
    auto* fresh = dynamic_cast<TQC*>(made.get());
    if (!fresh) return brUnexpected;
    TQCObjLinker* linker = TQCObjLinker::Instance();
    // The linker is shared, so links left from another load are dropped before this one adds its
    // own. The failure paths below clear it again, since its entries would concern a tree about to
    // be destroyed.
    linker->Clear();
    // A running total, so only a change in it across the unpack says that this backup held unknown
    // records.
    const int64_t unknownBefore = UnknownChildRecordsSkipped();
    try {
        NotifyOff off(fresh);
        TQPackReader in(data, size);
        bool isContainer = false, skipped = false;
        fresh->Unpack(in, false, true, linker, isContainer, skipped, true, true);
        // A record that does not fill its entry, or whose children this
        // program cannot make, would lose data once in place.
        if (skipped || in.Offset() != size || UnknownChildRecordsSkipped() != unknownBefore) {
            linker->Clear();
            return brUnpackFailed;
        }
        // Links are looked up in the fresh tree, while it is still whole, and not among the top's
        // old children, which are about to go.
        linker->ResolveLinks(fresh, nullptr, FindByUniqueIDIn(fresh));
        fresh->AfterLoad(false);
    } catch (const EQSStreamError&) {
        // Stream errors end here. Other standard exceptions travel on to the public restore
        // functions, which return brUnexpected; the counters are put back by their destructor in
        // both cases.
        linker->Clear();
        return brUnpackFailed;
    }
    // From here on the IDs read belong to items that stay, so the counters must keep the values
    // the unpack reached.
    counters.Restored();
    {
        // Silences the top during the exchange. The block closes before the Notify call below, so
        // the top has its earlier notification state back by then.
        NotifyOff off(top);
        top->ClearChildren();
        // Taken from the end (each removal then moves nothing) and added in order.
        std::vector<TQCItem*> children;
        while (fresh->GetChildCount() > 0) {
            TQCItem* child = fresh->GetChild(fresh->GetChildCount() - 1);
            // The child is used again below, so this removal must detach it without deleting it.
            fresh->RemoveChild(child, false);
            children.push_back(child);
        }
        // Children A, B, C were collected as C, B, A; walking the list backwards adds them as A,
        // B, C.
        for (auto it = children.rbegin(); it != children.rend(); ++it) top->InsertChild(*it, -1, true);
        // The top's own stored values (its record without the children).
        TQPackReader in(data, size);
        bool isContainer = false, skipped = false;
        try {
            // A second pass over the same bytes, this time without a linker, because the links
            // were already resolved on the fresh tree.
            top->Unpack(in, false, true, nullptr, isContainer, skipped, false, true);
        } catch (const EQSStreamError&) {
            // Read cleanly once already; the children are in place.
        }
    }
    top->Notify(top, 1024, true);
    return brOk;
}

} // namespace

// An index outside the table gives 0 here and an empty text below, so callers need no range check
// of their own.
int32_t BackupTreeClassCode(int tree) { return tree >= 0 && tree < btCount ? kTrees[tree].Code : 0; }
const char* BackupTreeRestoreText(int tree) { return tree >= 0 && tree < btCount ? kTrees[tree].RestoreText : ""; }

// Refusals over the name, an existing file or the folder come before any output file is made.
// After that, all output goes to the temporary file, and any failure ends with that file deleted
// and bwUnexpected returned.
int WriteBackupContainer(const std::string& fileName, const TB8BackupOptions& options, TQCItem* const trees[btCount],
                         double now, int32_t idCounter) {
    const std::string name = TrimBlanks(fileName);
    if (name.empty()) return bwNoName;
    if (platform::FileExists(name) && !options.Overwrite) return bwExists;
    const std::string folder = ExtractFilePath(name);
    if (!folder.empty() && !platform::DirectoryExists(folder)) {
        if (options.CreateFolder) platform::ForceDirectories(folder);
        // Tests the folder itself after the attempt to create it, which also covers the case where
        // creation was not asked for.
        if (!platform::DirectoryExists(folder)) return bwNoFolder;
    }
    // A name of its own beside the file the user named, made exclusively:
    // a file of the user's under any name is never truncated or deleted.
    const std::string temp = platform::CreateTempFileBeside(name);
    platform::File out;
    if (temp.empty() || !out.Open(temp, platform::File::ForCreate)) {
        // The temporary file already exists when only the opening fails, so it has to be removed
        // here.
        if (!temp.empty()) platform::DeleteFile(temp);
        return bwCannotCreate;
    }
    bool ok = false;
    try {
        std::vector<TQCItem*> included;
        // Trees that are not selected or are null get no table entry at all. With two of four
        // included, n is 2 and the data starts right after two entries.
        for (int t = 0; t < btCount; ++t)
            if (options.Include[t] && trees[t]) included.push_back(trees[t]);
        const auto n = static_cast<int32_t>(included.size());
        std::vector<int32_t> sizes;
        int64_t offset = kBackupHeadSize + int64_t{kBackupEntrySize} * n;
        std::vector<uint8_t> head(static_cast<size_t>(offset), 0);
        // This pass only measures, as the table stands ahead of the data and needs every size and
        // offset first. The later pass packs one tree at a time, so no two packed trees are in
        // memory together.
        for (int32_t i = 0; i < n; ++i) {
            int32_t entries = 0;
            const int32_t size = included[static_cast<size_t>(i)]->GetPackedSize(false, true, entries, 0, true);
            // Offsets and the total are stored as signed 32-bit values, which limits a backup to
            // 2147483647 bytes. The sum is taken in 64 bits, so it can't wrap before the
            // comparison.
            if (size < 0 || offset + size > std::numeric_limits<int32_t>::max())
                throw EQSStreamError("The trees are too large for a backup");
            uint8_t* e = head.data() + kBackupHeadSize + kBackupEntrySize * i;
            Put32(e, included[static_cast<size_t>(i)]->ClassType().GetClassCode());
            Put32(e + 4, size);
            Put32(e + 8, static_cast<int32_t>(offset));
            sizes.push_back(size);
            offset += size;
        }
        Put32(head.data(), kBackupMagic);
        Put32(head.data() + 4, 0);
        // After the loop, offset is the end of the last tree, that is the whole file size. The
        // reader compares it with the real size and so refuses a file that was cut short.
        Put32(head.data() + 8, static_cast<int32_t>(offset));
        std::memcpy(head.data() + 12, &now, sizeof now); // IEEE double, little-endian on every target
        Put32(head.data() + 20, idCounter);
        Put32(head.data() + 24, n);
        // Whole letters only: one held in several bytes is not split.
        const size_t len = platform::CutToBytes(options.Comment, kBackupCommentMax).size();
        // The length takes one byte and the text runs from 29 up to the field at 284, which leaves
        // room for 255 bytes. The unused rest stays zero from the initial fill.
        head[28] = static_cast<uint8_t>(len);
        std::memcpy(head.data() + 29, options.Comment.data(), len);
        Put32(head.data() + 284, -1);
        ok = out.Write(head.data(), head.size());
        for (int32_t i = 0; ok && i < n; ++i) {
            int32_t size = 0;
            const std::vector<uint8_t> packed = PackTree(included[static_cast<size_t>(i)], size);
            // The table with the measured size is already written. If a tree changed between the
            // two passes, the sizes differ and the whole backup fails.
            ok = size == sizes[static_cast<size_t>(i)] && out.Write(packed.data(), packed.size());
        }
        ok = ok && out.Flush();
    } catch (const std::exception&) {
        ok = false;
    }
    // Close stands first so that it runs even when ok is already false; the other way round, the
    // file would still be open at the delete below.
    ok = out.Close() && ok;
    // The only step that touches the name the user gave, reached once everything is written and
    // closed. A failed rename falls through to the clean-up.
    if (ok && platform::RenameFile(temp, name)) return bwOk;
    platform::DeleteFile(temp);
    return bwUnexpected;
}

// Needs only the head and table in memory; fileSize is passed separately to check the total and
// the entry ranges. The result is reset first, so a refused container leaves Valid false and no
// entries.
bool ParseBackupContainer(const uint8_t* data, size_t size, int64_t fileSize, TB8BackupFile& into) {
    into.Valid = false;
    into.Entries.clear();
    for (bool& h : into.Has) h = false;
    if (size < static_cast<size_t>(kBackupHeadSize)) return false;
    if (Get32(data) != kBackupMagic || Get32(data + 4) != 0 || Get32(data + 8) != fileSize) return false;
    const int32_t n = Get32(data + 24);
    // Compares n with the number of entries that fit after the head. Dividing the space, instead
    // of multiplying n, keeps a huge count from overflowing.
    if (n < 0 || n > (fileSize - kBackupHeadSize) / kBackupEntrySize) return false;
    if (size < static_cast<size_t>(kBackupHeadSize) + static_cast<size_t>(n) * kBackupEntrySize) return false;
    std::memcpy(&into.Created, data + 12, sizeof into.Created);
    // NaN or infinity could not be turned into a date later, where the value is split into whole
    // days and seconds.
    if (!std::isfinite(into.Created)) into.Created = -1;
    into.IDCounter = Get32(data + 20);
    into.Comment.assign(reinterpret_cast<const char*>(data + 29), data[28]);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* e = data + kBackupHeadSize + kBackupEntrySize * i;
        TB8BackupEntry entry{Get32(e), Get32(e + 4), Get32(e + 8)};
        // An entry that reaches outside the file is kept out of use.
        const bool inside = entry.Size >= 0 && entry.Offset >= kBackupHeadSize &&
                            int64_t{entry.Offset} + entry.Size <= fileSize;
        // The entry stays in the list with size -1, so a restore of that type reports
        // brUnpackFailed and not brNoEntry.
        if (!inside) entry.Size = -1;
        into.Entries.push_back(entry);
        for (int t = 0; t < btCount; ++t)
            if (entry.Type == kTrees[t].Code && entry.Size > 0) into.Has[t] = true;
    }
    into.Valid = true;
    return true;
}

// Reads the fixed head and, if its count is plausible, the table after it. With a bad count it
// still returns true with the head alone and leaves the refusal to ParseBackupContainer. bytesRead
// counts what was read in full.
bool ReadBackupHead(platform::File& in, int64_t fileSize, std::vector<uint8_t>& head, int64_t& bytesRead) {
    bytesRead = 0;
    if (fileSize < kBackupHeadSize) return false;
    head.assign(kBackupHeadSize, 0);
    if (in.ReadAt(0, head.data(), head.size()) != kBackupHeadSize) return false;
    bytesRead = kBackupHeadSize;
    // Any file of the folder may carry the extension: the table is read only
    // behind a container's own head.
    if (Get32(head.data()) != kBackupMagic || Get32(head.data() + 4) != 0 || Get32(head.data() + 8) != fileSize)
        return false;
    const int32_t n = Get32(head.data() + 24);
    if (n > 0 && n <= (fileSize - kBackupHeadSize) / kBackupEntrySize) {
        // Growing the vector keeps the head already read, so only the table is fetched from the
        // file.
        head.resize(static_cast<size_t>(kBackupHeadSize) + static_cast<size_t>(n) * kBackupEntrySize);
        const auto more = static_cast<int64_t>(head.size()) - kBackupHeadSize;
        if (in.ReadAt(kBackupHeadSize, head.data() + kBackupHeadSize, static_cast<size_t>(more)) != more) return false;
        bytesRead += more;
    }
    return true;
}

// Loads the head and table but none of the packed trees. Failure shows only in Valid: a file that
// can't be opened returns early, and one that is refused gets -1 for the date and counter and an
// empty comment.
TB8BackupFile::TB8BackupFile(const std::string& fileName) : FileName(fileName) {
    platform::File in;
    if (!in.Open(fileName, platform::File::ForRead)) return;
    FileSize = in.Size();
    std::vector<uint8_t> head;
    if (ReadBackupHead(in, FileSize, head, BytesRead)) ParseBackupContainer(head.data(), head.size(), FileSize, *this);
    if (!Valid) {
        Created = -1;
        IDCounter = -1;
        Comment.clear();
    }
}

std::string FormatBackupTime(double dateTime, const char* pattern) {
    // The index (m + 11) % 12 takes month 1 to 0 and month 12 to 11, and keeps a month of 0 inside
    // the array.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int y = 0, m = 0, d = 0;
    const double day = std::floor(dateTime);
    DecodeDate(day, y, m, d);
    // The fraction is the part of the day gone by: 0.75 gives 64800 seconds, or 18:00:00. Taking
    // it from floor keeps it from being negative for dates below zero.
    auto secs = static_cast<int64_t>(std::llround((dateTime - day) * 86400.0));
    // Rounding can reach a full day: 0.999999 gives 86399.9 and so 86400, which would print as
    // 24:00:00. The limit holds it at 23:59:59 of the same day.
    if (secs >= 86400) secs = 86399;
    const int hh = static_cast<int>(secs / 3600), mm = static_cast<int>(secs / 60 % 60), ss = static_cast<int>(secs % 60);
    char buf[64];
    const std::string p = pattern;
    if (p == "yyyy/mm/dd hh:mm")
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", y, m, d, hh, mm);
    else if (p == "yyyymmdd_hhmmss")
        std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", y, m, d, hh, mm, ss);
    else // "d mmm yyyy, hh:nn"
        std::snprintf(buf, sizeof buf, "%d %s %04d, %02d:%02d", d, kMonths[(m + 11) % 12], y, hh, mm);
    return buf;
}

std::string DescribeBackup(const TB8BackupFile& file) {
    if (!file.Valid) return "Invalid backup";
    std::string text = FormatBackupTime(file.Created, "yyyy/mm/dd hh:mm");
    if (!file.Comment.empty()) text += " \"" + file.Comment + "\"";
    return text;
}

namespace {

// Shared by the memory and file restores, which differ only in how read fetches a range of bytes.
// storedCounter is set as soon as the head is accepted, so it may change even when the restore
// then fails. The first entry of the top's class decides the result; later ones of that type are
// not tried.
int RestoreFromContainer(const uint8_t* head, size_t headSize, int64_t fileSize, TQC* top, int32_t& storedCounter,
                         const std::function<bool(int64_t, int32_t, std::vector<uint8_t>&)>& read) {
    TB8BackupFile info("");
    if (!ParseBackupContainer(head, headSize, fileSize, info)) return brBadHead;
    storedCounter = info.IDCounter;
    const int32_t code = top->ClassType().GetClassCode();
    for (const TB8BackupEntry& e : info.Entries) {
        if (e.Type != code) continue;
        if (e.Size < 0) return brUnpackFailed; // outside the file
        std::vector<uint8_t> bytes;
        if (!read(e.Offset, e.Size, bytes)) return brUnpackFailed;
        return RestoreInto(top, bytes.data(), bytes.size());
    }
    return brNoEntry;
}

} // namespace

int RestoreBackupTreeFromMemory(const uint8_t* data, size_t size, TQC* top, int32_t& storedCounter) {
    try {
        return RestoreFromContainer(data, size, static_cast<int64_t>(size), top, storedCounter,
                                    [&](int64_t offset, int32_t count, std::vector<uint8_t>& out) {
                                        // The range lies inside the buffer, because entries
                                        // reaching beyond fileSize were given a negative size and
                                        // refused before this call.
                                        out.assign(data + offset, data + offset + count);
                                        return true;
                                    });
    } catch (const std::exception&) {
        // Turns exceptions such as a failed allocation into a result code, so callers have only
        // codes to handle.
        return brUnexpected;
    }
}

int RestoreBackupTree(const std::string& fileName, TQC* top, int32_t& storedCounter) {
    try {
        // Asked separately so that a file that is not there gives brMissing, while one that is
        // there but can't be opened gives brCannotOpen.
        if (!platform::FileExists(fileName)) return brMissing;
        platform::File in;
        if (!in.Open(fileName, platform::File::ForRead)) return brCannotOpen;
        const int64_t fileSize = in.Size();
        std::vector<uint8_t> head;
        int64_t bytesRead = 0;
        if (!ReadBackupHead(in, fileSize, head, bytesRead)) return brBadHead;
        return RestoreFromContainer(head.data(), head.size(), fileSize, top, storedCounter,
                                    [&](int64_t offset, int32_t count, std::vector<uint8_t>& out) {
                                        out.resize(static_cast<size_t>(count));
                                        // A short read counts as failure, so a partly filled
                                        // buffer never reaches the unpacking.
                                        return in.ReadAt(offset, out.data(), out.size()) == count;
                                    });
    } catch (const std::exception&) {
        return brUnexpected;
    }
}
