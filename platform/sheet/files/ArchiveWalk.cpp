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
    uint32_t Method = 0, Flags = 0;
    uint64_t Packed = 0;
    uint64_t Size = 0;  // unpacked, as the directory says
    size_t Local = 0;
};

std::vector<ZipRecord> ZipDirectory(const std::string& b) {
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
        r.Packed = Get32(b, at + 20);
        uint64_t size = Get32(b, at + 24);
        r.Local = Get32(b, at + 42);
        const size_t nameLength = Get16(b, at + 28);
        if (at + 46 + nameLength > b.size()) throw std::runtime_error("damaged zip directory");
        r.Name = b.substr(at + 46, nameLength);
        if (Get32(b, r.Local) == 0x04034b50) size = std::max<uint64_t>(size, Get32(b, r.Local + 22));
        r.Size = size;
        total += size;
        if (total > most || r.Packed > b.size()) throw std::runtime_error("the archive unpacks too large");
        at += 46 + nameLength + Get16(b, at + 30) + Get16(b, at + 32);
        records.push_back(std::move(r));
        if (records.size() > count) break;
    }
    if (records.size() != count) throw std::runtime_error("damaged zip directory");
    if (total > std::max<uint64_t>(kPackRatioFloor, uint64_t(b.size()) * kMaxPackRatio))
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
    // The end record's fields must not spell an end record's signature
    // themselves, or a backward search would settle there: a byte of
    // padding before the directory moves its offset.
    for (;;) {
        std::string tail;
        Put16(tail, 0), Put16(tail, 0), Put16(tail, count), Put16(tail, count);
        Put32(tail, uint32_t(central.size())), Put32(tail, uint32_t(out.size())), Put16(tail, 0);
        if (tail.find("PK\x05\x06") == std::string::npos) break;
        out += '\0';
    }
    uint32_t cdOffset = uint32_t(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0), Put16(out, 0), Put16(out, count), Put16(out, count);
    Put32(out, uint32_t(central.size())), Put32(out, cdOffset), Put16(out, 0);
    return out;
}

} // namespace platform::sheet::files
