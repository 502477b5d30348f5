/*
 * Builds a linked set of property records in memory and writes them as .qdb files for tests to
 * read. PropertyTables returns the named tables by value, so a test alters its own copy and then
 * hands it to WritePropertyTables. The records are joined by shared ids, and each kind of id has
 * its own number range, such as 10 to 14 for legal descriptions and 5000 to 5002 for TMTIN, so a
 * join on the wrong id finds no match. An id that is changed in one table has to be changed in the
 * tables that refer to it.
 */
#pragma once
// A small synthetic set of the fourteen property tables, written into a
// "Qdb" folder:
// - parcel 100 (TMPAR1) reaches title NA1/1 through legal descriptions 10
//   and 11 and title NA2/2 through 12; 13 (STATUS 1) and 14 (STATUS 0) name
//   NA9/9, which must not be reached;
// - parcel 101 (TMPAR1) has an appellation and no titles; parcel 900 is in
//   TMPAR9 only, without titles or appellation;
// - NA1/1 has a person and a corporate proprietor, a person with a
//   corporate name, an encumbrancee and a prior title; NA2/2 has an
//   encumbrancee without a name; NA3/3 has no legal descriptions.
// Names hold "&" and "<" on purpose.
#include <string>
#include <vector>

#include "places/tables/tests/support/QdbBuilder.h"

namespace proptest {

using qdbtest::Cell;
using qdbtest::Field;
using qdbtest::Table;

// Cells are matched to fields by position: each record needs one cell for each field, in the order
// of the fields. Both lists are taken by value and moved on, so the braced lists below become the
// table's own.
inline Table MakeTable(std::vector<Field> fields, std::vector<std::vector<Cell>> records)
{
    Table t;
    t.Fields = std::move(fields);
    t.Records = std::move(records);
    return t;
}

// The wrapper chosen in a record has to suit the type number of its field. In these tables 1 goes
// with I, 3 and 4 with T, 7 and 8 with F, and 9 with Cell::R.
inline Cell I(int v) { return Cell::I(v); }
inline Cell T(const char* v) { return Cell::T(v); }
inline Cell F(double v) { return Cell::F(v); }

// The fourteen tables by number (1..14), slot 0 unused; a test may change
// any before writing.
inline std::vector<std::pair<std::string, Table>> PropertyTables()
{
    // Shared by the STATUS fields of TMLGD1, TMETS and TMTTL. Their records hold the numbers 0 to
    // 3, one for each name counted from 0, so the order of the names matters.
    const std::vector<std::string> status = {"Pending", "Live", "Registered", "Historic"};
    // Fifteen slots let a table's number be its index; slot 0 keeps an empty name and is therefore
    // not written.
    std::vector<std::pair<std::string, Table>> t(15);
    // AREA and CALCULATED_AREA differ in both records (612.25 and 600.04 for parcel 100), so a
    // test can tell which one was read.
    t[1] = {"TMPAR1",
            MakeTable({{"ID", 1, true}, {"LDT_LOC_ID", 3}, {"AREA", 7}, {"CALCULATED_AREA", 7}, {"SHAPE", 9}},
                      {{I(100), T("North Auckland"), F(612.25), F(600.04), Cell::R(10, 40, 30, 20)},
                       {I(101), T("Wellington"), F(450.0), F(449.95), Cell::R(0, 0, 1, 1)}})};
    t[2] = {"TMPAR9", MakeTable({{"ID", 1, true}, {"LDT_LOC_ID", 3}, {"AREA", 7}, {"CALCULATED_AREA", 7}},
                                {{I(900), T("Otago"), F(80.0), F(79.5)}})};
    t[3] = {"TMAPP1", MakeTable({{"PAR_ID", 1, true},
                                 {"STATUS", 1},
                                 {"TITLE", 1},
                                 {"APPELLATION_VALUE", 3},
                                 {"PARCEL_VALUE", 3},
                                 {"ACT_TIN_ID_CRT", 1}},
                                {{I(100), I(0), I(0), T("Lot 1 DP 1234"), T("1"), I(5000)},
                                 {I(101), I(1), I(1), T("Lot 2 DP 1234"), T("2"), I(5000)}})};
    // Links parcels to legal descriptions. The five rows share PAR_ID 100, so a lookup has to go
    // on past its first match.
    t[4] = {"TMLGP", MakeTable({{"PAR_ID", 1, true}, {"LGD_ID", 1, true}, {"SEQUENCE", 1}},
                               {{I(100), I(10), I(1)},
                                {I(100), I(11), I(2)},
                                {I(100), I(12), I(3)},
                                {I(100), I(13), I(4)},
                                {I(100), I(14), I(5)}})};
    // TTL_TITLE_NO leads from a legal description to its title. Rows 10 and 11 name the same
    // title, so a list of the titles of parcel 100 meets NA1/1 twice.
    t[5] = {"TMLGD1", MakeTable({{"ID", 1, true},
                                 {"TTL_TITLE_NO", 3, true},
                                 {"TYPE", 3},
                                 {"STATUS", 1, false, status},
                                 {"TOTAL_AREA", 7},
                                 {"LEGAL_DESC_TEXT", 4}},
                                {{I(10), T("NA1/1"), T("Fee Simple Title"), I(2), F(612.25), T("Lot 1 & <Pt> DP 1234")},
                                 {I(11), T("NA1/1"), T("Fee Simple Title"), I(2), F(10.0), T("Right of way A")},
                                 {I(12), T("NA2/2"), T("Leasehold Title"), I(3), F(50.0), T("Pt Section 5")},
                                 {I(13), T("NA9/9"), T("Other"), I(1), F(1.0), T("Not a title")},
                                 {I(14), T("NA9/9"), T("Other"), I(0), F(1.0), T("Not a title")}})};
    t[6] = {"TMETT", MakeTable({{"ID", 1, true},
                                {"LGD_ID", 1, true},
                                {"TTL_TITLE_NO", 3, true},
                                {"TYPE", 3},
                                {"STATUS", 1},
                                {"SHARE", 3},
                                {"PURPOSE", 3}},
                               {{I(20), I(10), T("NA1/1"), T("Fee Simple"), I(2), T("1/1"), T("")},
                                {I(21), I(12), T("NA2/2"), T("Leasehold"), I(2), T("1/1"), T("Residential")}})};
    // ETT_ID points to TMETT and ID is what TMPRP refers to. For NA1/1 the path is legal
    // description 10, TMETT 20, then shares 30 and 31 of 1/2 each.
    t[7] = {"TMETS", MakeTable({{"ETT_ID", 1, true}, {"ID", 1}, {"STATUS", 1, false, status}, {"SHARE", 3}},
                               {{I(20), I(30), I(2), T("1/2")}, {I(20), I(31), I(2), T("1/2")},
                                {I(21), I(32), I(1), T("1/1")}})};
    // TYPE is 0 in the rows with a surname and 1 in those with just a corporate name. Row 42 has
    // TYPE 0 and both names filled, which tells a reader that goes by TYPE from one that goes by a
    // filled CORPORATE_NAME.
    t[8] = {"TMPRP", MakeTable({{"ETS_ID", 1, true},
                                {"ID", 1},
                                {"STATUS", 1},
                                {"TYPE", 1},
                                {"PRIME_SURNAME", 3},
                                {"PRIME_OTHER_NAMES", 3},
                                {"CORPORATE_NAME", 3}},
                               {{I(30), I(40), I(2), I(0), T("Smith & <Sons>"), T("John"), T("")},
                                {I(31), I(41), I(2), I(1), T(""), T(""), T("Kiwi Holdings Ltd")},
                                {I(31), I(42), I(2), I(0), T("Jones"), T("Mary"), T("Ignored Co")},
                                {I(32), I(43), I(2), I(1), T(""), T(""), T("Crown")}})};
    // Start of the encumbrance path: NA1/1 gives ENC_ID 50, TMENS turns that into 60, and TMENE
    // holds the name under 60. ACT_TIN_ID_CRT leads to the TMTIN row 5001.
    t[9] = {"TMTTE", MakeTable({{"TTL_TITLE_NO", 3, true}, {"ENC_ID", 1}, {"STATUS", 1}, {"ACT_TIN_ID_CRT", 1}},
                               {{T("NA1/1"), I(50), I(2), I(5001)}, {T("NA2/2"), I(51), I(2), I(5002)}})};
    t[10] = {"TMENS", MakeTable({{"ENC_ID", 1, true}, {"ID", 1}, {"STATUS", 1}},
                                {{I(50), I(60), I(2)}, {I(51), I(61), I(2)}})};
    t[11] = {"TMTIN", MakeTable({{"ID", 1, true}, {"LODGED_DATETIME", 8}, {"STATUS", 1}, {"TRT_TYPE", 3}},
                                {{I(5000), F(43000.5), I(2), T("T")},
                                 {I(5001), F(43100.0), I(3), T("M")},
                                 {I(5002), F(43200.0), I(4), T("L")}})};
    t[12] = {"TMENE", MakeTable({{"ENS_ID", 1, true}, {"STATUS", 1}, {"NAME", 3}},
                                {{I(60), I(2), T("Bank of New Zealand")}, {I(61), I(2), T("")}})};
    // AUDIT_ID joins a title to its history: 700 has rows in TMTLH, while 701 and 702 have none.
    t[13] = {"TMTTL", MakeTable({{"TITLE_NO", 3, true},
                                 {"LDT_LOC_ID", 3},
                                 {"STATUS", 1, false, status},
                                 {"ISSUE_DATE", 8},
                                 {"REGISTER_TYPE", 1},
                                 {"TYPE", 1, false, {"Freehold", "Leasehold", "Stratum"}},
                                 {"AUDIT_ID", 1}},
                                {{T("NA1/1"), T("North Auckland"), I(1), F(36526.0), I(0), I(0), I(700)},
                                 {T("NA2/2"), T("North Auckland"), I(3), F(40000.25), I(1), I(1), I(701)},
                                 {T("NA3/3"), T("Canterbury"), I(1), F(41000.0), I(0), I(2), I(702)}})};
    // Both rows belong to NA1/1 through 700. The second has an empty prior title, so a reader
    // meets a history row that names no earlier title.
    t[14] = {"TMTLH", MakeTable({{"AUDIT_ID2", 1, true},
                                 {"ACT_TIN_ID_CRT", 1},
                                 {"AUDIT_ID1", 1},
                                 {"TTL_TITLE_NO_PRIOR", 3},
                                 {"TTL_TITLE_NO_FLW", 3}},
                                {{I(700), I(5000), I(1), T("NA0/1"), T("NA1/1")},
                                 {I(700), I(5000), I(2), T(""), T("NA1/1")}})};
    return t;
}

// Writes the tables as "<folder><name>.qdb".
inline void WritePropertyTables(const std::string& folder, const std::vector<std::pair<std::string, Table>>& tables)
{
    // The folder is joined to the name as it stands, so it must end with a separator: "Qdb/" and
    // "TMPAR1" give "Qdb/TMPAR1.qdb". A test can leave a table out by emptying its name.
    for (size_t i = 1; i < tables.size(); ++i)
        if (!tables[i].first.empty()) qdbtest::WriteQdb(folder + tables[i].first + ".qdb", tables[i].second);
}

} // namespace proptest
