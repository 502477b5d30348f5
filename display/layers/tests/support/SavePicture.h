#pragma once
// Saves what a test drew as a PNG, for a person to look at: only when the
// environment names a folder in BRAKON_PICTURES.
#include <cstdlib>
#include <string>

#include <QImage>

#include "platform/gfx/Bitmap32.h"

inline void SaveTestPicture(const platform::TBitmap32& bitmap, const std::string& name)
{
    const char* folder = std::getenv("BRAKON_PICTURES");
    if (folder && *folder)
        bitmap.Image().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}
