#pragma once
// Tree items and folders with a persistent object ID: property "OBJID"
// ("Object ID", default -1), answered through GetObjectID / SetObjectID;
// setting a new ID notifies 2.
#include "foundation/objects/QCVTV.h"

class TQCVTVItemID : public TQCVTVItem {
    QC_DECLARE_CLASS(TQCVTVItemID)
public:
    enum { piObjectID = 2, PropertyCountOfTQCVTVItemID };
    using TQCVTVItem::TQCVTVItem;
    int32_t GetObjectID() const override { return ObjectID; }
    void SetObjectID(int32_t value) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    int32_t ObjectID = -1;
};

class TQCVTVItemFolderID : public TQCVTVFolder {
    QC_DECLARE_CLASS(TQCVTVItemFolderID)
public:
    enum { piObjectID = 3, PropertyCountOfTQCVTVItemFolderID };
    using TQCVTVFolder::TQCVTVFolder;
    int32_t GetObjectID() const override { return ObjectID; }
    void SetObjectID(int32_t value) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    int32_t ObjectID = -1;
};
