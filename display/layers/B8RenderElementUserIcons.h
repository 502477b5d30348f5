#pragma once
// The render elements of the user's icons: the icon collections of the
// user-icon tree and those kept in the user map-object tree (the
// subclasses: the linked user data and the map-server data), drawn with the
// icon sheet the element names through the shared icon renderer. Pin
// symbols are collected while the trees are drawn and drawn last, lower
// pins over higher ones.
#include <cstdint>
#include <memory>
#include <string>

#include "display/painters/B8ControlerRenderIcon.h"
#include "display/render/QBitMapImageGrid.h"
#include "display/render/QRenderElements.h"

class TQC;

inline constexpr const char* kDefaultUserIconsFile = "BrakonUserIcons.bmp";

class TB8RenderElementUserIcons : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementUserIcons)
public:
    enum {
        piIconsFile = PropertyCountOfTQCBaseRenderElement, // 9 "IFN"
        piIconWidth,                                       // 10 "ICW"
        piIconHeight,                                      // 11 "ICH"
        piMinRenderSize,                                   // 12 "MIRS"
        piMaxRenderSize,                                   // 13 "MXRS"
        PropertyCountOfTB8RenderElementUserIcons,
    };

    TB8RenderElementUserIcons(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementUserIcons() override;

    uint8_t GetElementKind() const override { return 2; }
    virtual TQC* GetIconRoot();
    virtual TQC* GetMapObjectRoot();

    bool Prepare() override;
    void Reset() override;
    bool Render(TQMOPaintStruc& ps) override;

    const std::string& GetIconsFile() const { return IconsFile; }
    int16_t GetIconWidth() const { return IconWidth; }
    int16_t GetIconHeight() const { return IconHeight; }
    int16_t GetMinRenderSize() const { return MinRenderSize; }
    int16_t GetMaxRenderSize() const { return MaxRenderSize; }
    // Each notifies 2 when the value changes; a new icons file also resets
    // the element, so that the sheet is loaded again.
    void SetIconsFile(const std::string& value);
    void SetIconWidth(int16_t value);
    void SetIconHeight(int16_t value);
    void SetMinRenderSize(int16_t value);
    void SetMaxRenderSize(int16_t value);

    TQC* GetPreparedIconRoot() const { return IconRoot; }
    TQC* GetPreparedMapObjectRoot() const { return MapObjectRoot; }
    TQBitMapImageGrid32& GetIconSheet() { return IconSheet; }
    bool GetSheetLoaded() const { return SheetLoaded; }
    TB8IconDrawList& GetDrawList() { return DrawList; }

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

protected:
    void LoadIconSheet();

    std::string IconsFile = kDefaultUserIconsFile;
    int16_t IconWidth = 32;
    int16_t IconHeight = 32;
    int16_t MinRenderSize = 3;
    int16_t MaxRenderSize = 32;
    TQC* IconRoot = nullptr;
    TQC* MapObjectRoot = nullptr;
    TQBitMapImageGrid32 IconSheet;
    bool SheetLoaded = false;
    TB8IconDrawList DrawList;
};

class TB8RenderElementLinkedIcons : public TB8RenderElementUserIcons {
    QC_DECLARE_CLASS(TB8RenderElementLinkedIcons)
public:
    using TB8RenderElementUserIcons::TB8RenderElementUserIcons;
    uint8_t GetElementKind() const override { return 16; }
    TQC* GetIconRoot() override;
    TQC* GetMapObjectRoot() override { return nullptr; }
};

class TB8RenderElementServedIcons : public TB8RenderElementUserIcons {
    QC_DECLARE_CLASS(TB8RenderElementServedIcons)
public:
    using TB8RenderElementUserIcons::TB8RenderElementUserIcons;
    uint8_t GetElementKind() const override { return 21; }
    TQC* GetIconRoot() override;
    TQC* GetMapObjectRoot() override { return nullptr; }
};
