#pragma once
// The product's thin layer of item bases over the tree-view bases, the
// abstract bases of saved locations, place-search results and map-style
// entries, and two enumerations of the render elements. The abstract bases
// let code below the data trees (reprojection, the sidebar) reach these
// items without knowing their classes; the data trees implement them.
#include "foundation/objects/QCVTV.h"

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/QGeom.h"

class B8BaseItem : public TQCVTVItem {
    QC_DECLARE_CLASS(B8BaseItem)
public:
    using TQCVTVItem::TQCVTVItem;
};

class B8BaseQC : public TQCVTVFolder {
    QC_DECLARE_CLASS(B8BaseQC)
public:
    using TQCVTVFolder::TQCVTVFolder;
};

class B8BaseRoot : public TQCVTVRoot {
    QC_DECLARE_CLASS(B8BaseRoot)
public:
    using TQCVTVRoot::TQCVTVRoot;
};

// A root with fixed children that stores a hint and an info text as TQCVTVRoot does.
class B8BasePersistentChildrenRoot : public TQCVTVStoredTexts<TQCPersistentChildren> {
    QC_DECLARE_CLASS(B8BasePersistentChildrenRoot)
public:
    using TQCVTVStoredTexts<TQCPersistentChildren>::TQCVTVStoredTexts;
};

// Abstract bases; the classes that implement them declare their operations.
// A saved location: a named view rectangle in one projection, with the
// settings of the location animation.
class TB8AbsGoto : public B8BaseItem {
    QC_DECLARE_CLASS(TB8AbsGoto)
public:
    using B8BaseItem::B8BaseItem;
    // (ViewLeft, ViewTop, ViewLeft + ViewWidth, ViewTop - ViewHeight), y up.
    virtual TRect GetViewRect() const = 0;
    virtual uint8_t GetCoordinateProjection() const = 0;
    virtual void SetCoordinateProjection(uint8_t value) = 0;
    virtual bool GetAlignProjection() const = 0;
    virtual void SetAlignProjection(bool value) = 0;
    virtual int32_t GetViewHeight() const = 0;
    virtual void SetViewHeight(int32_t value) = 0;
    virtual int32_t GetViewWidth() const = 0;
    virtual void SetViewWidth(int32_t value) = 0;
    virtual int32_t GetViewTop() const = 0;
    virtual void SetViewTop(int32_t value) = 0;
    virtual int32_t GetViewLeft() const = 0;
    virtual void SetViewLeft(int32_t value) = 0;
    virtual int32_t GetAnimationTime() const = 0;
    virtual void SetAnimationTime(int32_t value) = 0;
    virtual int32_t GetAnimationDelay() const = 0;
    virtual void SetAnimationDelay(int32_t value) = 0;
    virtual bool GetAnimationDecelerate() const = 0;
    virtual void SetAnimationDecelerate(bool value) = 0;
    virtual int32_t GetFrameCount() const = 0;
    virtual void SetFrameCount(int32_t value) = 0;
    virtual double GetPathLength() const = 0;
    virtual void SetPathLength(double value) = 0;
    virtual std::string GetComment() const = 0;
    virtual void SetComment(const std::string& value) = 0;
    virtual bool IsUserLocation() const = 0;
};

class TB8AbsGotoFolder : public B8BaseQC {
    QC_DECLARE_CLASS(TB8AbsGotoFolder)
public:
    using B8BaseQC::B8BaseQC;
    virtual bool IsUserFolder() const = 0;
};

// A place-search result: a location with a view size and its town.
class TB8AbsSearchResult : public B8BaseItem {
    QC_DECLARE_CLASS(TB8AbsSearchResult)
public:
    using B8BaseItem::B8BaseItem;
    virtual TRect GetViewRect() const = 0;
    virtual uint8_t GetProjection() const = 0;
    virtual TPoint GetLocation() const = 0;
    virtual void SetLocation(TPoint value) = 0;
    virtual int32_t GetViewHeight() const = 0;
    virtual void SetViewHeight(int32_t value) = 0;
    virtual int32_t GetViewWidth() const = 0;
    virtual void SetViewWidth(int32_t value) = 0;
    virtual int32_t GetLocationY() const = 0;
    virtual void SetLocationY(int32_t value) = 0;
    virtual int32_t GetLocationX() const = 0;
    virtual void SetLocationX(int32_t value) = 0;
    virtual std::string GetTown() const = 0;
    virtual void SetTown(const std::string& value) = 0;
    virtual bool GetMark() const = 0;
    virtual void SetMark(bool value) = 0;
    // A map-data block (the bytes of one block) with this result as a text
    // point; empty when no result root is above it.
    virtual std::vector<uint8_t> BuildMapData(int32_t symbolSize, int32_t iconNumber) = 0;
};

// The root of the search results, with the state of the last search.
class TB8AbsSearchResultRoot : public B8BaseRoot {
    QC_DECLARE_CLASS(TB8AbsSearchResultRoot)
public:
    using B8BaseRoot::B8BaseRoot;
    virtual int32_t GetResultCount() const = 0;
    virtual void SetResultCount(int32_t value) = 0;
    virtual TQStringList& GetExtraNames() = 0;
    virtual int32_t GetFirstIndex() const = 0;
    virtual void SetFirstIndex(int32_t value) = 0;
    virtual int32_t GetNextIndex() const = 0;
    virtual void SetNextIndex(int32_t value) = 0;
    virtual std::string GetSearchText() const = 0;
    virtual void SetSearchText(const std::string& value) = 0;
    virtual TRect GetSearchRect() const = 0;
    virtual void SetSearchRect(const TRect& value) = 0;
    virtual uint8_t GetSearchProjection() const = 0;
    virtual void SetSearchProjection(uint8_t value) = 0;
    virtual const TQCItemClass* GetResultClass() const = 0;
    virtual void SetResultClass(const TQCItemClass* value) = 0;
    virtual TB8AbsSearchResult* FindResult(const std::string& name, TPoint location, int32_t lastIndex) = 0;
    // The results First..Last as text points in one map-data block; empty
    // when the range does not lie within the current results.
    virtual std::vector<uint8_t> BuildResultsMapData(int32_t symbolSize, int32_t iconNumber, int32_t first,
                                                     int32_t last) = 0;
};

// A saved map style: a style file with a comment and a preferred projection.
class TB8AbsSchemeEntry : public B8BaseItem {
    QC_DECLARE_CLASS(TB8AbsSchemeEntry)
public:
    using B8BaseItem::B8BaseItem;
    virtual std::string GetSchemeFileName() const = 0;
    virtual void SetSchemeFileName(const std::string& value) = 0;
    virtual bool IsUserScheme() const = 0;
    virtual std::string GetComment() const = 0;
    virtual std::string GetShortComment() const = 0;
    virtual void SetShortComment(const std::string& value) = 0;
    virtual void SetComment(const std::string& value) = 0;
    virtual uint8_t GetPreferredProjection() const = 0;
    virtual void SetPreferredProjection(uint8_t value) = 0;
};

class TB8CommandStrProcessor {
public:
    virtual ~TB8CommandStrProcessor() = default;
    virtual void Execute(const std::string& command) = 0;
};

enum B8FXType {
    seNone,
    seGrayScale,
    seLighten,
    sePosterize,
    seSepia,
    seChangeHSL,
    seTexture,
    seFixedColor,
    seContrast,
};
