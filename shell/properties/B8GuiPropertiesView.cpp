/*
 * Paints a stack of style pickers into an image and routes mouse input to them, so that a click
 * changes a colour of the target item. The view owns the pickers and hands each the target;
 * RenderTo gives them their rectangles, and the hit tests for presses rely on what that last paint
 * stored. A press makes one picker the holder, which then receives the moves and the release. The
 * colour picker reads and writes through PickerTargetKind, which decides the class the target is
 * cast to. A user folder has no single colour to show, and writing to one asks for confirmation
 * first.
 */
#include "shell/properties/B8GuiPropertiesView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "display/render/B8ControlerRenderData.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "shell/properties/B8Hls240.h"

namespace {

// Turns a 0x00BBGGRR colour into Qt's 0xAARRGGBB with full alpha: 0x0000FF, pure red, becomes
// 0xFFFF0000.
QRgb ToArgb(uint32_t bgr)
{
    return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Blends one pixel towards white or black by the weight (0..255).
inline void BlendPixel(QImage& bmp, int x, int y, bool toWhite, int weight)
{
    // Frames may reach past the image, and scanLine and the pointer step below do no clipping of
    // their own.
    if (!bmp.rect().contains(x, y))
        return;
    auto* px = reinterpret_cast<QRgb*>(bmp.scanLine(y)) + x;
    const int target = toWhite ? 255 : 0;
    // The 127 rounds to nearest when blending up: 200 towards white by 209 gives (55 * 209 + 127)
    // / 255 = 45, so 245.
    auto mix = [&](int c) { return c + ((target - c) * weight + 127) / 255; };
    *px = qRgba(mix(qRed(*px)), mix(qGreen(*px)), mix(qBlue(*px)), qAlpha(*px));
}

// Raised (or sunken) 3-D edge: light and dark lines blended by the
// contrast. Written per pixel: the painter's blended lines are far slower
// and the edge is repainted on every thumb move.
void Frame3D(QImage& bmp, const QRect& r, int contrast, bool raised)
{
    // Contrast 35 adds 89 to both bases, giving weights of 209 for light and 149 for dark.
    const int light = std::clamp(contrast * 255 / 100 + 120, 0, 255);
    const int dark = std::clamp(contrast * 255 / 100 + 60, 0, 255);
    for (int x = r.left(); x <= r.right(); ++x) {
        BlendPixel(bmp, x, r.top(), raised, raised ? light : dark);
        BlendPixel(bmp, x, r.bottom(), !raised, raised ? dark : light);
    }
    // The rows above already covered the corners; starting one in and stopping one short keeps
    // them from being blended twice.
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        BlendPixel(bmp, r.left(), y, raised, raised ? light : dark);
        BlendPixel(bmp, r.right(), y, !raised, raised ? dark : light);
    }
}

void FillRect(QImage& bmp, const QRect& r, QRgb c)
{
    // Clipping first keeps the raw writes inside the buffer. An empty intersection has its bottom
    // above its top, so the loop does not run.
    const QRect cr = r.intersected(bmp.rect());
    for (int y = cr.top(); y <= cr.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bmp.scanLine(y));
        // QRect::right() is the last column inside, while std::fill wants one past the end, hence
        // the + 1.
        std::fill(line + cr.left(), line + cr.right() + 1, c);
    }
}

} // namespace

// The first cast that fits wins, so the order of the tests matters for a class that fits more than
// one. Callers static_cast on the strength of the answer; a new kind must keep that pairing exact.
TB8PickerTargetKind PickerTargetKind(TQCItem* item)
{
    if (!item)
        return TB8PickerTargetKind::None;
    if (dynamic_cast<TB8RenderElementVectorLayer*>(item))
        return TB8PickerTargetKind::VectorLayer;
    if (dynamic_cast<TQMOProxyBase*>(item))
        return TB8PickerTargetKind::Collection;
    if (dynamic_cast<TB8UserQMOFolder*>(item))
        return TB8PickerTargetKind::UserFolder;
    if (dynamic_cast<TB8GpsQMOProxy*>(item))
        return TB8PickerTargetKind::GpsNode;
    return TB8PickerTargetKind::Other;
}

// An empty sheet is tried again on the next call, so asking before the render data exists does no
// harm. Once filled it is kept for the rest of the run, and later changes to the textures do not
// show up in it. The images are deep copies, independent of the render data's own bitmaps.
const std::vector<QImage>* RenderDataTextureSheet()
{
    static std::vector<QImage> sheet;
    if (sheet.empty())
        if (TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0))
            for (int32_t i = 0; i < data->Textures.GetCount(); ++i)
                if (const platform::TBitmap32* image = data->Textures.GetImage(i))
                    sheet.push_back(image->Image().copy());
    return &sheet;
}

// A missing view or dialog service counts as No, so a caller that gets false must leave the folder
// alone.
bool ConfirmFolderChange(TB8GuiPropertiesView* view, const std::string& propertyWords)
{
    TQDialogService* d = view ? view->DialogService() : nullptr;
    if (!d)
        return false;
    return d->MessageBox("The " + propertyWords + " change will be applied to all sub-items. Continue?",
                         TQMsgKind::Confirmation, TQMsgButtons::YesNo) == TQMsgResult::Yes;
}

int StyleBandHeight(int pickerHeight)
{
    // Halves go to the even neighbour: height 21 gives 10.5, then 10, so 9, while 23 gives 11.5,
    // then 12, so 11. Height 40 would give 19 and is held at 16.
    return std::clamp(static_cast<int>(std::nearbyint(0.5 * pickerHeight)) - 1, 3, 16);
}

QRect DropDownGeometry(const QRect& b, int screenHeight, int width, int maxHeight, int threshold)
{
    // right() + 1 is the button's outer edge: a button covering 200..219 with a list 150 wide puts
    // the list at 70.
    const int left = std::max(0, b.right() + 1 - width);
    if (b.top() <= threshold) {
        const int h = std::max(0, std::min(maxHeight, screenHeight - b.top() - 5));
        return QRect(left, b.bottom() + 1, width, h);
    }
    // Opening upwards leaves 5 pixels at the top of the screen: a button at 600 with at most 300
    // opens at 300, one at 200 gets only 195 and opens at 5.
    const int h = std::max(0, std::min(maxHeight, b.top() - 5));
    return QRect(left, b.top() - h, width, h);
}

// --- picker base -----------------------------------------------------------

B8SettingsPicker::B8SettingsPicker(TB8GuiPropertiesView* view) : Owner(view) {}

// Keeps a plain pointer and takes no ownership, so the target must be replaced before the item
// goes away.
void B8SettingsPicker::SetTarget(TQCItem* item, int objectIndex)
{
    Target = item;
    ObjectIndex = objectIndex;
}

bool B8SettingsPicker::MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    LastMouse = QPoint(x, y);
    // PaintedRect holds nothing until the first paint, so a picker that was never painted takes no
    // press. Enabled is not asked here; the view filters out disabled areas before calling.
    return Visible && Target && PaintedRect.contains(x, y);
}

void B8SettingsPicker::SetEnabled(bool value)
{
    if (Enabled == value)
        return;
    Enabled = value;
    // A hidden picker looks the same either way, so it needs no repaint. SetVisible repaints in
    // both directions because hiding changes the picture too.
    if (Visible && Owner)
        Owner->Repaint();
}

void B8SettingsPicker::SetVisible(bool value)
{
    if (Visible == value)
        return;
    Visible = value;
    if (Owner)
        Owner->Repaint();
}

// --- colour picker ---------------------------------------------------------

B8ColorPicker::B8ColorPicker(TB8GuiPropertiesView* view) : B8SettingsPicker(view) {}

void B8ColorPicker::SetGrid(int rows, int columns)
{
    // At least one row and one column keeps the divisions in RebuildCells away from zero.
    Rows = std::clamp(rows, 1, 64);
    Columns = std::clamp(columns, 1, 64);
    CellsDirty = true;
}

// Only marks the cells as stale; the caller asks for the repaint. The value is stored unclamped,
// and ThumbX limits just the thumb's position to 40..210.
void B8ColorPicker::SetGridLightness(int value)
{
    if (GridLightness != value) {
        GridLightness = value;
        CellsDirty = true;
    }
}

void B8ColorPicker::SetGridSaturation(int value)
{
    if (GridSaturation != value) {
        GridSaturation = value;
        CellsDirty = true;
    }
}

// Lays the hues out row by row across the current Grid rectangle. Needs Grid to be set, which
// Paint does before calling it.
void B8ColorPicker::RebuildCells()
{
    const int n = Rows * Columns;
    // The array only grows, with 64 spare entries, so it is usually longer than the grid: 27 cells
    // first allocate 91. Loops must stop at ValidCells, not at size().
    if (static_cast<int>(CellArray.size()) < n)
        CellArray.resize(n + 64);
    const int w = Grid.width(), h = Grid.height();
    for (int k = 0; k < n; ++k) {
        const int i = k % Columns, j = k / Columns;
        // Both edges are rounded from the same formula, so one cell's end is the next one's start
        // and no gaps or overlaps appear. With 9 columns over 100 pixels the first cells cover
        // 0..10 and 11..21.
        const int x0 = Grid.left() + static_cast<int>(std::nearbyint(double(i) * w / Columns));
        const int x1 = Grid.left() + static_cast<int>(std::nearbyint(double(i + 1) * w / Columns));
        const int y0 = Grid.top() + static_cast<int>(std::nearbyint(double(j) * h / Rows));
        const int y1 = Grid.top() + static_cast<int>(std::nearbyint(double(j + 1) * h / Rows));
        CellArray[k].Rect = QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
        // Hue runs on a 0..240 circle. Dividing by n rather than n - 1 stops short of 240, which
        // would repeat the hue of 0: with 27 cells the last one gets 231.
        const int hue = static_cast<int>(std::nearbyint(double(k) / n * 240.0));
        CellArray[k].Color = b8hls::HlsToRgb(hue, GridLightness, GridSaturation);
    }
    ValidCells = n;
    CellsDirty = false;
}

// Puts a lightness or saturation on the ramp: 210 falls on its first column, 40 on its last. The
// default 128 on a ramp 40 wide gives 0.482 * 39, so column 19.
int B8ColorPicker::ThumbX(int value) const
{
    // 210 at the ramp's left, 40 at its right.
    const double f = (210.0 - std::clamp(value, 40, 210)) / 170.0;
    return Ramp.left() + static_cast<int>(std::nearbyint(f * (Ramp.width() - 1)));
}

int B8ColorPicker::ValueAtX(int x) const
{
    const int right = Ramp.left() + Ramp.width();
    // Clamping lets a drag go on beyond the ramp: anywhere to the left reads 210, anywhere past
    // the right edge reads 40.
    const int cx = std::clamp(x, Ramp.left(), right);
    const int w = std::max(1, Ramp.width());
    return static_cast<int>(std::nearbyint(double(right - cx) / w * 170.0)) + 40;
}

// Lays out swatch, grid and ramp, and stores their rectangles for the mouse methods, so hit tests
// match what was last drawn. The pixel fills come first, and the painter then draws thumbs and
// caption over them.
void B8ColorPicker::Paint(QImage& bmp, const QRect& rect)
{
    const QRect band = ColorBandRect(rect);
    const int side = std::min(band.height(), band.width() / 3);
    Swatch = QRect(band.left(), band.top(), side, side);
    FillRect(bmp, Swatch, ToArgb(GetTextColor()));
    Frame3D(bmp, Swatch, 35, true);

    // Leaves a 2 pixel gap after the swatch. In a band of 200 x 16 the swatch takes 16, 182
    // remain, the ramp gets 36 of them and the grid 146.
    const int left = Swatch.right() + 1 + 2;
    const int width = band.right() + 1 - left;
    const int rampW = static_cast<int>(std::nearbyint(0.2 * width));
    Ramp = QRect(band.right() + 1 - rampW, band.top(), rampW, band.height());
    const QRect newGrid(left, band.top(), width - rampW, band.height());
    // Cells hold absolute coordinates, so a moved grid needs new ones just as a resized one does.
    if (newGrid != Grid)
        CellsDirty = true;
    Grid = newGrid;

    // The grey ramp: white at the left, black at the right.
    const int right = Ramp.left() + Ramp.width();
    for (int x = Ramp.left(); x < right; ++x) {
        // MouseUp uses the same formula, so a click picks the grey drawn under it. The last column
        // stays just above black: 255 / 36 gives 7 on a ramp 36 wide.
        const int g = std::clamp(static_cast<int>(std::nearbyint(double(right - x) * 255 / std::max(1, rampW))), 0, 255);
        FillRect(bmp, QRect(x, Ramp.top(), 1, Ramp.height()), qRgb(g, g, g));
    }
    if (CellsDirty)
        RebuildCells();
    for (int k = 0; k < ValidCells; ++k)
        FillRect(bmp, CellArray[k].Rect, ToArgb(CellArray[k].Color));
    Frame3D(bmp, Grid.united(Ramp), 35, true);

    // Thumbs, 9 x 6 silver: lightness from the top pointing down,
    // saturation from the bottom pointing up.
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    const int lx = ThumbX(GridLightness), sx = ThumbX(GridSaturation);
    // Four pixels on either side of the value's column make the width of 9, so a thumb at an end
    // of the ramp sticks out by 4. These rectangles are also what MouseDown tests.
    LightnessThumb = QRect(lx - 4, Ramp.top(), 9, 6);
    SaturationThumb = QRect(sx - 4, Ramp.bottom() - 5, 9, 6);
    const QPoint down[3] = {LightnessThumb.topLeft(), LightnessThumb.topRight(),
                            QPoint(lx, LightnessThumb.bottom())};
    const QPoint up[3] = {SaturationThumb.bottomLeft(), SaturationThumb.bottomRight(),
                          QPoint(sx, SaturationThumb.top())};
    p.drawPolygon(down, 3);
    p.drawPolygon(up, 3);

    // Caption with a soft shadow.
    QFont f("Arial", 9, QFont::Bold);
    p.setFont(f);
    const QRect area = Grid.united(Ramp);
    p.setPen(QColor(0, 0, 0, 100));
    p.drawText(area.translated(1, 1), Qt::AlignCenter, QString::fromStdString(Caption));
    p.setPen(Qt::white);
    p.drawText(area, Qt::AlignCenter, QString::fromStdString(Caption));
}

bool B8ColorPicker::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    const bool mine = B8SettingsPicker::MouseDown(button, shift, x, y);
    // On a low band the two thumbs can overlap; lightness wins there, so at most one drag flag is
    // set.
    DragLightness = LightnessThumb.contains(x, y);
    DragSaturation = !DragLightness && SaturationThumb.contains(x, y);
    return mine;
}

// Dragging changes the colours on offer in the grid, not the target; the target's colour changes
// only on a later click.
void B8ColorPicker::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    B8SettingsPicker::MouseMove(shift, x, y);
    if (!DragLightness && !DragSaturation)
        return;
    const int v = ValueAtX(x);
    if (DragLightness)
        SetGridLightness(v);
    else
        SetGridSaturation(v);
    // Rebuilding now rather than at the next paint keeps Cells() in step with the value just set.
    RebuildCells();
    if (Owner)
        Owner->Repaint();
}

void B8ColorPicker::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // Remember the drag before clearing the flags: a thumb is usually released over the ramp,
    // which would otherwise count as a click on a grey.
    const bool dragged = DragLightness || DragSaturation;
    DragLightness = DragSaturation = false;
    if (button != Qt::LeftButton || !Target || dragged) {
        if (!dragged)
            B8SettingsPicker::MouseUp(button, shift, x, y);
        return;
    }
    if (Swatch.contains(x, y)) {
        TQDialogService* d = Owner ? Owner->DialogService() : nullptr;
        if (!d)
            return;
        // The dialog starts from the target's current colour, and nothing is written unless it is
        // accepted.
        TQColorDialogState st;
        st.Color = GetTextColor();
        if (d->ExecuteColorDialog(st))
            ApplyColor(st.Color);
        return;
    }
    if (Ramp.contains(x, y)) {
        const int right = Ramp.left() + Ramp.width();
        const int g = std::clamp(
            static_cast<int>(std::nearbyint(double(right - x) / std::max(1, Ramp.width()) * 255)), 0, 255);
        // Repeating the byte in the three channels makes a grey, 128 becoming 0x808080, for which
        // the channel order makes no difference.
        ApplyColor(static_cast<uint32_t>(g) * 0x010101u);
        return;
    }
    if (Grid.contains(x, y)) {
        for (int k = 0; k < ValidCells; ++k)
            if (CellArray[k].Rect.contains(x, y)) {
                ApplyColor(CellArray[k].Color);
                return;
            }
        return;
    }
    B8SettingsPicker::MouseUp(button, shift, x, y);
}

// Goes through the virtual SetTextColor, so a derived picker's own way of storing applies to
// swatch, ramp and grid alike.
void B8ColorPicker::ApplyColor(uint32_t color)
{
    SetTextColor(color);
    if (Owner)
        Owner->Repaint();
}

// Despite the name, answers the line, fill or text colour, whichever Property selects.
uint32_t B8ColorPicker::GetTextColor()
{
    TQCItem* t = Target;
    switch (PickerTargetKind(t)) {
    case TB8PickerTargetKind::VectorLayer: {
        auto* v = static_cast<TB8RenderElementVectorLayer*>(t);
        const TColor c = Property == LineColor ? v->GetLineColor()
                         : Property == FillColor ? v->GetFillColor()
                                                 : v->GetTextColor();
        return static_cast<uint32_t>(c);
    }
    case TB8PickerTargetKind::Collection: {
        auto* base = static_cast<TQMOProxyBase*>(t);
        if (Property == LineColor)
            return base->GetLineColor();
        // Line colour comes from the base class, but fill and text exist only on TQMOProxy; a
        // collection of another class reads as 0, and SetTextColor ignores those two for it.
        if (auto* p = dynamic_cast<TQMOProxy*>(t))
            return Property == FillColor ? p->GetFillColor() : p->GetTextColor();
        return 0;
    }
    case TB8PickerTargetKind::GpsNode: {
        auto* g = static_cast<TB8GpsQMOProxy*>(t);
        const TColor c = Property == LineColor ? g->GetLineColor()
                         : Property == FillColor ? g->GetFillColor()
                                                 : g->GetTextColor();
        return static_cast<uint32_t>(c);
    }
    default:
        // User folders end up here as well, so their swatch is painted black.
        return 0;
    }
}

void B8ColorPicker::SetTextColor(uint32_t color)
{
    TQCItem* t = Target;
    const TColor c = static_cast<TColor>(color);
    switch (PickerTargetKind(t)) {
    case TB8PickerTargetKind::VectorLayer: {
        auto* v = static_cast<TB8RenderElementVectorLayer*>(t);
        if (Property == LineColor)
            v->SetLineColor(c);
        else if (Property == FillColor)
            v->SetFillColor(c);
        else
            v->SetTextColor(c);
        break;
    }
    case TB8PickerTargetKind::Collection: {
        auto* base = static_cast<TQMOProxyBase*>(t);
        if (Property == LineColor)
            base->SetLineColor(color);
        else if (auto* p = dynamic_cast<TQMOProxy*>(t))
            Property == FillColor ? p->SetFillColor(color) : p->SetTextColor(color);
        break;
    }
    case TB8PickerTargetKind::UserFolder: {
        // Indexed by TargetProperty, so the words must stay in the order of that enum.
        static const char* const words[] = {"line color", "fill color", "text color"};
        // Ask before anything is written: after a No, no sub-item has been touched.
        if (!ConfirmFolderChange(Owner, words[Property]))
            return;
        if (Property == LineColor)
            ApplyLineColorToProxies(t, color);
        else if (Property == FillColor)
            ApplyFillColorToProxies(t, color);
        else
            ApplyTextColorToProxies(t, color);
        break;
    }
    case TB8PickerTargetKind::GpsNode: {
        auto* g = static_cast<TB8GpsQMOProxy*>(t);
        if (Property == LineColor)
            g->SetLineColor(c);
        else if (Property == FillColor)
            g->SetFillColor(c);
        else
            g->SetTextColor(c);
        break;
    }
    default:
        break;
    }
}

// --- view ------------------------------------------------------------------

TB8GuiPropertiesView::TB8GuiPropertiesView(QWidget* owner) : QWidget(owner)
{
    // Without tracking, Qt sends moves only while a button is down, which is when there can be a
    // holder to receive them.
    setMouseTracking(false);
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // The handlers capture this and call virtual methods, so a derived panel gets the notices by
    // overriding OnMapScale and OnEditTarget.
    bus->AddFloatHandler(this, {msgMapScaleChanged}, [this](void* sender, double scale) { OnMapScale(sender, scale); });
    bus->AddItemHandler(this, {msgEditTargetChanged, msgEditFinished},
                        [this](void* sender, void* item, int32_t value) { OnEditTarget(sender, item, value); });
}

TB8GuiPropertiesView::~TB8GuiPropertiesView()
{
    // Unregister first, so that no notice can reach the view while its pickers are being
    // destroyed.
    TB8ControlerMsg::Instance()->RemoveHandlers(this);
    Holder = nullptr;
    PickerList.clear();
}

// Takes ownership; a null is ignored. The order of adding is the order from top to bottom and of
// hit testing. Add pickers before SetTarget: one added later stays without a target until the
// target next changes.
void TB8GuiPropertiesView::AddPicker(std::unique_ptr<B8SettingsPicker> picker)
{
    if (picker)
        PickerList.push_back(std::move(picker));
}

void TB8GuiPropertiesView::ClearPickers(bool repaint)
{
    // Holder points into PickerList, so it has to go before the pickers do. Pointers obtained from
    // AddNewPicker are dead after this.
    Holder = nullptr;
    PickerList.clear();
    if (repaint)
        Repaint();
}

void TB8GuiPropertiesView::ShowPropertiesButton(std::function<void()> onClick)
{
    // Forgetting the target also makes a later SetTarget with the same item count as a change,
    // which brings the pickers back.
    Target = nullptr;
    ObjectIndex = -1;
    for (auto& p : PickerList) {
        p->SetVisible(false);
        p->SetTarget(nullptr, -1);
    }
    if (!Button) {
        Button = new QPushButton("Properties...", this);
        // Connected once and calling through the member, so a new handler needs no second
        // connection. The button is a child of the view, which deletes it.
        QObject::connect(Button, &QPushButton::clicked, this, [this] {
            if (ButtonHandler)
                ButtonHandler();
        });
    }
    Button->setGeometry(3, 3, std::max(0, width() - 6), Button->sizeHint().height());
    ButtonHandler = std::move(onClick);
    Button->show();
    Repaint();
}

void TB8GuiPropertiesView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Anchored left, top and right.
    if (Button)
        Button->setGeometry(3, 3, std::max(0, width() - 6), Button->height());
}

void TB8GuiPropertiesView::SetTarget(TQCItem* item, int objectIndex)
{
    // Done before the early return below, so the button disappears even when the target stays the
    // same.
    if (Button)
        Button->hide();
    ButtonHandler = nullptr;
    if (item == Target && objectIndex == ObjectIndex)
        return;
    Target = item;
    ObjectIndex = objectIndex;
    for (auto& p : PickerList) {
        p->SetVisible(true);
        // Set before SetTarget, so a picker that reacts to the new target already finds the right
        // value. It is false just for user folders, whose sub-items may differ.
        p->SetSingleValue(PickerTargetKind(item) != TB8PickerTargetKind::UserFolder);
        p->SetTarget(item, objectIndex);
    }
    Repaint();
}

// Maps a pixel to a pale grey. The top five bits of each channel, 0..31, are raised by 190 and
// weighted by brightness with factors that add up to 1, so black becomes 190, white 221 and the
// rest falls between.
uint32_t TB8GuiPropertiesView::WashPixel(uint32_t argb)
{
    const int r = (argb >> 19) & 31, g = (argb >> 11) & 31, b = (argb >> 3) & 31;
    const int grey = std::clamp(
        static_cast<int>(std::nearbyint(0.3 * (r + 190) + 0.59 * (g + 190) + 0.11 * (b + 190))), 0, 255);
    return (argb & 0xFF000000u) | (uint32_t(grey) << 16) | (uint32_t(grey) << 8) | uint32_t(grey);
}

void TB8GuiPropertiesView::RenderTo(QImage& buffer)
{
    // The premultiplied form is the painter's fast path; every pixel painted
    // here is opaque, so the values are those of plain ARGB.
    if (buffer.size() != size() || buffer.format() != QImage::Format_ARGB32_Premultiplied)
        buffer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from a full fill wipes the previous picture, since the buffer is reused while its
    // size stays the same.
    FillRect(buffer, buffer.rect(), ToArgb(Background));
    if (Target) {
        const QRect work = buffer.rect().adjusted(5, 5, -5, -5);
        int top = work.top();
        for (auto& p : PickerList) {
            const QRect r(work.left(), top, work.width(), p->GetHeight());
            if (p->GetVisible() && p->GetTarget()) {
                // Has to come before DisabledArea is asked, as the base class answers with this
                // rectangle.
                p->SetPaintedRect(r);
                p->Paint(buffer, r);
                for (int i = 0; i < p->DisabledAreaCount(); ++i) {
                    // An area may reach outside the widget; the clip keeps the raw pixel access
                    // inside the buffer.
                    const QRect a = p->DisabledArea(i).intersected(buffer.rect());
                    for (int y = a.top(); y <= a.bottom(); ++y) {
                        auto* line = reinterpret_cast<uint32_t*>(buffer.scanLine(y));
                        for (int x = a.left(); x <= a.right(); ++x)
                            line[x] = WashPixel(line[x]);
                    }
                }
            }
            // A hidden picker still takes up its height, so the others do not move. With heights
            // of 16 the first covers rows 5..20 and the next starts at 32.
            top = r.bottom() + 1 + 11;
        }
    }
    // Drawn last, so that no picker covers the sunken edge.
    if (Frame)
        Frame3D(buffer, buffer.rect(), 35, false);
}

void TB8GuiPropertiesView::HandleMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (!Target)
        return;
    for (auto& p : PickerList) {
        bool disabled = false;
        for (int i = 0; i < p->DisabledAreaCount() && !disabled; ++i)
            disabled = p->DisabledArea(i).contains(x, y);
        // Only the disabled part of a picker is dead; a press elsewhere in it still gets through.
        if (disabled)
            continue;
        if (p->MouseDown(button, shift, x, y)) {
            // The first picker to accept becomes the holder and gets the moves and the release
            // even when they happen outside its rectangle.
            Holder = p.get();
            return;
        }
    }
}

void TB8GuiPropertiesView::HandleMouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    if (Holder)
        Holder->MouseMove(shift, x, y);
}

void TB8GuiPropertiesView::HandleMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    B8SettingsPicker* h = Holder;
    // Cleared before the call because MouseUp may open a dialog or lead to the pickers being
    // replaced; nothing then still points to the old one.
    Holder = nullptr;
    if (h)
        h->MouseUp(button, shift, x, y);
}

void TB8GuiPropertiesView::paintEvent(QPaintEvent*)
{
    // Buffer is a member, so repainting at an unchanged size allocates no new image.
    RenderTo(Buffer);
    QPainter p(this);
    p.drawImage(0, 0, Buffer);
}

void TB8GuiPropertiesView::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    HandleMouseDown(e->button(), e->modifiers(), pt.x(), pt.y());
}

void TB8GuiPropertiesView::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    HandleMouseMove(e->modifiers(), pt.x(), pt.y());
}

void TB8GuiPropertiesView::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    HandleMouseUp(e->button(), e->modifiers(), pt.x(), pt.y());
}

// Uses fixed alpha pens, unlike Frame3D with its contrast. The lines share their end points, so
// the top right and bottom left corners get both tones, one over the other.
void DrawPickerFrame(QImage& bmp, const QRect& r, bool raised)
{
    QPainter p(&bmp);
    const QColor light(255, 255, 255, 210), dark(0, 0, 0, 150);
    p.setPen(raised ? light : dark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(raised ? dark : light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}
