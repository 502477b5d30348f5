#include "platform/gui/Printer.h"
#include "platform/gui/QtConvert.h"

#include <QDir>
#include <QFont>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/TempBeside.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

namespace platform {

namespace {

using platform::ToQ;
using platform::FromQ;

const char* const kPdfPrinterName = "Print to PDF";

TPrinter* g_installed = nullptr;
PrinterDialogAnswer g_printerAnswer;
FontDialogAnswer g_fontAnswer;

// The PDF engine embeds every image it is given as a JPEG (plus a mask when
// any pixel is not opaque), at a cost for each image and for each pixel. So
// a part is looked at in cells of kCellWidth x kBandHeight from its corner:
// cells of one opaque colour go as one pixel stretched over their place,
// without loss (one image per colour for the whole document); cells whose
// rows are each of one colour (a line across, as a border draws) go as one
// column of pixels stretched across them, without loss; the rest of each
// band goes as pieces over the bitmap's own pixels, which join the pieces
// beside them and then the rows below them into as few images as their
// places allow.
constexpr int kCellWidth = 16;
constexpr int kBandHeight = 128;
// A gap of one-colour cells this narrow between two pieces of a band costs
// less inside the image than as a further image.
constexpr int kBridgedGap = 96;
// Joined images stay within what every JPEG encoder takes and a page
// describer handles with ease; past it a row goes on as a new image.
constexpr int kMostJoined = 8192;
// The print engine's key of the queue options the print dialog sets (Qt's
// own, not in its public headers).
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// A PDF ends with its "%%EOF" marker (and at most a line end after it).
bool PdfIsComplete(const std::string& fileName)
{
    File f;
    const int64_t size = f.Open(fileName, File::ForRead) ? f.Size() : -1;
    if (size < 16)
        return false;
    char tail[16];
    if (f.ReadAt(size - 16, tail, sizeof tail) != 16)
        return false;
    return std::string_view(tail, sizeof tail).find("%%EOF") != std::string_view::npos;
}

struct CellLook {
    uint32_t first = 0;
    uint32_t differ = 0; // some pixel differs from the first where non-zero
    uint32_t across = 0; // some row is not one colour where non-zero
    uint32_t link = 0;   // some row's last pixel differs from the next cell's first where non-zero
};

} // namespace

TPrinter* Printer()
{
    if (g_installed)
        return g_installed;
    static std::unique_ptr<TQtPrinter> qt = std::make_unique<TQtPrinter>();
    return qt.get();
}

void SetPrinter(TPrinter* printer) { g_installed = printer; }
void SetPrinterDialogAnswer(PrinterDialogAnswer answer) { g_printerAnswer = std::move(answer); }
void SetFontDialogAnswer(FontDialogAnswer answer) { g_fontAnswer = std::move(answer); }

struct TQtPrinter::State {
    std::unique_ptr<QPrinter> printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    std::unique_ptr<QPainter> painter;
    // The one-pixel images of the document's single-colour parts, by pixel:
    // the same image each time, so the PDF holds it once.
    QHash<uint32_t, QImage> colours;
    // Opaque pieces of one bitmap waiting to go as few images: runs, each
    // extended by the pieces drawn right of it, until they go (then a run
    // right below another with the same columns joins it). The image shares
    // the bitmap's pixels, so they stay as they were drawn whatever the
    // bitmap does next.
    struct Piece {
        QRect part, target;
    };
    QImage joinedPixels;
    std::vector<Piece> runs;
    // The cells of whole rows of one bitmap, from its left edge: the rows
    // of the tiles being drawn (the bitmap unchanged since: same cache key).
    struct RowLook {
        qint64 key = 0;
        int top = 0, height = 0, columns = 0;
        bool opaque = false;
        std::vector<CellLook> cells;
    } rows;
    QStringList system;
    QString pdfFile;
    QString paperJobFile; // tests: where a paper printer's jobs land
    // A document for a paper printer is held until it is complete and only
    // then drawn on the printer: Qt's queue engine cannot cancel a job, and
    // ending its painter hands whatever it holds to the queue. The images
    // share the bitmaps' pixels (a bitmap drawn on afterwards detaches).
    struct Held {
        QRect target, part;
        QImage pixels; // null for a text
        QPoint at;
        QString text;
        QFont font;
        QColor colour;
    };
    std::vector<Held> held;
    bool holding = false;
    // The PDF of the document being printed: written beside the chosen file
    // and renamed over it only when the document is complete, so a print
    // that fails leaves the file before it as it was.
    std::string pdfTemp;

    // The temporary PDF goes (when it was not renamed) and the printer
    // writes to the chosen file's name again.
    void DropPdfTemp()
    {
        if (pdfTemp.empty())
            return;
        DeleteFile(pdfTemp);
        pdfTemp.clear();
        printer->setOutputFileName(pdfFile);
    }
    // The same printer made again, with the same settings: those of the
    // page and the ones the user chose in the print dialog.
    void RenewPrinter()
    {
        auto fresh = std::make_unique<QPrinter>(QPrinter::HighResolution);
        fresh->setOutputFormat(printer->outputFormat());
        if (printer->outputFormat() == QPrinter::NativeFormat)
            fresh->setPrinterName(printer->printerName());
        fresh->setResolution(printer->resolution());
        fresh->setFullPage(printer->fullPage());
        fresh->setPageLayout(printer->pageLayout());
        fresh->setDocName(printer->docName());
        fresh->setCreator(printer->creator());
        fresh->setOutputFileName(printer->outputFileName());
        fresh->setCopyCount(printer->copyCount());
        fresh->setCollateCopies(printer->collateCopies());
        fresh->setDuplex(printer->duplex());
        fresh->setColorMode(printer->colorMode());
        fresh->setPageOrder(printer->pageOrder());
        fresh->setPaperSource(printer->paperSource());
        fresh->setFontEmbeddingEnabled(printer->fontEmbeddingEnabled());
        fresh->setPdfVersion(printer->pdfVersion());
        // The queue's own options from the dialog (for a paper printer).
        fresh->printEngine()->setProperty(kCupsOptions, printer->printEngine()->property(kCupsOptions));
        printer = std::move(fresh);
    }
    bool BeginPainter();
    void PaintImage(const QRect& target, const QImage& pixels, const QRect& part);
    void PaintText(const Held& text);
    void DrawPiece(const Piece& piece);
    void DrawColour(const QRect& target, uint32_t pixel);
    void DrawRows(const QImage& pixels, const QRect& part, const QRect& target);
    bool JoinedOverlaps(const QRect& target) const;
    void FlushJoined();
    void Join(const QImage& pixels, const Piece& piece);
    bool LookAlongRows(const QImage& pixels, const QRect& part);
};

TQtPrinter::TQtPrinter() : state_(new State)
{
    state_->system = QPrinterInfo::availablePrinterNames();
    state_->pdfFile = QDir::home().filePath("Brakon Map.pdf");
    state_->printer->setPageSize(QPageSize(QPageSize::A4));
    state_->printer->setFullPage(false);
    // The system's default printer, else the PDF printer.
    const QString preferred = QPrinterInfo::defaultPrinterName();
    const qsizetype i = state_->system.indexOf(preferred);
    SetPrinterIndex(i >= 0 && !preferred.isEmpty() ? static_cast<int>(i) : static_cast<int>(state_->system.size()));
}

TQtPrinter::~TQtPrinter()
{
    state_->held.clear();
    if (state_->painter) {
        state_->painter->end();
        state_->painter.reset();
    }
    state_->DropPdfTemp();
    delete state_;
}

QPrinter* TQtPrinter::Device() const { return state_->printer.get(); }

std::vector<std::string> TQtPrinter::Printers()
{
    std::vector<std::string> names;
    for (const QString& n : state_->system)
        names.push_back(FromQ(n));
    names.push_back(kPdfPrinterName);
    return names;
}

void TQtPrinter::SetPrinterIndex(int index)
{
    const int count = static_cast<int>(state_->system.size()) + 1;
    if (index < 0 || index >= count) {
        index_ = -1;
        return;
    }
    index_ = index;
    if (index < count - 1 && !state_->paperJobFile.isEmpty()) {
        state_->printer->setOutputFormat(QPrinter::PdfFormat);
        state_->printer->setOutputFileName(state_->paperJobFile);
    } else if (index < count - 1) {
        state_->printer->setOutputFormat(QPrinter::NativeFormat);
        state_->printer->setPrinterName(state_->system[index]);
    } else {
        state_->printer->setOutputFormat(QPrinter::PdfFormat);
        state_->printer->setOutputFileName(state_->pdfFile);
    }
}

bool TQtPrinter::Landscape() const
{
    return state_->printer->pageLayout().orientation() == QPageLayout::Landscape;
}

void TQtPrinter::SetLandscape(bool value)
{
    state_->printer->setPageOrientation(value ? QPageLayout::Landscape : QPageLayout::Portrait);
}

TPrinterCaps TQtPrinter::Caps()
{
    TPrinterCaps caps;
    if (index_ < 0)
        return caps;
    const QRectF paper = state_->printer->paperRect(QPrinter::DevicePixel);
    const QRectF page = state_->printer->pageRect(QPrinter::DevicePixel);
    caps.PhysicalWidth = qRound(paper.width());
    caps.PhysicalHeight = qRound(paper.height());
    caps.PhysicalOffsetX = qRound(page.left() - paper.left());
    caps.PhysicalOffsetY = qRound(page.top() - paper.top());
    // Qt has one resolution for both directions.
    caps.LogPixelsX = caps.LogPixelsY = state_->printer->resolution();
    return caps;
}

bool TQtPrinter::State::BeginPainter()
{
    auto p = std::make_unique<QPainter>();
    if (!p->begin(printer.get()))
        return false;
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    colours.clear();
    runs.clear();
    joinedPixels = QImage();
    rows = {};
    painter = std::move(p);
    return true;
}

bool TQtPrinter::BeginDoc()
{
    if (index_ < 0 || Printing())
        return false;
    state_->printer->setDocName(ToQ(Title));
    if (!PdfPrinter()) {
        if (!state_->printer->isValid())
            return false;
        state_->held.clear();
        state_->holding = true;
        return true;
    }
    state_->pdfTemp = CreateTempFileBeside(FromQ(state_->pdfFile));
    if (state_->pdfTemp.empty())
        return false;
    state_->printer->setOutputFileName(QString::fromStdString(NativePath(state_->pdfTemp)));
    if (!state_->BeginPainter()) {
        state_->DropPdfTemp();
        return false;
    }
    return true;
}

bool TQtPrinter::EndDoc()
{
    if (state_->holding) {
        // The document is complete: now it goes to the printer.
        state_->holding = false;
        std::vector<State::Held> held = std::move(state_->held);
        state_->held.clear();
        if (!state_->BeginPainter())
            return false;
        for (const State::Held& h : held)
            if (h.pixels.isNull())
                state_->PaintText(h);
            else
                state_->PaintImage(h.target, h.pixels, h.part);
    }
    if (!state_->painter)
        return false;
    state_->FlushJoined();
    const bool active = state_->painter->isActive();
    const bool ended = state_->painter->end();
    state_->painter.reset();
    state_->colours.clear();
    state_->joinedPixels = QImage();
    state_->rows = {};
    bool ok = active && ended && state_->printer->printerState() != QPrinter::Error;
    if (!state_->pdfTemp.empty()) {
        // Qt does not report a write that failed: the file must end as a
        // complete PDF does before it may replace the chosen one.
        const bool complete = PdfIsComplete(state_->pdfTemp);
        ok = ok && complete && RenameFile(state_->pdfTemp, FromQ(state_->pdfFile));
        state_->DropPdfTemp();
        // Qt's PDF writer keeps a failed write's state for every document
        // after it: the next print starts on a fresh printer.
        if (!complete)
            state_->RenewPrinter();
    }
    return ok;
}

void TQtPrinter::AbortDoc()
{
    if (state_->holding) {
        // Nothing of it reached the printer.
        state_->holding = false;
        state_->held.clear();
        return;
    }
    if (!state_->painter)
        return;
    // The PDF printer: Qt's PDF writer cannot cancel, and ends its file,
    // which is the temporary one and goes.
    state_->printer->abort();
    state_->painter->end();
    state_->painter.reset();
    state_->colours.clear();
    state_->runs.clear();
    state_->joinedPixels = QImage();
    state_->rows = {};
    state_->DropPdfTemp();
    // The next document starts on a fresh printer, not an aborted one.
    state_->RenewPrinter();
}

bool TQtPrinter::Printing() const { return state_->painter != nullptr || state_->holding; }

namespace {

// One pass over a part of a bitmap: whether every pixel is opaque, and for
// each cell its first pixel, whether all its pixels are that one, whether each
// of its rows is one colour and whether those rows go on into the next cell
// (cells by bands, columns across). Whole cells keep their findings in vector
// registers' worth of bits per cell until the band ends, so each row costs a
// few vector operations per cell.
bool LookAtCells(const QImage& image, const QRect& part, int columns, std::vector<CellLook>& cells)
{
    const qsizetype stride = image.bytesPerLine() / 4;
    const auto* top = reinterpret_cast<const uint32_t*>(image.constBits()) + part.top() * stride + part.left();
    const int w = part.width(), h = part.height();
    const int whole = w / kCellWidth;
    uint32_t alpha = 0xFF000000u;
#if defined(__SSE2__)
    static_assert(kCellWidth == 16, "four vectors of four pixels a cell");
    struct Lanes {
        __m128i differ, across, first;
    };
    std::vector<Lanes> lanes(static_cast<size_t>(whole));
    __m128i opaque = _mm_set1_epi32(-1);
#endif
    for (int y0 = 0; y0 < h; y0 += kBandHeight) {
        const int y1 = std::min(h, y0 + kBandHeight);
        CellLook* band = cells.data() + (y0 / kBandHeight) * columns;
        const uint32_t* firstLine = top + y0 * stride;
        for (int c = 0; c < columns; ++c)
            band[c].first = firstLine[c * kCellWidth];
#if defined(__SSE2__)
        for (int c = 0; c < whole; ++c) {
            lanes[c].differ = lanes[c].across = _mm_setzero_si128();
            lanes[c].first = _mm_set1_epi32(static_cast<int>(band[c].first));
        }
#endif
        for (int y = y0; y < y1; ++y) {
            const uint32_t* line = top + y * stride;
#if defined(__SSE2__)
            for (int c = 0; c < whole; ++c) {
                const uint32_t* cell = line + c * kCellWidth;
                const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell));
                const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 4));
                const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 8));
                const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 12));
                opaque = _mm_and_si128(opaque, _mm_and_si128(_mm_and_si128(v0, v1), _mm_and_si128(v2, v3)));
                Lanes& l = lanes[c];
                const __m128i f = l.first;
                l.differ = _mm_or_si128(l.differ, _mm_or_si128(_mm_or_si128(_mm_xor_si128(v0, f), _mm_xor_si128(v1, f)),
                                                                 _mm_or_si128(_mm_xor_si128(v2, f), _mm_xor_si128(v3, f))));
                const __m128i r = _mm_shuffle_epi32(v0, 0); // the row's first pixel in every lane
                l.across = _mm_or_si128(l.across, _mm_or_si128(_mm_or_si128(_mm_xor_si128(v0, r), _mm_xor_si128(v1, r)),
                                                                 _mm_or_si128(_mm_xor_si128(v2, r), _mm_xor_si128(v3, r))));
            }
#else
            for (int c = 0; c < whole; ++c) {
                const uint32_t* cell = line + c * kCellWidth;
                uint32_t d = 0, a = 0;
                for (int x = 0; x < kCellWidth; ++x) {
                    alpha &= cell[x];
                    d |= cell[x] ^ band[c].first;
                    a |= cell[x] ^ cell[0];
                }
                band[c].differ |= d;
                band[c].across |= a;
            }
#endif
            for (int c = 0; c + 1 < columns; ++c)
                band[c].link |= line[(c + 1) * kCellWidth - 1] ^ line[(c + 1) * kCellWidth];
            if (whole < columns) {
                const uint32_t f = band[whole].first, r = line[whole * kCellWidth];
                uint32_t d = 0, a = 0;
                for (int x = whole * kCellWidth; x < w; ++x) {
                    alpha &= line[x];
                    d |= line[x] ^ f;
                    a |= line[x] ^ r;
                }
                band[whole].differ |= d;
                band[whole].across |= a;
            }
        }
#if defined(__SSE2__)
        const auto any = [](__m128i v) {
            return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF ? 1u : 0u;
        };
        for (int c = 0; c < whole; ++c) {
            band[c].differ = any(lanes[c].differ);
            band[c].across = any(lanes[c].across);
        }
#endif
    }
#if defined(__SSE2__)
    alpha &= static_cast<uint32_t>(_mm_cvtsi128_si32(opaque)) & static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(opaque, 4))) &
             static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(opaque, 8))) &
             static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(opaque, 12)));
#endif
    return (alpha & 0xFF000000u) == 0xFF000000u;
}

// The same stretch: b's size over its source as a's (exact, no rounding).
bool SameScale(const QRect& aPart, const QRect& aTarget, const QRect& bPart, const QRect& bTarget)
{
    return qint64(bTarget.width()) * aPart.width() == qint64(aTarget.width()) * bPart.width() &&
           qint64(bTarget.height()) * aPart.height() == qint64(aTarget.height()) * bPart.height();
}

} // namespace

void TQtPrinter::State::DrawPiece(const Piece& piece)
{
    const qsizetype stride = joinedPixels.bytesPerLine() / 4;
    const auto* top =
        reinterpret_cast<const uint32_t*>(joinedPixels.constBits()) + piece.part.top() * stride + piece.part.left();
    painter->drawImage(piece.target, QImage(reinterpret_cast<const uchar*>(top), piece.part.width(),
                                            piece.part.height(), joinedPixels.bytesPerLine(), QImage::Format_RGB32));
}

void TQtPrinter::State::DrawColour(const QRect& target, uint32_t pixel)
{
    QImage& one = colours[pixel];
    if (one.isNull()) {
        one = QImage(1, 1, QImage::Format_RGB32);
        one.setPixel(0, 0, pixel);
    }
    const bool lossless = painter->testRenderHint(QPainter::LosslessImageRendering);
    painter->setRenderHint(QPainter::LosslessImageRendering, true);
    painter->drawImage(target, one);
    painter->setRenderHint(QPainter::LosslessImageRendering, lossless);
}

// A part whose rows are each of one colour: its first column, one pixel
// wide, stretched across the place without loss.
void TQtPrinter::State::DrawRows(const QImage& pixels, const QRect& part, const QRect& target)
{
    const qsizetype stride = pixels.bytesPerLine() / 4;
    const auto* top = reinterpret_cast<const uint32_t*>(pixels.constBits()) + part.top() * stride + part.left();
    const QImage column(reinterpret_cast<const uchar*>(top), 1, part.height(), pixels.bytesPerLine(),
                        QImage::Format_RGB32);
    const bool lossless = painter->testRenderHint(QPainter::LosslessImageRendering);
    painter->setRenderHint(QPainter::LosslessImageRendering, true);
    painter->drawImage(target, column);
    painter->setRenderHint(QPainter::LosslessImageRendering, lossless);
}

bool TQtPrinter::State::LookAlongRows(const QImage& pixels, const QRect& part)
{
    // Tiles of a wider bitmap, on the cell grid from its left edge; not
    // while a painter may still change the pixels.
    if (pixels.paintingActive() || part.width() >= pixels.width() || part.left() % kCellWidth != 0 ||
        (part.width() % kCellWidth != 0 && part.right() != pixels.width() - 1))
        return false;
    if (rows.key != pixels.cacheKey() || rows.top != part.top() || rows.height != part.height()) {
        rows.key = pixels.cacheKey();
        rows.top = part.top();
        rows.height = part.height();
        rows.columns = (pixels.width() + kCellWidth - 1) / kCellWidth;
        const int bands = (part.height() + kBandHeight - 1) / kBandHeight;
        rows.cells.assign(static_cast<size_t>(rows.columns) * bands, CellLook{});
        rows.opaque = LookAtCells(pixels, QRect(0, part.top(), pixels.width(), part.height()), rows.columns, rows.cells);
    }
    return rows.opaque; // else each part is looked at alone, for its own alpha
}

bool TQtPrinter::State::JoinedOverlaps(const QRect& target) const
{
    return std::any_of(runs.begin(), runs.end(), [&](const Piece& p) { return p.target.intersects(target); });
}

// The runs go, top to bottom: each joins the one right above it when it
// spans the same columns at the same stretch.
void TQtPrinter::State::FlushJoined()
{
    std::sort(runs.begin(), runs.end(), [](const Piece& a, const Piece& b) {
        return a.part.top() != b.part.top() ? a.part.top() < b.part.top() : a.part.left() < b.part.left();
    });
    std::vector<Piece> blocks;
    for (const Piece& run : runs) {
        const auto above = std::find_if(blocks.begin(), blocks.end(), [&](const Piece& b) {
            return run.part.left() == b.part.left() && run.part.right() == b.part.right() &&
                   run.part.top() == b.part.bottom() + 1 && run.target.left() == b.target.left() &&
                   run.target.right() == b.target.right() && run.target.top() == b.target.bottom() + 1 &&
                   SameScale(b.part, b.target, run.part, run.target) &&
                   b.part.height() + run.part.height() <= kMostJoined;
        });
        if (above == blocks.end()) {
            blocks.push_back(run);
        } else {
            above->part = above->part.united(run.part);
            above->target = above->target.united(run.target);
        }
    }
    for (const Piece& block : blocks)
        DrawPiece(block);
    runs.clear();
    joinedPixels = QImage();
}

// An opaque piece of a bitmap: it extends the run it lies right of (in the
// bitmap and on the page, at the same stretch), else starts one.
void TQtPrinter::State::Join(const QImage& pixels, const Piece& piece)
{
    if (!joinedPixels.isNull() && joinedPixels.constBits() != pixels.constBits())
        FlushJoined();
    for (Piece& run : runs)
        if (piece.part.left() == run.part.right() + 1 && piece.part.top() == run.part.top() &&
            piece.part.bottom() == run.part.bottom() && piece.target.left() == run.target.right() + 1 &&
            piece.target.top() == run.target.top() && piece.target.bottom() == run.target.bottom() &&
            SameScale(run.part, run.target, piece.part, piece.target) &&
            run.part.width() + piece.part.width() <= kMostJoined) {
            run.part = run.part.united(piece.part);
            run.target = run.target.united(piece.target);
            return;
        }
    if (joinedPixels.isNull())
        joinedPixels = pixels; // shares the pixels, no copy
    runs.push_back(piece);
}

void TQtPrinter::DrawImage(const TRect& dest, const TBitmap32& image, const TRect& source)
{
    const QRect target(dest.Left, dest.Top, dest.Right - dest.Left, dest.Bottom - dest.Top);
    const QRect part(source.Left, source.Top, source.Right - source.Left, source.Bottom - source.Top);
    if (state_->holding) {
        const QImage& pixels = image.Image();
        // A bitmap a painter is open on may change under a shared copy: its part is copied.
        if (pixels.paintingActive())
            state_->held.push_back({target, QRect(QPoint(0, 0), part.size()), pixels.copy(part), {}, {}, {}, {}});
        else
            state_->held.push_back({target, part, pixels, {}, {}, {}, {}});
        return;
    }
    if (state_->painter)
        state_->PaintImage(target, image.Image(), part);
}

void TQtPrinter::State::PaintImage(const QRect& target, const QImage& pixels, const QRect& part)
{
    State& st = *this;
    QPainter& painter = *st.painter;
    // What waits is drawn before anything that would cover it.
    if (st.JoinedOverlaps(target))
        st.FlushJoined();
    if (pixels.format() != QImage::Format_ARGB32 || part.isEmpty() || !pixels.rect().contains(part)) {
        st.FlushJoined();
        painter.drawImage(target, pixels, part);
        return;
    }
    const int columns = (part.width() + kCellWidth - 1) / kCellWidth;
    const int bands = (part.height() + kBandHeight - 1) / kBandHeight;
    // A part of a wider bitmap (a tile) is looked at with the parts beside
    // it, once, along whole rows: memory read in order costs a fraction of
    // the same pixels read a tile's width at a time.
    std::vector<CellLook> own;
    const CellLook* cells = nullptr;
    size_t cellStride = static_cast<size_t>(columns);
    bool opaque = true;
    if (st.LookAlongRows(pixels, part)) {
        cells = st.rows.cells.data() + part.left() / kCellWidth;
        cellStride = static_cast<size_t>(st.rows.columns);
    } else {
        own.resize(static_cast<size_t>(columns) * bands);
        opaque = LookAtCells(pixels, part, columns, own);
        cells = own.data();
    }
    bool uniform = true;
    for (int b = 0; b < bands && uniform; ++b)
        for (int c = 0; c < columns && uniform; ++c) {
            const CellLook& look = cells[b * cellStride + c];
            uniform = look.differ == 0 && look.first == cells[0].first;
        }
    const uint32_t first = cells[0].first;
    if (uniform && (first >> 24) == 0)
        return; // wholly transparent: the page stays as it is
    if (uniform && opaque) {
        st.DrawColour(target, first);
        return;
    }
    if (!opaque || pixels.paintingActive()) {
        // Drawn at once, as it is: RGB32 over the bitmap's own pixels when
        // opaque (no alpha mask to scan for).
        st.FlushJoined();
        const qsizetype stride = pixels.bytesPerLine() / 4;
        const auto* top = reinterpret_cast<const uint32_t*>(pixels.constBits()) + part.top() * stride + part.left();
        painter.drawImage(target, QImage(reinterpret_cast<const uchar*>(top), part.width(), part.height(),
                                         pixels.bytesPerLine(),
                                         opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32));
        return;
    }
    // Cells are used where their edges fall on whole device pixels; else the
    // part goes whole.
    const qint64 tw = target.width(), th = target.height(), pw = part.width(), ph = part.height();
    if ((kCellWidth * tw) % pw != 0 || (kBandHeight * th) % ph != 0) {
        st.Join(pixels, {part, target});
        return;
    }
    const auto targetX = [&](int x) { return target.left() + static_cast<int>(x * tw / pw); };
    const auto targetY = [&](int y) { return target.top() + static_cast<int>(y * th / ph); };
    // Each cell: of one colour, of rows each of one colour (a line across),
    // or mixed.
    enum : char { kOneColour, kRows, kMixed };
    std::vector<char> kind(static_cast<size_t>(columns));
    for (int b = 0; b < bands; ++b) {
        const CellLook* band = cells + static_cast<size_t>(b) * cellStride;
        const int y0 = b * kBandHeight, y1 = std::min(part.height(), y0 + kBandHeight);
        for (int c = 0; c < columns; ++c)
            kind[c] = band[c].differ == 0 ? kOneColour : band[c].across == 0 ? kRows : kMixed;
        // Lines across go apart only over a width that pays for an image of
        // their own (cells each of its own rows, as detail of horizontal
        // strokes gives, stay with the detail).
        for (int c = 0; c < columns;) {
            int end = c + 1;
            if (kind[c] == kRows)
                while (end < columns && kind[end] == kRows && band[end - 1].link == 0)
                    ++end;
            if (kind[c] == kRows && (std::min(part.width(), end * kCellWidth) - c * kCellWidth) <= kBridgedGap)
                std::fill(kind.begin() + c, kind.begin() + end, kMixed);
            c = end;
        }
        // Narrow gaps between pieces go with them.
        for (int c = 0, lastMixed = -1; c < columns; ++c) {
            if (kind[c] != kMixed)
                continue;
            if (lastMixed >= 0 && c - lastMixed > 1 && (c - lastMixed - 1) * kCellWidth <= kBridgedGap)
                std::fill(kind.begin() + lastMixed + 1, kind.begin() + c, kMixed);
            lastMixed = c;
        }
        for (int c = 0; c < columns;) {
            int end = c + 1;
            while (end < columns && kind[end] == kind[c] &&
                   (kind[c] == kMixed || (kind[c] == kOneColour && band[end].first == band[c].first) ||
                    (kind[c] == kRows && band[end - 1].link == 0)))
                ++end;
            const int x0 = c * kCellWidth, x1 = std::min(part.width(), end * kCellWidth);
            const QRect to(QPoint(targetX(x0), targetY(y0)), QPoint(targetX(x1) - 1, targetY(y1) - 1));
            const QRect from(part.left() + x0, part.top() + y0, x1 - x0, y1 - y0);
            if (kind[c] == kMixed)
                st.Join(pixels, {from, to});
            else if (kind[c] == kRows)
                st.DrawRows(pixels, from, to);
            else
                st.DrawColour(to, band[c].first);
            c = end;
        }
    }
}

namespace {
QFont QtFontOf(const TFont& font)
{
    QFont f(ToQ(font.Name));
    f.setPointSizeF(font.Size > 0 ? font.Size : 8);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    return f;
}
} // namespace

void TQtPrinter::DrawText(int x, int y, const std::string& text, const TFont& font)
{
    if (!state_->painter && !state_->holding)
        return;
    State::Held h{{}, {}, {}, QPoint(x, y), ToQ(text), QFont(QtFontOf(font), state_->printer.get()),
                  QColor(font.Color & 0xFF, (font.Color >> 8) & 0xFF, (font.Color >> 16) & 0xFF)};
    if (state_->holding)
        state_->held.push_back(std::move(h));
    else
        state_->PaintText(h);
}

void TQtPrinter::State::PaintText(const Held& text)
{
    FlushJoined(); // text goes over the images drawn before it
    QPainter& p = *painter;
    p.save();
    p.setFont(text.font);
    p.setPen(text.colour);
    const QFontMetrics metrics(p.font());
    p.drawText(QPoint(text.at.x(), text.at.y() + metrics.ascent()), text.text);
    p.restore();
}

TPoint TQtPrinter::TextExtent(const std::string& text, const TFont& font)
{
    const QFontMetrics metrics(QFont(QtFontOf(font), state_->printer.get()));
    return {metrics.horizontalAdvance(ToQ(text)), metrics.height()};
}

bool TQtPrinter::SetupDialog()
{
    if (g_printerAnswer)
        if (std::optional<bool> answer = g_printerAnswer(*this))
            return *answer;
    QPrintDialog dialog(state_->printer.get());
    dialog.setObjectName("PrintSetupDialog");
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok && state_->printer->outputFormat() == QPrinter::PdfFormat) {
        state_->pdfFile = state_->printer->outputFileName();
        index_ = static_cast<int>(state_->system.size());
    } else if (ok) {
        const qsizetype i = state_->system.indexOf(state_->printer->printerName());
        if (i >= 0)
            index_ = static_cast<int>(i);
    }
    return ok;
}

std::string TQtPrinter::OutputFileName() const
{
    return PdfPrinter() ? FromQ(state_->pdfFile) : std::string();
}

void TQtPrinter::SetOutputFileName(const std::string& fileName)
{
    state_->pdfFile = ToQ(fileName);
    if (PdfPrinter())
        state_->printer->setOutputFileName(state_->pdfFile);
}

bool TQtPrinter::PdfPrinter() const
{
    if (index_ < 0)
        return false;
    if (index_ == static_cast<int>(state_->system.size()))
        return true;
    // A system printer whose queue Qt cannot reach leaves Qt printing a PDF.
    return state_->paperJobFile.isEmpty() && state_->printer->outputFormat() == QPrinter::PdfFormat;
}

void TQtPrinter::SetPaperPrinterForTests(const std::string& name, const std::string& jobFile)
{
    state_->system = QStringList{ToQ(name)};
    state_->paperJobFile = QString::fromStdString(NativePath(jobFile));
    SetPrinterIndex(0);
}

void TQtPrinter::SetResolution(int dpi) { state_->printer->setResolution(dpi); }

void TQtPrinter::SetMargins(double leftMm, double topMm, double rightMm, double bottomMm)
{
    state_->printer->setPageMargins(QMarginsF(leftMm, topMm, rightMm, bottomMm), QPageLayout::Millimeter);
}

bool RunFontDialog(TFont& font, void* parentWidget)
{
    if (g_fontAnswer)
        if (std::optional<bool> answer = g_fontAnswer(font))
            return *answer;
    QFont initial(ToQ(font.Name), font.Size);
    initial.setBold(font.Bold);
    initial.setItalic(font.Italic);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, static_cast<QWidget*>(parentWidget));
    if (!ok)
        return false;
    font.Name = FromQ(chosen.family());
    font.Size = chosen.pointSize() > 0 ? chosen.pointSize() : font.Size;
    font.Bold = chosen.bold();
    font.Italic = chosen.italic();
    return true;
}

} // namespace platform
