#pragma once
// The render element of the user's GPS data: tracks and routes as lines in
// each node's style, waypoints and route points as icons of a GPS icon
// sheet with their names, track points as small squares in the node's fill
// colour. Every render queue holds one (the scheme controller sees to it);
// the queue's RenderQueueGpsIconSheet hands its sheet to the point dialog
// and the GPX export.
#include <cstdint>
#include <string>
#include <vector>

#include "display/render/QBitMapImageGrid.h"
#include "display/render/QRenderElements.h"

class TQC;
class TB8GpsQMOProxy;

inline constexpr const char* kDefaultGpsIconsFile = "BrakonIconsGPS16.imi";

class TB8RenderElementGpsUMD : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementGpsUMD)
public:
    enum {
        piIconsFile = PropertyCountOfTQCBaseRenderElement, // 9 "IFN"
        piIconWidth,                                       // 10 "ICW"
        piIconHeight,                                      // 11 "ICH"
        piMinRenderSize,                                   // 12 "MIRS"
        piMaxRenderSize,                                   // 13 "MXRS"
        PropertyCountOfTB8RenderElementGpsUMD,
    };

    TB8RenderElementGpsUMD(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementGpsUMD() override;

    uint8_t GetElementKind() const override { return 25; }

    // Binds the GPS data root and loads the icon sheet; true when there is
    // a root, whether or not the icons loaded.
    bool Prepare() override;
    void Reset() override;
    bool Render(TQMOPaintStruc& ps) override;

    const std::string& GetIconsFile() const { return IconsFile; }
    int16_t GetIconWidth() const { return IconWidth; }
    int16_t GetIconHeight() const { return IconHeight; }
    int16_t GetMinRenderSize() const { return MinRenderSize; }
    int16_t GetMaxRenderSize() const { return MaxRenderSize; }
    // A new icons file also resets the element.
    void SetIconsFile(const std::string& value);
    void SetIconWidth(int16_t value);
    void SetIconHeight(int16_t value);
    void SetMinRenderSize(int16_t value);
    void SetMaxRenderSize(int16_t value);

    TQBitMapImageGrid32& GetIconSheet() { return IconSheet; }
    bool GetIconsLoaded() const { return IconsLoaded; }
    TQC* GetBoundRoot() const { return GpsRoot; }

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

protected:
    void LoadIcons(const std::string& fileName);
    bool DrawNode(TQMOPaintStruc& ps, TB8GpsQMOProxy* node);
    // The temporary block of text points for points [first, first + count).
    void BuildPointBlock(TB8GpsQMOProxy* node, int32_t first, int32_t count);

    std::string IconsFile = kDefaultGpsIconsFile;
    int16_t IconWidth = 16;
    int16_t IconHeight = 16;
    int16_t MinRenderSize = 3;
    int16_t MaxRenderSize = 16;
    TQBitMapImageGrid32 IconSheet;
    bool IconsLoaded = false;
    TQC* GpsRoot = nullptr;
    std::vector<TPoint> Pixels;
    // The indexes of the node's points that are not the empty point, and
    // their places in the view's projection (the points are kept in NZTM).
    std::vector<int32_t> Taken;
    std::vector<TPoint> Places;
    std::vector<uint8_t> Buffer;
    void* CurrentNode = nullptr; // the node being drawn, for the records
};
