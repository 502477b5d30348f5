#pragma once
// Styled map-object collections, in three levels over TQCBaseMO:
// - TQMOProxyBase: visibility, scale range, line colour and the projection
//   of its data, with a reprojected copy of its block for drawing in
//   another projection;
// - TQMOProxy: the full drawing style (line, fill, texture, text, opacity,
//   anti-aliasing, comments link);
// - TQMOUserProxy: the user-editable form, with a cached fill-texture bitmap.
// TQMOUserProxyFolder groups user collections; TB8MOUserProxyID and
// TB8MOUserProxyFolderID add a persistent object ID ("OBJID"). The
// Apply...ToProxies operations set one style value on every collection
// below a node.
//
// Setters notify only when the value changed: 66 (map-object content and
// value) for what changes the drawing, 2 (value) for the rest. Number
// properties set through the generic number interface are rounded.
//
// The reprojected copy is built on demand (GetMapDataIn) for one foreign
// projection at a time and dropped whenever the collection's projection or
// its own block changes, so edits show in the other projection too.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mapdata/modules/QCBaseMO.h"

namespace platform {
class TBitmap32;
}

class TQMOProxyBase : public TQCBaseMO {
    QC_DECLARE_CLASS(TQMOProxyBase)
public:
    enum {
        piShow = 4,
        piShowSubitems,
        piStartShowScale,
        piEndShowScale,
        piLineColor,
        piMapDataProjection,
        PropertyCountOfTQMOProxyBase,
    };

    TQMOProxyBase(TQC* parent, int32_t id, const std::string& name);
    ~TQMOProxyBase() override;

    bool GetShow() const { return Show; }
    virtual void SetShow(bool value);
    bool GetShowSubitems() const { return ShowSubitems; }
    void SetShowSubitems(bool value);
    double GetStartShowScale() const { return StartShowScale; }
    void SetStartShowScale(double value);
    double GetEndShowScale() const { return EndShowScale; }
    void SetEndShowScale(double value);
    uint32_t GetLineColor() const { return LineColor; }
    void SetLineColor(uint32_t value);

    // The projection of the block (TQSMapProjections). A stored 0 is
    // replaced, once, by GetDefaultProjection.
    uint8_t GetProjection();
    uint8_t GetStoredProjection() const { return Projection; }
    void SetProjection(uint8_t code, bool notify);
    virtual uint8_t GetDefaultProjection() { return 0; }

    // Whether the block's bounds, in the given projection, overlap the
    // world rectangle (edges included). False without objects' bounds.
    bool IntersectsRect(const TRect& rect, uint8_t projection);
    // The block in the given projection: the own block, or a reprojected
    // copy. False (with an empty copy) when the reprojection failed; nil
    // and false without a block.
    bool GetMapDataIn(uint8_t projection, const uint8_t*& block);
    // Always: no cached projection, no cached bounds, no failure. With
    // free the copy's memory goes too.
    void ClearReprojectionCache(bool free);
    uint8_t GetCachedProjection() const { return CacheProjection; }

    void MapDataChanged() override;
    void Notify(TQObservedItem* originator, TQCChangeFlags flags, bool propagate) override;

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void GetPropertyListItems(int index, TQStringList& list) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    bool Show = true;
    bool ShowSubitems = true;
    double StartShowScale = 0.0;
    double EndShowScale = 999999.0;
    uint32_t LineColor = 0x808080;
    uint8_t Projection = 0;

    // The reprojection cache.
    TQMOBlock CacheBlock;
    uint8_t CacheProjection = 0; // the projection the copy was made for, 0 none
    bool CacheFailed = false;
    TRect CachedBounds = kEmptyRect;
    uint8_t BoundsProjection = 0; // the projection CachedBounds were converted to
};

// The projection a collection's block is kept in: a styled collection's
// own, else (and while one is not known) NZTM's. Readers of stored places
// ask this rather than assume NZTM: a layer edited in the Web map is kept
// in Web Mercator.
uint8_t KeptProjectionOf(TQCBaseMO* collection);
// A block of NZTM places that a writer (an import, a paste) adds to the
// collection or puts in place of its own, brought into the projection the
// collection keeps its places in. False when they cannot be converted.
bool FitNZTMBlockToCollection(TQCBaseMO* collection, TQMOBlock& block);
// Brings a collection kept in another projection into NZTM's numbers (its
// block reprojected, its projection set), for a writer that adds NZTM
// places object by object. False, nothing changed, when its places cannot
// be had in NZTM.
bool KeepInNZTM(TQCBaseMO* collection);

class TQMOProxy : public TQMOProxyBase {
    QC_DECLARE_CLASS(TQMOProxy)
public:
    enum {
        piLineWidth = PropertyCountOfTQMOProxyBase,
        piLineStyle,
        piFill,
        piFillColor,
        piFillStyle,
        piTextureIndex,
        piFillTexture,
        piTextureColorKey,
        piTextColor,
        piTextSize,
        piTextFont,
        piOpacity,
        piAntialias,
        piCommentsID,
        PropertyCountOfTQMOProxy,
    };

    using TQMOProxyBase::TQMOProxyBase;

    uint16_t GetLineWidth() const { return LineWidth; }
    void SetLineWidth(uint16_t value);
    // Read back limited to 0..8.
    uint16_t GetLineStyle() const;
    // The property's setter: the value as given.
    void SetLineStyleIndex(uint16_t value);
    // From a pen style value: its low 7 bits.
    void SetLineStyle(uint16_t value);
    bool GetFill() const { return Fill; }
    void SetFill(bool value);
    uint32_t GetFillColor() const { return FillColor; }
    void SetFillColor(uint32_t value);
    // Read back limited to 0..7.
    uint16_t GetFillStyle() const;
    void SetFillStyle(uint16_t value);
    void SetFillStyleFromValue(uint16_t value);
    int32_t GetTextureIndex() const { return TextureIndex; }
    void SetTextureIndex(int32_t value);
    const std::string& GetFillTexture() const { return FillTexture; }
    // Keeps only the file-name part of the path.
    virtual void SetFillTexture(const std::string& fileName);
    uint32_t GetTextureColorKey() const { return TextureColorKey; }
    // Limited to 0..0xFFFFFF.
    void SetTextureColorKey(int64_t value);
    uint32_t GetTextColor() const { return TextColor; }
    void SetTextColor(uint32_t value);
    int16_t GetTextSize() const { return TextSize; }
    void SetTextSize(int16_t value);
    const std::string& GetTextFont() const { return TextFont; }
    void SetTextFont(const std::string& value);
    uint8_t GetOpacity() const { return Opacity; }
    void SetOpacity(uint8_t value);
    bool GetAntialias() const { return Antialias; }
    void SetAntialias(bool value);
    int32_t GetCommentsID() const { return CommentsID; }
    virtual void SetCommentsID(int32_t value);

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void GetPropertyListItems(int index, TQStringList& list) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

protected:
    // The fill texture's name changed (either way of setting it).
    virtual void FillTextureChanged() {}

    uint16_t LineWidth = 1;
    uint16_t LineStyle = 0;
    bool Fill = false;
    uint32_t FillColor = 0xFFFFFF;
    uint16_t FillStyle = 0;
    int32_t TextureIndex = -1;
    std::string FillTexture;
    uint32_t TextureColorKey = 0xFF00FF;
    uint32_t TextColor = 0;
    int16_t TextSize = 8;
    std::string TextFont = "Arial";
    uint8_t Opacity = 255;
    bool Antialias = false;
    int32_t CommentsID = -1;
};

// Loads a 32-bit bitmap from a file; installed by the drawing layer at
// start-up. It may raise; a null answer means nothing was loaded.
using TQTextureBitmapLoader = std::function<std::shared_ptr<platform::TBitmap32>(const std::string& path)>;
void SetTextureBitmapLoader(TQTextureBitmapLoader loader);

class TQMOUserProxy : public TQMOProxy {
    QC_DECLARE_CLASS(TQMOUserProxy)
public:
    using TQMOProxy::TQMOProxy;

    bool KeepsMapDataLaidOut() const override { return true; }

    // The fill texture: the cached bitmap unless a reload is asked for.
    // After a failed load nothing is tried again until the texture name
    // changes. Null when there is no bitmap.
    std::shared_ptr<platform::TBitmap32> GetFillTextureBitmap(bool reload);
    bool GetTextureLoadFailed() const { return TextureLoadFailed; }
    // The full path of a texture file; empty here, the user collections
    // look it up.
    virtual void ResolveTexturePath(const std::string& textureName, std::string& path) { path.clear(); }

protected:
    void FillTextureChanged() override;

    std::shared_ptr<platform::TBitmap32> TextureBitmap;
    bool TextureLoadFailed = false;
};

class TQMOUserProxyFolder : public TQC {
    QC_DECLARE_CLASS(TQMOUserProxyFolder)
public:
    enum { piShowSubitems = 3, piStartShowScale, piEndShowScale, PropertyCountOfTQMOUserProxyFolder };
    using TQC::TQC;

    bool GetShowSubitems() const { return ShowSubitems; }
    void SetShowSubitems(bool value);
    double GetStartShowScale() const { return StartShowScale; }
    void SetStartShowScale(double value);
    double GetEndShowScale() const { return EndShowScale; }
    void SetEndShowScale(double value);

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    bool ShowSubitems = true;
    double StartShowScale = 0.0;
    double EndShowScale = 999999.0;
};

// A user collection with a persistent object ID ("OBJID").
class TB8MOUserProxyID : public TQMOUserProxy {
    QC_DECLARE_CLASS(TB8MOUserProxyID)
public:
    enum { piObjectID = TQMOProxy::PropertyCountOfTQMOProxy, PropertyCountOfTB8MOUserProxyID };
    using TQMOUserProxy::TQMOUserProxy;
    int32_t GetObjectID() const override { return ObjectID; }
    void SetObjectID(int32_t value) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    int32_t ObjectID = -1;
};

class TB8MOUserProxyFolderID : public TQMOUserProxyFolder {
    QC_DECLARE_CLASS(TB8MOUserProxyFolderID)
public:
    enum { piObjectID = PropertyCountOfTQMOUserProxyFolder, PropertyCountOfTB8MOUserProxyFolderID };
    using TQMOUserProxyFolder::TQMOUserProxyFolder;
    int32_t GetObjectID() const override { return ObjectID; }
    void SetObjectID(int32_t value) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    int32_t ObjectID = -1;
};

// Sets one style value on every collection of the class below the node (in
// pre-order; the node itself is not visited).
void ApplyLineColorToProxies(TQCItem* node, uint32_t color);
void ApplyFillColorToProxies(TQCItem* node, uint32_t color);
void ApplyTextColorToProxies(TQCItem* node, uint32_t color);
void ApplyLineWidthToProxies(TQCItem* node, uint16_t width);
void ApplyLineStyleToProxies(TQCItem* node, uint16_t style);
void ApplyFillStyleToProxies(TQCItem* node, uint16_t style);
void ApplyFillToProxies(TQCItem* node, bool fill);
void ApplyTextureIndexToProxies(TQCItem* node, int32_t index);
void ApplyTextFontToProxies(TQCItem* node, const std::string& font);
void ApplyOpacityToProxies(TQCItem* node, uint8_t opacity);
void ApplyAntialiasToProxies(TQCItem* node, bool antialias);
void ApplyTextHeightToProxies(TQCItem* node, int32_t height);
void ApplyTextRotationToProxies(TQCItem* node, int32_t angle);
