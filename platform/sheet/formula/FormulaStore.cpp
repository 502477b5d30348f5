#include "platform/sheet/formula/FormulaStore.h"
#include "platform/sheet/formula/FormulaLexer.h"

#include <atomic>
#include <functional>
#include <string>

namespace platform::sheet::formula {

namespace {

std::atomic<bool> GroupingOn{true};
std::atomic<uint64_t> KeyHashMask{~uint64_t(0)};

bool Calls(const Node& n, std::string_view name) {
    if (n.K == Node::Kind::Call && n.Fn() && std::string_view(n.Fn()->Name) == name) return true;
    for (const Node& k : n.Kids())
        if (Calls(k, name)) return true;
    return false;
}

} // namespace

void FormulaStore::SetGrouping(bool on) { GroupingOn.store(on, std::memory_order_relaxed); }
void FormulaStore::SetKeyHashMask(uint64_t mask) { KeyHashMask.store(mask, std::memory_order_relaxed); }

void FormulaStore::Clear() {
    Bulk = false;
    F.clear();
    Free.clear();
    ByCell.Clear();
    Volatile_.clear();
    SubtotalFormulas_ = 0;
    G.clear();
    FreeGroups.clear();
    GroupByKey.Clear();
    LastGroups.fill(FormulaCells::kNone);
    LiveGroups = 0;
}

void FormulaStore::Reserve(size_t count) {
    F.reserve(count);
    if (!Bulk) ByCell.Reserve(count, [this](uint32_t i) { return KeyOf(i); });
}

void FormulaStore::EndBulk() {
    if (!Bulk) return;
    Bulk = false;
    std::vector<uint32_t> ids;
    ids.reserve(F.size());
    for (uint32_t id = 0; id < F.size(); ++id)
        if (F[id].Alive) ids.push_back(id);
    ByCell.Fill(ids, [this](uint32_t i) { return KeyOf(i); });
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
    Place(id, sheet, col, row, GroupOf(id, text, sheet, col, row, names), input.size());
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
    if (!Bulk) ByCell.Put(FormulaCellKey(sheet, col, row), id, [this](uint32_t i) { return KeyOf(i); });
    if (grp.P.Volatile) Volatile_.insert(id);
}

// Whether group g's relative form is `key`: a member's text read again at
// its cell (a group whose maker is gone is not found by its form again).
// `kept`: whether the group can still be told by its member (its text
// may have changed before the store is told of it: the group keeps its
// entry).
bool FormulaStore::SameForm(uint32_t g, const std::string& key, bool& kept) {
    kept = false;
    const uint32_t m = G[g].Maker;
    if (!Texts || m >= F.size() || !F[m].Alive || F[m].Grp != g) return false;
    kept = true;
    const Formula& f = F[m];
    if (!Texts->FormulaText(f.Sheet, f.Col, f.Row, TextBuf)) return false;
    RelativeFormKey(TextBuf, f.Sheet, f.Col, f.Row, CheckBuf);
    return CheckBuf == key;
}

// The group of a formula text at a cell: found by its relative form, or
// made from the text read at that cell.
uint32_t FormulaStore::GroupOf(uint32_t id, std::string_view text, int sheet, int32_t col, int32_t row,
                               const SheetNames& names) {
    const bool grouping = GroupingOn.load(std::memory_order_relaxed) && Texts;
    uint64_t hash = 0;
    bool taken = false;  // the hash's entry is another group's still
    const auto hashOf = [this](uint32_t g) { return HashOf(g); };
    lex::LexedFormula lexed(text);
    if (grouping) {
        RelativeFormKeyOf(lexed, sheet, col, row, KeyBuf);
        for (size_t i = 0; i < kLastKeys; ++i)
            if (LastGroups[i] != FormulaCells::kNone && KeyBuf == LastKeys[i]) {
                ++G[LastGroups[i]].Users;
                return LastGroups[i];
            }
        hash = std::hash<std::string_view>{}(KeyBuf) & KeyHashMask.load(std::memory_order_relaxed);
        if (const uint32_t found = GroupByKey.Find(hash, hashOf); found != FormulaCells::kNone) {
            if (SameForm(found, KeyBuf, taken)) {
                ++G[found].Users;
                KeepLast(found);
                return found;
            }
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
    grp.P = ParseFormulaTokens(lexed, sheet, names, Defined, col, row);
    PackTree(grp.P.Root);
    grp.Col = col, grp.Row = row;
    grp.Users = 1;
    grp.Subtotal = Calls(grp.P.Root, "SUBTOTAL") || Calls(grp.P.Root, "AGGREGATE");
    grp.ReadsUnnamed = Calls(grp.P.Root, "INDIRECT") || Calls(grp.P.Root, "OFFSET");
    grp.Serial = grp.P.Failed || grp.P.Volatile || grp.Subtotal || grp.ReadsUnnamed;
    if (grouping && grp.P.Shareable && !taken) {
        // An entry of the same hash whose group can no longer be told by
        // its member gives way.
        grp.Keyed = true, grp.Maker = id, grp.KeyHash = hash;
        GroupByKey.Put(hash, g, hashOf);
        KeepLast(g);
    }
    ++LiveGroups;
    return g;
}

void FormulaStore::LeaveGroup(uint32_t g) {
    Group& grp = G[g];
    if (--grp.Users > 0) return;
    const auto hashOf = [this](uint32_t i) { return HashOf(i); };
    if (grp.Keyed && GroupByKey.Find(grp.KeyHash, hashOf) == g) GroupByKey.Erase(grp.KeyHash, hashOf);
    for (uint32_t& last : LastGroups)
        if (last == g) last = FormulaCells::kNone;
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
    // The formula whose text tells the group's form goes: a neighbour of
    // the group takes its place, so a filled column is still found.
    if (Group& grp = G[f.Grp]; grp.Keyed && grp.Maker == id && grp.Users > 1) {
        const int32_t around[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
        for (const auto& [dc, dr] : around)
            if (const uint32_t m = MemberAt(f.Sheet, f.Col + dc, f.Row + dr, f.Grp); m != FormulaCells::kNone) {
                grp.Maker = m;
                break;
            }
    }
    LeaveGroup(f.Grp);
    Free.push_back(id);
}

} // namespace platform::sheet::formula
