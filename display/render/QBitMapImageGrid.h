#pragma once
// Icon sheets and texture sets. An icon sheet is a bitmap of equal cells in
// rows, cell K counted row by row from 0: TQBitMapImageList keeps the icons
// in an image list (with a mask colour), TQBitMapImageGrid32 in one 32-bit
// sheet whose transparent pixels have alpha 0. TQBitMapImages32 is a list of
// 32-bit texture tiles. A ".nam" file beside a sheet names its icons, one
// per line.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace platform {
class TBitmap32;
class TImageList;
}

class TQBitMapImageGrid {
public:
    // The most icons a grid holds: the program's own sheets hold a few
    // hundred. A sheet that would go past it is refused whole, so that a
    // small picture cut into tiny cells cannot make hundreds of thousands.
    static constexpr int64_t kMaxCells = 16384;

    virtual ~TQBitMapImageGrid();

    bool Appended = false;
    TColor TransparentColor = 0xFF00FF;
    std::vector<std::string> Names;

    virtual int32_t GetCount() const { return 0; }
    virtual int32_t GetCellHeight() const { return 0; }
    virtual void SetCellHeight(int32_t value) {}
    virtual int32_t GetCellWidth() const { return 0; }
    virtual void SetCellWidth(int32_t value) {}
    virtual void Clear() {}
    // The icons laid out in rows (a divisor of the count as the row count,
    // so that no row is wider than 30 icons where one can be found) on the
    // transparent colour, saved as a bitmap file. False without icons.
    virtual bool SaveToFile(const std::string& fileName);
    virtual bool AddImage(const platform::TBitmap32& picture, TColor mask) { return false; }
    virtual bool AddSheet(const platform::TBitmap32& sheet, TColor mask) { return false; }
    virtual void Draw(platform::TBitmap32& target, int32_t x, int32_t y, int32_t index) {}
    virtual void DrawStretched(platform::TBitmap32& target, const TRect& rect, uint8_t alpha, int32_t index) {}
    // Every icon on a cell of the background colour, into the list.
    virtual void FillImageList(platform::TImageList& list, TColor background);
    virtual void LoadFromImageList(const platform::TImageList* list, bool clearFirst);

    void SyncNames();
    // From the file (false when it is missing or unreadable or a cell side
    // is 0); without Append the grid is cleared first.
    bool LoadPicture(const std::string& fileName, bool append, bool asSheet, TColor mask);
    // The same from a bitmap file's bytes in memory when a stream is given,
    // else from the file.
    bool LoadPicture(const std::vector<uint8_t>* stream, const std::string& fileName, bool append, bool asSheet,
                     TColor mask);
    // LoadPicture as a sheet, with the names of the ".nam" file beside it.
    bool LoadFromFile(const std::string& fileName, TColor mask, bool append, bool withNames);
    void DrawAll(platform::TBitmap32& target, int32_t columns, int32_t rows);
};

// The number of rows a sheet of `count` icons is laid out in.
int32_t IconSheetRows(int32_t count);

class TQBitMapImageList : public TQBitMapImageGrid {
public:
    TQBitMapImageList();
    ~TQBitMapImageList() override;

    platform::TImageList& ImageList() { return *list_; }

    int32_t GetCount() const override;
    int32_t GetCellHeight() const override;
    void SetCellHeight(int32_t value) override;
    int32_t GetCellWidth() const override;
    void SetCellWidth(int32_t value) override;
    void Clear() override;
    bool AddImage(const platform::TBitmap32& picture, TColor mask) override;
    bool AddSheet(const platform::TBitmap32& sheet, TColor mask) override;
    void Draw(platform::TBitmap32& target, int32_t x, int32_t y, int32_t index) override;
    void DrawStretched(platform::TBitmap32& target, const TRect& rect, uint8_t alpha, int32_t index) override;

private:
    std::unique_ptr<platform::TImageList> list_;
};

class TQBitMapImageGrid32 : public TQBitMapImageGrid {
public:
    TQBitMapImageGrid32();
    ~TQBitMapImageGrid32() override;

    const platform::TBitmap32* Sheet() const { return sheet_.get(); }
    int32_t Rows() const { return rows_; }
    int32_t Columns() const { return columns_; }

    int32_t GetCount() const override { return count_; }
    int32_t GetCellHeight() const override { return cellHeight_; }
    void SetCellHeight(int32_t value) override;
    int32_t GetCellWidth() const override { return cellWidth_; }
    void SetCellWidth(int32_t value) override;
    void Clear() override;
    bool SaveToFile(const std::string& fileName) override;
    bool AddImage(const platform::TBitmap32& picture, TColor mask) override;
    bool AddSheet(const platform::TBitmap32& sheet, TColor mask) override;
    void Draw(platform::TBitmap32& target, int32_t x, int32_t y, int32_t index) override;
    void DrawStretched(platform::TBitmap32& target, const TRect& rect, uint8_t alpha, int32_t index) override;
    void LoadFromImageList(const platform::TImageList* list, bool clearFirst) override;

private:
    std::unique_ptr<platform::TBitmap32> sheet_;
    int32_t cellHeight_ = 32, cellWidth_ = 32;
    int32_t count_ = 0, rows_ = 0, columns_ = 0;
    TRect CellRect(int32_t index) const;
    // Makes the sheet `rows` rows high, keeping what it holds.
    void GrowRows(int32_t rows);
};

class TQBitMapImages32 {
public:
    TQBitMapImages32();
    ~TQBitMapImages32();
    const platform::TBitmap32* GetImage(int32_t index) const;
    int32_t GetCount() const { return static_cast<int32_t>(images_.size()); }
    void Clear() { images_.clear(); }
    // -1 for null or an empty bitmap.
    int32_t AddImage(std::unique_ptr<platform::TBitmap32> image);
    // Tiles of width x height (0 or less: the whole side), row by row;
    // answers the number made.
    int32_t LoadFromFile(const std::string& fileName, int32_t width, bool clearFirst, int32_t height);

private:
    std::vector<std::unique_ptr<platform::TBitmap32>> images_;
};
