#pragma once
// What a property report is built from: titles with their legal
// descriptions, estates, shares and proprietors, encumbrances, prior titles
// and parcels, each object filled from one record of one of the fourteen
// title tables (an extract of the public land register) and owning the
// objects of the rows linked to it. The objects only read the tables.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class TQCrsBinReader;

// The property tables, numbered 1 to 14 as the report opens them.
enum : int {
    ptParcels = 1,            // TMPAR1
    ptParcels9 = 2,           // TMPAR9
    ptAppellations = 3,       // TMAPP1
    ptLegalParcels = 4,       // TMLGP
    ptLegalDescs = 5,         // TMLGD1
    ptEstates = 6,            // TMETT
    ptEstateShares = 7,       // TMETS
    ptProprietors = 8,        // TMPRP
    ptTitleEncumbrances = 9,  // TMTTE
    ptEncumbranceShares = 10, // TMENS
    ptInstruments = 11,       // TMTIN
    ptEncumbrancees = 12,     // TMENE
    ptTitles = 13,            // TMTTL
    ptTitleHierarchy = 14,    // TMTLH
};
constexpr int cPropTableCount = 14;

// The open tables by number (slot 0 unused); a slot may be empty.
struct TB8PropTables {
    std::array<TQCrsBinReader*, cPropTableCount + 1> Tables{};
    TQCrsBinReader* operator[](int table) const
    {
        return table >= 1 && table <= cPropTableCount ? Tables[static_cast<size_t>(table)] : nullptr;
    }
};

using TB8PropLog = std::vector<std::string>;

// One table's current record. A missing table or column gives the default.
std::string PropFieldText(const TB8PropTables& tables, int table, const std::string& column,
                          const std::string& def = std::string());
int32_t PropFieldInt(const TB8PropTables& tables, int table, const std::string& column, int32_t def = -1);
double PropFieldFloat(const TB8PropTables& tables, int table, const std::string& column, double def = -1.0);
TRect PropFieldRect(const TB8PropTables& tables, int table, const std::string& column,
                    const TRect& def = TRect{-1, -1, -1, -1});
// Select the column's index, set the key and find its range: the first and
// last position in that index; false when the table or column is missing or
// nothing matches.
bool PropFindIntRange(const TB8PropTables& tables, int table, const std::string& column, int32_t key,
                      int32_t& first, int32_t& last);
bool PropFindTextRange(const TB8PropTables& tables, int table, const std::string& column, const std::string& key,
                       int32_t& first, int32_t& last);

class TB8PropInfoObject {
public:
    virtual ~TB8PropInfoObject() = default;
    bool Loaded = false;
    // Frees the children and resets every field.
    virtual void Clear() = 0;
    // Loads from the current record of the table (below 1: the class's own
    // table); nothing happens when that table is absent. Log lines are
    // added only when a log is given.
    virtual void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) = 0;
};

class TB8PropInfoTitleInstrument : public TB8PropInfoObject {
public:
    TB8PropInfoTitleInstrument() { Clear(); }
    int32_t ID;
    double LodgedDateTime;
    int StatusCode;
    std::string InstrumentType;
    std::string StatusText;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoProprietor : public TB8PropInfoObject {
public:
    TB8PropInfoProprietor() { Clear(); }
    int32_t ETS_ID;
    int32_t ID;
    int StatusCode;
    int Kind; // 1 person, 2 corporate
    std::string Surname;
    std::string OtherNames;
    std::string CorporateName;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoEstateShare : public TB8PropInfoObject {
public:
    TB8PropInfoEstateShare() { Clear(); }
    int32_t ETT_ID;
    int32_t ID;
    int StatusCode;
    std::string Share;
    std::string StatusText;
    std::vector<std::unique_ptr<TB8PropInfoProprietor>> Proprietors;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoEstate : public TB8PropInfoObject {
public:
    TB8PropInfoEstate() { Clear(); }
    int32_t ID;
    int32_t LGD_ID;
    std::string TypeText;
    int StatusCode;
    std::string TitleNo;
    std::string Share;
    std::string Purpose;
    std::string TimeshareWeek;
    std::vector<std::unique_ptr<TB8PropInfoEstateShare>> EstateShares;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoParcelAppellation : public TB8PropInfoObject {
public:
    TB8PropInfoParcelAppellation();
    int32_t PAR_ID;
    int StatusCode;
    bool TitleFlag;
    bool SurveyFlag;
    int SecondStatusCode;
    int PartIndicator;
    std::string SubType;
    std::string ParcelType;
    std::string SecondParcelType;
    int SubTypePosition;
    int32_t ACT_TIN_ID_CRT;
    int32_t AUDIT_ID;
    std::string MaoriName;
    std::string AppellationValue;
    std::string ParcelValue;
    std::string SecondParcelValue;
    std::string BlockNumber;
    std::string OtherAppellation;
    std::unique_ptr<TB8PropInfoTitleInstrument> Instrument;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoParcel : public TB8PropInfoObject {
public:
    TB8PropInfoParcel();
    int32_t ID;
    std::string LandDistrict;
    double Area;
    double CalculatedArea;
    TRect Shape;
    std::unique_ptr<TB8PropInfoParcelAppellation> Appellation;
    void Clear() override;
    // Table 1, or 2 when told.
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoLegalDescParcel : public TB8PropInfoObject {
public:
    TB8PropInfoLegalDescParcel() { Clear(); }
    int32_t LGD_ID;
    int32_t PAR_ID;
    int32_t Sequence;
    std::vector<std::unique_ptr<TB8PropInfoParcel>> Parcels;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoLegalDesc : public TB8PropInfoObject {
public:
    TB8PropInfoLegalDesc() { Clear(); }
    int32_t ID;
    int TypeCode;
    int StatusCode;
    double TotalArea;
    std::string TitleNo;
    std::string LegalDescription;
    std::string TypeText;
    std::string StatusText;
    std::vector<std::unique_ptr<TB8PropInfoEstate>> Estates;
    std::vector<std::unique_ptr<TB8PropInfoLegalDescParcel>> LegalDescParcels;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoEncumbrancee : public TB8PropInfoObject {
public:
    TB8PropInfoEncumbrancee() { Clear(); }
    int32_t ENS_ID;
    int StatusCode;
    std::string Name;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoEncumbranceShare : public TB8PropInfoObject {
public:
    TB8PropInfoEncumbranceShare() { Clear(); }
    int32_t ENC_ID;
    int32_t ID;
    int StatusCode;
    std::vector<std::unique_ptr<TB8PropInfoEncumbrancee>> Encumbrancees;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoTitleEncumbrance : public TB8PropInfoObject {
public:
    TB8PropInfoTitleEncumbrance();
    int32_t ENC_ID;
    int StatusCode;
    int32_t ACT_TIN_ID_CRT;
    std::string TitleNo;
    std::vector<std::unique_ptr<TB8PropInfoEncumbranceShare>> EncumbranceShares;
    std::unique_ptr<TB8PropInfoTitleInstrument> Instrument;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoTitleHierarchy : public TB8PropInfoObject {
public:
    TB8PropInfoTitleHierarchy();
    int32_t AUDIT_ID2;
    int32_t ACT_TIN_ID_CRT;
    int32_t AUDIT_ID1;
    std::string PriorTitleNo;
    std::string FollowingTitleNo;
    std::unique_ptr<TB8PropInfoTitleInstrument> Instrument;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

class TB8PropInfoTitle : public TB8PropInfoObject {
public:
    TB8PropInfoTitle() { Clear(); }
    std::string LandDistrict;
    int StatusCode;
    double IssueDate;
    int RegisterTypeCode;
    int TypeCode;
    int32_t AUDIT_ID;
    std::string TitleNo;
    std::string RegisterTypeText;
    std::string StatusText;
    std::string TypeText;
    std::vector<std::unique_ptr<TB8PropInfoLegalDesc>> LegalDescs;
    std::vector<std::unique_ptr<TB8PropInfoTitleEncumbrance>> TitleEncumbrances;
    std::vector<std::unique_ptr<TB8PropInfoTitleHierarchy>> Hierarchy;
    void Clear() override;
    void Load(const TB8PropTables& tables, int table = 0, TB8PropLog* log = nullptr) override;
};

// Result codes of a build.
enum : int {
    ppiException = 1,
    ppiNoParcel = 3,         // in neither parcel table
    ppiTitlesLoaded = 4,
    ppiParcelWithAppellation = 5, // no titles; the appellation was found
    ppiParcelOnly = 6,       // no titles, no appellation
    ppiNoTitle = 7,          // no title found in the titles table
};

class TB8ParcelPropInfo {
public:
    TB8ParcelPropInfo();
    ~TB8ParcelPropInfo();
    void Clear();

    int BuildForTitle(const std::string& titleNo, const TB8PropTables& tables);
    int BuildForParcel(int32_t parcelID, const TB8PropTables& tables, TB8PropLog* log);
    int LoadTitles(const std::vector<std::string>& titleNos, const TB8PropTables& tables, TB8PropLog* log);

    int TitleCount() const { return static_cast<int>(FTitles.size()); }
    TB8PropInfoTitle* Titles(int index) const;
    // The parcel without titles when it has that ID, else the first parcel
    // with that ID under the titles; none when absent.
    TB8PropInfoParcel* FindParcel(int32_t parcelID) const;
    TB8PropInfoParcel* Parcel() const { return FParcel.get(); }

private:
    std::vector<std::unique_ptr<TB8PropInfoTitle>> FTitles;
    std::unique_ptr<TB8PropInfoParcel> FParcel;
};

// HTML fragments of the report: each value escaped, parts joined by "<br>".
std::string HtmlEscape(const std::string& text);
std::string ParcelIdsText(const TB8PropInfoLegalDesc& legalDesc, const std::string& def);
std::string EstateTypesText(const TB8PropInfoLegalDesc& legalDesc, const std::string& def);
std::string PurposesText(const TB8PropInfoLegalDesc& legalDesc, const std::string& def);
std::string ProprietorsText(const TB8PropInfoLegalDesc& legalDesc, const std::string& def);
std::string PriorTitlesText(const TB8PropInfoTitle& title, const std::string& def);
std::string EncumbrancesText(const TB8PropInfoTitle& title, const std::string& def);
