/*
 * Puts the concrete vector and icon renderers in place of base instances, then registers a texture
 * loader that picks its decoder by file extension, and reaches for the scheme controller last.
 */
#include "display/painters/B8PaintersInstall.h"

#include <memory>

#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/styles/B8ControlerScheme.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/modules/QMOProxy.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Png.h"

namespace {

// A fill texture: PNG or BMP by its content's extension; none when it does
// not load.
std::shared_ptr<platform::TBitmap32> LoadTexture(const std::string& path) {
    auto bitmap = std::make_shared<platform::TBitmap32>();
    bool hasAlpha = false;
    std::string ext = ExtractFileExt(path);
    // Lower case lets ".PNG" take the PNG branch too; an extension other than ".png", or none,
    // goes to the bitmap loader.
    for (char& c : ext) c = LowerCaseChar(c);
    const bool loaded = ext == ".png" ? platform::LoadPngFileIntoBitmap32(*bitmap, path, hasAlpha)
                                      : platform::LoadBitmapFile(*bitmap, path);
    return loaded ? bitmap : nullptr;
}

} // namespace

void InstallRenderers() {
    // A base instance made before the install gives way to the concrete one.
    if (TQControlerRenderVectorBase* current = TQControlerRenderVectorBase::AccessInstance(0);
        current && !dynamic_cast<TQControlerRenderVector*>(current))
        TQControlerRenderVectorBase::ReleaseInstance();
    // The release above has to come first, or the base instance would still be there when the
    // creator is handed over. An instance that is already concrete passes the cast and is not
    // released.
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    if (TB8ControlerRenderIconBase* current = TB8ControlerRenderIconBase::AccessInstance(0);
        current && !dynamic_cast<TB8ControlerRenderIcon*>(current))
        TB8ControlerRenderIconBase::ReleaseInstance();
    TB8ControlerRenderIconBase::Instance(&TB8ControlerRenderIcon::New);
    SetTextureBitmapLoader(LoadTexture);
    TB8ControlerScheme::Instance();
}
