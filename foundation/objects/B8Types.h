#pragma once
// The product's thin layer of item bases over the tree-view bases, the
// abstract bases of saved locations, place-search results and map-style
// entries (their operations are declared where they are implemented), and
// two enumerations of the render elements.
#include "foundation/objects/QCVTV.h"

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
class TB8AbsGoto : public B8BaseItem {
    QC_DECLARE_CLASS(TB8AbsGoto)
public:
    using B8BaseItem::B8BaseItem;
};

class TB8AbsGotoFolder : public B8BaseQC {
    QC_DECLARE_CLASS(TB8AbsGotoFolder)
public:
    using B8BaseQC::B8BaseQC;
    virtual bool IsUserFolder() const = 0;
};

class TB8AbsSearchResult : public B8BaseItem {
    QC_DECLARE_CLASS(TB8AbsSearchResult)
public:
    using B8BaseItem::B8BaseItem;
};

class TB8AbsSearchResultRoot : public B8BaseRoot {
    QC_DECLARE_CLASS(TB8AbsSearchResultRoot)
public:
    using B8BaseRoot::B8BaseRoot;
};

class TB8AbsSchemeEntry : public B8BaseItem {
    QC_DECLARE_CLASS(TB8AbsSchemeEntry)
public:
    using B8BaseItem::B8BaseItem;
};

class TB8CommandStrProcessor {
public:
    virtual ~TB8CommandStrProcessor() = default;
    virtual void Execute(const std::string& command) = 0;
};

enum B8UserMapDataRenderMethod {
    drmDefault,
    drmNormal,
    drmTriangulateHoles,
    drmBufferedPolygonHoles,
    drmBufferedPosPolygonHoles,
    drmBufferedSeqPolygonHoles,
    drmBufferedSeqPosPolygonHoles,
    drmGhost,
    drmNone,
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
