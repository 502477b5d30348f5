#pragma once
// Two elements over the user map-data element. The map-data file element
// draws one map-data file (".QMD") named by the user: it keeps a private
// one-collection tree, reads the file into it when it prepares and draws it
// with the line and fill style set on the element (kept in the private
// collection). The temporary map-data element may stand in stored queues
// but draws nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "display/layers/B8RenderElementUMD.h"

class TB8UserQMOFolder;
class TB8UserQMO;

class TB8RenderElementQMD : public TB8RenderElementUMD {
    QC_DECLARE_CLASS(TB8RenderElementQMD)
public:
    enum {
        piQMDFile = PropertyCountOfTQCBaseRenderElement, // 9 "QMDF"
        piLineColor,                                     // 10 "LIC"
        piLineWidth,                                     // 11 "LIW"
        piLineStyle,                                     // 12 "LIS"
        piFill,                                          // 13 "FLL"
        piFillColor,                                     // 14 "FLC"
        piFillStyle,                                     // 15 "FLS"
        piCollectionOpacity,                             // 16 "OPA", as the element's own Opacity (6)
        PropertyCountOfTB8RenderElementQMD,
    };

    TB8RenderElementQMD(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementQMD() override;

    uint8_t GetElementKind() const override { return 29; }
    TQC* GetDataRoot() override;
    // Reads the named file into the private collection when it exists (a
    // file that cannot be taken leaves what the collection held), then
    // binds the private tree.
    bool Prepare() override;

    const std::string& GetQMDFile() const { return QMDFile; }
    // A new name resets the element, so that the next draw reads it.
    void SetQMDFile(const std::string& value);
    TB8UserQMO* GetCollection() const { return Collection; }
    const std::string& GetLoadError() const { return LoadError; }

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    std::string QMDFile;
    std::unique_ptr<TB8UserQMOFolder> Folder;
    TB8UserQMO* Collection = nullptr; // owned by Folder
    std::string LoadError;
};

class TB8RenderElementBMD : public TB8RenderElementUMD {
    QC_DECLARE_CLASS(TB8RenderElementBMD)
public:
    using TB8RenderElementUMD::TB8RenderElementUMD;
    uint8_t GetElementKind() const override { return 4; }
    TQC* GetDataRoot() override { return nullptr; }
    bool Prepare() override { return false; }
    bool Render(TQMOPaintStruc&) override { return false; }
};
