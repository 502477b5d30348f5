/*
 * Keeps sets of equally sized icons or textures cut from bitmaps, and draws the icons. Two icon
 * containers share a base that reads files, keeps names and saves, calling back into their
 * AddImage, AddSheet and Draw: one stores its cells in an image list, the other in a single large
 * sheet where an icon is found by its cell rectangle. A load decodes the picture first, then adds
 * it whole or cell by cell, and finally fits the names to the count. A separate container holds
 * opaque texture tiles as bitmaps of their own.
 */
#include "display/render/QBitMapImageGrid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>

#include "foundation/base/QMath.h"
#include "foundation/files/QFileUtils.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpData.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/ImageList.h"
#include "platform/gfx/Pixels32.h"
#include "platform/core/Files.h"

using namespace platform;

namespace {

// Nearest-neighbour copy of src's rectangle into dst's rectangle, blended
// by each source pixel's alpha times the master alpha.
void StretchBlend(const TBitmap32& src, const TRect& s, TBitmap32& dst, const TRect& d, uint8_t alpha) {
    const int dw = d.Right - d.Left, dh = d.Bottom - d.Top, sw = s.Right - s.Left, sh = s.Bottom - s.Top;
    // Empty or flipped rectangles draw nothing, which also keeps the divisions by dw and dh below
    // from zero.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || src.Empty() || dst.Empty()) return;
    const int srcW = src.Width(), srcH = src.Height(), dstW = dst.Width(), dstH = dst.Height();
    const TColor32* const in = src.ConstBits();
    TColor32* const out = dst.Bits();
    const ptrdiff_t inStride = src.Stride(), outStride = dst.Stride();
    // Only the destination's pixels inside the bitmap are visited; a source
    // pixel outside the source is transparent.
    const int y0 = std::max(0, -d.Top), y1 = std::min(dh, dstH - d.Top);
    // With d.Left = -5, x starts at 5 and outRow[5] is column 0; with d.Left = 90 in a bitmap 100
    // wide, x ends before 10.
    const int x0 = std::max(0, -d.Left), x1 = std::min(dw, dstW - d.Left);
    for (int y = y0; y < y1; ++y) {
        // The product is taken in 64 bits so that it cannot overflow. Stretching 16 rows to 32, y
        // = 5 reads source row 2 and y = 31 reads row 15, so the last source row is reached and
        // not passed.
        const int sy = s.Top + int(int64_t(y) * sh / dh);
        if (sy < 0 || sy >= srcH) continue;
        const TColor32* const inRow = in + sy * inStride;
        TColor32* const outRow = out + (d.Top + y) * outStride + d.Left;
        for (int x = x0; x < x1; ++x) {
            const int sx = s.Left + int(int64_t(x) * sw / dw);
            if (sx >= 0 && sx < srcW) outRow[x] = BlendPixel(inRow[sx], outRow[x], alpha);
        }
    }
}

bool FileExists(const std::string& name) {
    std::error_code ec;
    // With an error code, is_regular_file answers false where its other form would throw.
    return !name.empty() && std::filesystem::is_regular_file(NativePath(name), ec);
}

} // namespace

// Raises the row count through divisors of count until a row holds at most 30 icons, so that rows
// come out full. For 100 icons it goes 1, 2, 4 and stops at 25 per row; 97 has no divisor and
// stays a single row. A count of 0 gives 1, so callers can divide by the result.
int32_t IconSheetRows(int32_t count) {
    int32_t rows = 1;
    for (int32_t i = 2; i < 100 && count / rows > 30; ++i)
        if (count % i == 0 && i < count) rows = i;
    return rows;
}

// ---- TQBitMapImageGrid

TQBitMapImageGrid::~TQBitMapImageGrid() = default;

void TQBitMapImageGrid::SyncNames() {
    // Needed after the number of cells changes, so that name k keeps belonging to cell k: new
    // cells get empty names and surplus names are dropped.
    const size_t n = static_cast<size_t>(std::max(0, GetCount()));
    Names.resize(n);
}

bool TQBitMapImageGrid::SaveToFile(const std::string& fileName) {
    const int32_t count = GetCount();
    if (count <= 0) return false;
    const int32_t rows = IconSheetRows(count);
    const int32_t columns = (count + rows - 1) / rows;
    TBitmap32 b(columns * GetCellWidth(), rows * GetCellHeight());
    // Starting from the transparent colour, whatever the icons leave clear carries that colour in
    // the file and can be masked out on loading.
    b.Clear(Color32(ColorToRGB(TransparentColor)));
    DrawAll(b, columns, rows);
    return SaveBitmapFile(b, fileName);
}

void TQBitMapImageGrid::DrawAll(TBitmap32& target, int32_t columns, int32_t rows) {
    // Cells run row by row: with 25 columns, cell 30 goes to column 5 of row 1. The test of
    // columns keeps the modulo from dividing by zero.
    for (int32_t k = 0; k < GetCount() && columns > 0; ++k)
        Draw(target, (k % columns) * GetCellWidth(), (k / columns) * GetCellHeight(), k);
}

// Flattens the icons: each is blended over a cell filled with the background before it is added,
// so soft edges already contain that colour. The list loses its earlier images and takes this
// grid's cell size.
void TQBitMapImageGrid::FillImageList(TImageList& list, TColor background) {
    list.Clear();
    list.SetSize(GetCellWidth(), GetCellHeight());
    list.Clear();
    for (int32_t k = 0; k < GetCount(); ++k) {
        TBitmap32 cell(GetCellWidth(), GetCellHeight());
        cell.Clear(Color32(ColorToRGB(background)));
        DrawStretched(cell, TRect{0, 0, GetCellWidth(), GetCellHeight()}, 255, k);
        list.AddMasked(cell, background ^ 0x010101); // no pixel is masked out
    }
}

void TQBitMapImageGrid::LoadFromImageList(const TImageList* list, bool clearFirst) {
    if (clearFirst) Clear();
    // A position without an image adds no cell, so the ones after it move up. A null list adds
    // nothing, but the clearing above has still happened.
    if (list)
        for (int32_t k = 0; k < list->Count(); ++k)
            if (const TBitmap32* img = list->Image(k)) AddImage(*img, TransparentColor);
    SyncNames();
}

bool TQBitMapImageGrid::LoadPicture(const std::string& fileName, bool append, bool asSheet, TColor mask) {
    return LoadPicture(nullptr, fileName, append, asSheet, mask);
}

bool TQBitMapImageGrid::LoadPicture(const std::vector<uint8_t>* stream, const std::string& fileName, bool append,
                                    bool asSheet, TColor mask) {
    // A given stream takes precedence and the file name is then not looked at. The cell sizes must
    // be positive because AddSheet divides by them.
    if ((!stream && !FileExists(fileName)) || GetCellWidth() <= 0 || GetCellHeight() <= 0) return false;
    TBitmap32 picture;
    if (stream ? !platform::DecodeBitmapData(stream->data(), stream->size(), picture)
               : !LoadBitmapFile(picture, fileName))
        return false;
    // Clearing waits until the picture is decoded, so a missing or unreadable file leaves the old
    // icons in place.
    if (!append) Clear();
    const bool ok = asSheet ? AddSheet(picture, mask) : AddImage(picture, mask);
    Appended = ok && append;
    return ok;
}

bool TQBitMapImageGrid::LoadFromFile(const std::string& fileName, TColor mask, bool append, bool withNames) {
    // withNames also decides the cutting: when it is false the whole picture becomes one cell.
    const bool ok = LoadPicture(fileName, append, withNames, mask);
    if (ok && withNames) {
        // For icons.bmp this is icons.nam beside it, with one name per line in cell order. On a
        // replacing load, surplus lines are cut off by SyncNames and missing ones become empty
        // names.
        const std::string names = std::filesystem::path(fileName).replace_extension(".nam").string();
        if (FileExists(names)) {
            std::vector<std::string> lines;
            std::string error;
            LoadTextFile(names, &lines, 100000, error);
            if (!append) Names.clear();
            for (const std::string& l : lines) Names.push_back(l);
        }
    }
    SyncNames();
    return ok;
}

// ---- TQBitMapImageList

TQBitMapImageList::TQBitMapImageList() : list_(std::make_unique<TImageList>(16, 16)) {}
TQBitMapImageList::~TQBitMapImageList() = default;

int32_t TQBitMapImageList::GetCount() const { return list_->Count(); }
int32_t TQBitMapImageList::GetCellHeight() const { return list_->Height(); }
void TQBitMapImageList::SetCellHeight(int32_t value) { list_->SetSize(list_->Width(), value); }
int32_t TQBitMapImageList::GetCellWidth() const { return list_->Width(); }
void TQBitMapImageList::SetCellWidth(int32_t value) { list_->SetSize(value, list_->Height()); }

void TQBitMapImageList::Clear() {
    list_->Clear();
    SyncNames();
}

// Fits the whole picture into one cell by scaling, unlike the sheet container's AddImage, which
// crops at the cell's edges.
bool TQBitMapImageList::AddImage(const TBitmap32& picture, TColor mask) {
    if (picture.Empty()) return false;
    TBitmap32 cell(list_->Width(), list_->Height());
    StretchBlend(picture, TRect{0, 0, picture.Width(), picture.Height()}, cell,
                 TRect{0, 0, cell.Width(), cell.Height()}, 255);
    return list_->AddMasked(cell, mask) >= 0;
}

bool TQBitMapImageList::AddSheet(const TBitmap32& sheet, TColor mask) {
    if (sheet.Empty()) return false;
    const int32_t w = list_->Width(), h = list_->Height();
    const int32_t columns = RoundNearest(double(sheet.Width()) / w), rows = RoundNearest(double(sheet.Height()) / h);
    // Counted in 64 bits and before the first cell is added, so a sheet that would pass the limit
    // is refused whole.
    if (int64_t(GetCount()) + int64_t(columns) * rows > kMaxCells) return false;
    bool any = false;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            TBitmap32 cell(w, h);
            // The file's own alpha is overridden with full opacity, leaving transparency to the
            // mask colour.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) cell.SetPixel(x, y, sheet.Pixel(c * w + x, r * h + y) | 0xFF000000u);
            // The add stands left of the "or" so that it still runs for the cells after the first
            // success.
            any = list_->AddMasked(cell, mask) >= 0 || any;
        }
    SyncNames();
    return any;
}

void TQBitMapImageList::Draw(TBitmap32& target, int32_t x, int32_t y, int32_t index) {
    list_->Draw(target, x, y, index);
}

void TQBitMapImageList::DrawStretched(TBitmap32& target, const TRect& rect, uint8_t alpha, int32_t index) {
    const TBitmap32* cell = list_->Image(index);
    if (!cell) return;
    if (rect.Right - rect.Left == cell->Width() && rect.Bottom - rect.Top == cell->Height()) {
        list_->Draw(target, rect.Left, rect.Top, index);
        return;
    }
    StretchBlend(*cell, TRect{0, 0, cell->Width(), cell->Height()}, target, rect, 255);
}

// ---- TQBitMapImageGrid32

TQBitMapImageGrid32::TQBitMapImageGrid32() = default;
TQBitMapImageGrid32::~TQBitMapImageGrid32() = default;

// The lower limit of 1 keeps later divisions by the cell size from zero. Set the size before
// adding icons, since CellRect derives their positions from it.
void TQBitMapImageGrid32::SetCellHeight(int32_t value) { cellHeight_ = std::clamp(value, 1, 1000); }
void TQBitMapImageGrid32::SetCellWidth(int32_t value) { cellWidth_ = std::clamp(value, 1, 1000); }

void TQBitMapImageGrid32::Clear() {
    // Only the counters are reset. The bitmap stays until it is next replaced, and a count of 0
    // keeps Draw and SaveToFile away from its old pixels.
    count_ = rows_ = columns_ = 0;
    SyncNames();
}

TRect TQBitMapImageGrid32::CellRect(int32_t index) const {
    // With 62 columns of 16 by 16 cells, icon 65 is in column 3 of row 1, from (48, 16) to (64,
    // 32). While there is no layout, the first cell's rectangle is answered.
    const int32_t c = columns_ > 0 ? index % columns_ : 0, r = columns_ > 0 ? index / columns_ : 0;
    return TRect{c * cellWidth_, r * cellHeight_, (c + 1) * cellWidth_, (r + 1) * cellHeight_};
}

bool TQBitMapImageGrid32::SaveToFile(const std::string& fileName) {
    // The sheet is written as it stands, in its own column count, instead of being laid out afresh
    // as the base does.
    if (!sheet_ || count_ <= 0) return false;
    return SaveBitmapFile(*sheet_, fileName);
}

bool TQBitMapImageGrid32::AddImage(const TBitmap32& picture, TColor) {
    if (picture.Empty()) return false;
    // Transparency is written into the pixels now, so changing TransparentColor later does not
    // affect icons already added.
    const TColor32 key = Color32(ColorToRGB(TransparentColor)) & 0xFFFFFFu;
    // After Clear and at the start the capacity is 0, so the first icon always comes through here
    // and GrowRows makes a sheet. The column count is then kept, as positions depend on it: cells
    // 16 wide give 1000 / 16 = 62 columns, and icon 62 opens the second row.
    if (count_ >= rows_ * columns_) {
        if (columns_ == 0) columns_ = std::max(1, 1000 / cellWidth_);
        GrowRows(rows_ + 1);
    }
    const TRect cell = CellRect(count_);
    // A picture smaller than the cell reads as black beyond its edges.
    const auto put = [key](TColor32 p) { p &= 0xFFFFFFu; return p == key ? p : (p | 0xFF000000u); };
    const int w = std::min(cellWidth_, picture.Width());
    const TColor32* from = picture.ConstBits();
    TColor32* to = sheet_->Bits();
    for (int y = 0; y < cellHeight_; ++y) {
        TColor32* dst = to + size_t(cell.Top + y) * sheet_->Stride() + cell.Left;
        int x = 0;
        if (y < picture.Height()) {
            const TColor32* src = from + size_t(y) * picture.Stride();
            // The source alpha is dropped: a pixel of the transparent colour gets alpha 0, others
            // become opaque.
            for (; x < w; ++x) dst[x] = put(src[x]);
        }
        // The padding goes through put as well, so it is clear when black is the transparent
        // colour. Filling the cell to its edges also overwrites anything an earlier icon left
        // there.
        for (; x < cellWidth_; ++x) dst[x] = put(0);
    }
    ++count_;
    SyncNames();
    return true;
}

void TQBitMapImageGrid32::GrowRows(int32_t rows) {
    // The sheet never shrinks here. Added rows go below the old ones, so with an unchanged column
    // count the existing icons keep their rectangles.
    if (rows <= rows_) return;
    const TColor32 key = Color32(ColorToRGB(TransparentColor)) & 0xFFFFFFu;
    rows_ = rows;
    auto grown = std::make_unique<TBitmap32>(columns_ * cellWidth_, rows_ * cellHeight_);
    grown->Clear(key); // the transparent colour with alpha 0
    if (sheet_) {
        // The sheet left over from before a Clear can have another size, so only the area common
        // to both bitmaps is copied.
        const int h = std::min(sheet_->Height(), grown->Height());
        const int w = std::min(sheet_->Width(), grown->Width());
        const TColor32* from = sheet_->ConstBits();
        TColor32* to = grown->Bits();
        for (int y = 0; y < h; ++y)
            std::copy_n(from + size_t(y) * sheet_->Stride(), w, to + size_t(y) * grown->Stride());
    }
    sheet_ = std::move(grown);
}

bool TQBitMapImageGrid32::AddSheet(const TBitmap32& sheet, TColor mask) {
    if (sheet.Empty()) return false;
    // Rounding accepts a sheet slightly off the exact size: 250 pixels in cells of 16 make 15.6,
    // taken as 16 columns.
    const int32_t columns = RoundNearest(double(sheet.Width()) / cellWidth_);
    const int32_t rows = RoundNearest(double(sheet.Height()) / cellHeight_);
    if (columns <= 0 || rows <= 0 || int64_t(count_) + int64_t(columns) * rows > kMaxCells) return false;
    if (columns_ == 0) columns_ = std::max(columns, 1000 / cellWidth_);
    // The sheet is made as high as all the new icons need at once: grown a
    // row per icon row, a sheet of thousands of icons would be copied as
    // many times.
    const int64_t needed = (int64_t(count_) + int64_t(rows) * columns + columns_ - 1) / columns_;
    // With 10 icons present, 4 rows of 30 to add and 62 columns, needed is (10 + 120 + 61) / 62 =
    // 3 rows. AddImage below then finds room and has no need to grow the sheet.
    GrowRows(static_cast<int32_t>(std::min<int64_t>(needed, INT32_MAX)));
    bool any = false;
    // Borders are computed from the whole width, so rounding does not add up: 250 pixels in 16
    // columns give 0 to 15 for the first cell and 15 to 31 for the next.
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            // The cell of the whole sheet in columns x rows cells.
            const TRect s{int32_t(int64_t(sheet.Width()) * c / columns), int32_t(int64_t(sheet.Height()) * r / rows),
                          int32_t(int64_t(sheet.Width()) * (c + 1) / columns),
                          int32_t(int64_t(sheet.Height()) * (r + 1) / rows)};
            TBitmap32 cell(cellWidth_, cellHeight_);
            const TColor32 outside = Color32(TransparentColor);
            const TColor32* from = sheet.ConstBits();
            TColor32* to = cell.Bits();
            for (int y = 0; y < cellHeight_; ++y) {
                TColor32* dst = to + size_t(y) * cell.Stride();
                int x = 0;
                if (s.Top + y < s.Bottom) {
                    const TColor32* src = from + size_t(s.Top + y) * sheet.Stride() + s.Left;
                    for (; x < cellWidth_ && s.Left + x < s.Right; ++x) dst[x] = src[x];
                }
                // A source cell smaller than the icon cell, such as one 15 pixels wide for 16, is
                // filled up with the transparent colour.
                for (; x < cellWidth_; ++x) dst[x] = outside;
            }
            any = AddImage(cell, mask) || any;
        }
    return any;
}

void TQBitMapImageGrid32::Draw(TBitmap32& target, int32_t x, int32_t y, int32_t index) {
    if (!sheet_ || index < 0 || index >= count_) return;
    // Source and target have the same size, so the stretch becomes a blend pixel by pixel.
    StretchBlend(*sheet_, CellRect(index), target, TRect{x, y, x + cellWidth_, y + cellHeight_}, 255);
}

void TQBitMapImageGrid32::DrawStretched(TBitmap32& target, const TRect& rect, uint8_t alpha, int32_t index) {
    if (!sheet_ || index < 0 || index >= count_) return;
    StretchBlend(*sheet_, CellRect(index), target, rect, alpha);
}

void TQBitMapImageGrid32::LoadFromImageList(const TImageList* list, bool) {
    if (!list || list->Count() == 0) {
        Clear();
        return;
    }
    // The list's count and cell size replace the present ones, and the sheet is laid out anew in
    // full rows where the count allows it.
    count_ = list->Count();
    cellWidth_ = list->Width();
    cellHeight_ = list->Height();
    rows_ = IconSheetRows(count_);
    columns_ = (count_ + rows_ - 1) / rows_;
    sheet_ = std::make_unique<TBitmap32>(columns_ * cellWidth_, rows_ * cellHeight_);
    for (int32_t k = 0; k < count_; ++k) {
        const TRect cell = CellRect(k);
        // Pixels are copied as they are, alpha included, without the colour test that AddImage
        // makes.
        if (const TBitmap32* img = list->Image(k))
            for (int y = 0; y < cellHeight_; ++y)
                for (int x = 0; x < cellWidth_; ++x) sheet_->SetPixel(cell.Left + x, cell.Top + y, img->Pixel(x, y));
    }
    SyncNames();
}

// ---- TQBitMapImages32

TQBitMapImages32::TQBitMapImages32() = default;
TQBitMapImages32::~TQBitMapImages32() = default;

const TBitmap32* TQBitMapImages32::GetImage(int32_t index) const {
    // The bitmap stays owned by this object; an index out of range answers null.
    return index >= 0 && index < GetCount() ? images_[size_t(index)].get() : nullptr;
}

int32_t TQBitMapImages32::AddImage(std::unique_ptr<TBitmap32> image) {
    // Ownership passes in with the call, so a refused empty image is destroyed; -1 tells the
    // caller that no position was given.
    if (!image || image->Empty()) return -1;
    images_.push_back(std::move(image));
    return GetCount() - 1;
}

int32_t TQBitMapImages32::LoadFromFile(const std::string& fileName, int32_t width, bool clearFirst, int32_t height) {
    // Clearing comes before the file is looked at, so a missing file leaves no images and answers
    // 0.
    if (clearFirst) Clear();
    int32_t made = 0;
    try {
        if (!FileExists(fileName)) return 0;
        TBitmap32 sheet;
        if (!LoadBitmapFile(sheet, fileName) || sheet.Width() <= 0 || sheet.Height() <= 0) return 0;
        const int32_t w = width <= 0 ? sheet.Width() : width, h = height <= 0 ? sheet.Height() : height;
        // Integer division leaves out partial tiles: a sheet 100 wide cut at 32 gives 3 columns,
        // and the last 4 pixels of each row go unused. A width or height of 0 or less was replaced
        // above by the sheet's own, giving one tile along that axis.
        for (int32_t r = 0; r < sheet.Height() / h; ++r)
            for (int32_t c = 0; c < sheet.Width() / w; ++c) {
                auto tile = std::make_unique<TBitmap32>(w, h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) tile->SetPixel(x, y, sheet.Pixel(c * w + x, r * h + y) | 0xFF000000u);
                if (AddImage(std::move(tile)) >= 0) ++made;
            }
    } catch (...) {
        // A failing load ends with the tiles made so far.
    }
    return made;
}
