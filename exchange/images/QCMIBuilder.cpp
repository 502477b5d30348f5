#include "exchange/images/QCMIBuilder.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale>
#include <memory>
#include <sstream>

#include "foundation/base/QStrUtils.h"
#include "foundation/files/QFileUtils.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/TempBeside.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/ImageMemory.h"
#include "platform/gfx/Jpeg.h"
#include "platform/gfx/JpegFile.h"
#include "platform/gfx/PcxFile.h"

namespace {

constexpr int32_t kCMIMagic = 658731354;
constexpr const char* kTitle = "Building CMI...";

void Put16(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, size_t at, int64_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<uint8_t>(u >> (8 * i));
}
void Append32(std::vector<uint8_t>& b, int64_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

platform::File& Cache(void* p) { return *static_cast<platform::File*>(p); }

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The pixels of a level as libjpeg and the reduction read them, in place:
// 32-bit with blue first (as Qt and our JPEG and PCX readers decode most
// pictures), 24-bit RGB (what paletted and grey pictures are turned into)
// or 24-bit BGR (a plain 24-bit BMP's rows as stored).
struct TPixels {
    const uint8_t* First = nullptr;
    ptrdiff_t Stride = 0;
    int Width = 0, Height = 0, Bytes = 4;
    platform::TJpegRowPixels Layout = platform::TJpegRowPixels::Bgrx32;

    static TPixels Of(const QImage& image) {
        const QImage::Format f = image.format();
        const auto layout = f == QImage::Format_RGB888   ? platform::TJpegRowPixels::Rgb24
                            : f == QImage::Format_BGR888 ? platform::TJpegRowPixels::Bgr24
                                                         : platform::TJpegRowPixels::Bgrx32;
        return {image.constBits(), ptrdiff_t(image.bytesPerLine()), image.width(), image.height(),
                layout == platform::TJpegRowPixels::Bgrx32 ? 4 : 3, layout};
    }
    const uint8_t* At(int x, int y) const { return First + ptrdiff_t(y) * Stride + ptrdiff_t(x) * Bytes; }
};

int32_t Le32At(const uint8_t* p) { return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// A plain 24-bit BMP (uncompressed, rows bottom-up, the 40-byte header) into
// a BGR888 picture: each row copied as it lies in the file, no pixel
// converted. Qt's reader turns every pixel into 32 bits one by one, which
// took most of a photo's build, and the tiles come out the same from either
// layout. False for any other file, one whose rows are not all there, or
// one Qt would refuse as too large: those go to Qt as before.
bool ReadPlainBmp24(const std::string& fileName, QImage& image) {
    platform::File f;
    uint8_t h[54];
    if (!f.Open(fileName, platform::File::ForRead) || f.ReadAt(0, h, sizeof h) != int64_t(sizeof h)) return false;
    const int64_t dataAt = uint32_t(Le32At(h + 10));
    const int32_t headerSize = Le32At(h + 14), w = Le32At(h + 18), rows = Le32At(h + 22);
    const int planes = h[26] | h[27] << 8, bits = h[28] | h[29] << 8;
    const int32_t compression = Le32At(h + 30);
    if (h[0] != 'B' || h[1] != 'M' || headerSize != 40 || planes != 1 || bits != 24 || compression != 0 ||
        dataAt < 54 || w <= 0 || w > 65535 || rows <= 0 || rows > 65535)
        return false;
    const int64_t limit = QImageReader::allocationLimit(); // megabytes of the 32-bit picture Qt makes; 0 none
    if (limit > 0 && int64_t(w) * rows * 4 > limit * 1024 * 1024) return false;
    const int64_t rowBytes = (int64_t(w) * 3 + 3) & ~int64_t(3);
    if (dataAt + rowBytes * rows > f.Size()) return false;
    QImage picture(w, rows, QImage::Format_BGR888);
    if (picture.isNull()) return false;
    // Fresh memory: faulting it in by 4 KB pages cost more than the reads.
    platform::AdviseHugePages(picture);
    for (int32_t r = 0; r < rows; ++r)
        if (f.ReadAt(dataAt + rowBytes * r, picture.scanLine(rows - 1 - r), size_t(w) * 3) != int64_t(w) * 3)
            return false;
    image = std::move(picture);
    return true;
}

// A picture as the encoder takes it without a conversion: 24-bit RGB or BGR
// and 32-bit RGB stay as decoded; others become RGB888, or ARGB32 where there is
// alpha (not premultiplied, so that transparent pixels keep their colour;
// the encoder ignores the alpha byte).
QImage Encodable(QImage image) {
    switch (image.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return image;
    default:
        return std::move(image).convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                        : QImage::Format_RGB888);
    }
}

// Which source pixels (or rows) make up each of `to` output pixels over
// `from`, and by how much: output i covers [i * from, (i + 1) * from) in
// units of 1 / to of a source pixel, so the weights are whole numbers
// summing to `from` and a reduction by a whole factor is a plain box mean.
struct TSpan {
    int First = 0;
    std::vector<uint32_t> Weights;
};
std::vector<TSpan> Spans(int from, int to) {
    std::vector<TSpan> spans(static_cast<size_t>(to));
    for (int i = 0; i < to; ++i) {
        const int64_t lo = int64_t(i) * from, hi = lo + from;
        TSpan& span = spans[size_t(i)];
        span.First = int(lo / to);
        for (int64_t s = span.First; s * to < hi; ++s)
            span.Weights.push_back(uint32_t(std::min(hi, (s + 1) * to) - std::max(lo, s * to)));
    }
    return spans;
}

// Each output pixel the mean of the source area it covers, every byte of a
// pixel alike (the unused byte of 32-bit pixels too).
template <int N>
void AreaMean(const TPixels& from, QImage& to) {
    const int w = to.width(), h = to.height();
    const std::vector<TSpan> columns = Spans(from.Width, w), rows = Spans(from.Height, h);
    const uint64_t total = uint64_t(from.Width) * uint64_t(from.Height);
    std::vector<uint32_t> across(size_t(w) * N); // one source row, reduced across
    std::vector<uint64_t> sums(size_t(w) * N);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const TSpan& rowSpan = rows[size_t(y)];
        for (size_t k = 0; k < rowSpan.Weights.size(); ++k) {
            const uint8_t* in = from.At(0, rowSpan.First + int(k));
            for (int x = 0; x < w; ++x) {
                const TSpan& span = columns[size_t(x)];
                const uint8_t* p = in + ptrdiff_t(span.First) * N;
                uint32_t acc[N] = {};
                for (const uint32_t weight : span.Weights) {
                    for (int b = 0; b < N; ++b) acc[b] += weight * p[b];
                    p += N;
                }
                for (int b = 0; b < N; ++b) across[size_t(x) * N + size_t(b)] = acc[b];
            }
            const uint64_t weight = rowSpan.Weights[k];
            for (size_t i = 0; i < sums.size(); ++i) sums[i] += weight * across[i];
        }
        uint8_t* out = to.scanLine(y);
        for (size_t i = 0; i < sums.size(); ++i) out[i] = uint8_t((sums[i] + total / 2) / total);
    }
}

// The level image of w x h pixels: the source reduced by area means, in its
// own pixel layout.
QImage Reduced(const TPixels& from, int w, int h) {
    QImage to(w, h,
              from.Layout == platform::TJpegRowPixels::Rgb24   ? QImage::Format_RGB888
              : from.Layout == platform::TJpegRowPixels::Bgr24 ? QImage::Format_BGR888
                                                               : QImage::Format_ARGB32);
    if (to.isNull()) throw std::bad_alloc();
    if (from.Bytes == 3)
        AreaMean<3>(from, to);
    else
        AreaMean<4>(from, to);
    return to;
}

// Rounds halves to even, as the file's sizes have always been rounded.
int32_t RoundInt(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

bool ParseNumber(const std::string& text, double& value) {
    // Lines may end in CR LF and carry blanks or tabs around the value.
    const size_t first = text.find_first_not_of(" \t\r\n"), last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    const std::string t = text.substr(first, last - first + 1);
    std::istringstream in(t);
    in.imbue(std::locale::classic());
    in >> value;
    return !in.fail() && in.peek() == std::char_traits<char>::eof() && std::isfinite(value);
}

} // namespace

// --- helpers ---------------------------------------------------------------------------

bool TQCMIBuilder::ReadWorldFile(const std::string& fileName, double& a, double& e, double& c, double& f) {
    std::ifstream in(platform::NativePath(fileName), std::ios::binary);
    if (!in) return false;
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < 6 && std::getline(in, line)) lines.push_back(line);
    if (lines.size() < 6) return false;
    return ParseNumber(lines[0], a) && ParseNumber(lines[3], e) && ParseNumber(lines[4], c) &&
           ParseNumber(lines[5], f);
}

std::vector<std::string> TQCMIBuilder::WorldFileNames(const std::string& imageFile) {
    const std::string ext = ExtractFileExt(imageFile);
    std::vector<std::string> names;
    if (ext.size() < 4) {
        names.push_back(ChangeFileExt(imageFile, ".jgw"));
    } else {
        names.push_back(ChangeFileExt(imageFile, std::string(".") + ext[1] + ext[3] + "w"));
        // ".jpeg" and ".tiff": the extension with a "w" after it.
        if (ext.size() > 4) names.push_back(imageFile.substr(0, imageFile.size() - ext.size()) + ext + "w");
    }
    return names;
}

std::string TQCMIBuilder::FindWorldFile(const std::string& imageFile) {
    for (const std::string& name : WorldFileNames(imageFile))
        if (platform::FileExists(name)) return name;
    return {};
}

int TQCMIBuilder::LevelCount(int width, int height, int minWidth, int minHeight) {
    auto count = [](double side, int minimum) {
        int n = 1;
        for (;;) {
            side = std::nearbyint(side / 8);
            if (side <= minimum || n >= 16) return n;
            ++n;
        }
    };
    return std::min(count(width, minWidth), count(height, minHeight));
}

TRect TQCMIBuilder::ImageBounds(int width, int height, double a, double e, double c, double f) {
    // The corners of the picture, half a pixel out from the pixel centres.
    const double left = c - a / 2, top = f - e / 2;
    TRect r{RoundInt(left * 10), RoundInt(top * 10), RoundInt((left + width * a) * 10),
            RoundInt((top + height * e) * 10)};
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top < r.Bottom) std::swap(r.Top, r.Bottom);
    return r;
}

TRect TQCMIBuilder::CloseSeams(TRect r, const std::vector<TRect>& drawn) {
    for (const TRect& l : drawn) {
        // Rows shared: a one-pixel gap between the sides closes.
        if (r.Top < l.Bottom && l.Top < r.Bottom) {
            if (r.Left == l.Right + 1) r.Left = l.Right;
            if (l.Left == r.Right + 1) r.Right = l.Left;
        }
        if (r.Left < l.Right && l.Left < r.Right) {
            if (r.Top == l.Bottom + 1) r.Top = l.Bottom;
            if (l.Top == r.Bottom + 1) r.Bottom = l.Top;
        }
    }
    return r;
}

bool TQCMIBuilder::LoadSourceImage(const std::string& fileName, QImage& image, std::string& error) {
    const std::string ext = Upper(ExtractFileExt(fileName));
    error.clear();
    image = QImage();
    platform::TBitmap32 bitmap;
    if (ext == ".JPG" || ext == ".JPEG") {
        platform::TPixelFormat format = platform::TPixelFormat::pf24bit;
        if (!platform::LoadJpegToBitmap(bitmap, format, fileName, false, 0)) {
            error = "Unable to read the JPEG file";
            return false;
        }
    } else if (ext == ".PCX") {
        if (!platform::LoadPcxFile(bitmap, fileName, &error)) return false;
    } else {
        if (ext == ".BMP" && ReadPlainBmp24(fileName, image)) return true;
        QImageReader reader(QString::fromStdString(platform::NativePath(fileName)));
        image = reader.read();
        if (image.isNull()) {
            error = reader.errorString().toStdString();
            return false;
        }
        image = Encodable(std::move(image));
        return true;
    }
    image = Encodable(std::move(bitmap.Image()));
    return true;
}

const char* const TQCMIBuilder::kTooLargeText =
    "The photos make more image data than a CMI file can hold (2 GB); build them in smaller sets";

// --- the build ---------------------------------------------------------------------

void TQCMIBuilder::Report(int value, const std::string& message) {
    ProgressValue = value;
    if (Progress) Progress(this, kTitle, value, message);
}

bool TQCMIBuilder::Fail(const std::string& text) {
    ErrorText = text;
    return false;
}

bool TQCMIBuilder::Build(bool overwrite) {
    Release();
    ErrorText.clear();
    ProgressValue = 0;
    bool ok = false;
    try {
        ok = Run(overwrite);
    } catch (const std::bad_alloc&) {
        ok = Fail("Insufficient memory");
    } catch (const std::exception& e) {
        ok = Fail(e.what());
    }
    Release();
    if (Progress) Progress(this, "", 0, "");
    return ok;
}

void TQCMIBuilder::Release() {
    if (CacheFile) {
        delete static_cast<platform::File*>(CacheFile);
        CacheFile = nullptr;
    }
    for (const std::string& name : {TempImage, ImageCache, OutputTemp})
        if (!name.empty()) platform::DeleteFile(name);
    for (const ImageRecord& r : Images)
        if (!r.Thumbnail.empty()) platform::DeleteFile(r.Thumbnail);
    TempImage.clear();
    ImageCache.clear();
    OutputTemp.clear();
    Images.clear();
    Index.clear();
    Index.shrink_to_fit();
}

bool TQCMIBuilder::Run(bool overwrite) {
    // 1. Parameters.
    Report(0, "Verifying build parameters...");
    Target = TrimBlanks(TargetFileName);
    std::string error;
    if (Target.empty()) error = "CMI file target not specified";
    if (MaxMosaicWidth < 2 * MinMosaicWidth) error = "Mosaic maximum width should be at least twice the minimum width";
    if (MaxMosaicHeight < 2 * MinMosaicHeight)
        error = "Mosaic maximum height should be at least twice the minimum height";
    if (!error.empty()) return Fail(error);

    // 2. Sources and work file names.
    Report(1, "Verifying source files...");
    if (platform::FileExists(Target) && !overwrite) return Fail("Target file already exists");
    const std::string folder = ExtractFilePath(Target);
    if (!folder.empty() && !platform::ForceDirectories(folder)) return Fail("Unable to create target directory");
    const std::string work = folder.empty() ? std::string("./") : folder;
    TempImage = MakeUniqueFileName(work, "CMIBuilderImage", "jpg", true);
    ImageCache = MakeUniqueFileName(work, "CMIBuilderImageCache", "$tmp", true);
    Images.assign(SourceFiles.size(), ImageRecord{});
    for (size_t n = 0; n < SourceFiles.size(); ++n) {
        if (CompositesWanted())
            Images[n].Thumbnail = MakeUniqueFileName(work, "CMIBuilderCompMosaic" + std::to_string(n + 1), "jpg", true);
        Images[n].WorldFile = FindWorldFile(SourceFiles[n]);
        if (Images[n].WorldFile.empty())
            return Fail(SourceFiles[n] + " does not have an associated world file.");
    }

    // 3. Workspace.
    Report(3, "Initializing build workspace...");
    HaveBounds = false;
    SetBounds = TRect{0, 0, 0, 0};
    ImageStreamSize = 0;
    CompositeCount = 0;
    for (CompositeRecord& c : Composites) c = CompositeRecord{};
    auto* cache = new platform::File();
    CacheFile = cache;
    // Made empty, then opened for writing the tiles and reading them back.
    if (ImageCache.empty() || !cache->Open(ImageCache, platform::File::ForCreate) || !cache->Close() ||
        !cache->Open(ImageCache, platform::File::ForReadWrite))
        return Fail("Unable to create temporary work files in destination directory");

    // 4. World files and the directory.
    Report(4, "Loading world files...");
    for (ImageRecord& r : Images)
        if (!ReadWorldFile(r.WorldFile, r.A, r.E, r.C, r.F)) return Fail("Failed to import " + r.WorldFile);
    Index.assign(20 * SourceFiles.size(), 0);
    for (size_t n = 0; n < SourceFiles.size(); ++n)
        for (int k = 0; k < 4; ++k) Put32(Index, 20 * n + size_t(4 * k), -1);

    // 5. The images.
    Report(7, "Resize/clipping/appending images...");
    std::string tileError;
    for (size_t q = 0; q < SourceFiles.size(); ++q) {
        QImage image;
        std::string loadError;
        // The file's sizes are 16-bit.
        if (!LoadSourceImage(SourceFiles[q], image, loadError) || image.isNull() || image.width() > 65535 ||
            image.height() > 65535)
            return Fail("Failed to load source image (" + SourceFiles[q] + ")");
        // Past the format's offsets the build stops at once: what follows
        // could not be found in the file.
        if (!ProcessImage(q, image, tileError) && tileError == kTooLargeText) return Fail(tileError);
        if (int64_t(Index.size()) > OffsetLimit) return Fail(kTooLargeText);
    }
    if (!tileError.empty()) return Fail(tileError);

    // 6. The directory with bounds and block offsets.
    for (size_t n = 0; n < Images.size(); ++n) {
        const TRect& b = Images[n].Bounds;
        Put32(Index, 20 * n, b.Left);
        Put32(Index, 20 * n + 4, b.Top);
        Put32(Index, 20 * n + 8, b.Right);
        Put32(Index, 20 * n + 12, b.Bottom);
        Put32(Index, 20 * n + 16, Images[n].BlockOffset);
    }

    // 7. Composites.
    if (CompositesWanted()) {
        Report(ProgressValue, "Building composites... ");
        if (!BuildComposites()) return false;
    }

    // 8. The file, written beside the target and renamed over it when complete.
    const std::string failed = "Failed to create output file (" + Target + ")...";
    Report(98, "Creating compiled map image file (" + Target + ")...");
    if (!cache->Flush()) return Fail(failed);
    std::vector<uint8_t> head(96, 0);
    Put32(head, 0, kCMIMagic);
    Put32(head, 16, SetBounds.Left);
    Put32(head, 20, SetBounds.Top);
    Put32(head, 24, SetBounds.Right);
    Put32(head, 28, SetBounds.Bottom);
    Put32(head, 32, static_cast<int32_t>(SourceFiles.size()));
    Put32(head, 36, CompositeCount);
    Put32(head, 40, TransparentColor);
    for (int k = 0; k < 4; ++k) {
        const size_t at = 44 + 12 * size_t(k);
        Put16(head, at, Composites[k].Width);
        Put16(head, at + 2, Composites[k].Height);
        Put32(head, at + 4, Composites[k].Size);
        Put32(head, at + 8, Composites[k].Offset);
    }
    Put32(head, 92, static_cast<int64_t>(Index.size()));
    // A name of its own beside the target, made exclusively: no file of the
    // user's is truncated, or deleted when the build fails.
    OutputTemp = platform::CreateTempFileBeside(Target);
    platform::File out;
    if (OutputTemp.empty() || !out.Open(OutputTemp, platform::File::ForCreate) || !out.Write(head.data(), head.size()) ||
        !out.Write(Index.data(), Index.size()))
        return Fail(failed);
    std::vector<uint8_t> chunk(size_t(1) << 20);
    for (int64_t at = 0; at < ImageStreamSize;) {
        const int64_t n = cache->ReadAt(at, chunk.data(), size_t(std::min<int64_t>(ImageStreamSize - at, int64_t(chunk.size()))));
        if (n <= 0 || !out.Write(chunk.data(), size_t(n))) return Fail(failed);
        at += n;
    }
    if (!out.Flush() || !out.Close() || !platform::RenameFile(OutputTemp, Target)) return Fail(failed);
    OutputTemp.clear();
    Report(100, "");
    return true;
}

bool TQCMIBuilder::ProcessImage(size_t q, const QImage& image, std::string& tileError) {
    platform::File& cache = Cache(CacheFile);
    ImageRecord& rec = Images[q];
    const int W = image.width(), H = image.height();
    const int L = LevelCount(W, H, MinMosaicWidth, MinMosaicHeight);
    rec.Bounds = ImageBounds(W, H, rec.A, rec.E, rec.C, rec.F);
    if (!HaveBounds) {
        SetBounds = rec.Bounds;
        HaveBounds = true;
    } else {
        SetBounds.Left = std::min(SetBounds.Left, rec.Bounds.Left);
        SetBounds.Right = std::max(SetBounds.Right, rec.Bounds.Right);
        SetBounds.Top = std::max(SetBounds.Top, rec.Bounds.Top);
        SetBounds.Bottom = std::min(SetBounds.Bottom, rec.Bounds.Bottom);
    }
    const size_t blockStart = Index.size();
    rec.BlockOffset = static_cast<int32_t>(blockStart - 20 * SourceFiles.size());

    // The level records.
    struct Level {
        int Width, Height, Rows, Columns;
    };
    std::vector<Level> levels;
    Index.resize(blockStart + 2 + 12 * size_t(L), 0);
    Put16(Index, blockStart, L);
    int64_t tableOffset = 0;
    for (int j = 0; j < L; ++j) {
        const double div = std::pow(8.0, j);
        Level lv;
        lv.Width = std::max(1, RoundInt(W / div));
        lv.Height = std::max(1, RoundInt(H / div));
        lv.Columns = std::max(1, lv.Width / MaxMosaicWidth);
        lv.Rows = std::max(1, lv.Height / MaxMosaicHeight);
        const size_t at = blockStart + 2 + 12 * size_t(j);
        Put16(Index, at, lv.Width);
        Put16(Index, at + 2, lv.Height);
        Put16(Index, at + 4, lv.Rows);
        Put16(Index, at + 6, lv.Columns);
        Put32(Index, at + 8, tableOffset);
        tableOffset += 4 * (int64_t(lv.Columns) * lv.Rows + 1);
        levels.push_back(lv);
    }

    // The tiles, level by level, column by column, each column top down.
    const int a = 7;
    const double t = (95.0 - a) / double(SourceFiles.size());
    const int quality = 100 - Compression;
    std::vector<uint8_t> jpeg;
    const TPixels source = TPixels::Of(image);
    QImage scaled; // the level image below the first; the last one makes the thumbnail
    for (int j = 0; j < L; ++j) {
        const Level& lv = levels[size_t(j)];
        if (j > 0) scaled = Reduced(source, lv.Width, lv.Height);
        const TPixels level = j == 0 ? source : TPixels::Of(scaled);
        const int tw = lv.Width / lv.Columns, th = lv.Height / lv.Rows;
        for (int c = 0; c < lv.Columns; ++c) {
            const int k = j + 1, col = c + 1;
            Report(a + static_cast<int>(std::lround((double(q)) * t + t / (lv.Columns * L) * (lv.Columns * k + col))),
                   "Processing image " + std::to_string(q + 1) + " (Mosaic " + std::to_string(k) + ":" +
                       std::to_string(c * lv.Rows + 1) + ")");
            for (int r = 0; r < lv.Rows; ++r) {
                Append32(Index, ImageStreamSize);
                // Encoded where it lies in the level image; the last column and row take the rest.
                const int x = c * tw, y = r * th;
                const int w = c == lv.Columns - 1 ? lv.Width - x : tw, h = r == lv.Rows - 1 ? lv.Height - y : th;
                if (!platform::EncodeJpegRows(level.At(x, y), level.Stride, w, h, level.Layout, quality, GrayScale,
                                              jpeg)) {
                    tileError = "Error saving temporary mosaic image";
                    continue;
                }
                // The offset just past the tile is stored too.
                if (ImageStreamSize + int64_t(jpeg.size()) > OffsetLimit) {
                    tileError = kTooLargeText;
                    return false;
                }
                if (!cache.Write(jpeg.data(), jpeg.size())) {
                    tileError = "Failed to append image block";
                    continue;
                }
                ImageStreamSize += static_cast<int64_t>(jpeg.size());
            }
        }
        Append32(Index, ImageStreamSize);
    }

    // The thumbnail for the composites: the image at the smallest level's
    // size, which is that level's image.
    if (CompositesWanted()) {
        const TPixels thumb = L > 1 ? TPixels::Of(scaled) : source;
        if (!platform::EncodeJpegRows(thumb.First, thumb.Stride, thumb.Width, thumb.Height, thumb.Layout, quality,
                                      false, jpeg) ||
            !platform::WriteFileSafely(rec.Thumbnail,
                                       std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size())))
            tileError = "Error saving temporary mosaic image";
    }
    return tileError.empty();
}

bool TQCMIBuilder::BuildComposites() {
    platform::File& cache = Cache(CacheFile);
    const double setW = double(SetBounds.Right) - SetBounds.Left, setH = double(SetBounds.Top) - SetBounds.Bottom;
    if (!(setW > 0) || !(setH > 0)) return Fail("Failed to load composite layer (the set has no area)");
    for (int k = 0; k < 4; ++k) {
        const int w = std::max(1, RoundInt(CompositeMaxWidth / std::pow(2.0, k)));
        const int h = std::clamp(RoundInt(w * setH / setW), 1, 65535);
        platform::TBitmap32 layer(w, h);
        layer.Clear(platform::Color32(TransparentColor));
        const double sx = w / setW, sy = h / setH;
        std::vector<TRect> drawn;
        {
            QPainter painter(&layer.Image());
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            for (const ImageRecord& r : Images) {
                platform::TBitmap32 thumb;
                platform::TPixelFormat format = platform::TPixelFormat::pf24bit;
                if (!platform::LoadJpegToBitmap(thumb, format, r.Thumbnail, false, 0))
                    return Fail("Failed to load composite layer (" + r.Thumbnail + ")");
                TRect rect;
                rect.Left = RoundInt((double(r.Bounds.Left) - SetBounds.Left) * sx);
                rect.Top = RoundInt((double(SetBounds.Top) - r.Bounds.Top) * sy);
                rect.Right = rect.Left + RoundInt((double(r.Bounds.Right) - r.Bounds.Left) * sx);
                rect.Bottom = rect.Top + RoundInt((double(r.Bounds.Top) - r.Bounds.Bottom) * sy);
                rect = CloseSeams(rect, drawn);
                drawn.push_back(rect);
                painter.drawImage(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top),
                                  thumb.Image());
            }
        }
        if (!platform::SaveBitmapFile(layer, TempImage))
            return Fail("Failed to load composite layer (Unable to write " + TempImage + ")");
        // The whole file is read back, however large the layer.
        platform::File in;
        std::vector<uint8_t> bytes;
        if (in.Open(TempImage, platform::File::ForRead)) {
            bytes.resize(static_cast<size_t>(std::max<int64_t>(in.Size(), 0)));
            if (in.ReadAt(0, bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) bytes.clear();
        }
        in.Close();
        platform::DeleteFile(TempImage);
        if (bytes.empty()) return Fail("Failed to load composite layer (Unable to read " + TempImage + ")");
        if (ImageStreamSize + int64_t(bytes.size()) > OffsetLimit) return Fail(kTooLargeText);
        if (!cache.Write(bytes.data(), bytes.size())) return Fail("Failed to append image block");
        Composites[k] = CompositeRecord{static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                                        static_cast<int32_t>(bytes.size()), static_cast<int32_t>(ImageStreamSize)};
        ImageStreamSize += static_cast<int64_t>(bytes.size());
    }
    CompositeCount = 4;
    for (ImageRecord& r : Images) {
        platform::DeleteFile(r.Thumbnail);
        r.Thumbnail.clear();
    }
    return true;
}
