#pragma once
// Icon collections: map-object collections of text points (kind 5) whose
// index entries carry an icon number of an icon sheet, with a description,
// a category, media files and the way their icons and labels are drawn
// (TQIconsRenderType, TQIconLabelType). TQMOIconProxyFolder groups them.
// The user's icon tree (TB8UserIconRoot, folders and collections) is built
// from these, with per-object identifiers that live only while the program
// runs.
#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOIconTypes.h"

class TQMOIconProxy : public TQMOProxyBase {
    QC_DECLARE_CLASS(TQMOIconProxy)
public:
    enum {
        piDescription = PropertyCountOfTQMOProxyBase,
        piCategory,
        piMediaFiles,
        piIconsType,
        piIconLabelType,
        piIconsLibraryIndex,
        PropertyCountOfTQMOIconProxy,
    };

    using TQMOProxyBase::TQMOProxyBase;

    virtual bool HasDescription() const { return !Description.empty(); }
    virtual void SetCategory(const std::string& value);
    const std::string& GetCategory() const { return Category; }
    virtual TQStringList& GetDescriptionList() { return Description; }
    // Assigns the lines; notifies 2 when they changed.
    virtual void SetDescription(const TQStringList& lines);
    virtual TQStringList& GetDescription() { return Description; }
    virtual TQStringList& GetMediaFileList() { return MediaFiles; }
    virtual void SetMediaFiles(const TQStringList& lines);
    virtual TQStringList& GetMediaFiles() { return MediaFiles; }
    bool HasMediaFiles() const { return !MediaFiles.empty(); }

    uint8_t GetIconsType() const { return IconsType; }
    // Values 0..7; others change nothing.
    void SetIconsType(int32_t value);
    uint8_t GetIconLabelType() const { return IconLabelType; }
    // Values 0..3; others change nothing.
    void SetIconLabelType(int32_t value);
    int16_t GetIconsLibraryIndex() const { return IconsLibraryIndex; }
    void SetIconsLibraryIndex(int16_t value);

    // Show and Show Subitems together.
    void SetShow(bool value) override;

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    TQStringList& GetPropertyText(int index) override;
    void GetPropertyListItems(int index, TQStringList& list) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void SetPropertyText(int index, const TQStringList& value) override;

protected:
    TQStringList Description;
    std::string Category;
    TQStringList MediaFiles;
    uint8_t IconsType = irtZoomedIconSquare;
    uint8_t IconLabelType = iltLayerName;
    int16_t IconsLibraryIndex = 0;
};

class TQMOIconProxyFolder : public TQC {
    QC_DECLARE_CLASS(TQMOIconProxyFolder)
public:
    enum { piShowSubitems = PropertyCountOfTQC, PropertyCountOfTQMOIconProxyFolder };
    using TQC::TQC;

    bool GetShowSubitems() const { return ShowSubitems; }
    void SetShowSubitems(bool value);

    bool GetPropertyBoolean(int index) override;
    void SetPropertyBoolean(int index, bool value) override;

protected:
    bool ShowSubitems = true;
};

// Projection 2 (NZTM) for a block whose bounds meet what the map shows in
// NZTM (native decimetres, edges included: the grid's area and on to the
// Chatham Islands), 5 (Web Mercator) for one elsewhere, 0 for no block or
// one without bounds: what user data saved without a projection is taken
// to be.
uint8_t GuessUserDataProjection(const uint8_t* block);

// Identifiers of the objects of a collection, 1-based, kept only while the
// program runs; the array grows by a step when an identifier is set beyond
// its end.
class TQMapObjectIDs {
public:
    int32_t Get(int32_t index) const;
    // Indexes below 1 are ignored.
    void Set(int32_t index, int32_t id, int32_t growStep);
    int32_t Length() const { return static_cast<int32_t>(IDs.size()); }

private:
    std::vector<int32_t> IDs; // entry 0 is object 1
};

class TB8UserIcon : public TQMOIconProxy {
    QC_DECLARE_CLASS(TB8UserIcon)
public:
    using TQMOIconProxy::TQMOIconProxy;

    uint8_t GetDefaultProjection() override { return GuessUserDataProjection(Block); }
    // 0 outside 1..count or beyond the array.
    int32_t GetMapObjectID(int32_t index) const;
    // Ignored outside 1..count; beyond the array it grows to index + 50.
    void SetMapObjectID(int32_t index, int32_t id);
    int32_t GetMapObjectIDLength() const { return IDs.Length(); }
    // A new name also redraws labels that show it (64).
    void SetDisplayName(const std::string& name) override;

private:
    TQMapObjectIDs IDs;
};

class TB8UserIconFolder : public TQMOIconProxyFolder {
    QC_DECLARE_CLASS(TB8UserIconFolder)
public:
    enum { piIconRenderMethod = PropertyCountOfTQMOIconProxyFolder, PropertyCountOfTB8UserIconFolder };
    using TQMOIconProxyFolder::TQMOIconProxyFolder;

    uint8_t GetIconRenderMethod() const { return IconRenderMethod; }
    // Values 0..3 (TQIconFolderRenderType); notifies 66 when changed.
    void SetIconRenderMethod(int32_t value);

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void GetPropertyListItems(int index, TQStringList& list) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    uint8_t IconRenderMethod = ifrtDefault;
};

class TB8UserIconRoot : public TQCVTVRoot {
    QC_DECLARE_CLASS(TB8UserIconRoot)
public:
    using TQCVTVRoot::TQCVTVRoot;
};

// The folder's own method unless it is the default, else its parent
// folder's, up the tree; 0 at the top.
uint8_t GetEffectiveIconRenderMethod(const TB8UserIconFolder* folder);
