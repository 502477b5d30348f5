#pragma once
// Bases of every item the sidebar trees show: each answers a hint (the
// node's tooltip) and an info text (a short status beside its caption).
// Leaves and folders answer empty texts; roots store both.
#include "foundation/QCContainer.h"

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

// The stored hint and info text of a root; a changed info text reports 2048.
struct TQCVTVTexts {
    std::string Hint;
    std::string InfoText;
    void SetInfoText(TQCItem* owner, const std::string& text);
};

class TQCVTVRoot : public TQCRoot {
    QC_DECLARE_CLASS(TQCVTVRoot)
public:
    using TQCRoot::TQCRoot;
    virtual void GetHint(bool flag, std::string& hint) { hint = Texts.Hint; }
    virtual void SetHint(bool flag, const std::string& hint) { Texts.Hint = hint; }
    virtual void GetInfoText(std::string& text) { text = Texts.InfoText; }
    virtual void SetInfoText(const std::string& text) { Texts.SetInfoText(this, text); }

protected:
    TQCVTVTexts Texts;
};
