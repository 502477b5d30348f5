#pragma once
// Small item classes for the equation, XML and search tests: a root, a
// folder of folders and leaves, a leaf with one property of each kind that
// the criteria compare (and a default number), a subclass of the leaf, a
// marker whose storage tag holds a blank, and a class whose captions hold
// XML's special characters.
#include "foundation/objects/QCContainer.h"

class TFxFolder : public TQC {
    QC_DECLARE_CLASS(TFxFolder)
public:
    enum { piArea = 3, piNote };
    using TQC::TQC;
    double Area = 0;
    std::string Note;
    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyString(int index, const std::string& value) override;
};

class TFxLeaf : public TQCItem {
    QC_DECLARE_CLASS(TFxLeaf)
public:
    enum { piV = 2, piLabel, piFlag, piSwitch, piWhen, piColour, piNotes, piKind, piChoice };
    using TQCItem::TQCItem;
    double V = -1;  // the class's default number: no value
    std::string Label;
    bool Flag = false;
    bool Switch = false;
    double When = 0;
    double Colour = 0;
    TQStringList Notes;
    const TQCItemClass* Kind = nullptr;
    double Choice = 0;

    bool GetPropertyBoolean(int index) override;
    const TQCItemClass* GetPropertyLinkType(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    TQStringList& GetPropertyText(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyLinkType(int index, const TQCItemClass* value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void SetPropertyText(int index, const TQStringList& value) override;
};

class TFxSubLeaf : public TFxLeaf {
    QC_DECLARE_CLASS(TFxSubLeaf)
public:
    using TFxLeaf::TFxLeaf;
};

// Hidden items (capability 8) are never results.
class TFxHiddenLeaf : public TFxLeaf {
    QC_DECLARE_CLASS(TFxHiddenLeaf)
public:
    using TFxLeaf::TFxLeaf;
    uint32_t GetCapabilities() const override { return TFxLeaf::GetCapabilities() | capHidden; }
};

class TFxRoot : public TQCRoot {
    QC_DECLARE_CLASS(TFxRoot)
public:
    using TQCRoot::TQCRoot;
};

// A map marker's projection property: its tag "Coordinate Projection" holds a blank.
class TFxMarker : public TQCItem {
    QC_DECLARE_CLASS(TFxMarker)
public:
    enum { piText = 2, piProjection };
    using TQCItem::TQCItem;
    std::string Text;
    int Projection = 2;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
};

// Captions and names with quotes, "<", "&" and characters above 127.
class TFxHostile : public TQC {
    QC_DECLARE_CLASS(TFxHostile)
public:
    enum { piQuote = 3, piDigitTag, piLines };
    using TQC::TQC;
    std::string Quote;
    TQStringList Lines;
    std::string GetPropertyString(int index) override;
    long double GetPropertyNumber(int index) override;
    TQStringList& GetPropertyText(int index) override;
};
