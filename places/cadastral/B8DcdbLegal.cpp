/*
 * Builds the text lines that describe one land parcel, reading them from data files on every
 * request instead of keeping them in memory. GetParcelLegalInfo drives both halves. The
 * appellation half goes from the ".dax" index to a fixed-size ".dai" record, whose seven lengths
 * cut up a run of text in ".dab". The legal half, ReadLegalInfo, uses one file holding a header, a
 * sorted index, coded blocks and a table of estate types. Indexes and records are numbered from 1
 * and searched by bisection, so the files must be sorted by parcel. Offsets and sizes are checked
 * against the file before they are used.
 */
#include "places/cadastral/B8DcdbLegal.h"

#include <algorithm>
#include <cstring>

#include "foundation/files/QFileUtils.h"
#include "platform/core/Files.h"

namespace {

// The position is the code: code 1 is the first entry and code 13 is "Deposited Plan". Inserting
// or reordering entries would change the meaning of codes already stored in the data files.
const char* const kParcelTypes[] = {
    "Application Plan", "Agricultural Reserve", "Big Application Plan", "Block", "Crown Grant District",
    "City of", "City", "Claim", "Colliery Reserve", "Deeds Plan", "District of", "District", "Deposited Plan",
    "Amuri Deposited Plan", "Deposited Plan South Auckland", "Deeds Registry Office Plan", "Estate",
    "Farm Homestead Settlement", "Grant", "Hamlet", "Hospital Reserve", "Hundred", "Improved Farm District",
    "Island", "Island of", "Lake District", "Land Transfer Plan", "Land Transfer Plan South Auckland",
    "Maori Township", "Miscellaneous Plan", "Military Settlement", "Maori Land Plan", "Maori Reserve",
    "Native Township", "Old Land Claim", "Parish", "Parish of", "Pastoral Run", "Reserve", "Road District",
    "Rural Section", "Run", "Rural", "Sea Bed", "Settlement Extension", "Settlement No 1", "Settlement No 2",
    "Settlement", "Small Lots Near Village of", "Small Farm Settlement", "Small Farms Near",
    "Small Lots Near", "Survey Office Plan", "Special Settlement", "Square", "Subdivision", "Suburban",
    "Suburbs of", "Survey District", "Town Extension No. 1", "Town Extension No. 2", "Town Settlement",
    "Township of", "Township Reserve", "Town Area", "Town Belt", "Town", "Town of", "Town Reserve",
    "Township", "Town Belt of", "Township South", "Unit Plan", "Urban", "Village Homestead", "Village",
    "Village of", "Village Settlement",
};
// Ordered by code like the table above, but with its own numbering: "Island" stands in both at
// different places.
const char* const kOtherTypes[] = {
    "Ancillary Building", "Ablution", "Adjacent Carport", "Accessory Building", "Access Ramp", "Access",
    "Accessory Flat", "Accretion", "Agricultural Section", "Airspace", "Allotment", "Alleyway", "Annex",
    "Apartment", "Application", "Area", "Accommodation Section", "Accessory Unit", "Aviary", "Bach/Crib",
    "Balcony", "Barn", "Bath", "Bridge", "Boundary", "Bed", "Bridge Deck", "Basement Garage", "Bathroom",
    "Bath House", "Bin", "Bunkhouse", "Bunkroom", "Blockwall", "Building", "Block", "Boiler Room",
    "Bench area", "Bordered", "Brick Wall", "Boat Shed", "Bush Land", "Boatshed", "Basement", "Bush Reserve",
    "Boat Port", "Bus Shelter", "Box Room", "Breezeway", "Car Accommodation", "Carport Garage", "Car Pad",
    "Carpark", "Car Deck", "Carport", "Car Shed", "Carport and Storage", "Coal Bin", "Coal Box", "Chapel",
    "Church", "Channel Reserve", "Creek Bed", "Crown Land", "Common Landing", "Column", "Clinic",
    "Closed Road", "Coolroom", "Closed Railway", "Clothesline", "Closed Street", "Class",
    "Carport, Laundry and Storage", "Commercial Block", "Compartment", "Canteen", "Coloured", "Common Area",
    "Common Property", "Concrete Terrace", "Consulting Room", "Cottage", "Covered Area", "Covenant",
    "Cupboard", "Contiguous Pergola", "Carport Locker", "Carport-Shed", "Carport and Stairway",
    "Common Pathway", "Car Space", "Country Section", "Coalshed", "Common Area and Steps", "Closed Track",
    "Cattery", "Court Yard", "Curtilage", "Caravan Port", "Conservatory", "Covered Walkway", "Covered Way",
    "Concrete Water Stand", "Double Garage", "Distribution Building", "Deck", "Defined On",
    "Dangerous Goods Store", "Drain Easement", "Drain Reserve", "Drive", "Driveway", "Dressing Room",
    "Dental Surgery", "Dwelling", "Drying Area", "Drying Greens", "Drying Room", "Easement", "Edged",
    "Education Reserve", "Eastern Moiety", "Entrance and Meter Room", "Entry and Stairs", "Entrance", "Entry",
    "Esplanade", "Extension", "Farm", "Factory", "Future Development Unit", "Fire Escape",
    "Fire Service Unit", "Flat", "Floor", "Farm Lot", "Folium", "Foyer", "Foreshore", "Foreshore Reserve",
    "Forest", "Filter Shed", "Fertilizer Store", "Foyers and Stairways", "Garage Porch", "Gate",
    "Garage Bathhouse", "Garage House", "Garage and Laundry", "Garage and Storage", "Garage and Storeroom",
    "Glass House", "Gaol Reserve", "Games Room", "Garden Shed", "Government Reserve", "Granny Flat",
    "Garage and Carport", "Garden", "Garage", "Garages", "Grave Reserve", "Greenhouse", "Garage and Shed",
    "Garage and Sleepout", "Garage and Woodshed", "Garage Workshop", "Garage and Workshop", "Gazebo", "Hall",
    "Harbour Board Reserve", "Homestead Block", "Homestead", "Hospital Reserve", "Hospital Unit", "House",
    "Hallway", "Incinerator", "Industrial Building", "Industrial Unit", "Irregular Block", "Island",
    "Implement Shed", "Kiln", "Lake Bed", "Lavatory", "Lobby", "Letter Box", "Lodge", "Landings", "Landing",
    "Laundry", "Landing and Steps", "Liftwell", "Lightwell", "Lift", "Lockup", "Lounge", "Lean-to", "Locker",
    "Lot", "Lots", "Lockup shed", "Marked", "Machine Room", "Manufacturing Complex", "Mineral Pool",
    "Maori Reserve", "Motel", "Meter Room", "Municipal Reserve", "North Eastern Moiety", "New House",
    "North Western Moiety", "New Road", "Office", "Old House", "Open Shed", "Outbuilding", "Outhouse",
    "Pagoda", "Parcel", "Parking", "Patio and Step", "Patio", "Public Area", "Public Drain", "Plant Box",
    "Paddock", "Parking Deck", "Period", "Professional Rooms Block", "Pergola", "Pump House", "Pile",
    "Pillar", "Pipe", "Parking Allotment", "Parking Lot", "Packing Shed", "Parking Space", "Pool Complex",
    "Poolhouse", "Pool Store", "Playhouse", "Pool Building", "Pole", "Pool", "Port", "Pool Shed", "Post",
    "Parking Pad", "Pumping Station", "Pre-emptive Right", "Porch", "Porch and Deck", "Propagation Shed",
    "Pump Shed", "Porch and step", "Porch and Stairway", "Poultry Shed", "Pump", "Public Road", "Passage Way",
    "Power Room", "Quarry", "Quarry Reserve", "Ramp", "Railway Reserve", "River Bed", "Road", "Road Line",
    "Road Reserve", "Roadway", "Railway Land", "Legal Road", "Roof", "Room", "Right of Way",
    "Ramp and Landing", "Rumpus Room", "Reserve", "Rural Section", "Residence Site Licence", "Restaurant",
    "Resumed Road", "Reserved Track", "Residential Unit", "Run", "River Bank Reserve", "River Section",
    "Serviced Apartment", "Sauna", "Subdivision", "Sea Bed", "Suburban Lot", "Suburban Section",
    "Sub Section", "Shade House", "Sections", "Section", "South Eastern Moiety", "Small Farms Allotment",
    "Staff Room", "Small Grazing Run", "Storage Room", "Shingle Reserve", "Sheds", "Shed", "Shed and Garage",
    "Shelter", "Shop", "Showroom", "Shower Room", "Store House Reserve", "Shown", "Small Lot", "Stream Bed",
    "Small Farms", "Southern Moiety", "Sawmill Site", "Sleepout", "Spa", "Support Pillar", "Stopped Street",
    "Stopped Road", "Spa Room", "Spiral Stairway", "Square", "Subdivision Section", "Stairways and Balcony",
    "Storage Area", "Stable", "Storage Building", "Stairway and Lobby", "Storage Cupboard",
    "Storage Compartment", "Staircase", "Studio", "Stair Foundation", "State Forest", "Storage",
    "Steps and Landing", "Storage Locker", "Stairwell and Laundry", "Store", "Steps", "Store Room",
    "Storage Port", "Stairs", "Street", "Structure", "Storage Shed", "Storage Space", "Storage Unit",
    "Stairwell", "Stairway", "Suite", "Sundeck", "Sunroom", "Support", "Surgery", "Service Building",
    "Service Gangway", "Service Station", "Switch Board", "South Western Moiety", "Swimming Pool", "Tank",
    "Terrace and Steps", "Trig Reserve", "Thermal Bath", "Tank Stand", "Toilet", "Toolroom", "Tool Store",
    "Townhouse", "Town Lot", "Town Reserve", "Town Section", "Township Section", "Terrace", "Toolshed",
    "Tramway Reserve", "Ungranted Land", "Unit", "Utility Building", "Utility", "Utility Shed", "Verandah",
    "Verandah and Steps", "Village Homestead Allotment", "Village Lot", "Village Section", "Wall",
    "Water Closet", "Woodbox", "Woodshed", "Wash House and Toilet", "Wash House", "Walkout", "Workroom",
    "Workshop", "Western Moiety", "Wooden Post", "Water Race Reserve", "Warehouse", "Water Stand",
    "Watertank", "Water Race", "Watertank and Stand", "Walkway", "Walkway Easement", "Yard",
};

constexpr int kAppellationIndexEntry = 12;
// Upper limit for the seven texts of one parcel together, so odd lengths cannot ask for a large
// buffer.
constexpr int kMaxAppellationTexts = 4096;
constexpr int kLegalHeaderEnd = 12 + 40;
// Also the size of the stack buffer in ReadEstateText, so a larger record must be refused while
// the header is read.
constexpr uint32_t kMaxEstateRecord = 124;
// An index entry holds at least the identifier, block offset and size.
constexpr uint32_t kMinLegalEntry = 10;

// Little-endian, whatever the machine: bytes 01 02 00 00 give 1 + 2 * 256 = 513. The top byte is
// shifted as unsigned because shifting it into the sign bit of an int could overflow.
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
uint32_t U32(const uint8_t* p) { return static_cast<uint32_t>(I32(p)); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Opens for reading and counts the open; false when it cannot be opened.
bool OpenCounted(platform::File& file, const std::string& path)
{
    ++DcdbFileOpenCount();
    return file.Open(path, platform::File::ForRead);
}

// All count bytes at offset, or false.
bool ReadExact(platform::File& file, int64_t offset, void* data, size_t count)
{
    return file.ReadAt(offset, data, count) == static_cast<int64_t>(count);
}

// Entries count from 1, so entry 3 starts at byte 24. On a short read the entry is left as it was.
bool ReadIndexEntry(platform::File& file, int64_t i, TB8AppellationEntry& entry)
{
    uint8_t b[kAppellationIndexEntry];
    if (!ReadExact(file, (i - 1) * kAppellationIndexEntry, b, sizeof b)) return false;
    entry.Parcel = I32(b);
    entry.Offset = U32(b + 4);
    entry.Record = I32(b + 8);
    return true;
}

struct LegalHeader {
    uint32_t Entries = 0, EstateCount = 0, IndexOffset = 0, EntrySize = 0, BlockArea = 0, EstateOffset = 0,
             EstateSize = 0;
};

// The header's numbers, each checked against the file's size; false when
// any points outside.
bool ReadLegalHeader(platform::File& file, int64_t fileSize, LegalHeader& h)
{
    uint8_t b[kLegalHeaderEnd];
    if (fileSize < kLegalHeaderEnd || !ReadExact(file, 0, b, sizeof b)) return false;
    // The first 12 bytes are skipped; the ten numbers after them start here, and seven of them are
    // used.
    const uint8_t* p = b + 12;
    h.Entries = U32(p);
    h.EstateCount = U32(p + 4);
    h.IndexOffset = U32(p + 8);
    h.EntrySize = U32(p + 16);
    h.BlockArea = U32(p + 20);
    h.EstateOffset = U32(p + 28);
    h.EstateSize = U32(p + 36);
    // The sums are done in 64 bits, since a 32-bit offset plus count times size could wrap and
    // seem to fit. A table with a count of zero is not checked, as nothing is read from it.
    const auto size = static_cast<uint64_t>(fileSize);
    if (h.Entries > 0 && (h.EntrySize < kMinLegalEntry || h.EntrySize > size ||
                          uint64_t(h.IndexOffset) + uint64_t(h.Entries) * h.EntrySize > size))
        return false;
    if (h.EstateCount > 0 && (h.EstateSize < 1 || h.EstateSize > kMaxEstateRecord ||
                              uint64_t(h.EstateOffset) + uint64_t(h.EstateCount) * h.EstateSize > size))
        return false;
    return h.BlockArea <= size;
}

// "name (code)" of estate-type record k (1-based, checked by the caller).
bool ReadEstateText(platform::File& file, const LegalHeader& h, uint32_t k, std::string& text)
{
    uint8_t b[kMaxEstateRecord];
    if (!ReadExact(file, int64_t(h.EstateOffset) + int64_t(k - 1) * h.EstateSize, b, h.EstateSize)) return false;
    const size_t size = h.EstateSize;
    // The record holds a length byte, four bytes of code, another length byte and then the name.
    // Each stored length is cut to its field and to the record, so a wrong length byte cannot read
    // past the buffer.
    const size_t codeLen = std::min<size_t>({b[0], 4, size - 1});
    std::string code(reinterpret_cast<const char*>(b + 1), codeLen);
    std::string name;
    if (size > 5) {
        const size_t nameLen = std::min<size_t>(b[5], size - 6);
        name.assign(reinterpret_cast<const char*>(b + 6), nameLen);
    }
    // The largest record, 124 bytes, gives at most 118 + 2 + 4 + 1 = 125 characters, so the cut at
    // 127 is only a backstop.
    text = (name + " (" + code + ")").substr(0, 127);
    return true;
}

const char* Heading(int code)
{
    switch (code) {
    case 1: return "Easement(s)";
    case 2: return "Title";
    case 3: return "Estate Purpose(s)";
    case 4: return "Estate Type";
    case 5: return "Owner(s)";
    default: return "Unknown code";
    }
}

// A positive kind picks the style object at kind - 1, and a line whose style is absent or null is
// left out altogether. Without a style list, or with kind -1 as the headings use, the line is
// added with no style.
void AddLegalLine(std::vector<TQPolygonTextLine>& lines, const std::vector<const TQPolygonTextLineObj*>* objects,
                  const std::string& text, int kind)
{
    if (objects && kind > 0) {
        if (static_cast<size_t>(kind) > objects->size() || !(*objects)[static_cast<size_t>(kind - 1)]) return;
        lines.push_back({text, (*objects)[static_cast<size_t>(kind - 1)]});
        return;
    }
    lines.push_back({text, nullptr});
}

} // namespace

// A running total of attempts to open a data file, failed ones included. The caller gets a
// reference and can reset it.
int64_t& DcdbFileOpenCount()
{
    static int64_t count = 0;
    return count;
}

// The caller puts the wanted parcel in entry.Parcel; on success the whole entry is replaced, and
// on failure it is unchanged. The file is probed in place, one 12-byte read per step, so a large
// index costs few reads.
bool FindAppellationEntry(const std::string& indexPath, TB8AppellationEntry& entry)
{
    platform::File file;
    if (!OpenCounted(file, indexPath)) return false;
    // Whole entries only: left-over bytes at the end of the file are ignored.
    const int64_t n = file.Size() / kAppellationIndexEntry;
    if (n <= 0) return false;
    const int32_t key = entry.Parcel;
    TB8AppellationEntry probe;
    if (!ReadIndexEntry(file, 1, probe) || key < probe.Parcel) return false;
    if (key == probe.Parcel) return entry = probe, true;
    if (n > 1) {
        if (!ReadIndexEntry(file, n, probe) || key > probe.Parcel) return false;
        if (key == probe.Parcel) return entry = probe, true;
    }
    // Both ends are already ruled out, so the parcel can only lie strictly between lo and hi, and
    // neighbours mean it is not listed. With four entries and the parcel in entry 3, mid is 2, lo
    // moves to 2, and the next mid is 3.
    int64_t lo = 1, hi = n;
    while (hi - lo >= 2) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (!ReadIndexEntry(file, mid, probe)) return false;
        if (probe.Parcel < key)
            lo = mid;
        else if (probe.Parcel > key)
            hi = mid;
        else
            return entry = probe, true;
    }
    return false;
}

// The number comes from the index entry and counts from 1. Zero, negative numbers and records that
// would run past the end of the file are refused before reading.
bool ReadAppellationRecord(const std::string& recordsPath, TB8AppellationRecord& record, int32_t number)
{
    if (number < 1) return false;
    platform::File file;
    if (!OpenCounted(file, recordsPath)) return false;
    if (int64_t(number) * TB8AppellationRecord::kSize > file.Size()) return false;
    return ReadExact(file, int64_t(number - 1) * TB8AppellationRecord::kSize, record.Bytes.data(), record.Bytes.size());
}

// The seven texts lie end to end from offset with no separators, so only the record's lengths tell
// them apart. Lengths 3, 0, 2 give characters 0 to 2, an empty text, then characters 3 and 4. All
// are fetched in a single read and then cut up.
bool ReadAppellationTexts(const std::string& textsPath, uint32_t offset, const TB8AppellationRecord& record,
                          TB8AppellationTexts& texts)
{
    int32_t sum = 0;
    for (int i = 0; i < 7; ++i) sum += record.Length(i);
    if (sum > kMaxAppellationTexts) return false;
    platform::File file;
    if (!OpenCounted(file, textsPath)) return false;
    if (int64_t(offset) + sum > file.Size()) return false;
    std::string bytes(static_cast<size_t>(sum), '\0');
    if (sum > 0 && !ReadExact(file, offset, bytes.data(), bytes.size())) return false;
    size_t at = 0;
    for (int i = 0; i < 7; ++i) {
        const auto len = static_cast<size_t>(record.Length(i));
        texts[static_cast<size_t>(i)] = bytes.substr(at, len);
        at += len;
    }
    return true;
}

std::string AppellationTypeText(int code)
{
    switch (code) {
    case 1: return "General";
    case 2: return "Maori";
    case 3: return "Other";
    default: return "Unknown";
    }
}

// Zero and codes past the end of the table give "Unknown" instead of reading outside it.
std::string ParcelTypeText(int code)
{
    constexpr int count = static_cast<int>(std::size(kParcelTypes));
    return code >= 1 && code <= count ? kParcelTypes[code - 1] : "Unknown";
}

std::string OtherTypeText(int code)
{
    constexpr int count = static_cast<int>(std::size(kOtherTypes));
    return code >= 1 && code <= count ? kOtherTypes[code - 1] : "Unknown";
}

// Replaces whatever lines held. A type code of zero means that part is absent and its text is not
// shown, while the block and the last text depend only on being non-empty.
void FormatAppellation(TQStringList& lines, const TB8AppellationRecord& record, const TB8AppellationTexts& texts)
{
    lines.clear();
    std::string first = "LINZ Parcel ID " + texts[0] + ": " + AppellationTypeText(record.AppellationType());
    if (!texts[1].empty()) first += "(" + texts[1] + ")";
    lines.push_back(first);
    if (record.ParcelType() != 0) {
        const std::string name = ParcelTypeText(record.ParcelType());
        // Position 2 puts the value first: "123 Deposited Plan" instead of "Deposited Plan 123".
        lines.push_back(record.ValuePosition() == 2 ? texts[2] + " " + name : name + " " + texts[2]);
    }
    if (record.OtherType1() != 0) lines.push_back(OtherTypeText(record.OtherType1()) + " " + texts[3]);
    if (record.OtherType2() != 0) lines.push_back(OtherTypeText(record.OtherType2()) + " " + texts[4]);
    if (!texts[5].empty()) lines.push_back("Block " + texts[5]);
    if (!texts[6].empty()) lines.push_back(texts[6]);
}

// Appends to lines without clearing them, so on a failure midway through the block the lines added
// before it stay. The result code tells a missing file, an unreadable one, an unlisted parcel and
// an empty entry apart. With compact only the first title and the first owner are written out and
// the rest are counted; with indent each group gets a heading.
int ReadLegalInfo(int32_t parcel, const std::string& legalPath, std::vector<TQPolygonTextLine>& lines,
                  const std::vector<const TQPolygonTextLineObj*>* objects, bool compact, bool indent)
{
    if (!platform::FileExists(legalPath)) return legalNoFile;
    platform::File file;
    if (!OpenCounted(file, legalPath)) return legalOpenFailed;
    const int64_t fileSize = file.Size();
    LegalHeader h;
    if (!ReadLegalHeader(file, fileSize, h)) return legalAccessFailed;

    // The entry's identifier, block offset and size.
    uint8_t e[kMinLegalEntry];
    // Fills the shared buffer e, so each call overwrites the entry read before it.
    auto entry = [&](uint32_t i) { return ReadExact(file, int64_t(h.IndexOffset) + int64_t(i - 1) * h.EntrySize, e, sizeof e); };
    const uint32_t n = h.Entries;
    if (n == 0) return legalNotListed;
    uint32_t found = 0;
    if (!entry(1)) return legalAccessFailed;
    // The first and last entries are tried before the bisection, which settles parcels outside the
    // range and indexes of one or two entries.
    if (I32(e) == parcel)
        found = 1;
    else if (n <= 1 || I32(e) > parcel)
        return legalNotListed;
    if (!found) {
        if (!entry(n)) return legalAccessFailed;
        if (I32(e) == parcel)
            found = n;
        else if (n <= 2 || parcel > I32(e))
            return legalNotListed;
    }
    // Entry lo is below the parcel and entry hi above it throughout, and they are at least two
    // apart, so mid is always a new entry. With five entries and the parcel in entry 4, mid is 3,
    // lo becomes 3 and mid 4 matches. If the parcel falls between entries 4 and 5, mid 4 leaves hi
    // - mid at 1 and the search ends.
    uint32_t lo = 1, hi = n;
    while (!found) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (!entry(mid)) return legalAccessFailed;
        const int32_t id = I32(e);
        if (id == parcel) {
            found = mid;
        } else if (parcel < id) {
            hi = mid;
            if (hi - lo <= 1) return legalNotListed;
        } else {
            if (hi - mid <= 1) return legalNotListed;
            lo = mid;
        }
    }
    if (!entry(found)) return legalAccessFailed;
    const uint32_t blockOffset = U32(e + 4);
    const uint16_t blockSize = U16(e + 8);
    if (blockSize == 0) return legalEmptyEntry;
    // The block offset counts from the start of the block area, not of the file.
    if (uint64_t(h.BlockArea) + blockOffset + blockSize > uint64_t(fileSize)) return legalAccessFailed;
    std::vector<uint8_t> block(blockSize);
    if (!ReadExact(file, int64_t(h.BlockArea) + blockOffset, block.data(), block.size())) return legalAccessFailed;

    int titles = 0, owners = 0;
    const char* previous = nullptr;
    size_t pos = 0;
    // The block is a run of items, each a code byte and its value, and a lone last byte is
    // ignored. Bytes 02 'A' 'B' 04 03 05 'X' give title "AB", estate type record 3 and owner "X".
    while (block.size() - pos > 1) {
        const int code = block[pos];
        std::string value;
        if (code == 4) {
            const uint8_t k = block[pos + 1];
            pos += 2;
            // The byte after code 4 is a record number in the estate table, not text, so it may be
            // below 32 and must not go through the text scan.
            if (k == 0 || k > h.EstateCount)
                value = "Unknown estate type";
            else if (!ReadEstateText(file, h, k, value))
                return legalAccessFailed;
        } else {
            // Text has no terminator of its own: the first byte of 31 or less ends it and is the
            // next item's code, so pos stops on that byte and not after it.
            size_t end = pos + 1;
            while (end < block.size() && block[end] > 31) ++end;
            value.assign(reinterpret_cast<const char*>(block.data() + pos + 1), end - pos - 1);
            pos = end;
        }
        if (code == 2) ++titles;
        if (code == 5) ++owners;
        const char* heading = Heading(code);
        // A heading is written only when it differs from the last one, so three owners in a row
        // share one "Owner(s):". Unknown codes next to each other share theirs too.
        if (indent && (!previous || std::strcmp(previous, heading) != 0))
            AddLegalLine(lines, objects, std::string(heading) + ":", -1);
        previous = heading;
        // From the second title on, titles, purposes and estate types are dropped, since they come
        // after a title that is not shown. Easements are always kept. The counts are raised before
        // this test, so the first title and owner pass.
        const bool dropped = compact && (((code == 2 || code == 3 || code == 4) && titles > 1) ||
                                         (code == 5 && owners > 1));
        if (!dropped) AddLegalLine(lines, objects, (indent ? "  " : "") + value, code);
    }
    if (compact) {
        // Three titles give "2 more title(s)". Kinds 6 and 7 give these two summary lines style
        // slots of their own.
        if (titles > 1) AddLegalLine(lines, objects, std::to_string(titles - 1) + " more title(s)", 6);
        if (owners > 1) AddLegalLine(lines, objects, std::to_string(owners - 1) + " more owners(s)", 7);
    }
    return legalOk;
}

// The texts have no full stop; GetParcelLegalInfo adds it.
std::string LegalErrorText(int result)
{
    switch (result) {
    case 1: return "Unable to locate legal data file";
    case 2: return "Failed to access legal data file";
    case 3: return "No additional legal information available";
    case 4: return "Legal information entry does not contain any data";
    case 5: return "Failed to open legal data file";
    default: return "";
    }
}

// Always returns true: trouble is told to the user as a line of text, not as a failure. Lines are
// appended to what the caller passed in, and the two halves are independent, so the legal part
// still appears when the appellation files are missing.
bool GetParcelLegalInfo(const std::string& appPath, const std::string& legalName, int32_t parcel,
                        TQStringList& lines)
{
    const std::string folder = ExtractFilePath(appPath);
    // The appellation files share the application's base name: for "app.exe" they are "app.dax",
    // "app.dai" and "app.dab". The names are joined straight on, so folder must end with its
    // separator.
    const std::string stem = folder + ChangeFileExt(ExtractFileName(appPath), "");
    const std::string dax = stem + ".dax", dai = stem + ".dai", dab = stem + ".dab";
    if (platform::FileExists(dax) && platform::FileExists(dai) && platform::FileExists(dab)) {
        TB8AppellationEntry entry;
        entry.Parcel = parcel;
        TB8AppellationRecord record;
        // A parcel that is not in the index, or whose record cannot be read, adds no line here;
        // only a failure to read the texts is reported.
        if (FindAppellationEntry(dax, entry) && ReadAppellationRecord(dai, record, entry.Record)) {
            TB8AppellationTexts texts;
            if (ReadAppellationTexts(dab, entry.Offset, record, texts)) {
                // A separate list is needed because FormatAppellation clears the one it is given,
                // which would lose the caller's lines.
                TQStringList appellation;
                FormatAppellation(appellation, record, texts);
                lines.insert(lines.end(), appellation.begin(), appellation.end());
            } else {
                lines.push_back("No additional appellation information available.");
            }
        }
    } else {
        lines.push_back("Unable to locate appellation data files.");
    }
    lines.push_back("");
    const std::string legal = folder + legalName;
    if (platform::FileExists(legal)) {
        std::vector<TQPolygonTextLine> legalLines;
        // Full, indented form without styles, as only the text of each line is passed on. Lines
        // read before an error are kept, and the error text follows them.
        const int result = ReadLegalInfo(parcel, legal, legalLines, nullptr, false, true);
        for (const auto& line : legalLines) lines.push_back(line.Text);
        if (result != legalOk) lines.push_back(LegalErrorText(result) + ".");
    } else {
        lines.push_back("Unable to locate legal data file.");
    }
    return true;
}
