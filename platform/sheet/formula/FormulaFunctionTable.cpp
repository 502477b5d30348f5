// The table of the functions formulas call: each by name, with its argument
// counts and its body.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace platform::sheet::formula {

namespace {

// Every function a formula may call: the families' rows joined, made once.
const std::vector<FunctionInfo>& AllRows() {
    static const std::vector<FunctionInfo> rows = [] {
        std::vector<FunctionInfo> v;
        for (const FunctionRows& family : {
        fn::AggregatesRows(),
        fn::ArithmeticRows(),
        fn::StatsRows(),
        fn::DistributionsRows(),
        fn::TrigRows(),
        fn::EngineeringRows(),
        fn::ComplexRows(),
        fn::MatrixRows(),
        fn::FinanceRows(),
        fn::BondsRows(),
        fn::LogicRows(),
        fn::InfoRows(),
        fn::DatesRows(),
        fn::WorkdaysRows(),
        fn::TextRows(),
        fn::NumberTextsRows(),
        fn::LookupRows(),
        fn::ReferenceRows(),
        fn::CriteriaRows(),
        fn::DatabaseRows(),
        fn::ForecastRows(),
        fn::XmlRows(),
             })
            v.insert(v.end(), family.First, family.First + family.Count);
        return v;
    }();
    return rows;
}

} // namespace

// INDEX over areas in parentheses, as the parser writes it: the row,
// column and area arguments first, then the areas. Named by no formula.
const FunctionInfo kIndexOfAreas{"INDEX", 4, 255, false, fn::FnIndexOfAreas};

const FunctionInfo* IndexOfAreasFunction() { return &kIndexOfAreas; }

namespace {

// Names compared as the table is searched: ASCII letters in any case alike.
int FunctionNameCompare(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(upper(a[i])), y = static_cast<unsigned char>(upper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

// Every formula read looks its functions up: halving over the names in
// order (made once) rather than reading the table through.
const FunctionInfo* FindFunction(std::string_view name) {
    static const std::vector<const FunctionInfo*> byName = [] {
        std::vector<const FunctionInfo*> v;
        for (const FunctionInfo& f : AllRows()) v.push_back(&f);
        std::stable_sort(v.begin(), v.end(), [](const FunctionInfo* a, const FunctionInfo* b) {
            return FunctionNameCompare(a->Name, b->Name) < 0;
        });
        return v;
    }();
    const auto it = std::lower_bound(byName.begin(), byName.end(), name, [](const FunctionInfo* f, std::string_view n) {
        return FunctionNameCompare(f->Name, n) < 0;
    });
    return it != byName.end() && FunctionNameCompare((*it)->Name, name) == 0 ? *it : nullptr;
}

const FunctionInfo* FunctionTable(size_t& count) {
    count = AllRows().size();
    return AllRows().data();
}

} // namespace platform::sheet::formula
