// The database functions: a range whose first row names its fields, a
// field chosen by its name or number, and a range of criteria whose first
// row names fields too. The criteria of one row must all hold (and), any row
// may (or); each criterion reads as COUNTIFS reads it.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaRangeCache.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fdatabase {

// A range or an array, read by offsets from its top left.
struct Grid {
    Value V;
    int64_t Cols = 0, Rows = 0;
    Value At(Context& cx, int64_t col, int64_t row) const {
        if (V.IsArray()) return V.Arr->At(int32_t(col), int32_t(row));
        return cx.CellValue(V.R.Sheet, int32_t(V.R.Left + col), int32_t(V.R.Top + row));
    }
};

bool ReadGrid(Value v, Grid& g, Value& failed) {
    if (v.IsRef()) {
        g.Cols = v.R.Width();
        g.Rows = v.R.Height();
    } else if (v.IsArray() && v.Arr) {
        g.Cols = v.Arr->Cols;
        g.Rows = v.Arr->Rows;
    } else {
        failed = v.IsError() ? v : Value::Fail(Error::Value);
        return false;
    }
    g.V = std::move(v);
    return true;
}

// A header's name as fields are compared: its text, folded.
std::u32string HeaderKey(const Value& v) {
    std::string t;
    Error e{};
    if (v.IsBlank() || !ToText(v, t, e)) return {};
    return FoldedLetters(t);
}

struct Condition {
    int64_t Field = 0;  // the database's column
    Criterion C;
};

// One row of criteria: all its conditions hold for a record, or it holds
// for none (a condition under a header that names no field and is FALSE).
struct CriteriaRow {
    std::vector<Condition> Conditions;
    bool Never = false;
};

// A plain text criterion ("Ōta") holds for the texts that begin with it, as
// a spreadsheet's database criteria read it; one with an operator ("=Ōta",
// "<>x"), a number or a truth value reads as in COUNTIFS.
Criterion CriterionOf(Context& cx, const Value& v) {
    const Criterion plain = Criterion::Parse(v, &cx);
    if (!v.IsText()) return plain;
    const std::string& t = v.Text;
    if (t.empty() || t[0] == '<' || t[0] == '>' || t[0] == '=') return plain;
    Value probe;
    std::u32string leading;
    const bool text = (plain.EqualTo(probe) && probe.IsText()) || plain.Pattern(leading);
    // A trailing "~" would take the added star as itself.
    if (!text || t.back() == '~' || t.back() == '*') return plain;
    return Criterion::Parse(Value::Str(t + "*"), &cx);
}

bool ReadCriteria(Context& cx, const Grid& db, const Grid& crit, std::vector<CriteriaRow>& rows, Value& failed) {
    std::vector<std::u32string> fields;
    for (int64_t c = 0; c < db.Cols; ++c) fields.push_back(HeaderKey(db.At(cx, c, 0)));
    std::vector<int64_t> fieldOf;
    for (int64_t c = 0; c < crit.Cols; ++c) {
        const std::u32string key = HeaderKey(crit.At(cx, c, 0));
        const auto at = key.empty() ? fields.end() : std::find(fields.begin(), fields.end(), key);
        fieldOf.push_back(at == fields.end() ? -1 : int64_t(at - fields.begin()));
    }
    // Rows past a range's last stored row are empty: the first of them
    // keeps every record, and stands for them all.
    int64_t rowsRead = crit.Rows;
    if (crit.V.IsRef()) {
        const int64_t last = int64_t(cx.LastStoredRow(crit.V.R.Sheet)) - crit.V.R.Top;
        if (last + 1 < crit.Rows) rowsRead = std::max<int64_t>(last + 2, 2);
    }
    // A row the same as one before it, cell for cell, adds no record: it is
    // read once (a column of one value asked again and again took the
    // value's records once a row).
    std::unordered_set<std::string> seen;
    std::string key;
    std::vector<Value> cells;
    for (int64_t r = 1; r < rowsRead; ++r) {
        CriteriaRow row;
        key.clear();
        cells.clear();
        for (int64_t c = 0; c < crit.Cols; ++c) {
            cells.push_back(crit.At(cx, c, r));
            const Value& v = cells.back();
            key.push_back(char(v.K));
            if (v.IsText()) {
                key += std::to_string(v.Text.size());
                key.push_back(':');
                key += v.Text;
            } else {
                const double n = v.IsError() ? double(int(v.Err)) : v.Num;
                key.append(reinterpret_cast<const char*>(&n), sizeof n);
            }
        }
        if (cx.Exhausted()) {
            failed = Value::Fail(Error::Calc);
            return false;
        }
        if (!seen.insert(key).second) continue;
        for (int64_t c = 0; c < crit.Cols && !row.Never; ++c) {
            const Value& v = cells[size_t(c)];
            // An empty criterion holds for every record.
            if (v.IsBlank() || (v.IsText() && v.Text.empty())) continue;
            if (fieldOf[size_t(c)] < 0) {
                // A criterion under a header that names no field is a computed
                // one: TRUE keeps every record, FALSE none. Any other value
                // there is a header mistyped, answered as an error rather than
                // a total of no records.
                if (!v.IsBoolean()) {
                    failed = v.IsError() ? v : Value::Fail(Error::Value);
                    return false;
                }
                row.Never = v.Num == 0;
                continue;
            }
            row.Conditions.push_back({fieldOf[size_t(c)], CriterionOf(cx, v)});
        }
        if (cx.Exhausted()) {
            failed = Value::Fail(Error::Calc);
            return false;
        }
        rows.push_back(std::move(row));
    }
    return true;
}

// Rows of one order over numbers on the same field ("<5", ">=7") hold
// together for what the loosest holds for: ">" of the least bound, "<" of
// the greatest. Each kind keeps that row (and any bound nearly equal to it,
// which compares by its own nearness), so that many such rows cost the
// records once, not once a row.
void MergeOrders(std::vector<CriteriaRow>& rows) {
    // By field, above or below, and whether the bound itself holds.
    std::map<std::tuple<int64_t, bool, bool>, double> loosest;
    const auto kindOf = [](const CriteriaRow& row, double& y, std::tuple<int64_t, bool, bool>& kind) {
        if (row.Never || row.Conditions.size() != 1) return false;
        bool above = false, orEqual = false;
        if (!row.Conditions[0].C.NumberBound(y, above, orEqual)) return false;
        kind = {row.Conditions[0].Field, above, orEqual};
        return true;
    };
    size_t orders = 0;
    for (const CriteriaRow& row : rows) {
        double y = 0;
        std::tuple<int64_t, bool, bool> kind;
        if (!kindOf(row, y, kind)) continue;
        ++orders;
        const auto [at, added] = loosest.try_emplace(kind, y);
        if (!added && (std::get<1>(kind) ? y < at->second : y > at->second)) at->second = y;
    }
    if (orders <= loosest.size()) return;
    std::erase_if(rows, [&](const CriteriaRow& row) {
        double y = 0;
        std::tuple<int64_t, bool, bool> kind;
        if (!kindOf(row, y, kind)) return false;
        const double bound = loosest.at(kind);
        return y != bound && !NearlyEqual(y, bound);
    });
}

// The field argument: a header's name in any case, or a column counted from
// 1; -1 where left empty and `optional`.
bool ReadField(Context& cx, Args& args, const Grid& db, bool optional, int64_t& field, Value& failed) {
    if (args.Count() < 2 || args.IsEmpty(1)) {
        field = -1;
        if (optional) return true;
        failed = Value::Fail(Error::Value);
        return false;
    }
    const Value f = ScalarArg(cx, args, 1);
    if (f.IsError()) {
        failed = f;
        return false;
    }
    if (f.IsText()) {
        const std::u32string key = FoldedLetters(f.Text);
        for (int64_t c = 0; c < db.Cols; ++c)
            if (HeaderKey(db.At(cx, c, 0)) == key) {
                field = c;
                return true;
            }
        failed = Value::Fail(Error::Value);
        return false;
    }
    double n = 0;
    Error e{};
    if (!ToNumber(f, n, e)) {
        failed = Value::Fail(e);
        return false;
    }
    n = std::trunc(Approx15(n));
    if (n < 1 || n > double(db.Cols)) {
        failed = Value::Fail(Error::Value);
        return false;
    }
    field = int64_t(n) - 1;
    return true;
}

// Criteria of a header row alone keep every record.
bool RecordMeets(Context& cx, const Grid& db, int64_t record, const std::vector<CriteriaRow>& rows, bool blank) {
    if (rows.empty()) return true;
    for (const CriteriaRow& row : rows) {
        if (row.Never) continue;
        bool all = true;
        for (const Condition& k : row.Conditions)
            if (!k.C.Matches(blank ? Value::Blank() : db.At(cx, k.Field, record))) {
                all = false;
                break;
            }
        if (all) return true;
    }
    return false;
}

// The records (from 1) that meet the criteria, in the database's order,
// through the engine's indexes of the database's columns, as the *IFS
// functions find their cells: each row of criteria takes the records of
// one condition asking a value or a pattern (one that no blank meets) from
// its column's index, and checks its other conditions there; the rows
// without one are met in one walk of the records. False where no row has
// such a condition (or there are none) or the index is not at hand: the
// records are walked.
bool IndexedRecords(Context& cx, const Grid& db, int64_t stored, const std::vector<CriteriaRow>& rows,
                    std::vector<int64_t>& out) {
    RangeCache* rc = cx.Ranges();
    if (!rc || !db.V.IsRef() || rows.empty() || stored < 1) return false;
    const Ref& r = db.V.R;
    std::vector<int64_t> found;
    // Rows without such a condition are met by walking the records once for
    // them all (rows of one order merged already are few).
    std::vector<CriteriaRow> walked;
    bool indexed = false;
    for (const CriteriaRow& row : rows) {
        if (row.Never) continue;
        const Condition* by = nullptr;
        for (const Condition& k : row.Conditions) {
            Value probe;
            std::u32string leading;
            if ((k.C.EqualTo(probe) || k.C.Pattern(leading)) && !k.C.Matches(Value::Blank())) {
                by = &k;
                break;
            }
        }
        if (!by) {
            walked.push_back(row);
            continue;
        }
        indexed = true;
        const Ref column{r.Sheet, r.Left + int32_t(by->Field), r.Top + 1, r.Left + int32_t(by->Field),
                         r.Top + int32_t(stored)};
        // A long database costs a walk above the index at the first formula.
        const auto index = rc->Index(cx, column, stored >= 4096);
        std::vector<uint32_t> groups, places;
        if (!index || !index->Matching(by->C, groups, &cx)) return false;
        index->Places(groups, places);
        // Each record taken costs a little, as a walk's would.
        if (!cx.Charge(1 + places.size() / 8)) return false;
        for (const uint32_t place : places) {
            const int64_t record = index->Offset(place) + 1;
            bool all = true;
            for (const Condition& k : row.Conditions)
                if (&k != by && !k.C.Matches(db.At(cx, k.Field, record))) {
                    all = false;
                    break;
                }
            if (all) found.push_back(record);
        }
        if (cx.Exhausted()) return false;
    }
    // None through the index: the walk of every row is the same walk.
    if (!indexed) return false;
    if (!walked.empty())
        for (int64_t record = 1; record <= stored; ++record) {
            if (RecordMeets(cx, db, record, walked, false)) found.push_back(record);
            if (cx.Exhausted()) return false;
        }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    out = std::move(found);
    return true;
}

// The field's values of the records that meet the criteria (Blank for a
// record without the field), in the database's order; the records after a
// range's last stored row are empty and read once.
bool Matching(Context& cx, Args& args, bool fieldOptional, std::vector<Value>& out, int64_t& records, Value& failed) {
    Grid db, crit;
    if (!ReadGrid(args.Get(0), db, failed)) return false;
    int64_t field = -1;
    if (!ReadField(cx, args, db, fieldOptional, field, failed)) return false;
    if (!ReadGrid(args.Get(2), crit, failed)) return false;
    std::vector<CriteriaRow> rows;
    if (!ReadCriteria(cx, db, crit, rows, failed)) return false;
    MergeOrders(rows);
    int64_t stored = db.Rows - 1;
    if (db.V.IsRef()) {
        const int64_t last = int64_t(cx.LastStoredRow(db.V.R.Sheet)) - db.V.R.Top;
        stored = std::clamp<int64_t>(last, 0, db.Rows - 1);
    }
    records = 0;
    std::vector<int64_t> indexed;
    const bool byIndex = IndexedRecords(cx, db, stored, rows, indexed);
    for (int64_t i = 1, n = byIndex ? int64_t(indexed.size()) : stored; i <= n; ++i) {
        const int64_t r = byIndex ? indexed[size_t(i - 1)] : i;
        if (!byIndex && !RecordMeets(cx, db, r, rows, false)) continue;
        ++records;
        out.push_back(field < 0 ? Value::Blank() : db.At(cx, field, r));
        if (!cx.Charge(1) || cx.Exhausted()) {
            failed = Value::Fail(Error::Calc);
            return false;
        }
    }
    if (cx.Exhausted()) {
        failed = Value::Fail(Error::Calc);
        return false;
    }
    // Empty records past the stored ones: counted, their field values blank
    // (no statistic reads them).
    const int64_t empty = db.Rows - 1 - stored;
    if (empty > 0 && RecordMeets(cx, db, 0, rows, true)) {
        records += empty;
        if (out.empty()) out.push_back(Value::Blank());
    }
    return true;
}

// The matched values as one argument of a statistic.
class MatchedValues final : public Args {
public:
    explicit MatchedValues(std::vector<Value> values) {
        auto a = std::make_shared<Array>();
        a->Cols = 1;
        a->Rows = int32_t(values.size());
        a->Cells = std::move(values);
        V = Value::Of(std::move(a));
    }
    size_t Count() const override { return 1; }
    bool IsEmpty(size_t) const override { return false; }
    Value Get(size_t) override { return V; }
    Value GetArray(size_t) override { return V; }

private:
    Value V;
};

Value Statistic(Context& cx, Args& args, Aggregate kind) {
    std::vector<Value> values;
    int64_t records = 0;
    Value failed;
    if (!Matching(cx, args, false, values, records, failed)) return failed;
    MatchedValues matched(std::move(values));
    return AggregateOf(cx, matched, 0, kind);
}

// DCOUNT and DCOUNTA: the field's numbers (or values that are not empty);
// without a field, the records that meet the criteria.
Value Counted(Context& cx, Args& args, bool any) {
    std::vector<Value> values;
    int64_t records = 0;
    Value failed;
    if (!Matching(cx, args, true, values, records, failed)) return failed;
    if (args.IsEmpty(1)) return Value::Number(double(records));
    double n = 0;
    for (const Value& v : values) n += any ? !v.IsBlank() : v.IsNumber();
    return Value::Number(n);
}

} // namespace fdatabase

Value FnDAverage(Context& cx, Args& args) { return fdatabase::Statistic(cx, args, Aggregate::Average); }
Value FnDCount(Context& cx, Args& args) { return fdatabase::Counted(cx, args, false); }
Value FnDCountA(Context& cx, Args& args) { return fdatabase::Counted(cx, args, true); }
Value FnDMax(Context& cx, Args& args) { return fdatabase::Statistic(cx, args, Aggregate::Max); }
Value FnDMin(Context& cx, Args& args) { return fdatabase::Statistic(cx, args, Aggregate::Min); }
Value FnDProduct(Context& cx, Args& args) { return fdatabase::Statistic(cx, args, Aggregate::Product); }
Value FnDStdev(Context& cx, Args& args) { return fdatabase::Statistic(cx, args, Aggregate::Stdev); }
Value FnDStdevP(Context& cx, Args& args) { return fdatabase::Statistic(cx, args, Aggregate::StdevP); }
Value FnDSum(Context& cx, Args& args) { return fdatabase::Statistic(cx, args, Aggregate::Sum); }
Value FnDVar(Context& cx, Args& args) { return fdatabase::Statistic(cx, args, Aggregate::Var); }
Value FnDVarP(Context& cx, Args& args) { return fdatabase::Statistic(cx, args, Aggregate::VarP); }

// DGET: the field of the one record that meets the criteria; "#VALUE!"
// for none, "#NUM!" for several.
Value FnDGet(Context& cx, Args& args) {
    std::vector<Value> values;
    int64_t records = 0;
    Value failed;
    if (!fdatabase::Matching(cx, args, false, values, records, failed)) return failed;
    if (records == 0) return Value::Fail(Error::Value);
    if (records > 1) return Value::Fail(Error::Num);
    return values[0];
}

// ---- The rows ---------------------------------------------------------------

namespace {

// A field given an array (or, evaluated for its elements, a range) answers
// each field's.
const FunctionInfo kDatabaseRows[] = {
    RawRow("DAVERAGE", 3, 3, CriteriaLifted<FnDAverage, 1, 255>),
    RawRow("DCOUNT", 3, 3, CriteriaLifted<FnDCount, 1, 255>),
    RawRow("DCOUNTA", 3, 3, CriteriaLifted<FnDCountA, 1, 255>),
    RawRow("DGET", 3, 3, CriteriaLifted<FnDGet, 1, 255>),
    RawRow("DMAX", 3, 3, CriteriaLifted<FnDMax, 1, 255>),
    RawRow("DMIN", 3, 3, CriteriaLifted<FnDMin, 1, 255>),
    RawRow("DPRODUCT", 3, 3, CriteriaLifted<FnDProduct, 1, 255>),
    RawRow("DSTDEV", 3, 3, CriteriaLifted<FnDStdev, 1, 255>),
    RawRow("DSTDEVP", 3, 3, CriteriaLifted<FnDStdevP, 1, 255>),
    RawRow("DSUM", 3, 3, CriteriaLifted<FnDSum, 1, 255>),
    RawRow("DVAR", 3, 3, CriteriaLifted<FnDVar, 1, 255>),
    RawRow("DVARP", 3, 3, CriteriaLifted<FnDVarP, 1, 255>),
};

} // namespace

FunctionRows DatabaseRows() { return {kDatabaseRows, std::size(kDatabaseRows)}; }

} // namespace platform::sheet::formula::fn
