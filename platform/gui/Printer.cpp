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
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>
#include <memory>

#include "platform/core/CodePage.h"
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
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<QPainter> painter;
    // The one-pixel images of the document's single-colour parts, by pixel:
    // the same image each time, so the PDF holds it once.
    QHash<uint32_t, QImage> colours;
    QStringList system;
    QString pdfFile;
};

TQtPrinter::TQtPrinter() : state_(new State)
{
    state_->system = QPrinterInfo::availablePrinterNames();
    state_->pdfFile = QDir::home().filePath("Brakon Map.pdf");
    state_->printer.setPageSize(QPageSize(QPageSize::A4));
    state_->printer.setFullPage(false);
    // The system's default printer, else the PDF printer.
    const QString preferred = QPrinterInfo::defaultPrinterName();
    const qsizetype i = state_->system.indexOf(preferred);
    SetPrinterIndex(i >= 0 && !preferred.isEmpty() ? static_cast<int>(i) : static_cast<int>(state_->system.size()));
}

TQtPrinter::~TQtPrinter() { delete state_; }

QPrinter* TQtPrinter::Device() const { return &state_->printer; }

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
    if (index < count - 1) {
        state_->printer.setOutputFormat(QPrinter::NativeFormat);
        state_->printer.setPrinterName(state_->system[index]);
    } else {
        state_->printer.setOutputFormat(QPrinter::PdfFormat);
        state_->printer.setOutputFileName(state_->pdfFile);
    }
}

bool TQtPrinter::Landscape() const
{
    return state_->printer.pageLayout().orientation() == QPageLayout::Landscape;
}

void TQtPrinter::SetLandscape(bool value)
{
    state_->printer.setPageOrientation(value ? QPageLayout::Landscape : QPageLayout::Portrait);
}

TPrinterCaps TQtPrinter::Caps()
{
    TPrinterCaps caps;
    if (index_ < 0)
        return caps;
    const QRectF paper = state_->printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = state_->printer.pageRect(QPrinter::DevicePixel);
    caps.PhysicalWidth = qRound(paper.width());
    caps.PhysicalHeight = qRound(paper.height());
    caps.PhysicalOffsetX = qRound(page.left() - paper.left());
    caps.PhysicalOffsetY = qRound(page.top() - paper.top());
    // Qt has one resolution for both directions.
    caps.LogPixelsX = caps.LogPixelsY = state_->printer.resolution();
    return caps;
}

bool TQtPrinter::BeginDoc()
{
    if (index_ < 0 || state_->painter)
        return false;
    state_->printer.setDocName(ToQ(Title));
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&state_->printer))
        return false;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    state_->colours.clear();
    state_->painter = std::move(painter);
    return true;
}

bool TQtPrinter::EndDoc()
{
    if (!state_->painter)
        return false;
    const bool active = state_->painter->isActive();
    const bool ended = state_->painter->end();
    state_->painter.reset();
    state_->colours.clear();
    return active && ended && state_->printer.printerState() != QPrinter::Error;
}

bool TQtPrinter::Printing() const { return state_->painter != nullptr; }

namespace {
// One pass over a part of a bitmap: whether every pixel is opaque, and
// whether all are the same pixel.
struct PartLook {
    bool opaque = true;
    bool uniform = true;
    uint32_t first = 0;
};

PartLook LookAt(const QImage& image, const QRect& part)
{
    const qsizetype stride = image.bytesPerLine() / 4;
    const auto* top = reinterpret_cast<const uint32_t*>(image.constBits()) + part.top() * stride + part.left();
    PartLook look;
    look.first = top[0];
    uint32_t alpha = 0xFF000000u, differ = 0;
    for (int y = 0; y < part.height() && (alpha == 0xFF000000u || differ == 0); ++y) {
        const uint32_t* row = top + y * stride;
        for (int x = 0; x < part.width(); ++x) {
            alpha &= row[x];
            differ |= row[x] ^ look.first;
        }
        alpha &= 0xFF000000u;
    }
    look.opaque = alpha == 0xFF000000u;
    look.uniform = differ == 0;
    return look;
}
} // namespace

void TQtPrinter::DrawImage(const TRect& dest, const TBitmap32& image, const TRect& source)
{
    if (!state_->painter)
        return;
    QPainter& painter = *state_->painter;
    const QRect target(dest.Left, dest.Top, dest.Right - dest.Left, dest.Bottom - dest.Top);
    const QRect part(source.Left, source.Top, source.Right - source.Left, source.Bottom - source.Top);
    const QImage& pixels = image.Image();
    if (pixels.format() != QImage::Format_ARGB32 || part.isEmpty() || !pixels.rect().contains(part)) {
        painter.drawImage(target, pixels, part);
        return;
    }
    // The PDF engine embeds every image it is given (JPEG, plus a mask when
    // any pixel is not opaque). A part of one opaque colour (sea, an empty
    // margin) goes as one pixel stretched over the same rectangle, without
    // loss, one image per colour for the whole document; an opaque part goes
    // as RGB32 over the bitmap's own pixels (no copy, no alpha mask to
    // scan for); a wholly transparent part draws nothing; other parts as
    // they are.
    const PartLook look = LookAt(pixels, part);
    if (look.uniform && (look.first >> 24) == 0)
        return; // wholly transparent: the page stays as it is
    if (look.opaque && look.uniform) {
        QImage& one = state_->colours[look.first];
        if (one.isNull()) {
            one = QImage(1, 1, QImage::Format_RGB32);
            one.setPixel(0, 0, look.first);
        }
        const bool lossless = painter.testRenderHint(QPainter::LosslessImageRendering);
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
        painter.drawImage(target, one);
        painter.setRenderHint(QPainter::LosslessImageRendering, lossless);
        return;
    }
    const qsizetype stride = pixels.bytesPerLine() / 4;
    const auto* top = reinterpret_cast<const uint32_t*>(pixels.constBits()) + part.top() * stride + part.left();
    painter.drawImage(target, QImage(reinterpret_cast<const uchar*>(top), part.width(), part.height(),
                                     pixels.bytesPerLine(),
                                     look.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32));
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
    if (!state_->painter)
        return;
    QPainter& p = *state_->painter;
    p.save();
    p.setFont(QFont(QtFontOf(font), &state_->printer));
    p.setPen(QColor(font.Color & 0xFF, (font.Color >> 8) & 0xFF, (font.Color >> 16) & 0xFF));
    const QFontMetrics metrics(p.font());
    p.drawText(QPoint(x, y + metrics.ascent()), ToQ(text));
    p.restore();
}

TPoint TQtPrinter::TextExtent(const std::string& text, const TFont& font)
{
    const QFontMetrics metrics(QFont(QtFontOf(font), &state_->printer));
    return {metrics.horizontalAdvance(ToQ(text)), metrics.height()};
}

bool TQtPrinter::SetupDialog()
{
    if (g_printerAnswer)
        if (std::optional<bool> answer = g_printerAnswer(*this))
            return *answer;
    QPrintDialog dialog(&state_->printer);
    dialog.setObjectName("PrintSetupDialog");
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok && state_->printer.outputFormat() == QPrinter::PdfFormat) {
        state_->pdfFile = state_->printer.outputFileName();
        index_ = static_cast<int>(state_->system.size());
    } else if (ok) {
        const qsizetype i = state_->system.indexOf(state_->printer.printerName());
        if (i >= 0)
            index_ = static_cast<int>(i);
    }
    return ok;
}

void TQtPrinter::SetOutputFileName(const std::string& fileName)
{
    state_->pdfFile = ToQ(fileName);
    if (state_->printer.outputFormat() == QPrinter::PdfFormat)
        state_->printer.setOutputFileName(state_->pdfFile);
}

void TQtPrinter::SetResolution(int dpi) { state_->printer.setResolution(dpi); }

void TQtPrinter::SetMargins(double leftMm, double topMm, double rightMm, double bottomMm)
{
    state_->printer.setPageMargins(QMarginsF(leftMm, topMm, rightMm, bottomMm), QPageLayout::Millimeter);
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
