#pragma once
// A drawing context that keeps the objects a painter needs across many draw
// calls, made once and reused: a graphics object bound to one paint device
// (a bitmap's image now, a printer later), a fill brush, a text brush, a pen
// and a font, with most-recently-used caches of font families and of images.
// The graphics carries the world transform (rotations about a point, scales);
// a texture brush's image attributes (tiling, opacity, colour key) are
// applied to its tile when the brush is made.
//
// Colours here are ARGB (0xAARRGGBB, TColor32). The graphics object is a
// painter on the device: while it is bound nothing else may paint on that
// device, so its owner releases it (ReleaseGraphics) when its drawing is done.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class QPaintDevice;
class QPainter;
class QImage;
class QFont;
class QBrush;

namespace platform {
class TBitmap32;
}

namespace platform {

using TGDIPColor = uint32_t; // 0xAARRGGBB

enum TGDIPBrushClass : uint8_t { gbcSolid = 0, gbcHatch = 1, gbcTexture = 2, gbcLinearGradient = 3, gbcPathGradient = 4 };
// The hatch styles the fill brushes use: horizontal, vertical, forward and
// backward diagonals, cross and diagonal cross.
enum TGDIPHatchStyle : uint8_t { ghsHorizontal = 0, ghsVertical, ghsForwardDiagonal, ghsBackwardDiagonal, ghsCross,
                                 ghsDiagonalCross };
enum TGDIPDashStyle : uint8_t { gdsSolid = 0, gdsDash, gdsDot, gdsDashDot, gdsDashDotDot, gdsCustom };
enum TGDIPFontStyle : uint8_t { gfsRegular = 0, gfsBold = 1, gfsItalic = 2, gfsUnderline = 4, gfsStrikeout = 8 };
enum TGDIPUnit : uint8_t { guWorld = 0, guDisplay, guPixel, guPoint, guInch, guDocument, guMillimeter };

class TGDIPBrush {
public:
    TGDIPBrushClass Class = gbcSolid;
    TGDIPColor Color = 0;
    uint8_t Hatch = 0;
    // A texture brush's tile, with its opacity and colour key already applied.
    std::shared_ptr<const QImage> Texture;
    TRect Bounds{};

    QBrush ToQBrush() const;
};

struct TGDIPPen {
    TGDIPColor Color = 0;
    double Width = 1.0;
    TGDIPDashStyle Dash = gdsSolid;
};

class TGDIPFontFamily {
public:
    explicit TGDIPFontFamily(std::string name, std::string face) : name_(std::move(name)), face_(std::move(face)) {}
    // The name it was made from.
    const std::string& Name() const { return name_; }
    // The face drawn for it.
    const std::string& Face() const { return face_; }

private:
    std::string name_;
    std::string face_;
};

class TGDIPFont {
public:
    TGDIPFont(const TGDIPFontFamily& family, double size, uint8_t style, TGDIPUnit unit);
    ~TGDIPFont();
    TGDIPFont(const TGDIPFont&) = delete;
    TGDIPFont& operator=(const TGDIPFont&) = delete;

    const std::string& FamilyName() const { return family_; }
    const std::string& Face() const { return face_; }
    double Size() const { return size_; }
    TGDIPUnit Unit() const { return unit_; }
    uint8_t Style() const { return style_; }
    // The font for a device of that many pixels per inch (points and inches
    // need it; pixel sizes do not). Kept for the last resolution asked.
    const QFont& ToQFont(double dpi = 96.0) const;

private:
    mutable std::unique_ptr<QFont> made_;
    mutable double madeDpi_ = 0;
    std::string family_;
    std::string face_;
    double size_;
    uint8_t style_;
    TGDIPUnit unit_;
};

// Font families by name, most recently used first.
class TGDIPFontFamilyCache {
public:
    int Capacity() const { return capacity_; }
    // Frees the families beyond the new capacity.
    void SetCapacity(int value);
    int Count() const { return static_cast<int>(entries_.size()); }
    const std::string& NameAt(int i) const { return entries_[size_t(i)].Name; }
    // A new font of the family; null when no font can be made, also of "Arial".
    std::unique_ptr<TGDIPFont> GetFont(const std::string& familyName, uint8_t style, TGDIPUnit unit, double size);

private:
    struct Entry {
        std::string Name;
        std::unique_ptr<TGDIPFontFamily> Family;
    };
    std::vector<Entry> entries_;
    int capacity_ = 10;

    std::unique_ptr<TGDIPFont> Lookup(const std::string& familyName, uint8_t style, TGDIPUnit unit, double size);
};

// Images by file name (case ignored), most recently used first. With
// UseFolder only the file-name part of a path counts, looked up in Folder.
class TGDIImageCache {
public:
    explicit TGDIImageCache(std::string folder = std::string()) : Folder(std::move(folder)) {}
    ~TGDIImageCache();
    bool UseFolder = true;
    std::string Folder;
    int Capacity() const { return capacity_; }
    void SetCapacity(int value);
    int Count() const { return static_cast<int>(entries_.size()); }
    // Null when the file does not exist or is no image.
    std::shared_ptr<const QImage> GetImage(const std::string& fileName);

private:
    struct Entry {
        std::string Name;
        std::shared_ptr<const QImage> Image;
    };
    std::vector<Entry> entries_;
    int capacity_ = 10;
};

// Data holders only: named lines as lists of point arrays, and named lists
// of image lists.
struct TGDINamedLine {
    std::string Name;
    std::vector<std::vector<TPoint>> Parts;
};
class TQCGDIPContext;
class TGDINamedLineCompiler {
public:
    explicit TGDINamedLineCompiler(TQCGDIPContext* context) : Context(context) {}
    TQCGDIPContext* Context;
    std::vector<TGDINamedLine> Lines;
    std::vector<std::string> List;
};
class TGDIImageListCache {
public:
    std::vector<std::pair<std::string, std::vector<std::shared_ptr<const QImage>>>> Lists;
};

// A painter bound to one device, with the few operations the road labels use.
class TGDIPGraphics {
public:
    explicit TGDIPGraphics(QPaintDevice* device, bool forPrinter);
    ~TGDIPGraphics();
    TGDIPGraphics(const TGDIPGraphics&) = delete;
    TGDIPGraphics& operator=(const TGDIPGraphics&) = delete;

    QPaintDevice* Device() const { return device_; }
    bool ForPrinter() const { return forPrinter_; }
    bool Active() const;
    void SetTextAntiAlias(bool on);
    // Drawing stays inside the device rectangle; an empty one drops the clip.
    void SetClip(const TRect& r);
    void SetSmoothing(bool on);
    void ResetTransform();
    // Appended after the present transform (applied to points after it).
    void ScaleTransform(double sx, double sy);
    // A scale by s about (x, y), appended.
    void ScaleAt(double s, double x, double y);
    // A rotation by angle degrees (counter-clockwise as seen, y down) about p,
    // applied after the present transform.
    void RotateAt(double angleDegrees, double x, double y);
    // Writes text with its layout box's top-left at (x, y).
    void DrawString(const std::string& text, const TGDIPFont& font, const TGDIPBrush& brush, double x, double y);
    // The width and height of the text's layout box.
    void MeasureString(const std::string& text, const TGDIPFont& font, double& width, double& height);
    // Copies the symbol with its top-left at (x, y) where the mask is set;
    // elsewhere the symbol is combined with what is there by OR, so a
    // symbol that is black outside its mask leaves the device unchanged there.
    void DrawMasked(const TBitmap32& symbol, const TBitmap32& mask, int x, int y);
    double DpiY() const;
    QPainter& Painter() { return *painter_; }

private:
    QPaintDevice* device_;
    bool forPrinter_;
    std::unique_ptr<QPainter> painter_;
    bool fontSet_ = false;
    double ascent_ = 0;
};

class TQCGDIPContext {
public:
    TQCGDIPContext();
    virtual ~TQCGDIPContext();
    TQCGDIPContext(const TQCGDIPContext&) = delete;
    TQCGDIPContext& operator=(const TQCGDIPContext&) = delete;

    // The graphics for the device: the current one when made for it (or
    // whatever it is while Locked), else a new one (the old one freed).
    virtual TGDIPGraphics* GetGraphics(QPaintDevice* device, bool forPrinter);
    // The same for a bitmap's image.
    TGDIPGraphics* GetGraphics(TBitmap32& bitmap, bool forPrinter);
    // color ARGB; clear gives colour 0 (fully transparent).
    virtual TGDIPBrush* GetFillBrush(TGDIPBrushClass brushClass, TGDIPColor color, bool clear, uint8_t hatchStyle);
    // Null when the image is not found. keyColor is a TColor (0x00BBGGRR).
    virtual TGDIPBrush* GetTextureBrush(const std::string& fileName, uint8_t opacity, uint8_t tolerance, TColor keyColor);
    virtual TGDIPBrush* GetTextBrush(TGDIPBrushClass brushClass, TGDIPColor color, bool clear, uint8_t hatchStyle);
    virtual TGDIPPen* GetPen(TGDIPColor color, TGDIPDashStyle dashStyle, bool clear, double width);

    // Frees the present font and makes one through the family cache.
    void SetFont(const std::string& familyName, uint8_t style, TGDIPUnit unit, double size);
    TGDIPFont* Font() const { return font_.get(); }
    // The present text brush (null before the first GetTextBrush).
    TGDIPBrush* TextBrush() const { return textBrush_.get(); }
    TGDIPGraphics* Graphics() const { return graphics_.get(); }
    // Ends and frees the graphics, so that others may paint on its device.
    void ReleaseGraphics();
    bool Locked = false;
    bool FillNeedsBlending = false;
    bool PenNeedsGDIPlus = false;

    TGDIPFontFamilyCache& FontFamilies() { return families_; }
    TGDIImageCache& Images() { return *images_; }
    TGDINamedLineCompiler& NamedLines() { return namedLines_; }
    TGDIImageListCache& ImageLists() { return imageLists_; }

private:
    std::unique_ptr<TGDIPGraphics> graphics_;
    std::unique_ptr<TGDIPBrush> fillBrush_, textBrush_;
    std::unique_ptr<TGDIPPen> pen_;
    std::unique_ptr<TGDIPFont> font_;
    // The texture brush's making.
    uint8_t textureOpacity_ = 255;
    std::string textureFile_;
    TColor textureKey_ = 0;
    uint8_t textureTolerance_ = 0;
    bool textureMade_ = false;
    TGDIPFontFamilyCache families_;
    std::unique_ptr<TGDIImageCache> images_;
    TGDINamedLineCompiler namedLines_{this};
    TGDIImageListCache imageLists_;

    TGDIPBrush* MakeBrush(std::unique_ptr<TGDIPBrush>& slot, TGDIPBrushClass brushClass, TGDIPColor color, bool clear,
                          uint8_t hatchStyle);
};

// The advance of every character of the text in the font, kerning included,
// and the caret position before it, for a device of that resolution; false
// when they cannot be had (an empty text).
bool GetCharacterPlacement(const TGDIPFont& font, const std::string& text, double dpi, std::vector<double>& advances,
                           std::vector<double>& carets);
// The width and the line height of a text in the font at that resolution.
void MeasureText(const TGDIPFont& font, const std::string& text, double dpi, double& width, double& height);

// The folder the image caches of new contexts look in (the application's).
void SetGDIPImageFolder(const std::string& folder);

} // namespace platform
