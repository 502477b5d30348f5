/*
 * Draws relief pictures and pixel effects into the view's bitmap during a paint pass. The shading
 * element asks the shared shading manager for a picture and stretches it over the pixel rectangle;
 * the effects element changes the pixels already there, so what it shows depends on the layers
 * drawn before it. Both are driven by numbered properties: a setter rounds and checks or clamps
 * the number, stores it and notifies, and the next Render reads the field. Texture files are
 * loaded by the first Render that needs them and then kept. An exception inside either Render ends
 * as a false result.
 */
#include "display/layers/B8RenderElementShadingFX.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <QBrush>
#include <QImage>
#include <QPainter>

#include "display/render/B8ControlerRenderData.h"
#include "display/view/QMOBitmapHelpers.h"
#include "foundation/base/QCaptions.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/terrain/QRenderShading.h"
#include "platform/core/Files.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Png.h"

using platform::TBitmap32;

namespace {

// A name's position in these tables is the number stored in the property, and the table's length
// is the upper limit for it. Reordering the names would change what numbers already stored mean.
const TQEnumNames kQualityNames{"sqHigh", "sqMedium", "sqLow"};
const TQEnumNames kDirectionNames{"sdNone",        "sdTopLeft", "sdTop",        "sdTopRight", "sdRight",
                                  "sdBottomRight", "sdBottom",  "sdBottomLeft", "sdLeft"};
const TQEnumNames kTypeNames{"stNone", "stLinearShadow", "stHeightColors"};
const TQEnumNames kBlendingNames{"sbDraft", "sbLinear"};
// SetType, the number setter and the list of choices stop at seContrast, not at the end of this
// table. A name added behind it stays out of reach until those limits move too.
const TQEnumNames kFXNames{"seNone",      "seGrayScale", "seLighten",    "sePosterize", "seSepia",
                           "seChangeHSL", "seTexture",   "seFixedColor", "seContrast"};

// The effect names split into words where a capital follows a small letter,
// so that an abbreviation stays whole ("Change HSL").
std::string FXCaption(int value) {
    // A number outside the table gives an empty caption instead of reading past its end.
    if (value < 0 || value >= int(kFXNames.size())) return {};
    const std::string& n = kFXNames[size_t(value)];
    std::string out;
    for (size_t i = 2; i < n.size(); ++i) {
        // The loop starts behind the two-letter prefix. The first letter kept needs the i > 2
        // test, because the small "e" of the prefix stands before it and would put a blank in
        // front: "seGrayScale" must give "Gray Scale".
        if (i > 2 && std::isupper(static_cast<unsigned char>(n[i])) && std::islower(static_cast<unsigned char>(n[i - 1])))
            out += ' ';
        out += n[i];
    }
    return out;
}

void FillCaptions(const TQEnumNames& names, TQStringList& list) {
    // The list may arrive filled; it has to hold just these names, in table order, so that the
    // chosen position equals the stored number.
    list.clear();
    for (int i = 0; i < int(names.size()); ++i) list.push_back(EnumNameToCaption(names, i, true));
}

} // namespace

// ---- hill shading ------------------------------------------------------------

QC_DEFINE_CLASS(TB8RenderElementShading, {
    .Name = "TB8RenderElementShading",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21244,
    .Caption = "HAS Shading Layer",
    .ImageIndex = 78,
    .Properties =
        {
            {"SHQ", "Shading Quality", ptListIndex, pstUInt8},
            {"SHD", "Shading Direction", ptListIndex, pstUInt8},
            {"SHT", "Shading Type", ptListIndex, pstUInt8},
            {"SHB", "Shade Blending", ptListIndex, pstUInt8},
        },
})

TB8RenderElementShading::TB8RenderElementShading(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name) {
    // Opacity is a base class member, so it can only be set in the body, after the base
    // constructor has run.
    Opacity = 100;
}

namespace {
// Links a property index to its name table. The null result for other indexes is what tells the
// callers to hand the request on to the base class.
const TQEnumNames* ShadingNames(int index) {
    switch (index) {
    case TB8RenderElementShading::piQuality: return &kQualityNames;
    case TB8RenderElementShading::piDirection: return &kDirectionNames;
    case TB8RenderElementShading::piType: return &kTypeNames;
    case TB8RenderElementShading::piBlending: return &kBlendingNames;
    default: return nullptr;
    }
}
} // namespace

// Works out the world units per pixel, has the manager build the picture for that view, then
// scales it onto the bitmap. False means that nothing was drawn.
bool TB8RenderElementShading::Render(TQMOPaintStruc& ps) {
    try {
        TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
        TQRenderShadingManager* manager = data ? data->ShadingManager.get() : nullptr;
        if (!manager || !ps.TargetBitmap) return false;
        const TRect& pr = ps.PixelRect;
        const TRect& wr = ps.WorldRect;
        const int32_t a = pr.Right - pr.Left;
        // A view without width would make the next division meaningless.
        if (a <= 0) return false;
        const double f = (double(wr.Right) - wr.Left) / a;
        if (!(f > 0)) return false;
        // The height in pixels follows from the world height at the same scale, not from the pixel
        // rectangle. With a world area of 10000 by 8000 on 500 pixels of width, f is 20 and h is
        // 400. World Top is the larger number, hence Top minus Bottom.
        const int32_t h = int32_t(RoundHalfEven((double(wr.Top) - wr.Bottom) / f));
        const TPoint origin{wr.Left, wr.Bottom};
        bool ok = false;
        if (Type == stLinearShadow)
            ok = manager->RenderLinearShadow(wr, a, TQShadingQuality(Quality), Opacity, TQShadingDirection(Direction), f,
                                             origin, h);
        else if (Type == stHeightColors)
            ok = manager->RenderHeightColors(wr, a, TQShadingQuality(Quality), Opacity, f, origin, h);
        // Type stNone calls neither renderer, so ok is still false and the element ends here
        // without drawing.
        if (!ok) return false;
        const TQShadingPicture& pic = manager->GetPicture();
        if (pic.Width <= 0 || pic.Height <= 0) return false;
        // This QImage only wraps the manager's pixels and does not copy them, so the picture must
        // stay unchanged until drawImage is done. The row length is given as four bytes per pixel,
        // without padding.
        const QImage image(reinterpret_cast<const uchar*>(pic.Pixels.data()), pic.Width, pic.Height,
                           pic.Width * 4, QImage::Format_ARGB32);
        QPainter painter(&ps.TargetBitmap->Image());
        // The target rectangle, not the picture's own size, decides the size drawn; Qt scales the
        // picture to fit.
        painter.drawImage(QRect(pr.Left, pr.Top, a, pr.Bottom - pr.Top), image);
        return true;
    } catch (...) {
        return false;
    }
}

long double TB8RenderElementShading::GetPropertyNumber(int index) {
    switch (index) {
    case piQuality: return Quality;
    case piDirection: return Direction;
    case piType: return Type;
    case piBlending: return Blending;
    default: return TQCBaseRenderElement::GetPropertyNumber(index);
    }
}

void TB8RenderElementShading::SetPropertyNumber(int index, long double value) {
    const TQEnumNames* names = ShadingNames(index);
    if (!names) return TQCBaseRenderElement::SetPropertyNumber(index, value);
    const int64_t v = RoundHalfEven(value);
    // Numbers without a name are ignored, not clamped. For the quality with its three names 2 is
    // stored, while 3 and -1 leave the field as it is.
    if (v < 0 || v >= int64_t(names->size())) return;
    // Blending is the last choice without a test of its own. That holds because ShadingNames has
    // already turned away every index but these four.
    uint8_t* field = index == piQuality ? &Quality : index == piDirection ? &Direction : index == piType ? &Type : &Blending;
    if (*field == uint8_t(v)) return;
    *field = uint8_t(v);
    Notify(this, cfValue, true);
}

std::string TB8RenderElementShading::GetPropertyString(int index) {
    // Goes through the number and the same table as the list of choices, so the text shown equals
    // one of the entries offered.
    if (const TQEnumNames* names = ShadingNames(index))
        return EnumNameToCaption(*names, int(GetPropertyNumber(index)), true);
    return TQCBaseRenderElement::GetPropertyString(index);
}

void TB8RenderElementShading::GetPropertyListItems(int index, TQStringList& list) {
    if (const TQEnumNames* names = ShadingNames(index)) return FillCaptions(*names, list);
    TQCBaseRenderElement::GetPropertyListItems(index, list);
}

// ---- image effects -----------------------------------------------------------

QC_DEFINE_CLASS(TB8RenderElementFX, {
    .Name = "TB8RenderElementFX",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21245,
    .Caption = "Special Effects Layer",
    .ImageIndex = 80,
    .Properties =
        {
            {"FXT", "Special Effect Type", ptListIndex, pstUInt8},
            {"FXLS", "Lighten Amount", ptNumber, pstInt32},
            {"FXCT", "Contrast Percent", ptNumber, pstInt32},
            {"FXPS", "Posterize Amount", ptNumber, pstInt32},
            {"MHH", "Modify HSL Hue", ptNumber, pstInt16},
            {"MHS", "Modify HSL Saturation", ptNumber, pstInt16},
            {"MHL", "Modify HSL Lightness", ptNumber, pstInt16},
            {"FCOL", "Fill Color", ptNumber, pstColor},
            {"TXI", "Texture Index", ptNumber, pstInt32},
            {"TXF", "Texture File", ptString, pstFileName},
        },
})

TB8RenderElementFX::TB8RenderElementFX(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name) {}

TB8RenderElementFX::~TB8RenderElementFX() = default;

void TB8RenderElementFX::Changed() { Notify(this, cfValue, true); }

void TB8RenderElementFX::SetType(uint8_t value) {
    if (value > seContrast || value == Type) return;
    Type = value;
    Changed();
}

void TB8RenderElementFX::SetLighten(int32_t value) {
    if (value == Lighten) return;
    Lighten = value;
    Changed();
}

void TB8RenderElementFX::SetContrast(int32_t value) {
    if (value < -100 || value > 100 || value == Contrast) return;
    Contrast = value;
    Changed();
}

// Type is the macro's own parameter here, the integer type of the field, and not the member Type.
// Since the raw value is compared, setting 9 with Posterize at 7 stores 7 again and still
// notifies.
#define CLAMPING_SETTER(Name, Field, Type, Lo, Hi)          \
    void TB8RenderElementFX::Name(int32_t value) {           \
        if (value == Field) return;                          \
        Field = Type(std::clamp<int32_t>(value, Lo, Hi));    \
        Changed();                                           \
    }
CLAMPING_SETTER(SetPosterize, Posterize, int32_t, 2, 7)
CLAMPING_SETTER(SetHue, Hue, int16_t, -180, 180)
CLAMPING_SETTER(SetSaturation, Saturation, int16_t, -100, 100)
CLAMPING_SETTER(SetLightness, Lightness, int16_t, -100, 100)
#undef CLAMPING_SETTER

void TB8RenderElementFX::SetFillColor(TColor value) {
    if (value == FillColor) return;
    FillColor = value;
    Changed();
}

void TB8RenderElementFX::SetTextureIndex(int32_t value) {
    if (value == TextureIndex) return;
    TextureIndex = value;
    // The reset comes before the notification, so that listeners meet the element already reset.
    if (value == -2) Reset();
    Changed();
}

void TB8RenderElementFX::SetTextureFile(const std::string& value) {
    // The same name again keeps both the loaded bitmap and the failure mark, so it does not cause
    // a new load.
    if (value == TextureFile) return;
    TextureFile = value;
    Texture.reset();
    TextureFailed = false;
    Changed();
}

// Gives the bitmap to tile with, or null. For an index other than -2 it belongs to the shared
// texture list; for -2 it belongs to this element and lasts until the file name changes. Render
// uses the pointer at once and does not keep it.
const TBitmap32* TB8RenderElementFX::CurrentTexture() {
    if (TextureIndex != -2) {
        TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
        return data ? data->Textures.GetImage(TextureIndex) : nullptr;
    }
    if (Texture) return Texture.get();
    if (TextureFailed) return nullptr; // not retried until the file name changes
    ++TextureLoads;
    std::string file = TextureFile;
    // The name is tried as it stands first; the texture search is asked only when no such file
    // exists.
    if (!platform::FileExists(file)) file = TQControlerIO::Instance()->FindTextureFile(TextureFile);
    auto bitmap = std::make_unique<TBitmap32>();
    bool hasAlpha = false;
    // The bitmap format is tried first, and PNG only when that fails. The file is tested again
    // because the search may have found nothing.
    const bool loaded = platform::FileExists(file) &&
                        (platform::LoadBitmapFile(*bitmap, file) || platform::LoadPngFileIntoBitmap32(*bitmap, file, hasAlpha));
    // A picture without pixels counts as a failed load, since there would be nothing to tile.
    if (!loaded || bitmap->Width() <= 0 || bitmap->Height() <= 0) {
        TextureFailed = true;
        return nullptr;
    }
    // The member is filled only after a complete load, so a non-null Texture is always ready to
    // use.
    Texture = std::move(bitmap);
    return Texture.get();
}

void TB8RenderElementFX::TileTexture(TBitmap32& target, const TRect& r, const TBitmap32& texture, uint8_t alpha) {
    // The rectangle is cut to the bitmap first, and an empty remainder or an empty texture draws
    // nothing.
    const TRect clip = ConstrainRect(r, TRect{0, 0, target.Width(), target.Height()});
    if (clip.Right <= clip.Left || clip.Bottom <= clip.Top || texture.Empty()) return;
    QPainter painter(&target.Image());
    // Qt wants the opacity from 0 to 1, so an alpha of 51 becomes 0.2.
    painter.setOpacity(alpha / 255.0);
    // The brush's origin is the bitmap's: tiles line up across sub-views.
    painter.fillRect(QRect(clip.Left, clip.Top, clip.Right - clip.Left, clip.Bottom - clip.Top),
                     QBrush(texture.Image()));
}

// Each effect reads and rewrites the pixels in place, so rendering twice over the same pixels
// applies it twice. The result tells whether the effect could be applied.
bool TB8RenderElementFX::Render(TQMOPaintStruc& ps) {
    if (!ps.TargetBitmap) return false;
    TBitmap32& b = *ps.TargetBitmap;
    const TRect& r = ps.PixelRect;
    try {
        switch (Type) {
        // No effect chosen is a success with the pixels untouched, unlike an unknown type, which
        // gives false.
        case seNone: return true;
        case seGrayScale: return ApplyBitmapEffect32(b, r, beGrey, 0);
        case seLighten: return ApplyBitmapEffect32(b, r, beLighten, Lighten);
        case sePosterize: return ApplyBitmapEffect32(b, r, bePosterize, Posterize);
        case seSepia: return ApplyBitmapEffect32(b, r, beSepia, 0);
        case seChangeHSL:
            // The byte-wide hue, saturation and lightness do not carry every
            // colour there and back exactly: no shift leaves the pixels alone.
            if (Hue == 0 && Saturation == 0 && Lightness == 0) return true;
            // Three values travel in one number. The offsets make them non-negative, as a minus
            // sign would spill into the neighbouring bits: saturation and lightness become 0 to
            // 200 and fit a byte each, hue becomes 0 to 360 above them. Hue 10, saturation -20 and
            // lightness 5 are packed as 190, 80 and 105.
            return ApplyBitmapEffect32(b, r, beHueSatLight,
                                       (int32_t(Hue) + 180) << 16 | (int32_t(Saturation) + 100) << 8 |
                                           (int32_t(Lightness) + 100));
        case seContrast:
            if (Contrast < -100 || Contrast > 100) return false;
            return ApplyBitmapEffect32(b, r, beContrast, Contrast);
        case seFixedColor: {
            // The effect takes a single number, so colour and opacity are joined in it.
            const bool ok = ApplyBitmapEffect32(b, r, beColorOverlay, int32_t(Color32WithAlpha(FillColor, Opacity)));
            GetRecorder().AddRect(this, 7, r);
            return ok;
        }
        case seTexture: {
            const TBitmap32* texture = CurrentTexture();
            if (!texture) return false;
            TileTexture(b, r, *texture, Opacity);
            GetRecorder().AddRect(this, 7, r);
            return true;
        }
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

long double TB8RenderElementFX::GetPropertyNumber(int index) {
    switch (index) {
    case piType: return Type;
    case piLighten: return Lighten;
    case piContrast: return Contrast;
    case piPosterize: return Posterize;
    case piHue: return Hue;
    case piSaturation: return Saturation;
    case piLightness: return Lightness;
    case piFillColor: return FillColor;
    case piTextureIndex: return TextureIndex;
    default: return TQCBaseRenderElement::GetPropertyNumber(index);
    }
}

void TB8RenderElementFX::SetPropertyNumber(int index, long double value) {
    const int64_t v64 = RoundHalfEven(value);
    // Values beyond 32 bits stop at the limit instead of wrapping round: 3000000000 becomes
    // 2147483647.
    const int32_t v = int32_t(std::clamp<int64_t>(v64, INT32_MIN, INT32_MAX));
    switch (index) {
    case piType:
        // The range is tested on the wide number, before the cast to a byte; otherwise 256 would
        // turn into 0 and select no effect.
        if (v64 >= 0 && v64 <= seContrast) SetType(uint8_t(v64));
        return;
    case piLighten: return SetLighten(v);
    case piContrast: return SetContrast(v);
    case piPosterize: return SetPosterize(v);
    case piHue: return SetHue(v);
    case piSaturation: return SetSaturation(v);
    case piLightness: return SetLightness(v);
    case piFillColor: return SetFillColor(TColor(v));
    case piTextureIndex: return SetTextureIndex(v);
    default: TQCBaseRenderElement::SetPropertyNumber(index, value);
    }
}

std::string TB8RenderElementFX::GetPropertyString(int index) {
    // Uses the same caption function as the list of choices, so the current type can be found in
    // it.
    if (index == piType) return FXCaption(Type);
    if (index == piTextureFile) return TextureFile;
    return TQCBaseRenderElement::GetPropertyString(index);
}

void TB8RenderElementFX::SetPropertyString(int index, const std::string& value) {
    if (index == piTextureFile) return SetTextureFile(value);
    TQCBaseRenderElement::SetPropertyString(index, value);
}

void TB8RenderElementFX::GetPropertyListItems(int index, TQStringList& list) {
    if (index == piType) {
        list.clear();
        // Entries are added in number order, so a position in the list is the type number.
        for (int i = 0; i <= seContrast; ++i) list.push_back(FXCaption(i));
        return;
    }
    TQCBaseRenderElement::GetPropertyListItems(index, list);
}
