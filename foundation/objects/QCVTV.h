#pragma once
// Bases of every item the sidebar trees show: each answers a hint (the
// node's tooltip) and an info text (a short status beside its caption).
// Leaves and folders answer empty texts; roots store both.
#include "foundation/objects/QCContainer.h"

class TQCVTVItem : public TQCItem {
    QC_DECLARE_CLASS(TQCVTVItem)
public:
    using TQCItem::TQCItem;
    virtual void GetHint(bool flag, std::string& hint) { hint.clear(); }
    virtual void SetHint(bool flag, const std::string& hint) {}
    virtual void GetInfoText(std::string& text) { text.clear(); }
    virtual void SetInfoText(const std::string& text) {}
};

class TQCVTVFolder : public TQC {
    QC_DECLARE_CLASS(TQCVTVFolder)
public:
    using TQC::TQC;
    virtual void GetHint(bool flag, std::string& hint) { hint.clear(); }
    virtual void SetHint(bool flag, const std::string& hint) {}
    virtual void GetInfoText(std::string& text) { text.clear(); }
    virtual void SetInfoText(const std::string& text) {}
};

// A root base (TQCRoot, TQCPersistentChildren) that stores its hint and
// info text; a changed info text reports 2048, a new hint nothing.
template <class Base>
class TQCVTVStoredTexts : public Base {
public:
    using Base::Base;
    virtual void GetHint(bool flag, std::string& hint) { hint = Hint; }
    virtual void SetHint(bool flag, const std::string& hint) { Hint = hint; }
    virtual void GetInfoText(std::string& text) { text = InfoText; }
    virtual void SetInfoText(const std::string& text)
    {
        if (text == InfoText)
            return;
        InfoText = text;
        this->Notify(this, cfInfoText, true);
    }

protected:
    std::string Hint;
    std::string InfoText;
};

class TQCVTVRoot : public TQCVTVStoredTexts<TQCRoot> {
    QC_DECLARE_CLASS(TQCVTVRoot)
public:
    using TQCVTVStoredTexts<TQCRoot>::TQCVTVStoredTexts;
};
