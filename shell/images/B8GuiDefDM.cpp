#include "shell/images/B8GuiDefDM.h"

#include <algorithm>

#include "foundation/files/QControlerIO.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Png.h"

namespace {

constexpr TColor kFuchsia = RGBColor(255, 0, 255);

std::string LocatedInGUI(const std::string& fileName) {
    std::string path;
    TQControlerIO::Instance()->ResolveFile(fileName, "GUI", false, 1, path);
    return path;
}

} // namespace

void TB8ImageListRef::Append(const TQImageListRef& other) {
    auto* from = dynamic_cast<const TB8ImageListRef*>(&other);
    if (!from || &from->list_ == &list_) return;
    // Copied on the first use of this list, so that a strip still waiting
    // to be decoded is not decoded at start-up for it.
    const platform::TImageList* source = &from->list_;
    list_.AddPendingLoad([source](platform::TImageList& list) {
        for (int i = 0; i < source->Count(); ++i)
            if (const platform::TBitmap32* image = source->Image(i)) list.AddWithAlpha(*image);
    });
}

namespace {

// Cuts the strip into cells of the list's size, left to right, and hands
// each to Add; answers the number Add took.
template <typename AddCell>
int AddStripCells(platform::TImageList& list, const platform::TBitmap32& strip, AddCell add) {
    const int w = list.Width(), h = list.Height();
    if (w <= 0 || h <= 0 || strip.Width() < w || strip.Height() < h) return 0;
    int added = 0;
    // By rows: a call per pixel costs the start-up several milliseconds.
    const platform::TColor32* const in = strip.ConstBits();
    const ptrdiff_t inStride = strip.Stride();
    for (int x = 0; x + w <= strip.Width(); x += w) {
        platform::TBitmap32 cell;
        cell.SetSize(w, h);
        platform::TColor32* const out = cell.Bits();
        const ptrdiff_t outStride = cell.Stride();
        for (int y = 0; y < h; ++y) std::copy_n(in + y * inStride + x, w, out + y * outStride);
        if (add(cell) >= 0) ++added;
    }
    return added;
}

} // namespace

int AddImageStrip(platform::TImageList& list, const platform::TBitmap32& strip, TColor maskColour) {
    return AddStripCells(list, strip, [&](const platform::TBitmap32& cell) { return list.AddMasked(cell, maskColour); });
}

int AddAlphaImageStrip(platform::TImageList& list, const platform::TBitmap32& strip) {
    return AddStripCells(list, strip, [&](const platform::TBitmap32& cell) { return list.AddWithAlpha(cell); });
}

TB8DefDataModule::TB8DefDataModule() : FindFile(LocatedInGUI) {}

TB8DefDataModule::~TB8DefDataModule() = default;

void TB8DefDataModule::LoadImages() {
    struct Strip {
        platform::TImageList* list;
        const char* file;
    };
    // The files are found now and decoded on the first use of their list:
    // most strips are not needed before the main window's first frame.
    // A bitmap that does not load leaves its list as it was.
    for (const Strip& s : {Strip{&QCImages, "BrakonTreeImagesV8.bmp"}, Strip{&ActImages, "BrakonActionImagesV8.bmp"}}) {
        std::string path = FindFile ? FindFile(s.file) : std::string();
        if (path.empty() || !platform::FileExists(path)) continue;
        s.list->AddPendingLoad([path = std::move(path)](platform::TImageList& list) {
            platform::TBitmap32 bitmap;
            if (!platform::LoadBitmapFile(bitmap, path)) return;
            list.Clear();
            AddImageStrip(list, bitmap, kFuchsia);
        });
    }
    // The alpha strips; a failure leaves the list as it is.
    for (const Strip& s : {Strip{&CXImageListNavBarBig, "BrakonSideBarImages32.png"},
                           Strip{&CXImageListNavBarSmall, "BrakonSideBarImages24.png"},
                           Strip{&CXImageListModeImages, "BrakonModeImages.png"},
                           Strip{&CXImageListMapMarkers, "BrakonMapMarkers.png"},
                           Strip{&CXImageListActionImages, "BrakonActionImages.png"},
                           Strip{&CXImageListIconPinsStdShadow, "BrakonIconPinsShadow.png"},
                           Strip{&CXImageListIconPinsStd, "BrakonIconPins.png"}}) {
        std::string path = FindFile ? FindFile(s.file) : std::string();
        if (path.empty() || !platform::FileExists(path)) continue;
        s.list->AddPendingLoad([path = std::move(path)](platform::TImageList& list) {
            platform::TBitmap32 bitmap;
            bool hasAlpha = false;
            if (!platform::LoadPngFileIntoBitmap32(bitmap, path, hasAlpha)) return;
            // A picture with its own transparency keeps it; one without
            // has the key colour around its pictures.
            if (hasAlpha)
                AddAlphaImageStrip(list, bitmap);
            else
                AddImageStrip(list, bitmap, kFuchsia);
        });
    }
}
