/*
 * Supplies a leaf that stores a value for each property type and a folder that can nest. The
 * leaf's accessors answer for property indexes 2 to 13 and hand other indexes to TQCItem, while
 * the class tables at the end declare the properties in the same order. An accessor's index and
 * its table position must therefore change together.
 */
#pragma once
// Item classes of the fuzz targets that read item streams and item files: a
// leaf with a property of every kind, and a folder that holds leaves, folders
// and shortcuts. One executable includes this once.
#include "foundation/objects/QCContainer.h"

#include <string>
#include <vector>

namespace {

class FuzzLeaf : public TQCItem {
    QC_DECLARE_CLASS(FuzzLeaf)
public:
    using TQCItem::TQCItem;
    std::string S, LX;
    TQStringList T;
    // These item pointers, like L below, are plain references: the leaf never deletes what they
    // point to.
    std::vector<TQCItem*> LS;
    std::vector<uint8_t> BIN;
    TQCItem* L = nullptr;
    const TQCItemClass* LT = nullptr;
    // Backs indexes 10 to 13 (N, C, I8, ID). All four are held as long double, so the setter
    // itself does no rounding or narrowing to the declared subtype.
    long double N[4] = {};
    bool B = false;

    std::string GetPropertyString(int i) override { return i == 2 ? S : TQCItem::GetPropertyString(i); }
    // The void cast gives both arms of the conditional the same type, since the base setter
    // returns nothing; the setters below use the same form.
    void SetPropertyString(int i, const std::string& v) override { i == 2 ? void(S = v) : TQCItem::SetPropertyString(i, v); }
    TQStringList& GetPropertyText(int i) override { return i == 3 ? T : TQCItem::GetPropertyText(i); }
    void SetPropertyText(int i, const TQStringList& v) override { i == 3 ? void(T = v) : TQCItem::SetPropertyText(i, v); }
    std::vector<TQCItem*> GetPropertyList(int i) override { return i == 4 ? LS : TQCItem::GetPropertyList(i); }
    void SetPropertyList(int i, const std::vector<TQCItem*>& v) override { i == 4 ? void(LS = v) : TQCItem::SetPropertyList(i, v); }
    // The pointer leads into BIN itself, so it holds only until BIN is next changed; with an empty
    // BIN the size is 0 and the pointer may be null.
    const uint8_t* GetPropertyBinary(int i, int32_t& size) override
    {
        if (i != 5)
            return TQCItem::GetPropertyBinary(i, size);
        size = static_cast<int32_t>(BIN.size());
        return BIN.data();
    }
    // Takes its own copy of the bytes; d must cover size bytes, and a size of 0 empties BIN.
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
    // Index 10 maps to N[0] and 13 to N[3]; 14 already goes to the base.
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

// The first entry here has index 2, so S is 2, BIN the fourth is 5, and ID the twelfth is 13. L
// and LX are both ptLink: the subtype tells the item link at 6 from the text link at 8.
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
