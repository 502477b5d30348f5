#pragma once
// The compiled image builder: georeferenced photos (JPEG, BMP, GIF, PCX or
// TIFF, each with an ESRI world file) into one ".cmi" file of JPEG tiles at
// several resolutions behind an index, with four BMP composites of the
// whole set when there are several photos.
//
// The tiles go one at a time into a work file beside the target; the
// target is written beside itself and renamed over the old file only when
// complete, so a failed build leaves an existing file as it was. World
// files give the centre of the upper-left pixel: the bounds reach half a
// pixel beyond it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class QImage;

class TQCMIBuilder {
public:
    using TProgressHandler =
        std::function<void(TQCMIBuilder* sender, const std::string& title, int value, const std::string& message)>;

    // Settings, each limited by its setter.
    void SetTargetFileName(const std::string& name) { TargetFileName = name; }
    void SetSourceFiles(const std::vector<std::string>& files) { SourceFiles = files; }
    void SetCompression(int value) { Compression = Limit(value, 0, 100); }
    void SetGrayScale(bool value) { GrayScale = value; }
    void SetIncludeComposites(bool value) { IncludeComposites = value; }
    void SetTransparentColor(TColor value) { TransparentColor = value; }
    void SetMaxMosaicWidth(int value) { MaxMosaicWidth = Limit(value, 400, 2500); }
    void SetMaxMosaicHeight(int value) { MaxMosaicHeight = Limit(value, 400, 2500); }
    void SetMinMosaicWidth(int value) { MinMosaicWidth = Limit(value, 20, 1000); }
    void SetMinMosaicHeight(int value) { MinMosaicHeight = Limit(value, 20, 1000); }
    void SetCompositeMaxWidth(int value) { CompositeMaxWidth = Limit(value, 200, 2000); }
    void SetProgressHandler(TProgressHandler handler) { Progress = std::move(handler); }

    const std::string& GetTargetFileName() const { return TargetFileName; }
    const std::vector<std::string>& GetSourceFiles() const { return SourceFiles; }
    int GetCompression() const { return Compression; }
    bool GetGrayScale() const { return GrayScale; }
    bool GetIncludeComposites() const { return IncludeComposites; }
    TColor GetTransparentColor() const { return TransparentColor; }
    int GetMaxMosaicWidth() const { return MaxMosaicWidth; }
    int GetMaxMosaicHeight() const { return MaxMosaicHeight; }
    int GetMinMosaicWidth() const { return MinMosaicWidth; }
    int GetMinMosaicHeight() const { return MinMosaicHeight; }
    int GetCompositeMaxWidth() const { return CompositeMaxWidth; }

    // The file stores its offsets and sizes (tiles, composites, the index)
    // as signed 32-bit numbers: a set whose image data or index would pass
    // kMaxCMIOffset bytes is refused, with kTooLargeText, before the target
    // is touched. A lower limit serves tests that cannot write 2 GB.
    static constexpr int64_t kMaxCMIOffset = 0x7FFFFFFF;
    static const char* const kTooLargeText;
    void SetOffsetLimit(int64_t bytes) { OffsetLimit = bytes < kMaxCMIOffset ? bytes : kMaxCMIOffset; }
    int64_t GetOffsetLimit() const { return OffsetLimit; }

    // Composites are built for more than one source when asked for.
    bool CompositesWanted() const { return IncludeComposites && SourceFiles.size() > 1; }

    // True when the file was written; otherwise the error text says why.
    bool Build(bool overwrite);
    const std::string& GetErrorText() const { return ErrorText; }
    int GetProgress() const { return ProgressValue; }
    // The union of the sources' bounds of the last build (native decimetres).
    const TRect& GetSetBounds() const { return SetBounds; }

    // Lines 1, 4, 5 and 6 of a world file (pixel width, pixel height, x and
    // y of the upper-left pixel's centre); false for a file that cannot be
    // read, has fewer than six lines or a value that is no number.
    static bool ReadWorldFile(const std::string& fileName, double& a, double& e, double& c, double& f);
    // The names tried for an image's world file, in order: the extension's
    // first and third letters + "w" (".jgw"; ".jgw" for a short extension),
    // then the whole extension + "w" (".jpegw").
    static std::vector<std::string> WorldFileNames(const std::string& imageFile);
    // The first of those that exists; empty when none does.
    static std::string FindWorldFile(const std::string& imageFile);
    // Levels of a picture of that size: each side divided by 8 (rounding)
    // until at or below its minimum, the first step counted; the fewer of the two.
    static int LevelCount(int width, int height, int minWidth, int minHeight);
    // Native bounds of a picture of w x h pixels under its world file.
    static TRect ImageBounds(int width, int height, double a, double e, double c, double f);
    // Closes one-pixel seams between r and the rectangles already drawn.
    static TRect CloseSeams(TRect r, const std::vector<TRect>& drawn);
    // The picture loader for the sources: JPEG, BMP, GIF, PCX, TIFF, as
    // 24-bit RGB, 24-bit BGR (a plain 24-bit BMP, its rows as stored) or
    // 32-bit (RGB32, or ARGB32 with its alpha ignored), the layouts the tile
    // encoder reads without a conversion.
    static bool LoadSourceImage(const std::string& fileName, QImage& image, std::string& error);

private:
    static int Limit(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
    void Report(int value, const std::string& message);
    bool Fail(const std::string& text);
    bool Run(bool overwrite);
    bool ProcessImage(size_t q, const QImage& image, std::string& tileError);
    bool BuildComposites();
    void Release();

    std::string TargetFileName;
    std::vector<std::string> SourceFiles;
    int Compression = 25;
    bool GrayScale = false;
    bool IncludeComposites = true;
    TColor TransparentColor = 0;
    int MaxMosaicWidth = 800;
    int MaxMosaicHeight = 600;
    int MinMosaicWidth = 80;
    int MinMosaicHeight = 60;
    int CompositeMaxWidth = 400;
    int64_t OffsetLimit = kMaxCMIOffset;
    TProgressHandler Progress;

    // One build.
    struct ImageRecord {
        double A = 0, E = 0, C = 0, F = 0;
        TRect Bounds{-1, -1, -1, -1};
        int32_t BlockOffset = 0;
        std::string WorldFile, Thumbnail;
    };
    struct CompositeRecord {
        uint16_t Width = 0, Height = 0;
        int32_t Size = 0, Offset = 0;
    };
    std::string ErrorText;
    int ProgressValue = 0;
    std::vector<ImageRecord> Images;
    TRect SetBounds{0, 0, 0, 0};
    bool HaveBounds = false;
    int64_t ImageStreamSize = 0;
    int32_t CompositeCount = 0;
    CompositeRecord Composites[4];
    std::vector<uint8_t> Index; // directory, then the blocks
    std::string Target, TempImage, ImageCache, OutputTemp;
    void* CacheFile = nullptr; // platform::File of the image stream
};
