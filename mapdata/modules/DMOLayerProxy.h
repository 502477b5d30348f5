#pragma once
// The vector layers of the installed map modules: a layer names its data
// sets (container member or stand-alone file names) and carries its ids,
// property flags, label field and point style; its children are the
// data-set roots read from those files, which are never stored with it. A
// layer folder groups layers and stores them.
#include <cstdint>
#include <string>

#include "foundation/objects/QCVTV.h"
#include "mapdata/objects/CMapTypes.h"

// The class of a layer's data-set roots (the data-set unit defines it).
const TQCItemClass& DMOProxyRootClass();

class TDMOLayerProxy : public TQCVTVFolder {
    QC_DECLARE_CLASS(TDMOLayerProxy)
public:
    enum {
        piFileNames = TQC::PropertyCountOfTQC, // 3 "DFNS"
        piUniqueLayerID,                       // 4 "ULID"
        piLayerID,                             // 5 "LID"
        piPropertyFlags,                       // 6 "CAF"
        piExtendedText,                        // 7 "EXTT"
        piHasBuiltInIDs,                       // 8 "MOHID"
        piActive,                              // 9 "MOHID" as well
        piPointsSize,                          // 10 "PSD"
        PropertyCountOfTDMOLayerProxy,
        // Answered by the number access of layers, neither listed nor stored.
        piPointsShape = PropertyCountOfTDMOLayerProxy,
    };

    TDMOLayerProxy(TQC* parent, int32_t id, const std::string& name);

    virtual void SetPointsSize(int16_t value);
    virtual void SetPointsShape(uint8_t value);
    virtual bool IsLayerFolder() const { return false; }

    const TQStringList& GetFileNames() const { return FileNames; }
    void SetFileNames(const TQStringList& names);
    int32_t GetUniqueLayerID() const { return UniqueLayerID; }
    void SetUniqueLayerID(int32_t value);
    int32_t GetLayerID() const { return LayerID; }
    void SetLayerID(int32_t value);
    int32_t GetPropertyFlags() const { return PropertyFlags; }
    void SetPropertyFlags(int32_t value);
    const std::string& GetExtendedText() const { return ExtendedText; }
    void SetExtendedText(const std::string& value);
    bool GetHasBuiltInIDs() const { return HasBuiltInIDs; }
    void SetHasBuiltInIDs(bool value);
    bool GetActive() const { return Active; }
    void SetActive(bool value);
    int16_t GetPointsSize() const { return PointsSize; }
    uint8_t GetPointsShape() const { return PointsShape; }

    // Run-time bytes, never stored: the layer byte passed on to the drawing,
    // and the permission to read the data sets from stand-alone files.
    uint8_t LayerFlag = 0;
    uint8_t AllowLoadFromFile = 0;

    // The data-set roots are read from the module's files, never stored.
    bool StoresChildren() const override { return IsLayerFolder(); }

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    TQStringList& GetPropertyText(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void SetPropertyText(int index, const TQStringList& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

protected:
    TQStringList FileNames;
    int32_t UniqueLayerID = -1;
    int32_t LayerID = -1;
    int32_t PropertyFlags = 0;
    std::string ExtendedText;
    bool HasBuiltInIDs = false;
    bool Active = true;
    int16_t PointsSize = 40;
    uint8_t PointsShape = moptsSquare;
};

class TDMOLayerFolderProxy : public TDMOLayerProxy {
    QC_DECLARE_CLASS(TDMOLayerFolderProxy)
public:
    enum { piChildPropertyFlags = PropertyCountOfTDMOLayerProxy, PropertyCountOfTDMOLayerFolderProxy };
    using TDMOLayerProxy::TDMOLayerProxy;

    bool IsLayerFolder() const override { return true; }
    int32_t GetChildPropertyFlags() const { return ChildPropertyFlags; }
    void SetChildPropertyFlags(int32_t value);

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    int32_t ChildPropertyFlags = 0;
};
