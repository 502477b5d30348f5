// Unpacks arbitrary bytes as an item stream into a small tree of items with
// every property kind, resolves the recorded links, and packs the result
// again. Damaged input may raise the program's errors; it must never crash
// or read outside the buffer.
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QPack.h"
#include "foundation/objects/QUniqueID.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzLeaf : public TQCItem {
    QC_DECLARE_CLASS(FuzzLeaf)
public:
    using TQCItem::TQCItem;
    std::string S, LX;
    TQStringList T;
    std::vector<TQCItem*> LS;
    std::vector<uint8_t> BIN;
    TQCItem* L = nullptr;
    const TQCItemClass* LT = nullptr;
    long double N[4] = {};
    bool B = false;

    std::string GetPropertyString(int i) override { return i == 2 ? S : TQCItem::GetPropertyString(i); }
    void SetPropertyString(int i, const std::string& v) override { i == 2 ? void(S = v) : TQCItem::SetPropertyString(i, v); }
    TQStringList& GetPropertyText(int i) override { return i == 3 ? T : TQCItem::GetPropertyText(i); }
    void SetPropertyText(int i, const TQStringList& v) override { i == 3 ? void(T = v) : TQCItem::SetPropertyText(i, v); }
    std::vector<TQCItem*> GetPropertyList(int i) override { return i == 4 ? LS : TQCItem::GetPropertyList(i); }
    void SetPropertyList(int i, const std::vector<TQCItem*>& v) override { i == 4 ? void(LS = v) : TQCItem::SetPropertyList(i, v); }
    const uint8_t* GetPropertyBinary(int i, int32_t& size) override
    {
        if (i != 5)
            return TQCItem::GetPropertyBinary(i, size);
        size = static_cast<int32_t>(BIN.size());
        return BIN.data();
    }
    void SetPropertyBinary(int i, int32_t size, const uint8_t* d) override
    {
        i == 5 ? BIN.assign(d, d + size) : TQCItem::SetPropertyBinary(i, size, d);
    }
    TQCItem* GetPropertyLink(int i) override { return i == 6 ? L : TQCItem::GetPropertyLink(i); }
    void SetPropertyLink(int i, TQCItem* v) override { i == 6 ? void(L = v) : TQCItem::SetPropertyLink(i, v); }
    const TQCItemClass* GetPropertyLinkType(int i) override { return i == 7 ? LT : TQCItem::GetPropertyLinkType(i); }
    void SetPropertyLinkType(int i, const TQCItemClass* v) override { i == 7 ? void(LT = v) : TQCItem::SetPropertyLinkType(i, v); }
    std::string GetPropertyLinkText(int i) override { return i == 8 ? LX : TQCItem::GetPropertyLinkText(i); }
    void SetPropertyLinkText(int i, const std::string& v) override { i == 8 ? void(LX = v) : TQCItem::SetPropertyLinkText(i, v); }
    bool GetPropertyBoolean(int i) override { return i == 9 ? B : TQCItem::GetPropertyBoolean(i); }
    void SetPropertyBoolean(int i, bool v) override { i == 9 ? void(B = v) : TQCItem::SetPropertyBoolean(i, v); }
    long double GetPropertyNumber(int i) override { return i >= 10 && i < 14 ? N[i - 10] : TQCItem::GetPropertyNumber(i); }
    void SetPropertyNumber(int i, long double v) override
    {
        i >= 10 && i < 14 ? void(N[i - 10] = v) : TQCItem::SetPropertyNumber(i, v);
    }
};

class FuzzFolder : public TQC {
    QC_DECLARE_CLASS(FuzzFolder)
public:
    using TQC::TQC;
};

QC_DEFINE_CLASS(FuzzLeaf, {
    .Name = "FuzzLeaf",
    .Parent = &TQCItem::StaticClass,
    .Code = 12,
    .Properties = {{"S", "S", ptString, pstPlain},    {"T", "T", ptText, pstLines},
                   {"LS", "LS", ptList, 0},          {"BIN", "BIN", ptBinary, 0},
                   {"L", "L", ptLink, pstObject},    {"LT", "LT", ptLinkType, pstClassRef},
                   {"LX", "LX", ptLink, pstLinkText}, {"B", "B", ptBoolean, pstYesNo},
                   {"N", "N", ptNumber, pstExtended}, {"C", "C", ptNumber, pstCurrency},
                   {"I8", "I8", ptNumber, pstInt8},  {"ID", "ID", ptNumber, pstInt32}},
})

QC_DEFINE_CLASS(FuzzFolder, {
    .Name = "FuzzFolder",
    .Parent = &TQC::StaticClass,
    .Code = 11,
    .ChildClasses = std::vector<TQCClassRef>{&FuzzFolder::StaticClass, &FuzzLeaf::StaticClass,
                                             &TQCShortcut::StaticClass},
})

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    TQUniqueIDManager::ReleaseInstance();
    TQCClassManager::Instance()->RegisterClass(&FuzzFolder::StaticClass(), 0);
    TQCObjLinker* linker = TQCObjLinker::Instance();
    linker->Clear();
    auto root = NewItem<FuzzFolder>(nullptr, 1, "root");
    try {
        UnpackItem(root.get(), data, size, flags & 1, flags & 2, linker, !(flags & 4));
        linker->ResolveLinks(root.get(), nullptr,
                             (flags & 2) ? FindByUniqueIDIn(root.get()) : FindByStoredIDIn(root.get()));
        std::vector<uint8_t> again = PackItem(root.get(), flags & 8, true);
        int32_t entries = 0;
        if (static_cast<size_t>(root->GetPackedSize(flags & 8, true, entries, 0, false)) != again.size())
            __builtin_trap();
    } catch (const EQSError&) {
        linker->Clear();
    }
    return 0;
}
