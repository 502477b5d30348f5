/*
 * Turns rows of the property tables into trees of owned objects, and those trees into HTML
 * fragments for a report. A build finds a title or parcel by key, moves the table to that row and
 * calls Load, which copies columns of the current record and then searches other tables by a
 * linking key for the rows of its children. The readers are shared state: a search selects an
 * index on its table, and the positions it returns belong to that index, so the search comes
 * before GoTo and GoTo before Load. The text functions at the end read the finished objects, not
 * the tables.
 */
#include "places/property/B8PropInfo.h"

#include <algorithm>

#include "places/tables/QCrsBinReader.h"

namespace {

// The stored status, kind and type codes as the objects keep them.
int MappingA(int32_t v) { return v == 0 || v == 1 ? 1 : v == 2 ? 2 : v == 3 ? 3 : 0; }
// Moves 0, 1 and 2 up to 1, 2 and 3, which leaves 0 free for "unknown". The default of -1 that
// PropFieldInt gives for a missing column therefore also ends up as 0.
int MappingB(int32_t v) { return v >= 0 && v <= 2 ? v + 1 : 0; }
// Two-valued form of the same shift: 0 becomes 1, 1 becomes 2, and anything else becomes 0.
int MappingC(int32_t v) { return v == 0 || v == 1 ? v + 1 : 0; }
// The same shift with a limit chosen by the caller, last being the highest stored value accepted.
// With last = 4, a stored 4 gives 5, while 5 and -1 both give 0.
int Shifted(int32_t v, int32_t last) { return v >= 0 && v <= last ? v + 1 : 0; }

TQCrsBinReaderField* Column(const TB8PropTables& tables, int table, const std::string& column)
{
    // The table operator returns null for a number outside 1 to 14 as well as for an empty slot,
    // so this one test covers both cases.
    TQCrsBinReader* reader = tables[table];
    return reader ? reader->FieldByName(column) : nullptr;
}

// Leaves the table with the column's index selected, a change that outlasts the call. A later
// search of the same table on another column switches the index again, and positions found earlier
// then no longer fit.
bool SelectColumn(const TB8PropTables& tables, int table, const std::string& column, TQCrsBinReaderField*& field)
{
    field = Column(tables, table, column);
    if (!field) return false;
    tables[table]->SetIndexName(field->Name);
    return true;
}

// Makes one child per position of a range found on a table, each loaded
// from its row, in range order.
template <class Child>
void LoadRange(const TB8PropTables& tables, int table, int32_t first, int32_t last,
               std::vector<std::unique_ptr<Child>>& children, TB8PropLog* log, int childTable = 0)
{
    // The index selected by the caller's search must stay selected through the whole loop, because
    // p is a position in it. This holds because no Load here searches a table that one of its
    // callers is still walking: the links run from titles down to descriptions, estates, shares
    // and proprietors, or to parcels, appellations and instruments, and never back up.
    TQCrsBinReader* reader = tables[table];
    for (int32_t p = first; p <= last; ++p) {
        // A position that can't be reached ends the loop, so the children made so far are kept and
        // the rest of the range is dropped.
        if (!reader->GoTo(p)) break;
        auto child = std::make_unique<Child>();
        // With childTable 0 the child reads its class's own table, which must then be the table
        // being walked. The parcels pass their number because they can come from either of two
        // tables.
        child->Load(tables, childTable, log);
        children.push_back(std::move(child));
    }
}

// The instrument of an object: the last row of the instruments with the ID.
void TakeInstrument(const TB8PropTables& tables, int32_t id, std::unique_ptr<TB8PropInfoTitleInstrument>& instrument)
{
    int32_t first, last;
    // When no row matches, the instrument object stays as it was, which after construction or
    // Clear means blank with Loaded false. An ID of -1 from a missing column is searched for like
    // any other key.
    if (!PropFindIntRange(tables, ptInstruments, "ID", id, first, last)) return;
    if (!tables[ptInstruments]->GoTo(last)) return;
    instrument->Load(tables, ptInstruments);
}

// Takes the line by value and moves it into the log. Callers build the text before the call, so
// the string work is done even when there is no log.
void Log(TB8PropLog* log, std::string line)
{
    if (log) log->push_back(std::move(line));
}

// Puts the separator between parts only, and blank parts still count: "a", "" and "b" joined with
// "/" give "a//b", and two blank parts give "/".
std::string Join(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace

// --- Reading a table -------------------------------------------------------------

std::string PropFieldText(const TB8PropTables& tables, int table, const std::string& column, const std::string& def)
{
    const TQCrsBinReaderField* field = Column(tables, table, column);
    return field ? field->AsText() : def;
}

int32_t PropFieldInt(const TB8PropTables& tables, int table, const std::string& column, int32_t def)
{
    const TQCrsBinReaderField* field = Column(tables, table, column);
    // A column of a non-integer type gives the default too, so a text column read here looks the
    // same as a missing one.
    return field && IsBCRSIntegerType(field->FieldType) ? field->IntValue : def;
}

double PropFieldFloat(const TB8PropTables& tables, int table, const std::string& column, double def)
{
    const TQCrsBinReaderField* field = Column(tables, table, column);
    if (!field) return def;
    // Whole-number columns are accepted and widened to double, so an area stored as an integer
    // still loads. Date-times come back as the reader's own floating value, without conversion.
    if (IsBCRSIntegerType(field->FieldType)) return field->IntValue;
    if (field->FieldType == bcrsDouble || field->FieldType == bcrsDateTime) return field->FloatValue;
    return def;
}

TRect PropFieldRect(const TB8PropTables& tables, int table, const std::string& column, const TRect& def)
{
    const TQCrsBinReaderField* field = Column(tables, table, column);
    // The type is checked first, so a column that exists but doesn't hold a rectangle gives the
    // default.
    return field && field->FieldType == bcrsRect ? field->RectValue : def;
}

bool PropFindIntRange(const TB8PropTables& tables, int table, const std::string& column, int32_t key,
                      int32_t& first, int32_t& last)
{
    TQCrsBinReaderField* field;
    if (!SelectColumn(tables, table, column, field)) return false;
    // The key is stored on the field object that belongs to the reader, not passed to FindRange,
    // so it has to be set before the call.
    field->KeyInt = key;
    return field->FindRange(first, last);
}

bool PropFindTextRange(const TB8PropTables& tables, int table, const std::string& column, const std::string& key,
                       int32_t& first, int32_t& last)
{
    TQCrsBinReaderField* field;
    if (!SelectColumn(tables, table, column, field)) return false;
    field->KeyText = key;
    // Asks for whole-key matches, so a search for title "12" does not also take in "123". The flag
    // sits on the reader's field object, hence it is set on each text search instead of relying on
    // its present value.
    field->PrefixMatch = false;
    return field->FindRange(first, last);
}

// --- Objects ---------------------------------------------------------------------

void TB8PropInfoTitleInstrument::Clear()
{
    // The constructor calls Clear, and the numeric fields have no initializers in the class, so
    // this is where they get their first values. A numeric field added to the class must be set
    // here as well. Numbers start at -1 and codes at 0, the same values that a missing column
    // produces.
    ID = -1;
    LodgedDateTime = -1.0;
    StatusCode = 0;
    InstrumentType.clear();
    StatusText.clear();
    Loaded = false;
}

void TB8PropInfoTitleInstrument::Load(const TB8PropTables& t, int table, TB8PropLog*)
{
    if (table < 1) table = ptInstruments;
    if (!t[table]) return;
    ID = PropFieldInt(t, table, "ID");
    LodgedDateTime = PropFieldFloat(t, table, "LODGED_DATETIME");
    // Stored 0 to 10 become 1 to 11, and anything outside that becomes 0. The same column is kept
    // as text below, so a value outside the range can still be shown.
    StatusCode = Shifted(PropFieldInt(t, table, "STATUS"), 10);
    InstrumentType = PropFieldText(t, table, "TRT_TYPE");
    StatusText = PropFieldText(t, table, "STATUS");
    Loaded = true;
}

void TB8PropInfoProprietor::Clear()
{
    ETS_ID = -1;
    ID = -1;
    StatusCode = 0;
    Kind = 0;
    Surname.clear();
    OtherNames.clear();
    CorporateName.clear();
    Loaded = false;
}

void TB8PropInfoProprietor::Load(const TB8PropTables& t, int table, TB8PropLog* log)
{
    if (table < 1) table = ptProprietors;
    if (!t[table]) return;
    ETS_ID = PropFieldInt(t, table, "ETS_ID");
    ID = PropFieldInt(t, table, "ID");
    // Stored 0 and 1 both become 1, so the two can't be told apart from StatusCode afterwards.
    StatusCode = MappingA(PropFieldInt(t, table, "STATUS"));
    // Stored 0 becomes 1 (person) and 1 becomes 2 (corporate). For any other value Kind is 0, and
    // ProprietorsText then decides by whether there is a corporate name.
    Kind = MappingC(PropFieldInt(t, table, "TYPE"));
    Surname = PropFieldText(t, table, "PRIME_SURNAME");
    OtherNames = PropFieldText(t, table, "PRIME_OTHER_NAMES");
    CorporateName = PropFieldText(t, table, "CORPORATE_NAME");
    Log(log, "Located PRP entry for ETS_ID=" + std::to_string(ETS_ID) + "; PRP_ID=" + std::to_string(ID) +
                 "; Name=" + OtherNames + "|" + Surname + "|" + CorporateName);
    Loaded = true;
}

void TB8PropInfoEstateShare::Clear()
{
    Proprietors.clear();
    ETT_ID = -1;
    ID = -1;
    StatusCode = 0;
    Share.clear();
    StatusText.clear();
    Loaded = false;
}

void TB8PropInfoEstateShare::Load(const TB8PropTables& t, int table, TB8PropLog* log)
{
    // Load does not clear first: the fields are overwritten but the children are appended. An
    // object that is to be loaded a second time needs Clear before it, or it would hold the old
    // proprietors as well as the new ones. The same goes for the other classes that own lists.
    if (table < 1) table = ptEstateShares;
    if (!t[table]) return;
    ETT_ID = PropFieldInt(t, table, "ETT_ID");
    ID = PropFieldInt(t, table, "ID");
    StatusCode = MappingA(PropFieldInt(t, table, "STATUS"));
    Share = PropFieldText(t, table, "SHARE");
    StatusText = PropFieldText(t, table, "STATUS");
    Log(log, "Located ETS entry for ETT_ID=" + std::to_string(ETT_ID) + "; ETS_ID=" + std::to_string(ID));
    int32_t first, last;
    // The ID just read is the link key, so it has to be loaded before this search. A share with no
    // matching rows still counts as loaded and simply has an empty list.
    if (PropFindIntRange(t, ptProprietors, "ETS_ID", ID, first, last)) {
        // Both ends of the range are included, so positions 4 to 6 make 3 entries.
        Log(log, "Located " + std::to_string(last - first + 1) + " PRP entries for ETS_ID=" + std::to_string(ID));
        LoadRange(t, ptProprietors, first, last, Proprietors, log);
    }
    Loaded = true;
}

void TB8PropInfoEstate::Clear()
{
    EstateShares.clear();
    ID = -1;
    LGD_ID = -1;
    TypeText.clear();
    StatusCode = 0;
    TitleNo.clear();
    Share.clear();
    Purpose.clear();
    TimeshareWeek.clear();
    Loaded = false;
}

void TB8PropInfoEstate::Load(const TB8PropTables& t, int table, TB8PropLog* log)
{
    if (table < 1) table = ptEstates;
    if (!t[table]) return;
    ID = PropFieldInt(t, table, "ID");
    LGD_ID = PropFieldInt(t, table, "LGD_ID");
    TypeText = PropFieldText(t, table, "TYPE");
    StatusCode = MappingA(PropFieldInt(t, table, "STATUS"));
    TitleNo = PropFieldText(t, table, "TTL_TITLE_NO");
    Share = PropFieldText(t, table, "SHARE");
    Purpose = PropFieldText(t, table, "PURPOSE");
    TimeshareWeek = PropFieldText(t, table, "TIMESHARE_WEEK_NO");
    Log(log, "Located ETT entry: ETT_ID=" + std::to_string(ID) + "; LGD_ID=" + std::to_string(LGD_ID) +
                 "; Title=" + TitleNo);
    int32_t first, last;
    if (PropFindIntRange(t, ptEstateShares, "ETT_ID", ID, first, last)) {
        Log(log, "Located " + std::to_string(last - first + 1) + " ETS entries for ETT_ID=" + std::to_string(ID));
        // The log is handed down, so the lines for the shares and their proprietors follow the
        // line of the estate they belong to.
        LoadRange(t, ptEstateShares, first, last, EstateShares, log);
    }
    Loaded = true;
}

TB8PropInfoParcelAppellation::TB8PropInfoParcelAppellation()
    : Instrument(std::make_unique<TB8PropInfoTitleInstrument>())
{
    // The instrument is created in the initializer list because Clear calls into it.
    Clear();
}

void TB8PropInfoParcelAppellation::Clear()
{
    PAR_ID = -1;
    StatusCode = 0;
    TitleFlag = false;
    SurveyFlag = false;
    SecondStatusCode = 0;
    PartIndicator = 0;
    SubType.clear();
    ParcelType.clear();
    SecondParcelType.clear();
    SubTypePosition = 0;
    ACT_TIN_ID_CRT = -1;
    AUDIT_ID = -1;
    MaoriName.clear();
    AppellationValue.clear();
    ParcelValue.clear();
    SecondParcelValue.clear();
    BlockNumber.clear();
    OtherAppellation.clear();
    // The instrument is blanked, not released, so the pointer made in the constructor stays valid
    // for the next Load and for readers. Its Loaded flag tells whether a row was found.
    Instrument->Clear();
    Loaded = false;
}

void TB8PropInfoParcelAppellation::Load(const TB8PropTables& t, int table, TB8PropLog*)
{
    if (table < 1) table = ptAppellations;
    if (!t[table]) return;
    PAR_ID = PropFieldInt(t, table, "PAR_ID");
    StatusCode = MappingB(PropFieldInt(t, table, "STATUS"));
    // A stored 0 sets the flag. A stored 1 and a missing column, which reads as -1, both leave it
    // false.
    TitleFlag = PropFieldInt(t, table, "TITLE") == 0;
    SurveyFlag = PropFieldInt(t, table, "SURVEY") == 0;
    SecondStatusCode = MappingB(PropFieldInt(t, table, "STATUS"));
    PartIndicator = MappingC(PropFieldInt(t, table, "PART_INDICATOR"));
    SubType = PropFieldText(t, table, "SUB_TYPE");
    ParcelType = PropFieldText(t, table, "PARCEL_TYPE");
    SecondParcelType = PropFieldText(t, table, "SECOND_PARCEL_TYPE");
    const int32_t position = PropFieldInt(t, table, "SUB_TYPE_POSITION");
    // Keeps 1 and 2 as they are, without the shift used for the other codes, and turns everything
    // else into 0.
    SubTypePosition = position == 1 || position == 2 ? position : 0;
    ACT_TIN_ID_CRT = PropFieldInt(t, table, "ACT_TIN_ID_CRT");
    AUDIT_ID = PropFieldInt(t, table, "AUDIT_ID");
    MaoriName = PropFieldText(t, table, "MAORI_NAME");
    AppellationValue = PropFieldText(t, table, "APPELLATION_VALUE");
    ParcelValue = PropFieldText(t, table, "PARCEL_VALUE");
    SecondParcelValue = PropFieldText(t, table, "SECOND_PRCL_VALUE");
    BlockNumber = PropFieldText(t, table, "BLOCK_NUMBER");
    OtherAppellation = PropFieldText(t, table, "OTHER_APPELLATION");
    TakeInstrument(t, ACT_TIN_ID_CRT, Instrument);
    Loaded = true;
}

// The appellation is created before the body runs because Clear calls into it. The code here never
// replaces it, which lets BuildForParcel read its Loaded flag without a null test.
TB8PropInfoParcel::TB8PropInfoParcel() : Appellation(std::make_unique<TB8PropInfoParcelAppellation>()) { Clear(); }

void TB8PropInfoParcel::Clear()
{
    ID = -1;
    LandDistrict.clear();
    Area = -1.0;
    CalculatedArea = -1.0;
    Shape = TRect{-1, -1, -1, -1};
    Appellation->Clear();
    Loaded = false;
}

void TB8PropInfoParcel::Load(const TB8PropTables& t, int table, TB8PropLog*)
{
    // Unlike the other classes, any number except ptParcels9 falls back to the first parcel table,
    // not just those below 1.
    if (table != ptParcels9) table = ptParcels;
    if (!t[table]) return;
    ID = PropFieldInt(t, table, "ID");
    LandDistrict = PropFieldText(t, table, "LDT_LOC_ID");
    Area = PropFieldFloat(t, table, "AREA");
    CalculatedArea = PropFieldFloat(t, table, "CALCULATED_AREA");
    Shape = PropFieldRect(t, table, "SHAPE");
    int32_t first, last;
    // Takes the first matching appellation, where instruments take the last. If there is none,
    // Appellation stays blank with Loaded false, and that is how BuildForParcel tells its two
    // parcel results apart.
    if (PropFindIntRange(t, ptAppellations, "PAR_ID", ID, first, last) && t[ptAppellations]->GoTo(first))
        Appellation->Load(t, ptAppellations);
    Loaded = true;
}

void TB8PropInfoLegalDescParcel::Clear()
{
    Parcels.clear();
    LGD_ID = -1;
    PAR_ID = -1;
    Sequence = -1;
    Loaded = false;
}

void TB8PropInfoLegalDescParcel::Load(const TB8PropTables& t, int table, TB8PropLog*)
{
    if (table < 1) table = ptLegalParcels;
    if (!t[table]) return;
    LGD_ID = PropFieldInt(t, table, "LGD_ID");
    PAR_ID = PropFieldInt(t, table, "PAR_ID");
    Sequence = PropFieldInt(t, table, "SEQUENCE");
    // Both parcel tables are searched even when the first has a match, so an ID present in both
    // gives two children, the one from ptParcels first.
    for (int parcels : {ptParcels, ptParcels9}) {
        int32_t first, last;
        // The table number goes along as childTable, since without it a parcel found in ptParcels9
        // would be read from the current record of ptParcels.
        if (PropFindIntRange(t, parcels, "ID", PAR_ID, first, last))
            LoadRange(t, parcels, first, last, Parcels, nullptr, parcels);
    }
    Loaded = true;
}

void TB8PropInfoLegalDesc::Clear()
{
    Estates.clear();
    LegalDescParcels.clear();
    ID = -1;
    TypeCode = 0;
    StatusCode = 0;
    TotalArea = -1.0;
    TitleNo.clear();
    LegalDescription.clear();
    TypeText.clear();
    StatusText.clear();
    Loaded = false;
}

void TB8PropInfoLegalDesc::Load(const TB8PropTables& t, int table, TB8PropLog* log)
{
    if (table < 1) table = ptLegalDescs;
    if (!t[table]) return;
    ID = PropFieldInt(t, table, "ID");
    // TYPE and STATUS are each kept as a mapped code and as text. The mapping turns values outside
    // its range into 0, so the text is what still shows them.
    TypeCode = MappingB(PropFieldInt(t, table, "TYPE"));
    StatusCode = MappingA(PropFieldInt(t, table, "STATUS"));
    TotalArea = PropFieldFloat(t, table, "TOTAL_AREA");
    TitleNo = PropFieldText(t, table, "TTL_TITLE_NO");
    LegalDescription = PropFieldText(t, table, "LEGAL_DESC_TEXT");
    TypeText = PropFieldText(t, table, "TYPE");
    StatusText = PropFieldText(t, table, "STATUS");
    Log(log, "Located LGD entry: LGD_ID=" + std::to_string(ID) + "; Title=" + TitleNo +
                 "; LegalDesc=" + LegalDescription);
    int32_t first, last;
    if (PropFindIntRange(t, ptEstates, "LGD_ID", ID, first, last)) {
        Log(log, "Located " + std::to_string(last - first + 1) + " ETT estate entries");
        LoadRange(t, ptEstates, first, last, Estates, log);
    }
    // The range variables can be reused because the estates have already been loaded. No log is
    // passed, so the parcel links leave no lines in it.
    if (PropFindIntRange(t, ptLegalParcels, "LGD_ID", ID, first, last))
        LoadRange(t, ptLegalParcels, first, last, LegalDescParcels, nullptr);
    Loaded = true;
}

void TB8PropInfoEncumbrancee::Clear()
{
    ENS_ID = -1;
    StatusCode = 0;
    Name.clear();
    Loaded = false;
}

void TB8PropInfoEncumbrancee::Load(const TB8PropTables& t, int table, TB8PropLog*)
{
    if (table < 1) table = ptEncumbrancees;
    if (!t[table]) return;
    ENS_ID = PropFieldInt(t, table, "ENS_ID");
    StatusCode = MappingA(PropFieldInt(t, table, "STATUS"));
    Name = PropFieldText(t, table, "NAME");
    Loaded = true;
}

void TB8PropInfoEncumbranceShare::Clear()
{
    Encumbrancees.clear();
    ENC_ID = -1;
    ID = -1;
    StatusCode = 0;
    Loaded = false;
}

void TB8PropInfoEncumbranceShare::Load(const TB8PropTables& t, int table, TB8PropLog*)
{
    if (table < 1) table = ptEncumbranceShares;
    if (!t[table]) return;
    ENC_ID = PropFieldInt(t, table, "ENC_ID");
    ID = PropFieldInt(t, table, "ID");
    StatusCode = MappingA(PropFieldInt(t, table, "STATUS"));
    int32_t first, last;
    // Holders are linked through the share's own ID, matched against ENS_ID in the holders' table,
    // in the same way as proprietors are linked to estate shares.
    if (PropFindIntRange(t, ptEncumbrancees, "ENS_ID", ID, first, last))
        LoadRange(t, ptEncumbrancees, first, last, Encumbrancees, nullptr);
    Loaded = true;
}

TB8PropInfoTitleEncumbrance::TB8PropInfoTitleEncumbrance()
    : Instrument(std::make_unique<TB8PropInfoTitleInstrument>())
{
    Clear();
}

void TB8PropInfoTitleEncumbrance::Clear()
{
    EncumbranceShares.clear();
    ENC_ID = -1;
    StatusCode = 0;
    ACT_TIN_ID_CRT = -1;
    TitleNo.clear();
    Instrument->Clear();
    Loaded = false;
}

void TB8PropInfoTitleEncumbrance::Load(const TB8PropTables& t, int table, TB8PropLog*)
{
    if (table < 1) table = ptTitleEncumbrances;
    if (!t[table]) return;
    ENC_ID = PropFieldInt(t, table, "ENC_ID");
    StatusCode = MappingA(PropFieldInt(t, table, "STATUS"));
    ACT_TIN_ID_CRT = PropFieldInt(t, table, "ACT_TIN_ID_CRT");
    TitleNo = PropFieldText(t, table, "TTL_TITLE_NO");
    int32_t first, last;
    if (PropFindIntRange(t, ptEncumbranceShares, "ENC_ID", ENC_ID, first, last))
        LoadRange(t, ptEncumbranceShares, first, last, EncumbranceShares, nullptr);
    // This search touches only the instruments table, so the caller's walk over the encumbrance
    // rows is not disturbed.
    TakeInstrument(t, ACT_TIN_ID_CRT, Instrument);
    Loaded = true;
}

TB8PropInfoTitleHierarchy::TB8PropInfoTitleHierarchy() : Instrument(std::make_unique<TB8PropInfoTitleInstrument>())
{
    Clear();
}

void TB8PropInfoTitleHierarchy::Clear()
{
    AUDIT_ID2 = -1;
    ACT_TIN_ID_CRT = -1;
    AUDIT_ID1 = -1;
    PriorTitleNo.clear();
    FollowingTitleNo.clear();
    // Blanked in place like the other owned instruments, so the pointer stays valid.
    Instrument->Clear();
    Loaded = false;
}

void TB8PropInfoTitleHierarchy::Load(const TB8PropTables& t, int table, TB8PropLog*)
{
    if (table < 1) table = ptTitleHierarchy;
    if (!t[table]) return;
    AUDIT_ID2 = PropFieldInt(t, table, "AUDIT_ID2");
    ACT_TIN_ID_CRT = PropFieldInt(t, table, "ACT_TIN_ID_CRT");
    AUDIT_ID1 = PropFieldInt(t, table, "AUDIT_ID1");
    PriorTitleNo = PropFieldText(t, table, "TTL_TITLE_NO_PRIOR");
    FollowingTitleNo = PropFieldText(t, table, "TTL_TITLE_NO_FLW");
    TakeInstrument(t, ACT_TIN_ID_CRT, Instrument);
    Loaded = true;
}

void TB8PropInfoTitle::Clear()
{
    LegalDescs.clear();
    TitleEncumbrances.clear();
    Hierarchy.clear();
    LandDistrict.clear();
    StatusCode = 0;
    IssueDate = -1.0;
    RegisterTypeCode = 0;
    TypeCode = 0;
    AUDIT_ID = -1;
    TitleNo.clear();
    RegisterTypeText.clear();
    StatusText.clear();
    TypeText.clear();
    Loaded = false;
}

void TB8PropInfoTitle::Load(const TB8PropTables& t, int table, TB8PropLog* log)
{
    if (table < 1) table = ptTitles;
    if (!t[table]) return;
    LandDistrict = PropFieldText(t, table, "LDT_LOC_ID");
    const int32_t status = PropFieldInt(t, table, "STATUS");
    // Folds 0 into 1 and keeps 2 to 8 unchanged, so a stored 2 stays 2. The two codes below are
    // shifted instead, so there a stored 2 becomes 3.
    StatusCode = status == 0 || status == 1 ? 1 : status >= 2 && status <= 8 ? status : 0;
    IssueDate = PropFieldFloat(t, table, "ISSUE_DATE");
    RegisterTypeCode = Shifted(PropFieldInt(t, table, "REGISTER_TYPE"), 4);
    TypeCode = Shifted(PropFieldInt(t, table, "TYPE"), 8);
    AUDIT_ID = PropFieldInt(t, table, "AUDIT_ID");
    TitleNo = PropFieldText(t, table, "TITLE_NO");
    RegisterTypeText = PropFieldText(t, table, "REGISTER_TYPE");
    StatusText = PropFieldText(t, table, "STATUS");
    TypeText = PropFieldText(t, table, "TYPE");
    Log(log, "Located TTL entry: Title=" + TitleNo + "; LdtLocID=" + LandDistrict +
                 "; AuditID=" + std::to_string(AUDIT_ID));
    int32_t first, last;
    // Descriptions and encumbrances are linked by title number, the hierarchy rows by AUDIT_ID.
    // All three searches use fields read above, so those reads must come first.
    if (PropFindTextRange(t, ptLegalDescs, "TTL_TITLE_NO", TitleNo, first, last)) {
        Log(log, "Located " + std::to_string(last - first + 1) + " TTL Title entries for title " + TitleNo);
        LoadRange(t, ptLegalDescs, first, last, LegalDescs, log);
    }
    if (PropFindTextRange(t, ptTitleEncumbrances, "TTL_TITLE_NO", TitleNo, first, last))
        LoadRange(t, ptTitleEncumbrances, first, last, TitleEncumbrances, nullptr);
    if (PropFindIntRange(t, ptTitleHierarchy, "AUDIT_ID2", AUDIT_ID, first, last))
        LoadRange(t, ptTitleHierarchy, first, last, Hierarchy, nullptr);
    Loaded = true;
}

// --- Titles of a parcel or a title number ----------------------------------------

TB8ParcelPropInfo::TB8ParcelPropInfo() = default;
TB8ParcelPropInfo::~TB8ParcelPropInfo() = default;

void TB8ParcelPropInfo::Clear()
{
    // Releases the whole object tree. Pointers obtained earlier from Titles, FindParcel or Parcel
    // are dangling after this, and both kinds of build begin with it.
    FTitles.clear();
    FParcel.reset();
}

TB8PropInfoTitle* TB8ParcelPropInfo::Titles(int index) const
{
    // The range is tested on the signed index before the cast, so a negative index gives null and
    // does not wrap to a huge position.
    return index >= 0 && index < TitleCount() ? FTitles[static_cast<size_t>(index)].get() : nullptr;
}

int TB8ParcelPropInfo::BuildForTitle(const std::string& titleNo, const TB8PropTables& tables)
{
    return LoadTitles({titleNo}, tables, nullptr);
}

int TB8ParcelPropInfo::LoadTitles(const std::vector<std::string>& titleNos, const TB8PropTables& tables,
                                  TB8PropLog* log)
{
    // An exception from any depth of the loading becomes a result code here. Titles finished
    // before it was thrown stay in the list, so the result has to be checked before the count is
    // used.
    try {
        Clear();
        for (const std::string& titleNo : titleNos) {
            int32_t first, last;
            // A number without a row in the titles table is skipped, so there may be fewer titles
            // than numbers asked for, and positions in the two lists need not correspond.
            if (!PropFindTextRange(tables, ptTitles, "TITLE_NO", titleNo, first, last)) continue;
            Log(log, "Located Title " + titleNo + " in TTL table.");
            auto title = std::make_unique<TB8PropInfoTitle>();
            // If a title number occurs on several rows, the first row in index order is the one
            // loaded.
            if (tables[ptTitles]->GoTo(first)) title->Load(tables, ptTitles, log);
            FTitles.push_back(std::move(title));
        }
        return FTitles.empty() ? ppiNoTitle : ppiTitlesLoaded;
    } catch (...) {
        return ppiException;
    }
}

int TB8ParcelPropInfo::BuildForParcel(int32_t parcelID, const TB8PropTables& tables, TB8PropLog* log)
{
    try {
        Clear();
        int32_t first, last;
        // The second table is searched only when the first has no match. An ID in neither ends the
        // build before any links are looked at, even if link rows for it exist.
        const bool inFirst = PropFindIntRange(tables, ptParcels, "ID", parcelID, first, last);
        const bool inSecond = !inFirst && PropFindIntRange(tables, ptParcels9, "ID", parcelID, first, last);
        if (!inFirst && !inSecond) return ppiNoParcel;

        std::vector<std::string> titleNos;
        TQCrsBinReader* links = tables[ptLegalParcels];
        TQCrsBinReader* descs = tables[ptLegalDescs];
        // The columns are checked up front because a missing one would otherwise read as a default
        // on each row. When one is absent the search is skipped and the parcel is handled as
        // having no titles.
        if (links && links->FieldByName("LGD_ID") && descs && descs->FieldByName("TTL_TITLE_NO") &&
            descs->FieldByName("STATUS") &&
            PropFindIntRange(tables, ptLegalParcels, "PAR_ID", parcelID, first, last)) {
            Log(log, "Located " + std::to_string(last - first + 1) + " LGP entries for Parcel ID " +
                         std::to_string(parcelID));
            for (int32_t p = first; p <= last; ++p) {
                if (!links->GoTo(p)) break;
                const int32_t lgdID = PropFieldInt(tables, ptLegalParcels, "LGD_ID");
                int32_t dFirst, dLast;
                // Searches the descriptions table only, so the index and range being walked on the
                // links table stay valid.
                if (!PropFindIntRange(tables, ptLegalDescs, "ID", lgdID, dFirst, dLast)) continue;
                Log(log, "Located " + std::to_string(dLast - dFirst + 1) + " LGD entries for LGP ID " +
                             std::to_string(lgdID));
                for (int32_t d = dFirst; d <= dLast; ++d) {
                    if (!descs->GoTo(d)) break;
                    const std::string titleNo = PropFieldText(tables, ptLegalDescs, "TTL_TITLE_NO");
                    // Stored status 0 and 1 are passed over, and so is -1, which stands for a
                    // value that couldn't be read as an integer. A row needs a status of at least
                    // 2 and a title number to count.
                    if (titleNo.empty() || PropFieldInt(tables, ptLegalDescs, "STATUS") <= 1) continue;
                    // One title can be reached through several links or descriptions. It is listed
                    // once, in the order first met, so that it isn't loaded and reported twice.
                    if (std::find(titleNos.begin(), titleNos.end(), titleNo) != titleNos.end()) continue;
                    titleNos.push_back(titleNo);
                    Log(log, "Located title " + titleNo + " in LGD for LGP ID " + std::to_string(lgdID));
                }
            }
        }
        // From here the result is that of LoadTitles. If none of the numbers is in the titles
        // table that is ppiNoTitle, and FParcel stays empty because the parcel-only path below is
        // not taken.
        if (!titleNos.empty()) return LoadTitles(titleNos, tables, log);

        Log(log, "No titles for Parcel ID " + std::to_string(parcelID));
        FParcel = std::make_unique<TB8PropInfoParcel>();
        // The parcel has to be looked up again because first and last may have been overwritten by
        // the search of the links. The tables are tried in the same order as above.
        if (PropFindIntRange(tables, ptParcels, "ID", parcelID, first, last)) {
            if (tables[ptParcels]->GoTo(first)) FParcel->Load(tables, ptParcels);
        } else if (PropFindIntRange(tables, ptParcels9, "ID", parcelID, first, last)) {
            if (tables[ptParcels9]->GoTo(first)) FParcel->Load(tables, ptParcels9);
        }
        return FParcel->Appellation->Loaded ? ppiParcelWithAppellation : ppiParcelOnly;
    } catch (...) {
        return ppiException;
    }
}

TB8PropInfoParcel* TB8ParcelPropInfo::FindParcel(int32_t parcelID) const
{
    // Loaded is tested as well as the ID, since a blank parcel has ID -1 and would otherwise match
    // a request for -1. The object returned remains owned by this class and lasts until the next
    // Clear or build.
    if (FParcel && FParcel->Loaded && FParcel->ID == parcelID) return FParcel.get();
    for (const auto& title : FTitles)
        for (const auto& desc : title->LegalDescs)
            for (const auto& link : desc->LegalDescParcels)
                for (const auto& parcel : link->Parcels)
                    if (parcel->ID == parcelID) return parcel.get();
    return nullptr;
}

// --- Report texts ----------------------------------------------------------------

std::string HtmlEscape(const std::string& text)
{
    // Each character is looked at once, so the ampersands of inserted entities are not escaped
    // again: a&b<c becomes a&amp;b&lt;c. An apostrophe is passed through unchanged.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string ParcelIdsText(const TB8PropInfoLegalDesc& legalDesc, const std::string& def)
{
    std::vector<std::string> parts;
    // Uses the ID on the link row, so a parcel is listed even when no row for it was found in the
    // parcel tables. Numbers need no escaping.
    for (const auto& link : legalDesc.LegalDescParcels) parts.push_back(std::to_string(link->PAR_ID));
    return parts.empty() ? def : Join(parts, "<br>");
}

std::string EstateTypesText(const TB8PropInfoLegalDesc& legalDesc, const std::string& def)
{
    std::vector<std::string> parts;
    // Values are escaped before joining, because escaping the joined text would also turn the line
    // breaks into visible text. A blank type keeps its place, so the lines here match those of
    // PurposesText estate by estate.
    for (const auto& estate : legalDesc.Estates) parts.push_back(HtmlEscape(estate->TypeText));
    const std::string text = Join(parts, "<br>");
    return text.empty() ? def : text;
}

std::string PurposesText(const TB8PropInfoLegalDesc& legalDesc, const std::string& def)
{
    std::vector<std::string> parts;
    for (const auto& estate : legalDesc.Estates) parts.push_back(HtmlEscape(estate->Purpose));
    const std::string text = Join(parts, "<br>");
    // The default applies when there is no estate or a single one with a blank purpose. Two blank
    // purposes still join to a line break, which is not empty.
    return text.empty() ? def : text;
}

std::string ProprietorsText(const TB8PropInfoLegalDesc& legalDesc, const std::string& def)
{
    std::vector<std::string> parts;
    for (const auto& estate : legalDesc.Estates)
        for (const auto& share : estate->EstateShares) {
            std::vector<std::string> names;
            for (const auto& owner : share->Proprietors) {
                // Kind 1 uses the personal names even if a corporate name is present, and Kind 2
                // uses the corporate name even if it is blank. Only for an unknown Kind does a
                // non-blank corporate name decide.
                const bool corporate = owner->Kind != 1 && (owner->Kind == 2 || !owner->CorporateName.empty());
                names.push_back(HtmlEscape(corporate ? owner->CorporateName
                                                     : owner->OtherNames + " " + owner->Surname));
            }
            // Makes one line per share. Status "S", share "1/2" and owners "A" and "B" give "S 1/2
            // share belonging to: A / B". A share without proprietors still gets its line, with
            // nothing after the colon.
            parts.push_back(HtmlEscape(share->StatusText) + " " + HtmlEscape(share->Share) +
                            " share belonging to: " + Join(names, " / "));
        }
    const std::string text = Join(parts, "<br>");
    return text.empty() ? def : text;
}

std::string PriorTitlesText(const TB8PropInfoTitle& title, const std::string& def)
{
    // The default stands for a title with no hierarchy rows at all. If there are rows but none
    // names a prior title, the result is an empty string instead.
    if (title.Hierarchy.empty()) return def;
    std::vector<std::string> parts;
    for (const auto& entry : title.Hierarchy)
        if (!entry->PriorTitleNo.empty()) parts.push_back(HtmlEscape(entry->PriorTitleNo));
    return Join(parts, "<br>");
}

std::string EncumbrancesText(const TB8PropInfoTitle& title, const std::string& def)
{
    // As with prior titles, the default depends on whether there are encumbrance rows, not on
    // whether names are found. Encumbrances without a named holder give an empty string.
    if (title.TitleEncumbrances.empty()) return def;
    std::vector<std::string> parts;
    // Flattens encumbrances, shares and holders into one list in table order. Names are not
    // compared, so a holder of two encumbrances appears twice.
    for (const auto& encumbrance : title.TitleEncumbrances)
        for (const auto& share : encumbrance->EncumbranceShares)
            for (const auto& holder : share->Encumbrancees)
                if (!holder->Name.empty()) parts.push_back(HtmlEscape(holder->Name));
    return Join(parts, "<br>");
}
