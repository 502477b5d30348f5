#pragma once
// The render element of a text point grid file: its points drawn as small
// square marks sized by the scale, with their texts once the map is zoomed
// in past the text show scale. Colours, opacity, shadow and font are the
// vector layer's style. Cells are read from the file only in full passes and
// kept until the element is reset.
#include <cstdint>
#include <string>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "display/layers/QTextPointGridFileReader.h"

class TB8RenderElementTextPointGrid : public TB8RenderElementVectorLayer {
    QC_DECLARE_CLASS(TB8RenderElementTextPointGrid)
public:
    enum {
        piSourceFile = PropertyCountOfTB8RenderElementVectorLayer, // 24 "SRCF"
        piProtectedMarks,                                          // 25 "IPMD"
        piMinMarkSize,                                             // 26 "MIMS"
        piMaxMarkSize,                                             // 27 "MAMS"
        piMarkSize,                                                // 28 "WMSD"
        piTextShowScale,                                           // 29 "TXTSS"
        PropertyCountOfTB8RenderElementTextPointGrid
    };

    TB8RenderElementTextPointGrid(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementTextPointGrid() override;

    uint8_t GetElementKind() const override { return 30; }

    bool Prepare() override;
    void Reset() override;
    bool Render(TQMOPaintStruc& ps) override;

    const std::string& GetSourceFile() const { return SourceFile; }
    bool GetProtectedMarks() const { return ProtectedMarks; }
    int16_t GetMinMarkSize() const { return MinMarkSize; }
    int16_t GetMaxMarkSize() const { return MaxMarkSize; }
    int16_t GetMarkSize() const { return MarkSize; }
    double GetTextShowScale() const { return TextShowScale; }
    const std::string& GetLastError() const { return LastError; }
    TQTextPointGridFileReader& GetReader() { return Reader; }

    // A new file resets the element; the sizes are clamped to their ranges.
    void SetSourceFile(const std::string& value);
    void SetProtectedMarks(bool value);
    void SetMinMarkSize(int64_t value);
    void SetMaxMarkSize(int64_t value);
    void SetMarkSize(int64_t value);
    void SetTextShowScale(double value);

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

protected:
    std::string SourceFile;
    bool ProtectedMarks = false;
    int16_t MinMarkSize = 1;
    int16_t MaxMarkSize = 10;
    int16_t MarkSize = 20;
    double TextShowScale = 999999.0;
    TQTextPointGridFileReader Reader;
    std::string LastError;
};
