#pragma once
// Item classes for the object-model tests: a leaf with one property of
// every kind and number sub-type, and a folder that holds leaves and folders.
#include "foundation/objects/QCContainer.h"

#include <vector>

class TTestItem : public TQCItem {
    QC_DECLARE_CLASS(TTestItem)
public:
    enum {
        piS = 2, piB, piL, piLT, piT, piX, piLS, piBIN, piID, piLX,
        piN1, // N1 .. N14: Number with sub-types 1 .. 14
        piRO = piN1 + 14,
        PropertyCountOfTest,
    };
    using TQCItem::TQCItem;

    std::string S;
    bool B = false;
    TQCItem* L = nullptr;
    const TQCItemClass* LT = nullptr;
    TQStringList T;
    long double X = 0;
    std::vector<TQCItem*> LS;
    std::vector<uint8_t> BIN;
    long double ID = -1;
    std::string LX;
    long double N[14] = {};
    long double RO = 0;

    const uint8_t* GetPropertyBinary(int index, int32_t& size) override;
    bool GetPropertyBoolean(int index) override;
    const TQCItemClass* GetPropertyLinkType(int index) override;
    std::vector<TQCItem*> GetPropertyList(int index) override;
    long double GetPropertyNumber(int index) override;
    TQCItem* GetPropertyLink(int index) override;
    std::string GetPropertyLinkText(int index) override;
    std::string GetPropertyString(int index) override;
    TQStringList& GetPropertyText(int index) override;
    void SetPropertyBinary(int index, int32_t size, const uint8_t* data) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyLinkType(int index, const TQCItemClass* value) override;
    void SetPropertyList(int index, const std::vector<TQCItem*>& value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyLink(int index, TQCItem* value) override;
    void SetPropertyLinkText(int index, const std::string& value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void SetPropertyText(int index, const TQStringList& value) override;

private:
    void Changed() { Notify(this, cfValue, true); }
};

// A folder with a string "FS" and a link "FL"; holds TTestItem and TTestFolder.
class TTestFolder : public TQC {
    QC_DECLARE_CLASS(TTestFolder)
public:
    enum { piFS = 3, piFL = 4 };
    using TQC::TQC;
    std::string FS;
    TQCItem* FL = nullptr;
    std::string GetPropertyString(int index) override;
    void SetPropertyString(int index, const std::string& value) override;
    TQCItem* GetPropertyLink(int index) override;
    void SetPropertyLink(int index, TQCItem* value) override;
};

// Another leaf class (code 102) with a default number, for skip tests.
class TTestOther : public TQCItem {
    QC_DECLARE_CLASS(TTestOther)
public:
    enum { piV = 2 };
    using TQCItem::TQCItem;
    long double V = -1;
    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
};

// A hidden leaf (capability 8) for the walks.
class TTestHidden : public TQCItem {
    QC_DECLARE_CLASS(TTestHidden)
public:
    using TQCItem::TQCItem;
    uint32_t GetCapabilities() const override { return TQCItem::GetCapabilities() | capHidden; }
};
