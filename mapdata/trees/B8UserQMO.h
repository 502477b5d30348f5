#pragma once
// The user's own drawings ("Shapes & Text"): a root, folders that choose how
// their polygons are filled (the render method, inherited down the tree),
// and shape and text layers, each a user collection with per-object
// identifiers (kept while the program runs) and attribute field texts (see
// mapdata/objects/QMOAttributeFields.h): the layer's field set ("UFD") and
// the objects' values ("UFV").
#include <cstdint>
#include <string>

#include "mapdata/modules/QMOProxy.h"
#include "mapdata/trees/QMOIconProxy.h"

enum B8UserMapDataRenderMethod : uint8_t {
    drmDefault = 0,
    drmNormal = 1,
    drmTriangulateHoles = 2,
    drmBufferedPolygonHoles = 3,
    drmBufferedPosPolygonHoles = 4,
    drmBufferedSeqPolygonHoles = 5,
    drmBufferedSeqPosPolygonHoles = 6,
    drmGhost = 7,
    drmNone = 8,
};

class TB8UserQMORoot : public TQCVTVRoot {
    QC_DECLARE_CLASS(TB8UserQMORoot)
public:
    enum { piQuickFieldConfigurations = PropertyCountOfTQC, PropertyCountOfTB8UserQMORoot };
    using TQCVTVRoot::TQCVTVRoot;

    // One field set text per line ("set name|definition").
    const TQStringList& GetQuickFieldConfigurations() const { return QuickFieldConfigurations; }
    // Assigns the lines; notifies 2 when they changed.
    virtual void SetQuickFieldConfigurations(const TQStringList& lines);

    TQStringList& GetPropertyText(int index) override;
    void SetPropertyText(int index, const TQStringList& value) override;

protected:
    TQStringList QuickFieldConfigurations;
};

class TB8UserQMOFolder : public TB8MOUserProxyFolderID {
    QC_DECLARE_CLASS(TB8UserQMOFolder)
public:
    enum { piRenderMethod = PropertyCountOfTB8MOUserProxyFolderID, PropertyCountOfTB8UserQMOFolder };
    using TB8MOUserProxyFolderID::TB8MOUserProxyFolderID;

    uint8_t GetRenderMethod() const { return RenderMethod; }
    // Values 0..8; notifies 66 when changed.
    void SetRenderMethod(int32_t method);

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void GetPropertyListItems(int index, TQStringList& list) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    uint8_t RenderMethod = drmDefault;
};

class TB8UserQMO : public TB8MOUserProxyID {
    QC_DECLARE_CLASS(TB8UserQMO)
public:
    enum { piUserFieldDefs = PropertyCountOfTB8MOUserProxyID, piUserFieldValues, PropertyCountOfTB8UserQMO };
    using TB8MOUserProxyID::TB8MOUserProxyID;

    uint8_t GetDefaultProjection() override { return GuessUserDataProjection(Block); }
    void ResolveTexturePath(const std::string& textureName, std::string& path) override;

    // -1 outside 1..count; 0 beyond the array.
    int32_t GetMapObjectID(int32_t index) const;
    // Ignored outside 1..count; beyond the array it grows to index + 100.
    void SetMapObjectID(int32_t index, int32_t id);
    int32_t GetMapObjectIDLength() const { return IDs.Length(); }

    const std::string& GetUserFieldDefs() const { return UserFieldDefs; }
    // Notifies 2 when changed (the generic string setter stores silently).
    void SetUserFieldDefs(const std::string& value);
    const std::string& GetUserFieldValues() const { return UserFieldValues; }
    // Notifies 66 when changed.
    void SetUserFieldValues(const std::string& value);

    std::string GetPropertyString(int index) override;
    void SetPropertyString(int index, const std::string& value) override;

protected:
    std::string UserFieldDefs;
    std::string UserFieldValues;

private:
    TQMapObjectIDs IDs;
};

class TB8UserTextQMO : public TB8UserQMO {
    QC_DECLARE_CLASS(TB8UserTextQMO)
public:
    using TB8UserQMO::TB8UserQMO;
};

// The folder's own method unless it is the default, else its parent
// folder's, up the tree; drmNormal at the top.
uint8_t GetEffectiveRenderMethod(const TB8UserQMOFolder* folder);
