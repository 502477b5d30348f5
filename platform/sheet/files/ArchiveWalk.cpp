// The checked archive walk: workbook archives are read once, here; liborcus
// is handed only a plain archive written from what was checked (its own
// search for the directory can settle on an earlier end record than the
// one checked, and it unpacks an entry once for every record naming it).
// Refused: entries that claim, or unpack to, more than a workbook can hold
// (a damaged size field, or a packing bomb), more in all than the packed
// size makes plausible, and damaged directories or entries.
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/sheet/files/FileReading.h"

#include <zlib.h>

#include "platform/sheet/formula/FormulaThreadCount.h"

#include "platform/core/Files.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace platform::sheet::files {

namespace {

void Put16(std::string& o, uint32_t v) {
    o += char(v & 0xFF);
    o += char((v >> 8) & 0xFF);
}
void Put32(std::string& o, uint32_t v) {
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

uint32_t Get16(const std::string& b, size_t at) {
    return at + 2 > b.size() ? 0 : uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t Get32(const std::string& b, size_t at) {
    return at + 4 > b.size() ? 0 : Get16(b, at) | Get16(b, at + 2) << 16;
}

struct ZipRecord {
    std::string Name;
    uint32_t Method = 0, Flags = 0, Crc = 0;
    uint64_t Packed = 0;
    uint64_t Size = 0;  // unpacked, as the directory says
    size_t Local = 0;
};

// The archive's directory; `limits`: refused where it claims more than a
// workbook can hold (off for an archive written here a moment ago).
std::vector<ZipRecord> ZipDirectory(const std::string& b, bool limits = true) {
    if (b.size() < 22) throw std::runtime_error("not a zip archive");
    size_t eocd = std::string::npos;
    for (size_t i = b.size() - 22 + 1; i-- > 0 && b.size() - i <= 22 + 65535;)
        if (Get32(b, i) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd == std::string::npos) throw std::runtime_error("not a zip archive");
    const uint32_t count = Get16(b, eocd + 10);
    size_t at = Get32(b, eocd + 16);
    uint64_t total = 0;
    const uint64_t most = MaxUnpacked();
    std::vector<ZipRecord> records;
    // Directory records are taken for as long as their signature repeats,
    // whatever the end record counts; an archive whose count disagrees with
    // them is refused.
    while (at < b.size() && Get32(b, at) == 0x02014b50) {
        ZipRecord r;
        r.Flags = Get16(b, at + 8);
        r.Method = Get16(b, at + 10);
        r.Crc = Get32(b, at + 16);
        r.Packed = Get32(b, at + 20);
        uint64_t size = Get32(b, at + 24);
        r.Local = Get32(b, at + 42);
        const size_t nameLength = Get16(b, at + 28);
        if (at + 46 + nameLength > b.size()) throw std::runtime_error("damaged zip directory");
        r.Name = b.substr(at + 46, nameLength);
        if (Get32(b, r.Local) == 0x04034b50) size = std::max<uint64_t>(size, Get32(b, r.Local + 22));
        r.Size = size;
        total += size;
        if ((limits && total > most) || r.Packed > b.size()) throw std::runtime_error("the archive unpacks too large");
        at += 46 + nameLength + Get16(b, at + 30) + Get16(b, at + 32);
        records.push_back(std::move(r));
        if (records.size() > count) break;
    }
    if (records.size() != count) throw std::runtime_error("damaged zip directory");
    if (limits && total > std::max<uint64_t>(kPackRatioFloor, uint64_t(b.size()) * kMaxPackRatio))
        throw std::runtime_error("the archive is packed too densely for a workbook");
    return records;
}

} // namespace

namespace {

constexpr uint64_t kLargePart = 256 * 1024;

// One entry unpacked: `grow` is told of every piece made, and may throw.
template <class Grow>
std::string UnpackEntry(const std::string& b, const ZipRecord& r, uint64_t from, bool reserve, Grow&& grow) {
    std::string data;
    // The size the directory gives, once it passed the checks, is made
    // room for at once: a large sheet grown by doubling would hold up to
    // twice itself.
    if (r.Method == 8 && reserve) data.reserve(size_t(r.Size));
    if (r.Method == 0) {
        grow(r.Packed);
        return b.substr(size_t(from), size_t(r.Packed));
    }
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("out of memory");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data() + from));
    z.avail_in = uInt(r.Packed);
    char chunk[64 * 1024];
    int rc = Z_OK;
    try {
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            rc = inflate(&z, Z_NO_FLUSH);
            const size_t made = sizeof chunk - z.avail_out;
            grow(made);
            data.append(chunk, made);
            if (rc == Z_BUF_ERROR && made > 0) rc = Z_OK;
        }
    } catch (...) {
        inflateEnd(&z);
        throw;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("damaged zip archive");
    return data;
}

// Where an entry's packed bytes start; 0 where its local header is damaged
// or the entry is packed in a way not read.
uint64_t EntryStart(const std::string& b, const ZipRecord& r) {
    if (Get32(b, r.Local) != 0x04034b50) return 0;
    const uint64_t from = uint64_t(r.Local) + 30 + Get16(b, r.Local + 26) + Get16(b, r.Local + 28);
    if (from > b.size() || r.Packed > b.size() - from) return 0;
    if ((r.Flags & 1) != 0 || (r.Method != 0 && r.Method != 8)) return 0;
    return from;
}

// The entries unpacked side by side, the largest first, counted against
// the same limits together; false (nothing made) where any entry fails or
// the limits are passed, for the walk in order to tell which.
bool UnpackSideBySide(const std::string& b, const std::vector<const ZipRecord*>& records, uint64_t plausible,
                      uint64_t most, std::vector<std::pair<std::string, std::string>>& entries,
                      std::vector<PackedEntry>* packed) {
    std::vector<uint64_t> from(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        if ((from[i] = EntryStart(b, *records[i])) == 0) return false;
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return records[x]->Packed > records[y]->Packed; });
    // Room is made for each entry at once only where the directory's sizes
    // together stay within the limits (a directory may claim anything).
    uint64_t claimed = 0;
    for (const ZipRecord* r : records) claimed += std::min<uint64_t>(r->Size, UINT64_MAX / 2 / records.size());
    const bool reserve = claimed <= plausible && claimed <= most;
    std::vector<std::string> data(records.size());
    std::atomic<uint64_t> total{0};
    std::atomic<bool> failed{false};
    OnThreads(order.size(), [&](size_t k) {
        const size_t i = order[k];
        if (failed.load(std::memory_order_relaxed)) return;
        const ZipRecord& r = *records[i];
        try {
            data[i] = UnpackEntry(b, r, from[i], reserve, [&](uint64_t n) {
                const uint64_t now = total.fetch_add(n, std::memory_order_relaxed) + n;
                if (now > most || now > plausible || failed.load(std::memory_order_relaxed))
                    throw std::runtime_error("stopped");
            });
        } catch (...) {
            failed = true;
        }
    });
    if (failed) return false;
    for (size_t i = 0; i < records.size(); ++i) {
        entries.emplace_back(records[i]->Name, std::move(data[i]));
        if (packed) packed->push_back({size_t(from[i]), records[i]->Packed, records[i]->Method});
    }
    return true;
}

} // namespace

// Every entry of the archive, each unpacked once (a name the directory
// repeats is read at its first record only), all together no more than a
// workbook of its packed size can plausibly hold; with `packed`, where
// each one's packed bytes are. The entries are unpacked on several threads;
// where that fails, again in order, which tells the first fault met.
std::vector<std::pair<std::string, std::string>> UnpackZip(const std::string& b,
                                                           std::vector<PackedEntry>* packed) {
    const std::vector<ZipRecord> records = ZipDirectory(b);
    const uint64_t plausible = std::max<uint64_t>(kPackRatioFloor, uint64_t(b.size()) * kMaxPackRatio);
    const uint64_t most = MaxUnpacked();
    std::vector<std::pair<std::string, std::string>> entries;
    {
        // Worth the threads only for two large parts or more (sheets): the
        // memory a part leaves behind on another thread is not what the
        // cells made next take again.
        std::vector<const ZipRecord*> first;
        std::unordered_map<std::string, bool> seen;
        size_t large = 0;
        for (const ZipRecord& r : records)
            if (seen.emplace(r.Name, true).second) {
                first.push_back(&r);
                large += r.Size >= kLargePart;
            }
        if (formula::CalculationThreads() > 1 && large > 1 &&
            UnpackSideBySide(b, first, plausible, most, entries, packed))
            return entries;
        entries.clear();
        if (packed) packed->clear();
    }
    uint64_t total = 0;
    const auto grow = [&total, plausible, most](uint64_t n) {
        total += n;
        if (total > most) throw std::runtime_error("the archive unpacks too large");
        if (total > plausible) throw std::runtime_error("the archive is packed too densely for a workbook");
    };
    std::unordered_map<std::string, bool> seen;
    for (const ZipRecord& r : records) {
        if (!seen.emplace(r.Name, true).second) continue;
        if (Get32(b, r.Local) != 0x04034b50) throw std::runtime_error("damaged zip archive");
        const uint64_t from = uint64_t(r.Local) + 30 + Get16(b, r.Local + 26) + Get16(b, r.Local + 28);
        if (from > b.size() || r.Packed > b.size() - from) throw std::runtime_error("damaged zip archive");
        if ((r.Flags & 1) != 0 || (r.Method != 0 && r.Method != 8))
            throw std::runtime_error("the archive's entries are encrypted or packed in an unknown way");
        const bool reserve = r.Size <= plausible - std::min(total, plausible) && r.Size <= most;
        entries.emplace_back(r.Name, UnpackEntry(b, r, from, reserve, grow));
        if (packed) packed->push_back({size_t(from), r.Packed, r.Method});
    }
    return entries;
}

namespace {

// The directory and the end record after the entries. The end record's
// fields must not spell an end record's signature themselves, or a
// backward search would settle there: a byte of padding before the
// directory moves its offset.
void EndArchive(std::string& out, const std::string& central, uint32_t count) {
    for (;;) {
        std::string tail;
        Put16(tail, 0), Put16(tail, 0), Put16(tail, count), Put16(tail, count);
        Put32(tail, uint32_t(central.size())), Put32(tail, uint32_t(out.size())), Put16(tail, 0);
        if (tail.find("PK\x05\x06") == std::string::npos) break;
        out += '\0';
    }
    const uint32_t cdOffset = uint32_t(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0), Put16(out, 0), Put16(out, count), Put16(out, count);
    Put32(out, uint32_t(central.size())), Put32(out, cdOffset), Put16(out, 0);
}

// `data` deflated (raw, as a zip entry holds it), at the quickest level:
// empty where it would not be smaller. The output grows as it is made: a
// workbook's text packs to a small part of itself.
std::string DeflatedQuickly(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(data.size() / 8 + 4096, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    int done = Z_OK;
    while (done == Z_OK) {
        if (z.total_out >= data.size()) break;  // no smaller: stored instead
        if (z.total_out == out.size()) out.resize(std::min(out.size() * 2, data.size() + 1));
        z.next_out = reinterpret_cast<Bytef*>(out.data()) + z.total_out;
        z.avail_out = uInt(out.size() - z.total_out);
        done = deflate(&z, Z_FINISH);
    }
    const size_t made = z.total_out;
    deflateEnd(&z);
    if (done != Z_STREAM_END || made >= data.size()) return {};
    out.resize(made);
    out.shrink_to_fit();
    return out;
}

} // namespace

// Entries written as a plain zip archive, one directory record each: stored,
// or, where `original` is given, an entry as it was read (unpacked through
// the checked walk, not changed since: `changed`) keeps its packed bytes
// from there, so that the archive held while the reader works is about the
// size of the file and not of its unpacked sheets.
std::string PlainZip(std::vector<std::pair<std::string, std::string>>& entries, const std::string* original,
                     const std::vector<PackedEntry>* packed, const std::vector<bool>* changed,
                     const std::vector<bool>* pack) {
    if (entries.size() > 0xFFFF) throw std::runtime_error("the archive holds too many entries");
    const auto keepsPacking = [&](size_t i) {
        return original && packed && i < packed->size() && (*packed)[i].Method == 8 &&
               !(changed && i < changed->size() && (*changed)[i]);
    };
    // Entries packed again: the reader unpacks its own copy of each, so
    // that a large part stored here would be held twice while it reads.
    // Their checksums are taken before their unpacked text goes.
    std::vector<std::string> repacked(entries.size());
    std::vector<uint32_t> crcs(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& data = entries[i].second;
        crcs[i] = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        if (pack && i < pack->size() && (*pack)[i] && !keepsPacking(i)) repacked[i] = DeflatedQuickly(data);
    }
    // The archive made is read through the checked walk again: it must
    // not look packed more densely than a workbook can be, as it may where
    // the file held much besides its entries; then every entry is stored.
    const auto writtenSize = [&](size_t i) -> uint64_t {
        return keepsPacking(i) ? (*packed)[i].Size : !repacked[i].empty() ? repacked[i].size() : entries[i].second.size();
    };
    uint64_t written = 0, unpacked = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        written += writtenSize(i);
        unpacked += entries[i].second.size();
    }
    if (unpacked > std::max<uint64_t>(kPackRatioFloor, written * kMaxPackRatio)) {
        original = nullptr;
        for (auto& r : repacked) std::string().swap(r);
    }
    std::string out, central;
    // Room for the whole archive at once (the directory and a few bytes of
    // padding besides): grown by doubling it would hold up to twice itself.
    size_t room = 22 + 16;
    for (size_t i = 0; i < entries.size(); ++i) room += 30 + 46 + 2 * entries[i].first.size() + size_t(writtenSize(i));
    out.reserve(room);
    uint16_t count = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto& [name, data] = entries[i];
        const bool keep = keepsPacking(i), again = !keep && !repacked[i].empty();
        const uint32_t crc = crcs[i];
        const uint32_t size = uint32_t(data.size());
        const uint32_t packedSize = uint32_t(writtenSize(i));
        const uint32_t method = keep || again ? 8 : 0;
        uint32_t offset = uint32_t(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20), Put16(out, 0), Put16(out, method), Put16(out, 0), Put16(out, 0x21);
        Put32(out, crc), Put32(out, packedSize), Put32(out, size);
        Put16(out, uint32_t(name.size())), Put16(out, 0);
        out += name;
        if (keep)
            out.append(*original, (*packed)[i].From, size_t((*packed)[i].Size));
        else if (again)
            out += repacked[i], std::string().swap(repacked[i]);
        else
            out += data;
        std::string().swap(data);  // each entry's copy goes as it is written
        Put32(central, 0x02014b50);
        Put16(central, 20), Put16(central, 20), Put16(central, 0), Put16(central, method), Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc), Put32(central, packedSize), Put32(central, size);
        Put16(central, uint32_t(name.size())), Put16(central, 0), Put16(central, 0), Put16(central, 0);
        Put16(central, 0), Put32(central, 0), Put32(central, offset);
        central += name;
        ++count;
    }
    EndArchive(out, central, count);
    return out;
}

namespace {

// What a piece of a stream packed side by side holds: a megabyte packs in
// some 5 ms, so a sheet of 27 MB is worth splitting among eight threads.
constexpr size_t kDeflatePiece = 1024 * 1024;
constexpr size_t kWindow = 32 * 1024;

} // namespace

std::string DeflatedSideBySide(std::string_view data, int level, uint32_t& crc, bool finish) {
    return DeflatedSideBySide(data, {}, level, crc, finish);
}

std::string DeflatedSideBySide(std::string_view head, std::string_view rest, int level, uint32_t& crc, bool finish) {
    const size_t whole = head.size() + rest.size();
    // The bytes from `at` on, `size` of them, of the two texts joined: in
    // place where they lie in one of them, else joined in `room`.
    const auto joined = [&](size_t at, size_t size, std::string& room) -> std::string_view {
        if (at + size <= head.size()) return head.substr(at, size);
        if (at >= head.size()) return rest.substr(at - head.size(), size);
        room.assign(head.substr(at));
        room.append(rest.substr(0, size - room.size()));
        return room;
    };
    const size_t count = std::max<size_t>(1, (whole + kDeflatePiece - 1) / kDeflatePiece);
    std::vector<std::string> packed(count);
    std::vector<uint32_t> crcs(count);
    std::atomic<bool> failed{false};
    const auto pack = [&](size_t i) {
        const size_t from = i * kDeflatePiece, size = std::min(kDeflatePiece, whole - std::min(from, whole));
        // The piece with the window of the piece before: the piece packs as
        // it would have in one stream, referring back across the join.
        const size_t window = std::min(from, kWindow);
        std::string room;
        const std::string_view piece = joined(from - window, window + size, room);
        const auto* in = reinterpret_cast<const Bytef*>(piece.data() + window);
        crcs[i] = uint32_t(crc32_z(0L, in, size));
        z_stream z{};
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            failed = true;
            return;
        }
        if (window) deflateSetDictionary(&z, in - window, uInt(window));
        // Room for the piece packed at worst, the flush's marker besides.
        std::string& out = packed[i];
        out.resize(deflateBound(&z, uLong(size)) + 16);
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = uInt(size);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const bool last = finish && i + 1 == count;
        const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (last ? rc != Z_STREAM_END : rc != Z_OK || z.avail_in != 0) failed = true;
        out.resize(size_t(z.total_out));
        deflateEnd(&z);
    };
    if (count == 1)
        pack(0);
    else
        OnThreads(count, pack);
    if (failed) throw std::runtime_error("cannot pack the part");
    size_t total = 0;
    for (const std::string& p : packed) total += p.size();
    std::string out;
    out.reserve(total);
    crc = crcs[0];
    for (size_t i = 0; i < count; ++i) {
        out += packed[i];
        std::string().swap(packed[i]);
        if (i) crc = uint32_t(crc32_combine(crc, crcs[i], z_off_t(std::min(kDeflatePiece, whole - i * kDeflatePiece))));
    }
    return out;
}

bool ArchiveEdit::Open(const std::string& path, std::string& error) {
    Path = path;
    Entries.clear();
    platform::File f;
    const int64_t size = f.Open(path, File::ForRead) ? f.Size() : -1;
    Bytes.assign(size_t(std::max<int64_t>(size, 0)), '\0');
    if (size < 0 || !f.ReadExactly(Bytes.data(), Bytes.size())) {
        error = "cannot reopen the written file";
        return false;
    }
    try {
        for (const ZipRecord& r : ZipDirectory(Bytes, false)) {
            Entry e;
            e.Name = r.Name;
            e.Crc = r.Crc, e.Method = r.Method, e.Packed = r.Packed, e.Size = r.Size;
            e.From = EntryStart(Bytes, r);
            if (e.From == 0) throw std::runtime_error("damaged");
            Entries.push_back(std::move(e));
        }
    } catch (const std::exception&) {
        error = "cannot read back the written file";
        return false;
    }
    return true;
}

ArchiveEdit::Entry* ArchiveEdit::Find(const std::string& name) {
    for (Entry& e : Entries)
        if (e.Name == name) return &e;
    return nullptr;
}

bool ArchiveEdit::Unpack(Entry& e) {
    if (e.Unpacked || e.Added) return true;
    ZipRecord r;
    r.Method = e.Method, r.Packed = e.Packed, r.Size = e.Size;
    std::string whole;
    try {
        whole = UnpackEntry(Bytes, r, e.From, true, [](uint64_t) {});
    } catch (const std::exception&) {
        return false;
    }
    if (e.StartOnly) {
        if (whole.size() < e.Was.size()) return false;
        whole.replace(0, e.Was.size(), e.Text);
        e.StartOnly = false;
        std::string().swap(e.Was);
    }
    e.Text = std::move(whole);
    e.Unpacked = true;
    return true;
}

std::string* ArchiveEdit::Part(const std::string& name) {
    Entry* e = Find(name);
    return e && Unpack(*e) ? &e->Text : nullptr;
}

std::string* ArchiveEdit::Start(const std::string& name, size_t bytes) {
    Entry* e = Find(name);
    if (!e) return nullptr;
    if (e->StartOnly && e->Was.size() < bytes + kWindow) return Part(name);
    if (e->Unpacked || e->Added || e->StartOnly) return &e->Text;
    if (e->Method == 0 && e->Size > bytes + kWindow) {
        // Stored: the start taken as it lies, the rest packed from there.
        e->Text = Bytes.substr(size_t(e->From), bytes + kWindow);
        e->Was = e->Text;
        e->RestSize = e->Size - e->Text.size();
        e->StartOnly = true;
        return &e->Text;
    }
    if (e->Method != 8) return Part(name);
    // Unpacked block by block up to the first block that begins the window
    // past the start asked for: the blocks from there on refer back no
    // further than the start's last 32 KB.
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return nullptr;
    z.next_in = reinterpret_cast<Bytef*>(Bytes.data() + e->From);
    z.avail_in = uInt(e->Packed);
    std::string start;
    char chunk[64 * 1024];
    int rc = Z_OK;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_BLOCK);
        start.append(chunk, sizeof chunk - z.avail_out);
        if (rc != Z_OK) break;
        if ((z.data_type & 128) && !(z.data_type & 64) && start.size() >= bytes + kWindow) break;
    }
    const uint64_t bit = uint64_t(z.total_in) * 8 - uint64_t(z.data_type & 7);
    inflateEnd(&z);
    if (rc == Z_STREAM_END && start.size() == e->Size) {
        e->Text = std::move(start);
        e->Unpacked = true;
        return &e->Text;
    }
    if (rc != Z_OK || start.size() > e->Size) return nullptr;
    e->RestBit = bit;
    e->RestSize = e->Size - start.size();
    // The rest's checksum from the whole's and the start's (a checksum of
    // two texts joined is the first's moved on by the second's length and
    // the second's together).
    const uint32_t was = uint32_t(crc32_z(0L, reinterpret_cast<const Bytef*>(start.data()), start.size()));
    e->RestCrc = e->Crc ^ uint32_t(crc32_combine(was, 0, z_off_t(e->RestSize)));
    e->Was = start;
    e->Text = std::move(start);
    e->StartOnly = true;
    return &e->Text;
}

bool ArchiveEdit::PackStart(Entry& e, std::string& packed, uint32_t& crc) {
    if (e.Text.size() < kWindow || e.Was.size() < kWindow ||
        e.Text.compare(e.Text.size() - kWindow, kWindow, e.Was, e.Was.size() - kWindow, kWindow) != 0)
        return false;
    uint32_t startCrc = 0;
    packed = DeflatedSideBySide(e.Text, kRepackLevel, startCrc, false);
    // The rest's blocks moved down to the whole byte the new start ends on.
    const auto* from = reinterpret_cast<const uint8_t*>(Bytes.data() + e.From);
    const size_t q = size_t(e.RestBit / 8), shift = size_t(e.RestBit % 8), n = size_t(e.Packed) - q;
    if (shift == 0) {
        packed.append(reinterpret_cast<const char*>(from + q), n);
    } else {
        const size_t at = packed.size();
        packed.resize(at + n);
        for (size_t k = 0; k < n; ++k)
            packed[at + k] = char((from[q + k] >> shift) | (k + 1 < n ? from[q + k + 1] << (8 - shift) : 0));
    }
    crc = uint32_t(crc32_combine(startCrc, e.RestCrc, z_off_t(e.RestSize)));
    return true;
}

void ArchiveEdit::Add(const std::string& name, std::string text) {
    for (Entry& e : Entries)
        if (e.Name == name) {
            e.Text = std::move(text);
            e.Added = true;
            return;
        }
    Entry e;
    e.Name = name;
    e.Text = std::move(text);
    e.Added = true;
    Entries.push_back(std::move(e));
}

bool ArchiveEdit::Save(std::string& error) {
    // Nothing changed (and nothing stored): the file stands as written.
    const auto changed = [](const Entry& e) {
        if (e.Method == 0 && !e.Added) return true;
        if (e.StartOnly) return e.Text != e.Was;
        return e.Added || (e.Unpacked && (e.Text.size() != e.Size ||
                                          crc32_z(0L, reinterpret_cast<const Bytef*>(e.Text.data()), e.Text.size()) != e.Crc));
    };
    std::vector<bool> repack(Entries.size());
    for (size_t i = 0; i < Entries.size(); ++i) repack[i] = changed(Entries[i]);
    if (std::find(repack.begin(), repack.end(), true) == repack.end()) return true;
    std::string out, central;
    if (Entries.size() > 0xFFFF) {
        error = "the archive holds too many entries";
        return false;
    }
    out.reserve(Bytes.size() + 4096);
    try {
        for (size_t i = 0; i < Entries.size(); ++i) {
            // A part asked for but left as it was keeps its packed bytes.
            Entry& e = Entries[i];
            bool again = repack[i];
            std::string packed;
            uint32_t crc = e.Crc;
            uint64_t size = e.Size;
            if (again && e.StartOnly && e.Method == 0) {
                // Stored, its start asked for: the rest packed from where it lies.
                packed = DeflatedSideBySide(e.Text, std::string_view(Bytes).substr(size_t(e.From + e.Size - e.RestSize), size_t(e.RestSize)),
                                            kRepackLevel, crc);
                size = e.Text.size() + e.RestSize;
            } else if (again && e.StartOnly && PackStart(e, packed, crc)) {
                size = e.Text.size() + e.RestSize;
            } else if (again && e.Method == 0 && !e.Unpacked && !e.Added) {
                // Stored and not asked for: packed from where it lies, where
                // that makes it smaller.
                packed = DeflatedSideBySide(std::string_view(Bytes).substr(size_t(e.From), size_t(e.Packed)), kRepackLevel, crc);
                if (packed.size() >= e.Packed) again = false, crc = e.Crc;
            } else if (again) {
                if (!Unpack(e)) throw std::runtime_error("cannot unpack a part");
                packed = DeflatedSideBySide(e.Text, kRepackLevel, crc);
                size = e.Text.size();
            }
            if (size > 0xFFFFFFFFu || packed.size() > 0xFFFFFFFFu) throw std::runtime_error("a part too large for the archive");
            const uint32_t method = again ? 8 : e.Method;
            const uint64_t packedSize = again ? packed.size() : e.Packed;
            const uint32_t offset = uint32_t(out.size());
            if (out.size() > 0xFFFFFFFFu) throw std::runtime_error("the archive is too large");
            Put32(out, 0x04034b50);
            Put16(out, 20), Put16(out, 0), Put16(out, method), Put16(out, 0), Put16(out, 0x21);
            Put32(out, crc), Put32(out, uint32_t(packedSize)), Put32(out, uint32_t(size));
            Put16(out, uint32_t(e.Name.size())), Put16(out, 0);
            out += e.Name;
            if (again)
                out += packed;
            else
                out.append(Bytes, size_t(e.From), size_t(e.Packed));
            Put32(central, 0x02014b50);
            Put16(central, 20), Put16(central, 20), Put16(central, 0), Put16(central, method), Put16(central, 0);
            Put16(central, 0x21);
            Put32(central, crc), Put32(central, uint32_t(packedSize)), Put32(central, uint32_t(size));
            Put16(central, uint32_t(e.Name.size())), Put16(central, 0), Put16(central, 0), Put16(central, 0);
            Put16(central, 0), Put32(central, 0), Put32(central, offset);
            central += e.Name;
        }
    } catch (const std::exception& x) {
        error = std::string("cannot write the file: ") + x.what();
        return false;
    }
    EndArchive(out, central, uint32_t(Entries.size()));
    platform::File f;
    if (!f.Open(Path, File::ForCreate) || !f.Write(out.data(), out.size()) || !f.Close()) {
        error = "cannot write the file: " + f.ErrorText();
        return false;
    }
    return true;
}

} // namespace platform::sheet::files
