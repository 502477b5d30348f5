#pragma once
// Writes a block of text lines horizontally inside a pixel polygon: the
// largest font size and the band of rows where every line fits, scanning the
// polygon row by row; a polygon without room gets a small diamond at its
// most central wide row instead. Used for parcels and linked areas.
#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/objects/CMapTypes.h"
#include "platform/core/Types.h"

namespace platform {
class TCanvas;
}

// The style of one line; lines without one take the painter's.
struct TQPolygonTextLineObj {
    TQPolygonTextLineObj(TColor color, bool bold, bool italic) : Color(color), Bold(bold), Italic(italic) {}
    TColor Color;
    bool Bold;
    bool Italic;
};

struct TQPolygonTextLine {
    std::string Text;
    const TQPolygonTextLineObj* Style = nullptr;
};

class TQPolygonTextPainter : public TPolygonTextPainter {
public:
    static constexpr int kMaxCrossings = 20;
    static constexpr int kMaxLines = 25;
    static constexpr int kMaxRows = 200;

    std::string FontName = "Arial";
    int32_t LargestSize = 12;
    int32_t SmallestSize = 4;
    bool Bold = true;
    bool Italic = true;
    TColor TextColor = clBlack;
    int32_t ExtraLineSpacing = 0;
    int32_t Margin = 10;
    int32_t EdgeTextSize = 7;
    TColor EdgeTextColor = clBlack;
    bool Marker = true;
    int32_t MarkerHalfSize = 3;
    TColor MarkerColor = 0x00FFFF;
    // The first placed line's text (the lowest), or the marker.
    TRect LastDrawn{-1, -1, -1, -1};
    // The size the lines were last drawn at; 0 when none were.
    int32_t LastSize = 0;

    // Splits at line breaks; the render context's canvas and pixel rectangle.
    void PaintTextInPolygon(TQMOPaintStruc& ps, const TPoint* points, int32_t count, const std::string& text) override;
    void PaintPolygonText(platform::TCanvas& canvas, const TRect& clip, const std::string& text, int32_t count,
                          const TPoint* points);
    // True when drawn, also without lines or with fewer than 3 points; false
    // when no text fitted. Only the first 25 lines are placed.
    bool DrawPolygonLabel(platform::TCanvas& canvas, const TRect& clip, bool debug,
                          const std::vector<TQPolygonTextLine>& lines, int32_t count, const TPoint* points,
                          double scale, bool allowShrink);
    // Marks with red dots the ends of edges longer than 120 pixels lying
    // inside the clip rectangle; true when any was marked.
    bool DrawEdgeTexts(platform::TCanvas& canvas, const TRect& clip, bool closed, int32_t count,
                       const TPoint* pixelPoints, const TPoint* nativePoints, double scale);

    // Whether the lines fit at size s (scaled points) and in which rows; for
    // tests and the bisection.
    bool TrySize(platform::TCanvas& canvas, const std::vector<TQPolygonTextLine>& lines, int32_t count,
                 const TPoint* points, int32_t size);

private:
    void SetFont(platform::TCanvas& canvas, int32_t size, const TQPolygonTextLineObj* style) const;
    void ComputeRows(platform::TCanvas& canvas, const TRect& bounds, int32_t count, const TPoint* points);
    void DrawLines(platform::TCanvas& canvas, const std::vector<TQPolygonTextLine>& lines, int32_t size, bool debug);

    TRect Bounds{};
    std::vector<TRect> Slots; // usable rows, lowest first
    std::vector<int32_t> Widths; // last line first
    bool HasAnchor = false;
    TPoint Anchor{};
    size_t RunStart = 0;
};
