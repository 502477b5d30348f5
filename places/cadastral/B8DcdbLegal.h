#pragma once
// The appellation and legal texts of cadastral parcels, looked up by the
// parcel's LINZ identifier in the files of the "DCDB" data folder:
// "TMDcdbApp.dax" (index), ".dai" (records), ".dab" (texts) and
// "TMDcdbLegal.dat". Every look-up bisects on the file without loading it,
// and checks each size and offset against the file before reading, so a
// damaged file reads as "not found", never past a buffer.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/painters/QPolygonTextPainter.h"
#include "foundation/base/QStrUtils.h"

// One 12-byte entry of the appellation index.
struct TB8AppellationEntry {
    int32_t Parcel = 0;
    uint32_t Offset = 0; // of the texts in ".dab"
    int32_t Record = 0;  // 1-based, in ".dai"
};

// One 23-byte appellation record.
struct TB8AppellationRecord {
    static constexpr int kSize = 23;
    std::array<uint8_t, kSize> Bytes{};

    uint8_t AppellationType() const { return Bytes[8]; }
    uint16_t ParcelType() const { return static_cast<uint16_t>(Bytes[9] | Bytes[10] << 8); }
    uint16_t OtherType1() const { return static_cast<uint16_t>(Bytes[11] | Bytes[12] << 8); }
    uint8_t OtherType2() const { return Bytes[13]; }
    uint8_t ValuePosition() const { return Bytes[14]; }
    // Text i of 0..6.
    int32_t Length(int i) const
    {
        return i < 6 ? Bytes[static_cast<size_t>(15 + i)] : (Bytes[21] | Bytes[22] << 8);
    }
};

using TB8AppellationTexts = std::array<std::string, 7>;

// The three appellation look-ups; a file that cannot be opened or read is
// "not found" (inside painting, an error would abort the whole render).
bool FindAppellationEntry(const std::string& indexPath, TB8AppellationEntry& entry);
bool ReadAppellationRecord(const std::string& recordsPath, TB8AppellationRecord& record, int32_t number);
bool ReadAppellationTexts(const std::string& textsPath, uint32_t offset, const TB8AppellationRecord& record,
                          TB8AppellationTexts& texts);

std::string AppellationTypeText(int code);
std::string ParcelTypeText(int code);
std::string OtherTypeText(int code);

void FormatAppellation(TQStringList& lines, const TB8AppellationRecord& record, const TB8AppellationTexts& texts);

// Result codes of ReadLegalInfo; kinds of its lines: 1 easement, 2 title,
// 3 estate purpose, 4 estate type, 5 owner, 6 more titles, 7 more owners,
// other codes for unknown items, -1 headings.
enum : int {
    legalOk = 0,
    legalNoFile = 1,
    legalAccessFailed = 2,
    legalNotListed = 3,
    legalEmptyEntry = 4,
    legalOpenFailed = 5,
};

// Appends the parcel's legal lines. With objects, a line of kind k > 0 takes
// objects[k - 1] and is dropped when there is none; without, every line is
// added plainly.
int ReadLegalInfo(int32_t parcel, const std::string& legalPath, std::vector<TQPolygonTextLine>& lines,
                  const std::vector<const TQPolygonTextLineObj*>* objects, bool compact, bool indent);
std::string LegalErrorText(int result);

// The appellation and legal lines shown for a parcel: appellation files
// beside appPath (its folder and stem), the legal file legalName there.
bool GetParcelLegalInfo(const std::string& appPath, const std::string& legalName, int32_t parcel,
                        TQStringList& lines);

// How many times the look-ups opened one of these files (tests count them).
int64_t& DcdbFileOpenCount();
