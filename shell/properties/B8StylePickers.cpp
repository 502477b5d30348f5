/*
 * Draws a row of style buttons under the colour band of a property picker and turns clicks on them
 * into changes of the target's line or fill. Paint draws the base colour picker, divides ButtonRow
 * and keeps the rectangles; MouseUp tests clicks against them, so a picker has to be painted
 * before its buttons respond. Readers and setters switch on PickerTargetKind, since collections,
 * vector layers and GPS nodes are reached through different classes, while a user folder passes a
 * confirmed change on to its proxies. Clicks that hit no button go to B8ColorPicker.
 */
#include "shell/properties/B8StylePickers.h"

#include "shell/properties/B8DropDownList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <functional>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/trees/B8GpsData.h"

namespace {

// QRgb has red in the high colour byte, so navy ends in 80 here although it is 0x800000 in BGR
// order; the leading FF is full opacity.
constexpr QRgb kNavy = 0xFF000080;   // 0x800000 as BGR
constexpr QRgb kButtonFace = 0xFFF0F0F0;
constexpr QRgb kButtonShadow = 0xFFA0A0A0;

// Splits [left, left + width) into n buttons at round(i x width / n).
std::vector<QRect> Split(int left, int width, int top, int height, int n)
{
    // Neighbouring buttons use the same rounded edge, so they meet without gaps and the last one
    // ends exactly at left + width. With width 136 and n 6 the edges fall at 0, 23, 45, 68, 91,
    // 113 and 136. A width of 0 still returns n empty rectangles, so callers can index the result
    // up to n - 1.
    std::vector<QRect> out;
    for (int i = 0; i < n; ++i) {
        const int x0 = left + RoundToNearest(double(i) * width / n), x1 = left + RoundToNearest(double(i + 1) * width / n);
        out.emplace_back(x0, top, std::max(0, x1 - x0), height);
    }
    return out;
}

} // namespace

// --- shared ----------------------------------------------------------------

B8StyleColorPicker::B8StyleColorPicker(TB8GuiPropertiesView* view) : B8ColorPicker(view)
{
    Height = 39;
    SetGrid(1, 64);
}

// ButtonRow is derived from this band, so a change of its height moves the buttons as well.
QRect B8StyleColorPicker::ColorBandRect(const QRect& rect) const
{
    return QRect(rect.left(), rect.top(), rect.width(), StyleBandHeight(rect.height()));
}

QRect B8StyleColorPicker::ButtonRow(const QRect& rect) const
{
    const QRect band = ColorBandRect(rect);
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below the
    // band and + 2 the gap: a band ending at row 20 puts the buttons at row 23.
    const int top = band.bottom() + 1 + 2;
    // A rectangle too short for the gap gives height 0 instead of a negative height.
    return QRect(rect.left(), top, rect.width(), std::max(0, rect.bottom() + 1 - top));
}

void B8StyleColorPicker::PaintButtonFace(QImage& bmp, const QRect& r, bool current) const
{
    QPainter p(&bmp);
    p.fillRect(r, QColor::fromRgb(current ? kNavy : kButtonFace));
    // Qt allows one active painter per image, so this one is ended before the image is handed to
    // DrawPickerFrame.
    p.end();
    DrawPickerFrame(bmp, r, !current);
}

// --- line ------------------------------------------------------------------

B8LineStylePicker::B8LineStylePicker(TB8GuiPropertiesView* view) : B8StyleColorPicker(view)
{
    Caption = "Line";
    Property = LineColor;
}

// Proxies and GPS nodes hold the width with 5 added, while a vector layer holds it plain, so a
// stored 7 reads as 2 for the first two. The clamp moves values outside the four buttons to the
// nearest one: a proxy value of 10 gives 5 and is shown as 4. A collection that is not a TQMOProxy
// keeps the initial 1.
int B8LineStylePicker::GetLineWidth()
{
    int w = 1;
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            w = p->GetLineWidth() - 5;
        break;
    case TB8PickerTargetKind::VectorLayer:
        w = static_cast<TB8RenderElementVectorLayer*>(Target)->GetLineWidth();
        break;
    case TB8PickerTargetKind::GpsNode:
        w = static_cast<TB8GpsQMOProxy*>(Target)->GetLineWidth() - 5;
        break;
    default:
        return 1;
    }
    return std::clamp(w, 1, kMaxWidth);
}

// Adds back the 5 that GetLineWidth takes off, so the two have to change together. n is not
// checked here; MouseUp passes 1 to 4, which proxies receive as 6 to 9.
void B8LineStylePicker::SetLineWidth(int n)
{
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            p->SetLineWidth(static_cast<uint16_t>(n + 5));
        break;
    case TB8PickerTargetKind::VectorLayer:
        static_cast<TB8RenderElementVectorLayer*>(Target)->SetLineWidth(static_cast<int16_t>(n));
        break;
    case TB8PickerTargetKind::UserFolder:
        // A refusal leaves all the proxies in the folder as they were.
        if (ConfirmFolderChange(Owner, "line width"))
            ApplyLineWidthToProxies(Target, static_cast<uint16_t>(n + 5));
        break;
    case TB8PickerTargetKind::GpsNode:
        static_cast<TB8GpsQMOProxy*>(Target)->SetLineWidth(n + 5);
        break;
    default:
        break;
    }
}

// Paint compares the result with the button numbers 0 to 5, so bit 7 has to be masked off: a
// stored 130 counts as style 2. The -1 for a folder matches no button.
int B8LineStylePicker::GetLineStyle()
{
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            return p->GetLineStyle() & 127;
        return -1;
    case TB8PickerTargetKind::VectorLayer:
        return static_cast<TB8RenderElementVectorLayer*>(Target)->GetLineStyle() & 127;
    case TB8PickerTargetKind::GpsNode:
        return static_cast<TB8GpsQMOProxy*>(Target)->GetLineStyle() & 127;
    default:
        return -1;
    }
}

void B8LineStylePicker::SetLineStyle(int style)
{
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            p->SetLineStyle(static_cast<uint16_t>(style));
        break;
    case TB8PickerTargetKind::VectorLayer:
        static_cast<TB8RenderElementVectorLayer*>(Target)->SetLineStyle(static_cast<uint8_t>(style & 127));
        break;
    case TB8PickerTargetKind::UserFolder:
        if (ConfirmFolderChange(Owner, "line style"))
            ApplyLineStyleToProxies(Target, static_cast<uint16_t>(style));
        break;
    case TB8PickerTargetKind::GpsNode:
        static_cast<TB8GpsQMOProxy*>(Target)->SetLineStyle(style & 127);
        break;
    default:
        break;
    }
}

void B8LineStylePicker::Paint(QImage& bmp, const QRect& rect)
{
    B8ColorPicker::Paint(bmp, rect);
    const QRect row = ButtonRow(rect);
    // The width buttons take 40 percent of the row less 8 pixels, but at most 48. A 200 pixel row
    // gives 80 - 8 = 72, cut to 48, so each button is 12 wide; a row of 20 pixels or less leaves
    // them empty.
    const int total = std::max(0, std::min(RoundToNearest(0.4 * row.width()) - 8, 48));
    WidthRects = Split(row.left(), total, row.top(), row.height(), kMaxWidth);
    // The style buttons start 16 pixels after the width buttons and take what is left, 136 pixels
    // in the 200 pixel row.
    const int styleLeft = row.left() + total + 16;
    StyleRects = Split(styleLeft, std::max(0, row.right() + 1 - styleLeft), row.top(), row.height(), 6);

    const int width = GetLineWidth();
    const int style = GetLineStyle();
    for (int i = 0; i < kMaxWidth; ++i) {
        const int n = i + 1;
        const QRect& r = WidthRects[i];
        // While SingleValue is false no button is marked as current, whatever the target reads.
        const bool current = SingleValue && width == n;
        PaintButtonFace(bmp, r, current);
        QPainter p(&bmp);
        p.setPen(current ? Qt::white : Qt::black);
        // The sample is n one-pixel lines side by side in the middle: in a 12 pixel button, n = 3
        // starts 4 pixels in.
        const int x0 = r.left() + (r.width() - n) / 2;
        for (int k = 0; k < n; ++k)
            p.drawLine(x0 + k, r.top() + 2, x0 + k, r.bottom() - 2);
    }
    // The position in this table is the style number that MouseUp stores and GetLineStyle reads
    // back, so reordering it would change how stored styles are shown. NoPen draws nothing and
    // leaves the last button blank.
    static const Qt::PenStyle pens[6] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                         Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
    for (int i = 0; i < 6; ++i) {
        const QRect& r = StyleRects[i];
        const bool current = SingleValue && style == i;
        PaintButtonFace(bmp, r, current);
        QPainter p(&bmp);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(current ? Qt::white : Qt::black, 1, pens[i]));
        // The samples are as thick as the target's current width, so a new width shows here too
        // after the repaint.
        const int y0 = r.top() + (r.height() - width) / 2;
        for (int k = 0; k < width; ++k)
            p.drawLine(r.left() + 2, y0 + k, r.right() - 2, y0 + k);
    }
}

// A release that ends a lightness or saturation drag goes to the base picker even when it lands on
// a button, so dragging out of the band does not change a style. A button hit returns without
// calling the base.
void B8LineStylePicker::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (button == Qt::LeftButton && Target && !DragLightness && !DragSaturation) {
        // The first and last rectangles joined cover the whole strip. Before the first Paint the
        // vectors are empty and QRect() has width 0, so the width tests below reject the click and
        // also prevent a division by zero.
        const QRect wr = WidthRects.empty() ? QRect() : WidthRects.front().united(WidthRects.back());
        const QRect sr = StyleRects.empty() ? QRect() : StyleRects.front().united(StyleRects.back());
        if (wr.width() > 0 && wr.contains(x, y)) {
            // In a 48 pixel strip, 25 pixels in gives 25 x 4 / 48 = 2, plus 1 is width 3.
            SetLineWidth(std::clamp((x - wr.left()) * kMaxWidth / wr.width() + 1, 1, kMaxWidth));
            if (Owner)
                Owner->Repaint();
            return;
        }
        if (sr.width() > 0 && sr.contains(x, y)) {
            // Styles count from 0, so nothing is added: 50 pixels into a 136 pixel strip gives 300
            // / 136 = 2, the dotted pen.
            SetLineStyle(std::clamp((x - sr.left()) * 6 / sr.width(), 0, 5));
            if (Owner)
                Owner->Repaint();
            return;
        }
    }
    B8ColorPicker::MouseUp(button, shift, x, y);
}

// --- fill ------------------------------------------------------------------

B8FillStylePicker::B8FillStylePicker(TB8GuiPropertiesView* view) : B8StyleColorPicker(view)
{
    Caption = "Fill";
    Property = FillColor;
}

int B8FillStylePicker::SelectedStyle()
{
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            return p->GetFillStyle() & 127;
        return -1;
    case TB8PickerTargetKind::VectorLayer:
        return static_cast<TB8RenderElementVectorLayer*>(Target)->GetFillStyle() & 127;
    case TB8PickerTargetKind::GpsNode:
        return static_cast<TB8GpsQMOProxy*>(Target)->GetFillStyle() & 127;
    default:
        return -1;
    }
}

// The point is unused here but needed by the textured picker, which treats parts of its own button
// differently. Storing a brush also sets the fill flag, which that picker reads to tell a brush
// from a texture.
void B8FillStylePicker::SelectStyle(QPoint, int index)
{
    // Brush numbers end at 7, so the textured picker has to handle its button 8 before calling
    // this.
    if (index < 0 || index > 7)
        return;
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target)) {
            p->SetFillStyle(static_cast<uint16_t>(index));
            p->SetFill(true);
        }
        break;
    case TB8PickerTargetKind::VectorLayer: {
        auto* v = static_cast<TB8RenderElementVectorLayer*>(Target);
        v->SetFillStyle(static_cast<uint8_t>(index));
        v->SetFill(true);
        break;
    }
    case TB8PickerTargetKind::UserFolder:
        if (ConfirmFolderChange(Owner, "fill style"))
            ApplyFillStyleToProxies(Target, static_cast<uint16_t>(index));
        break;
    case TB8PickerTargetKind::GpsNode: {
        auto* g = static_cast<TB8GpsQMOProxy*>(Target);
        g->SetFillStyle(index);
        g->SetFill(true);
        break;
    }
    default:
        break;
    }
}

void B8FillStylePicker::PaintStyleButton(QImage& bmp, const QRect& r, bool selected, int index)
{
    // Indexed by the stored style number, like the pens of the line picker; NoBrush at 1 leaves
    // only the outline.
    static const Qt::BrushStyle brushes[8] = {Qt::SolidPattern, Qt::NoBrush,     Qt::HorPattern,
                                              Qt::VerPattern,   Qt::FDiagPattern, Qt::BDiagPattern,
                                              Qt::CrossPattern, Qt::DiagCrossPattern};
    PaintButtonFace(bmp, r, selected);
    if (index < 0 || index > 7)
        return;
    QPainter p(&bmp);
    p.setPen(selected ? Qt::white : Qt::black);
    p.setBrush(QBrush(QColor::fromRgb(kButtonShadow), brushes[index]));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height, so -4
    // on the right and bottom leaves the same margin of 3 as on the left and top.
    p.drawRect(r.adjusted(3, 3, -4, -4));
}

void B8FillStylePicker::Paint(QImage& bmp, const QRect& rect)
{
    B8ColorPicker::Paint(bmp, rect);
    const QRect row = ButtonRow(rect);
    // StyleCount and PaintStyleButton are virtual, so this loop also lays out and draws the ninth
    // button of the textured picker.
    const int n = StyleCount();
    StyleRects = Split(row.left(), row.width(), row.top(), row.height(), n);
    const int selected = SingleValue ? SelectedStyle() : -1;
    for (int i = 0; i < n; ++i)
        PaintStyleButton(bmp, StyleRects[i], selected == i, i);
}

void B8FillStylePicker::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (button == Qt::LeftButton && Target && !DragLightness && !DragSaturation && !StyleRects.empty()) {
        const QRect row = StyleRects.front().united(StyleRects.back());
        if (row.width() > 0 && row.contains(x, y)) {
            // With 9 buttons over 180 pixels, an offset of 170 gives 1530 / 180 = 8, the last
            // button.
            SelectStyle(QPoint(x, y), std::min(StyleCount() * (x - row.left()) / row.width(), StyleCount() - 1));
            if (Owner)
                Owner->Repaint();
            return;
        }
    }
    B8ColorPicker::MouseUp(button, shift, x, y);
}

// --- textured fill -----------------------------------------------------------

B8TexturedFillStylePicker::B8TexturedFillStylePicker(TB8GuiPropertiesView* view) : B8FillStylePicker(view) {}

B8TexturedFillStylePicker::~B8TexturedFillStylePicker()
{
    // The list has no parent widget to delete it, and its OnChoose holds a pointer to this picker,
    // so it must not outlive the picker. If it was never opened, this deletes null, which does
    // nothing.
    delete List;
}

// A cleared fill flag selects button 8, the texture button, whatever brush style is stored.
// Folders end up there too, because fill starts as false and nothing is read from them.
int B8TexturedFillStylePicker::SelectedStyle()
{
    bool fill = false;
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            fill = p->GetFill();
        break;
    case TB8PickerTargetKind::VectorLayer:
        fill = static_cast<TB8RenderElementVectorLayer*>(Target)->GetFill();
        break;
    case TB8PickerTargetKind::GpsNode:
        fill = static_cast<TB8GpsQMOProxy*>(Target)->GetFill();
        break;
    default:
        break;
    }
    return fill ? B8FillStylePicker::SelectedStyle() : 8;
}

// Callers treat two negative results differently: -1 shows no texture, while -2 has its own
// drawing in PaintStyleButton and counts in SelectStyle as a texture that can be switched to.
int B8TexturedFillStylePicker::GetTextureIndex()
{
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            return p->GetTextureIndex();
        return -1;
    case TB8PickerTargetKind::VectorLayer:
        return static_cast<TB8RenderElementVectorLayer*>(Target)->GetTextureIndex();
    case TB8PickerTargetKind::GpsNode:
        return static_cast<TB8GpsQMOProxy*>(Target)->GetTextureIndex();
    default:
        return -1;
    }
}

// Clearing the flag makes the stored texture the current choice, as SelectedStyle reads it. The
// ask argument matters only for a user folder.
void B8TexturedFillStylePicker::SetFillOff(bool ask)
{
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            p->SetFill(false);
        break;
    case TB8PickerTargetKind::VectorLayer:
        static_cast<TB8RenderElementVectorLayer*>(Target)->SetFill(false);
        break;
    case TB8PickerTargetKind::UserFolder:
        if (!ask || ConfirmFolderChange(Owner, "fill style"))
            ApplyFillToProxies(Target, false);
        break;
    case TB8PickerTargetKind::GpsNode:
        static_cast<TB8GpsQMOProxy*>(Target)->SetFill(false);
        break;
    default:
        break;
    }
}

void B8TexturedFillStylePicker::ChooseTexture(int index)
{
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            p->SetTextureIndex(index);
        break;
    case TB8PickerTargetKind::VectorLayer:
        static_cast<TB8RenderElementVectorLayer*>(Target)->SetTextureIndex(index);
        break;
    case TB8PickerTargetKind::UserFolder:
        // Returning here also skips SetFillOff(false), which would otherwise clear the folder's
        // fill flags without asking.
        if (!ConfirmFolderChange(Owner, "texture"))
            return;
        ApplyTextureIndexToProxies(Target, index);
        break;
    case TB8PickerTargetKind::GpsNode:
        static_cast<TB8GpsQMOProxy*>(Target)->SetTextureIndex(index);
        break;
    default:
        return;
    }
    // The fill flag follows the texture choice without a second question.
    SetFillOff(false);
    if (Owner)
        Owner->Repaint();
}

void B8TexturedFillStylePicker::SelectStyle(QPoint point, int index)
{
    if (index != 8) {
        B8FillStylePicker::SelectStyle(point, index);
        return;
    }
    const int tex = GetTextureIndex();
    // A click at least 5 pixels inside the button opens the list. On the border, an index above 0
    // or -2 switches back to the stored texture: index 3 clears the fill flag, while 0 or -1 opens
    // the list as well.
    if (TextureRect.adjusted(5, 5, -5, -5).contains(point) || (tex <= 0 && tex != -2))
        OpenTextureList();
    else
        SetFillOff(true);
}

void B8TexturedFillStylePicker::PaintStyleButton(QImage& bmp, const QRect& r, bool selected, int index)
{
    if (index != 8) {
        B8FillStylePicker::PaintStyleButton(bmp, r, selected, index);
        return;
    }
    // SelectStyle and OpenTextureList work from this rectangle, so it has to follow each paint.
    TextureRect = r;
    PaintButtonFace(bmp, r, selected);
    const QColor mark = selected ? Qt::white : Qt::black;
    const int tex = GetTextureIndex();
    QPainter p(&bmp);
    if (tex == -2) {
        p.setPen(mark);
        p.setFont(QFont("Arial", 8));
        p.drawText(r, Qt::AlignCenter, "FT");
        return;
    }
    const QRect inner = r.adjusted(5, 5, -5, -5);
    // Without a sheet, or with an index past its end, only the outline is drawn.
    if (Sheet && tex >= 0 && tex < static_cast<int>(Sheet->size()) && inner.isValid()) {
        const QImage& img = (*Sheet)[tex];
        // Source mode copies the texture's pixels with their alpha instead of blending them with
        // the button face. The texture is cropped from its top left corner, not scaled, and the
        // normal mode is restored for the outline.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(inner.topLeft(), img, QRect(0, 0, std::min(inner.width(), img.width()),
                                                std::min(inner.height(), img.height())));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.setPen(mark);
    p.setBrush(Qt::NoBrush);
    p.drawRect(inner.adjusted(0, 0, -1, -1));
}

QRect B8TexturedFillStylePicker::TextureListGeometry(const QRect& b, int screenHeight)
{
    return DropDownGeometry(b, screenHeight, 100, 386, 200);
}

void B8TexturedFillStylePicker::OpenTextureList()
{
    TB8ControlerMsg::Instance()->Post(nullptr, {msgExpandSidebar});
    if (!List) {
        auto* l = new TB8DropDownList();
        l->setIconSize(QSize(96, 96));
        l->setUniformItemSizes(true);
        // Rows are added in sheet order, so the row number is the texture index.
        l->OnChoose = [this](int row) { ChooseTexture(row); };
        List = l;
    }
    // The list is refilled at each opening, because SetTextureSheet may have set another sheet
    // since the last one.
    List->clear();
    if (Sheet)
        for (const QImage& img : *Sheet) {
            // QImage::copy cuts larger textures and pads smaller ones with zero pixels, so each
            // icon has the same size, as setUniformItemSizes expects.
            auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(img.copy(0, 0, 96, 96))), QString());
            item->setSizeHint(QSize(96, 96));
            List->addItem(item);
        }
    // Only the corner is converted to screen coordinates; the size stays. The 768 stands in when
    // there is no owner or no screen to ask.
    QRect onScreen = TextureRect;
    int screenHeight = 768;
    if (Owner) {
        onScreen.moveTopLeft(Owner->mapToGlobal(TextureRect.topLeft()));
        if (QScreen* s = Owner->screen())
            screenHeight = s->geometry().height();
    }
    List->setGeometry(TextureListGeometry(onScreen, screenHeight));
    const int tex = GetTextureIndex();
    // An index of -1 or -2, or one past the end of the sheet, leaves the new list without a
    // preselected row.
    if (tex >= 0 && tex < List->count())
        List->setCurrentRow(tex);
    List->show();
    List->setFocus();
}
