/*
 * Paints a framed panel from the outside in: outer bevel, border, inner bevel, then the fill and
 * the caption in whatever space is left. The setters store state and ask for a repaint, and
 * paintEvent reads it. The coordinate panel built on top draws nothing itself: its message
 * handlers turn a world point into text with FormatPosition and pass that to SetCaption, so a
 * pointer move that gives the same text causes no repaint. It shows nothing from the bus until
 * SubscribeMessages has been called.
 */
#include "shell/widgets/B8GuiCustomPanel.h"
#include "platform/gui/QtConvert.h"

#include <QPainter>
#include <QPalette>

#include <cmath>


#include "display/view/B8ControlerCurrentViewDEM.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QGeom.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/trees/QMapGrids.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"

namespace {
TColor FromQColor(const QColor& c) { return RGBColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }
using platform::ToQColor;

// A 3-D frame of the given width; raised lights the top-left edges.
void DrawBevel(QPainter& p, QRect& r, TB8BevelKind kind, int width, const QPalette& palette)
{
    if (kind == TB8BevelKind::None) return;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor& topLeft = kind == TB8BevelKind::Raised ? light : dark;
    const QColor& bottomRight = kind == TB8BevelKind::Raised ? dark : light;
    // Each pass draws one ring and shrinks the caller's rectangle, so the next layer starts inside
    // the frame. A 10 by 6 rectangle with width 2 comes back as 6 by 2; with width 5 the loop
    // stops after three rings, when no height is left.
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
        r.adjust(1, 1, -1, -1);
    }
}
} // namespace

TB8GuiCustomPanel::TB8GuiCustomPanel(QWidget* parent) : QWidget(parent)
{
    // These colours are read from the palette once, here, while the bevels and the caption ask the
    // palette at every paint.
    const QPalette pal = palette();
    Color = FromQColor(pal.color(QPalette::Button));
    GradientColor1 = Color;
    GradientColor2 = FromQColor(pal.color(QPalette::Dark));
}

void TB8GuiCustomPanel::SetGradient(bool value)
{
    if (Gradient == value) return;
    Gradient = value;
    update();
}

void TB8GuiCustomPanel::SetGradientColor1(TColor value)
{
    if (GradientColor1 == value) return;
    GradientColor1 = value;
    update();
}

void TB8GuiCustomPanel::SetGradientColor2(TColor value)
{
    if (GradientColor2 == value) return;
    GradientColor2 = value;
    update();
}

void TB8GuiCustomPanel::SetCaption(const std::string& value)
{
    if (Caption == value) return;
    Caption = value;
    update();
}

void TB8GuiCustomPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    DrawBevel(p, r, BevelOuter, BevelWidth, palette());
    // With a one-pixel pen drawRect reaches one pixel past the rectangle's width and height, so
    // the outline is drawn one smaller to stay inside r.
    for (int i = 0; i < BorderWidth && r.width() > 0 && r.height() > 0; ++i) {
        p.setPen(ToQColor(Color));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    DrawBevel(p, r, BevelInner, BevelWidth, palette());
    // Frames can use up the whole widget; the fill is then skipped, so no bitmap of zero size is
    // made.
    if (r.width() > 0 && r.height() > 0) {
        if (Gradient) {
            platform::TBitmap32 bitmap;
            bitmap.SetSize(r.width(), r.height());
            platform::TCanvas canvas(bitmap);
            // The bitmap has its own origin at 0,0 and is moved to r's corner when drawn.
            // GradientColor2 is passed ahead of GradientColor1.
            platform::DrawGradientRect(3, canvas, TRect{0, 0, r.width(), r.height()}, GradientColor2, GradientColor1);
            p.drawImage(r.topLeft(), bitmap.Image());
        } else {
            p.fillRect(r, ToQColor(Color));
        }
    }
    if (!Caption.empty()) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, int(TextAlignment) | Qt::TextSingleLine | Qt::TextExpandTabs, QString::fromStdString(Caption));
    }
}

TB8CurrentCoordPanel::TB8CurrentCoordPanel(QWidget* parent) : TB8GuiCustomPanel(parent)
{
    QFont f("Arial");
    f.setPointSize(8);
    setFont(f);
    TextAlignment = Qt::AlignCenter;
}

// The handlers capture this, so they must leave the bus before the object goes.
TB8CurrentCoordPanel::~TB8CurrentCoordPanel() { UnsubscribeMessages(); }

void TB8CurrentCoordPanel::SubscribeMessages()
{
    // Both handlers are registered under this, the key by which UnsubscribeMessages removes them.
    // Moving asks for no height, so a height shown at rest disappears with the next move.
    auto& bus = *TB8ControlerMsg::Instance();
    bus.AddPointHandler(this, {msgMapCursorMoved},
                        [this](void*, const TPoint& p, int32_t) { SetCaption(FormatPosition(p, false, true)); });
    bus.AddPointHandler(this, {msgMapCursorResting},
                        [this](void*, const TPoint& p, int32_t) { SetCaption(FormatPosition(p, true, true)); });
}

void TB8CurrentCoordPanel::UnsubscribeMessages()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

std::string TB8CurrentCoordPanel::FormatPosition(TPoint p, bool withHeight, bool withGridCell)
{
    // The empty point means no position, as when the pointer leaves the overview; the empty text
    // then clears the caption. OnFormat is not called for it.
    if (p == kEmptyPoint) return "";
    std::string text;
    if (OnFormat) {
        OnFormat(this, p, text);
        return text;
    }
    if (auto* projection = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0)))
        text = projection->GetCoordSystemName(true) + " " + projection->FormatCoordinate(p);
    if (withHeight) {
        // NaN means no height. A HeightSource that is set takes the elevation model's place
        // completely, even when it answers NaN.
        double height = std::nan("");
        if (HeightSource)
            height = HeightSource(p);
        else if (TB8ControlerCurrentViewDEM* dem = TB8ControlerCurrentViewDEM::AccessInstance(0))
            height = dem->GroundHeight(p);
        // The cast cuts the fraction towards zero: 12.9 shows as 12m.
        if (!std::isnan(height)) text += ", " + std::to_string(int(height)) + "m";
    }
    if (withGridCell && MapGrids)
        if (TQMapGridCell* cell = GridsFindCellAt(MapGrids, p, true))
            if (!cell->GetDisplayName().empty()) text += " " + cell->GetDisplayName();
    return text;
}
