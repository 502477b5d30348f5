#pragma once
// The item classes of a map book: its data tree (the icon collections and
// map-object folders drawn on the map while the book is open) and its
// bookmark tree. Both are read from item files stored inside the book.
#include <cstdint>
#include <string>

#include "foundation/objects/B8Types.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

class TB8MapBookUserIcons;
class TB8MapbookMapObjects;

// The root of a book's data tree: always exactly one icons node and one
// map-objects node, in that order.
class TB8MapbookData : public B8BasePersistentChildrenRoot {
    QC_DECLARE_CLASS(TB8MapbookData)
public:
    using B8BasePersistentChildrenRoot::B8BasePersistentChildrenRoot;
    uint32_t GetCapabilities() const override
    {
        return (B8BasePersistentChildrenRoot::GetCapabilities() & ~uint32_t(0x40)) | 0x21;
    }
    TB8MapBookUserIcons* GetUserIcons() const;
    TB8MapbookMapObjects* GetMapObjects() const;
};

// The book's icon collections and the colour of the links on its pages.
class TB8MapBookUserIcons : public TQC {
    QC_DECLARE_CLASS(TB8MapBookUserIcons)
public:
    enum { piTextColor = PropertyCountOfTQC, PropertyCountOfTB8MapBookUserIcons };
    using TQC::TQC;
    uint32_t GetCapabilities() const override { return TQC::GetCapabilities() | 0x21; }

    TColor GetTextColor() const { return TextColor; }
    // Stores the value and notifies cfValue only when it differs.
    void SetTextColor(TColor value);

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

private:
    TColor TextColor = 0;
};

class TB8MapBookUserIcon : public TB8UserIcon {
    QC_DECLARE_CLASS(TB8MapBookUserIcon)
public:
    using TB8UserIcon::TB8UserIcon;
};

class TB8MapbookMapObjects : public TB8UserQMOFolder {
    QC_DECLARE_CLASS(TB8MapbookMapObjects)
public:
    using TB8UserQMOFolder::TB8UserQMOFolder;
    uint32_t GetCapabilities() const override { return TB8UserQMOFolder::GetCapabilities() | 0x21; }
};

// One entry of the bookmark tree: the page link it opens. Bookmarks take
// transient IDs (they live as long as the book is open).
class TB8MapbookBookmark : public TQC {
    QC_DECLARE_CLASS(TB8MapbookBookmark)
public:
    enum { piTargetPage = PropertyCountOfTQC, PropertyCountOfTB8MapbookBookmark };
    using TQC::TQC;

    const std::string& GetTargetPage() const { return TargetPage; }
    // Stores the text and notifies cfValue only when it differs.
    void SetTargetPage(const std::string& value);

    std::string GetPropertyString(int index) override;
    void SetPropertyString(int index, const std::string& value) override;

private:
    std::string TargetPage;
};

class TB8MapbookBookmarkFolder : public TB8MapbookBookmark {
    QC_DECLARE_CLASS(TB8MapbookBookmarkFolder)
public:
    using TB8MapbookBookmark::TB8MapbookBookmark;
    uint32_t GetCapabilities() const override { return TB8MapbookBookmark::GetCapabilities() | 0x121; }
};
