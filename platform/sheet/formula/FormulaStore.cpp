#include "platform/sheet/formula/FormulaStore.h"

#include <atomic>

namespace platform::sheet::formula {

namespace {

std::atomic<bool> GroupingOn{true};

bool Calls(const Node& n, std::string_view name) {
    if (n.K == Node::Kind::Call && n.Fn && std::string_view(n.Fn->Name) == name) return true;
    for (const Node& k : n.Kids)
        if (Calls(k, name)) return true;
    return false;
}

} // namespace

void FormulaStore::SetGrouping(bool on) { GroupingOn.store(on, std::memory_order_relaxed); }

void FormulaStore::Clear() {
    F.clear();
    Free.clear();
    ByCell.Clear();
    Volatile_.clear();
    SubtotalFormulas_ = 0;
    G.clear();
    FreeGroups.clear();
    GroupByKey.clear();
    LiveGroups = 0;
}

void FormulaStore::Reserve(size_t count) {
    F.reserve(count);
    ByCell.Reserve(count, [this](uint32_t i) { return KeyOf(i); });
}

uint32_t FormulaStore::NewFormula() {
    if (Free.empty()) {
        F.emplace_back();
        return uint32_t(F.size() - 1);
    }
    const uint32_t id = Free.back();
    Free.pop_back();
    return id;
}

uint32_t FormulaStore::Add(int sheet, int32_t col, int32_t row, std::string_view input, const SheetNames& names) {
    const uint32_t id = NewFormula();
    const std::string_view text = input.substr(input.empty() ? 0 : 1);
    Place(id, sheet, col, row, GroupOf(text, sheet, col, row, names), input.size());
    return id;
}

uint32_t FormulaStore::AddToGroup(int sheet, int32_t col, int32_t row, uint32_t g, size_t letters) {
    ++G[g].Users;
    const uint32_t id = NewFormula();
    Place(id, sheet, col, row, g, letters);
    return id;
}

void FormulaStore::Place(uint32_t id, int sheet, int32_t col, int32_t row, uint32_t g, size_t letters) {
    Formula& f = F[id];
    f.Sheet = uint16_t(sheet), f.Col = col, f.Row = row;
    f.Alive = true;
    f.Grp = g;
    Work_ += letters + 1;
    const Group& grp = G[g];
    f.Subtotal = grp.Subtotal;
    f.ReadsUnnamed = grp.ReadsUnnamed;
    SubtotalFormulas_ += f.Subtotal;
    ByCell.Put(FormulaCellKey(sheet, col, row), id, [this](uint32_t i) { return KeyOf(i); });
    if (grp.P.Volatile) Volatile_.insert(id);
}

// The group of a formula text at a cell: found by its relative form, or
// made from the text read at that cell.
uint32_t FormulaStore::GroupOf(std::string_view text, int sheet, int32_t col, int32_t row, const SheetNames& names) {
    const bool grouping = GroupingOn.load(std::memory_order_relaxed);
    if (grouping) {
        RelativeFormKey(text, sheet, col, row, KeyBuf);
        auto it = GroupByKey.find(KeyBuf);
        if (it != GroupByKey.end()) {
            ++G[it->second].Users;
            return it->second;
        }
    }
    uint32_t g;
    if (!FreeGroups.empty()) {
        g = FreeGroups.back();
        FreeGroups.pop_back();
    } else {
        g = uint32_t(G.size());
        G.emplace_back();
    }
    Group& grp = G[g];
    grp.P = ParseFormula(text, sheet, names, Defined, col, row);
    grp.Col = col, grp.Row = row;
    grp.Users = 1;
    grp.Subtotal = Calls(grp.P.Root, "SUBTOTAL") || Calls(grp.P.Root, "AGGREGATE");
    grp.ReadsUnnamed = Calls(grp.P.Root, "INDIRECT") || Calls(grp.P.Root, "OFFSET");
    grp.Serial = grp.P.Failed || grp.P.Volatile || grp.Subtotal || grp.ReadsUnnamed;
    if (grouping && grp.P.Shareable) grp.Key = &GroupByKey.emplace(KeyBuf, g).first->first;
    ++LiveGroups;
    return g;
}

void FormulaStore::LeaveGroup(uint32_t g) {
    Group& grp = G[g];
    if (--grp.Users > 0) return;
    if (grp.Key) GroupByKey.erase(GroupByKey.find(*grp.Key));
    grp = Group{};
    FreeGroups.push_back(g);
    --LiveGroups;
}

void FormulaStore::Remove(uint32_t id) {
    Formula& f = F[id];
    ByCell.Erase(FormulaCellKey(f.Sheet, f.Col, f.Row), [this](uint32_t i) { return KeyOf(i); });
    Volatile_.erase(id);
    f.Alive = false;
    SubtotalFormulas_ -= f.Subtotal;
    f.Subtotal = false;
    f.ReadsUnnamed = false;
    ++f.Gen;
    LeaveGroup(f.Grp);
    Free.push_back(id);
}

} // namespace platform::sheet::formula
