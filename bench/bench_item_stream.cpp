// Packing and unpacking a tree of 100,000 items with ten properties each
// (the two every item has and eight of the common kinds), in MB/s, beside
// copying the same bytes; and loading an item file of about 1 MB whose
// items all hold links that match nothing in it (goal: under 0.1 s).
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QUniqueID.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

class BenchItem : public TQCItem {
    QC_DECLARE_CLASS(BenchItem)
public:
    using TQCItem::TQCItem;
    std::string S, F;
    TQStringList T;
    long double N[4] = {};
    bool B = false;

    std::string GetPropertyString(int i) override
    {
        return i == 2 ? S : i == 3 ? F : TQCItem::GetPropertyString(i);
    }
    void SetPropertyString(int i, const std::string& v) override
    {
        if (i == 2)
            S = v;
        else if (i == 3)
            F = v;
        else
            TQCItem::SetPropertyString(i, v);
    }
    TQStringList& GetPropertyText(int i) override { return i == 4 ? T : TQCItem::GetPropertyText(i); }
    void SetPropertyText(int i, const TQStringList& v) override { i == 4 ? void(T = v) : TQCItem::SetPropertyText(i, v); }
    bool GetPropertyBoolean(int i) override { return i == 5 ? B : TQCItem::GetPropertyBoolean(i); }
    void SetPropertyBoolean(int i, bool v) override { i == 5 ? void(B = v) : TQCItem::SetPropertyBoolean(i, v); }
    long double GetPropertyNumber(int i) override { return i >= 6 && i < 10 ? N[i - 6] : TQCItem::GetPropertyNumber(i); }
    void SetPropertyNumber(int i, long double v) override
    {
        i >= 6 && i < 10 ? void(N[i - 6] = v) : TQCItem::SetPropertyNumber(i, v);
    }
};

class BenchFolder : public TQC {
    QC_DECLARE_CLASS(BenchFolder)
public:
    using TQC::TQC;
};

QC_DEFINE_CLASS(BenchItem, {
    .Name = "BenchItem",
    .Parent = &TQCItem::StaticClass,
    .Code = 201,
    .Properties = {{"S", "Name", ptString, pstPlain},
                   {"F", "File", ptString, pstFileName},
                   {"T", "Comment", ptText, pstLines},
                   {"B", "Visible", ptBoolean, pstYesNo},
                   {"X", "X", ptNumber, pstInt32},
                   {"Y", "Y", ptNumber, pstDouble},
                   {"Z", "Height", ptNumber, pstExtended},
                   {"P", "Price", ptNumber, pstCurrency}},
})

QC_DEFINE_CLASS(BenchFolder, {
    .Name = "BenchFolder",
    .Parent = &TQC::StaticClass,
    .Code = 200,
    .ChildClasses = std::vector<TQCClassRef>{&BenchFolder::StaticClass, &BenchItem::StaticClass},
})

constexpr int kItems = 100000;

// The C library merges the small blocks of a freed tree only at a later,
// larger request. Make that happen while the clock is stopped, so that an
// unpacking is not charged with freeing the tree before it.
// The pointer is kept visible: the compiler may drop a malloc whose block is
// only freed, and then the merging falls to the first reserve of the next
// unpacking, on the clock.
void SettleFreedMemory()
{
    void* block = std::malloc(4096);
    benchmark::DoNotOptimize(block);
    std::free(block);
}

// 100 folders of 1,000 items.
std::unique_ptr<BenchFolder> MakeTree()
{
    auto root = NewItem<BenchFolder>(nullptr, 1, "root");
    for (int f = 0; f < kItems / 1000; ++f) {
        auto* folder = static_cast<TQC*>(root->AddChild(200));
        for (int i = 0; i < 1000; ++i) {
            auto* item = static_cast<BenchItem*>(folder->AddChild(201));
            item->S = "Item " + std::to_string(i);
            item->F = "C:\\Maps\\file" + std::to_string(i) + ".qmd";
            item->T = {"first line of a comment", "second"};
            item->B = i % 2 == 0;
            item->N[0] = i;
            item->N[1] = i * 0.5;
            item->N[2] = i * 1.25;
            item->N[3] = i * 0.01;
        }
    }
    return root;
}

void BM_PackItemTree(benchmark::State& state)
{
    auto root = MakeTree();
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> packed = PackItem(root.get(), false, true);
        bytes = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["items"] = kItems;
}
BENCHMARK(BM_PackItemTree)->Unit(benchmark::kMillisecond);

void BM_UnpackItemTree(benchmark::State& state)
{
    const std::vector<uint8_t> packed = [] {
        auto root = MakeTree();
        return PackItem(root.get(), false, true);
    }();
    for (auto _ : state) {
        auto root = NewItem<BenchFolder>();
        UnpackItem(root.get(), packed.data(), packed.size(), false, true, nullptr, true);
        benchmark::DoNotOptimize(root->GetChildCount());
        state.PauseTiming();
        root.reset();
        SettleFreedMemory();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(packed.size()) * state.iterations());
    state.counters["items"] = kItems;
}
BENCHMARK(BM_UnpackItemTree)->Unit(benchmark::kMillisecond);

// The reference: copying the same number of bytes.
void BM_CopyPackedBytes(benchmark::State& state)
{
    const std::vector<uint8_t> packed = [] {
        auto root = MakeTree();
        return PackItem(root.get(), false, true);
    }();
    std::vector<uint8_t> copy(packed.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), packed.data(), packed.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(packed.size()) * state.iterations());
}
BENCHMARK(BM_CopyPackedBytes)->Unit(benchmark::kMillisecond);

// Items that each link to an item outside their file: on loading, none of
// the links finds its target.
class BenchLinkItem : public TQCItem {
    QC_DECLARE_CLASS(BenchLinkItem)
public:
    using TQCItem::TQCItem;
    TQCItem* L = nullptr;
    TQCItem* GetPropertyLink(int i) override { return i == 2 ? L : TQCItem::GetPropertyLink(i); }
    void SetPropertyLink(int i, TQCItem* v) override { i == 2 ? void(L = v) : TQCItem::SetPropertyLink(i, v); }
};

class BenchLinkFolder : public TQC {
    QC_DECLARE_CLASS(BenchLinkFolder)
public:
    using TQC::TQC;
};

QC_DEFINE_CLASS(BenchLinkItem, {
    .Name = "BenchLinkItem",
    .Parent = &TQCItem::StaticClass,
    .Code = 203,
    .Properties = {{"L", "Link", ptLink, pstObject}},
})

QC_DEFINE_CLASS(BenchLinkFolder, {
    .Name = "BenchLinkFolder",
    .Parent = &TQC::StaticClass,
    .Code = 202,
    .ChildClasses = std::vector<TQCClassRef>{&BenchLinkFolder::StaticClass, &BenchLinkItem::StaticClass},
})

// An item file of about 1 MB: 30 folders of 1,000 linking items.
std::vector<uint8_t> LinkHeavyFile()
{
    auto outside = NewItem<TQC>(nullptr, 5000000, "elsewhere");
    auto root = NewItem<BenchLinkFolder>(nullptr, 1, "root");
    for (int f = 0; f < 30; ++f) {
        auto* folder = static_cast<TQC*>(root->AddChild(202));
        for (int i = 0; i < 1000; ++i) {
            auto* item = static_cast<BenchLinkItem*>(folder->AddChild(203));
            item->SetDisplayName(""); // an ID and a link: 34 bytes
            item->L = outside.get();
        }
    }
    TQByteBuffer file;
    PackItemWithHeader(root.get(), true, file, 7, 0, 0, true);
    return file;
}

void BM_LoadLinkHeavyItemFile(benchmark::State& state)
{
    const std::vector<uint8_t> file = LinkHeavyFile();
    size_t items = 0;
    for (auto _ : state) {
        auto root = NewItem<BenchLinkFolder>(nullptr, 1, "root");
        const std::string error =
            UnpackItemWithHeader(root.get(), file.data(), file.size(), 7, true, true, true, true, false);
        if (!error.empty())
            state.SkipWithError(error.c_str());
        items = static_cast<size_t>(root->GetChildCount());
        state.PauseTiming();
        root.reset();
        SettleFreedMemory();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(file.size()) * state.iterations());
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
    state.counters["folders"] = static_cast<double>(items);
}
BENCHMARK(BM_LoadLinkHeavyItemFile)->Unit(benchmark::kMillisecond);

} // namespace
