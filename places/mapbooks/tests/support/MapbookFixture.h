#pragma once
// Map books for the tests: pages, pictures (PNG, BMP) and the book's item
// files (data tree, bookmarks) composed into an archive on disk.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/files/QItemFile.h"
#include "mapdata/modules/tests/support/MapBookBuilder.h"
#include "places/mapbooks/B8MapbookData.h"

namespace mbtest {

// A picture of one colour, encoded in a format Qt writes ("PNG", "BMP", "JPG").
inline std::string Picture(int width, int height, QColor colour, const char* format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// An icon sheet of `cells` 32 x 32 cells side by side, each a magenta
// border (the transparent colour) around a coloured middle.
inline std::string IconSheet(int cells)
{
    QImage image(32 * cells, 32, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    for (int c = 0; c < cells; ++c)
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x)
                image.setPixelColor(32 * c + x, y, QColor(0, 128, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

inline std::string ItemFile(TQCItem* item)
{
    TQByteBuffer bytes;
    PackItemWithHeader(item, true, bytes, 0, 0, 0, false);
    return std::string(bytes.begin(), bytes.end());
}

// A data section: the link colour and named icon collections and map-object folders.
inline std::string DataSection(TColor textColour, const std::vector<std::string>& iconNames = {},
                               const std::vector<std::string>& folderNames = {})
{
    auto data = NewItem<TB8MapbookData>(nullptr, -1, "Map Book Data");
    data->GetUserIcons()->SetTextColor(textColour);
    for (const std::string& name : iconNames)
        data->GetUserIcons()->AddChildOfClass(&TB8MapBookUserIcon::StaticClass())->SetDisplayName(name);
    for (const std::string& name : folderNames)
        data->GetMapObjects()->AddChildOfClass(&TB8UserQMOFolder::StaticClass())->SetDisplayName(name);
    return ItemFile(data.get());
}

// Bookmarks: (name, target page) under the "Navigation" folder.
inline std::string BookmarkFile(const std::vector<std::pair<std::string, std::string>>& marks)
{
    auto folder = NewItem<TB8MapbookBookmarkFolder>(nullptr, -1, "Navigation");
    for (const auto& [name, target] : marks) {
        auto* m = dynamic_cast<TB8MapbookBookmark*>(folder->AddChildOfClass(&TB8MapbookBookmark::StaticClass()));
        m->SetDisplayName(name);
        m->SetTargetPage(target);
    }
    return ItemFile(folder.get());
}

inline void WriteBook(const std::string& path, const booktest::BookSpec& spec)
{
    std::ofstream(path, std::ios::binary) << booktest::BuildMapBook(spec);
}

} // namespace mbtest
