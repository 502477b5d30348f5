/*
 * Paints and handles the transparency control of the properties view: a band with a transparency
 * toggle, a gradient and an anti-alias toggle, and below it the buttons for the show level and
 * function menus. Values are read from and written to Target directly, by a getter and setter pair
 * that first finds out what kind of object it is. Paint stores the rectangles that MouseUp tests
 * clicks against, so a click means something only after a paint. A click that hits a part changes
 * the target and then repaints the owner, which reads the values afresh.
 */
#include "shell/properties/B8ExtStylePicker.h"

#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "display/render/QRenderElements.h"
#include "display/view/B8ControlerEditing.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

namespace {

// Turns the picker's own menu description into Qt entries, calling itself for submenus. An item
// without a caption becomes a separator, and for an item with a submenu its Enabled, Checked and
// Action are not used.
void BuildQMenu(QMenu& menu, const TB8PickerMenu& items)
{
    for (const TB8PickerMenuItem& it : items) {
        if (it.Caption.empty()) {
            menu.addSeparator();
            continue;
        }
        if (!it.Submenu.empty()) {
            QMenu* sub = menu.addMenu(QString::fromStdString(it.Caption));
            BuildQMenu(*sub, it.Submenu);
            continue;
        }
        QAction* a = menu.addAction(QString::fromStdString(it.Caption));
        a->setEnabled(it.Enabled);
        // Only an item that is ticked now is made checkable; the others appear as plain entries.
        // The menu is rebuilt at each opening, so the tick follows the current state.
        a->setCheckable(it.Checked);
        a->setChecked(it.Checked);
        // The handler holds its own copy of the function and does not depend on the item list
        // staying alive.
        if (it.Action)
            QObject::connect(a, &QAction::triggered, [f = it.Action] { f(); });
    }
}

// The low byte is red: 0x800000 gives red 0, green 0, blue 128, a dark blue. Bits above the low 24
// are dropped and the result is opaque.
QRgb Bgr(uint32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

} // namespace

B8ExtStylePicker::B8ExtStylePicker(TB8GuiPropertiesView* view) : B8SettingsPicker(view)
{
    Caption = "Transparency";
    Height = 39;
    // exec returns once the menu is closed, and by then the chosen action has run. The repaint at
    // the end of MouseUp therefore shows its effect.
    MenuRunner = [](const TB8PickerMenu& items, QPoint pos) {
        QMenu menu;
        BuildQMenu(menu, items);
        menu.exec(pos);
    };
}

int B8ExtStylePicker::DisabledAreaCount() const
{
    // The conditional binds more loosely than the ors, so either reason gives one area, and
    // DisabledArea decides how large it is.
    return !Enabled || !TransparencyAvailable ? 1 : 0;
}

QRect B8ExtStylePicker::DisabledArea(int) const
{
    // Without transparency only the band is out of use; the buttons stay.
    return TransparencyAvailable ? PaintedRect : BandRect;
}

// --- values ------------------------------------------------------------------

int B8ExtStylePicker::GetOpacity()
{
    // 255 is opaque and 0 fully transparent. The static casts rely on PickerTargetKind having
    // settled the class; a collection may be no TQMOProxy and is tested again. A user folder has
    // no opacity of its own here and reads as 255.
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::VectorLayer:
        return static_cast<TB8RenderElementVectorLayer*>(Target)->GetOpacity();
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            return p->GetOpacity();
        return 255;
    case TB8PickerTargetKind::GpsNode:
        return static_cast<TB8GpsQMOProxy*>(Target)->GetOpacity();
    default:
        return 255;
    }
}

void B8ExtStylePicker::SetOpacity(int opacity)
{
    // Clamped before it is narrowed: 300 becomes 255, where the bare cast would wrap it to 44.
    const auto o = static_cast<uint8_t>(std::clamp(opacity, 0, 255));
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::VectorLayer:
        static_cast<TB8RenderElementVectorLayer*>(Target)->SetOpacity(o);
        break;
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            p->SetOpacity(o);
        break;
    // A folder passes the value on to its proxies, so the user is asked first; a refusal changes
    // nothing.
    case TB8PickerTargetKind::UserFolder:
        if (ConfirmFolderChange(Owner, "transparency"))
            ApplyOpacityToProxies(Target, o);
        break;
    case TB8PickerTargetKind::GpsNode:
        static_cast<TB8GpsQMOProxy*>(Target)->SetOpacity(o);
        break;
    default:
        break;
    }
}

bool B8ExtStylePicker::GetAntialias()
{
    // Sorts targets as GetOpacity does; a user folder, or a target without the setting, reads as
    // off.
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::VectorLayer:
        return static_cast<TB8RenderElementVectorLayer*>(Target)->GetAntiAlias();
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            return p->GetAntialias();
        return false;
    case TB8PickerTargetKind::GpsNode:
        return static_cast<TB8GpsQMOProxy*>(Target)->GetAntialias();
    default:
        return false;
    }
}

void B8ExtStylePicker::SetAntialias(bool on)
{
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::VectorLayer:
        static_cast<TB8RenderElementVectorLayer*>(Target)->SetAntiAlias(on);
        break;
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            p->SetAntialias(on);
        break;
    // As with opacity, a folder change reaches the proxies only after the user agrees.
    case TB8PickerTargetKind::UserFolder:
        if (ConfirmFolderChange(Owner, "anti-alias"))
            ApplyAntialiasToProxies(Target, on);
        break;
    case TB8PickerTargetKind::GpsNode:
        static_cast<TB8GpsQMOProxy*>(Target)->SetAntialias(on);
        break;
    default:
        break;
    }
}

double B8ExtStylePicker::GetShowScale()
{
    // Tests the classes themselves instead of PickerTargetKind, so a render element that is no
    // vector layer has scales too. The first match wins, and GetHideScale and SetScales test in
    // the same order, so the two ends of a range belong to one object.
    if (auto* e = dynamic_cast<TQCBaseRenderElement*>(Target))
        return e->GetShowScale();
    if (auto* c = dynamic_cast<TQMOProxyBase*>(Target))
        return c->GetStartShowScale();
    if (auto* f = dynamic_cast<TB8UserQMOFolder*>(Target))
        return f->GetStartShowScale();
    if (auto* g = dynamic_cast<TB8GpsQMOProxy*>(Target))
        return g->GetStartScale();
    return 0;
}

double B8ExtStylePicker::GetHideScale()
{
    if (auto* e = dynamic_cast<TQCBaseRenderElement*>(Target))
        return e->GetHideScale();
    if (auto* c = dynamic_cast<TQMOProxyBase*>(Target))
        return c->GetEndShowScale();
    if (auto* f = dynamic_cast<TB8UserQMOFolder*>(Target))
        return f->GetEndShowScale();
    if (auto* g = dynamic_cast<TB8GpsQMOProxy*>(Target))
        return g->GetEndScale();
    // With a show scale of 0, this gives a target of no known class the range 0 to 1.
    return 1;
}

void B8ExtStylePicker::SetScales(double show, double hide)
{
    // Render elements take their scales as float, so a value read back can differ slightly from
    // the double passed in. The other classes get it unrounded.
    if (auto* e = dynamic_cast<TQCBaseRenderElement*>(Target)) {
        e->SetShowScale(static_cast<float>(show));
        e->SetHideScale(static_cast<float>(hide));
    } else if (auto* c = dynamic_cast<TQMOProxyBase*>(Target)) {
        c->SetStartShowScale(show);
        c->SetEndShowScale(hide);
    } else if (auto* f = dynamic_cast<TB8UserQMOFolder*>(Target)) {
        f->SetStartShowScale(show);
        f->SetEndShowScale(hide);
    } else if (auto* g = dynamic_cast<TB8GpsQMOProxy*>(Target)) {
        g->SetStartScale(show);
        g->SetEndScale(hide);
    }
}

bool B8ExtStylePicker::GetQuickDraw()
{
    if (auto* e = dynamic_cast<TQCBaseRenderElement*>(Target))
        return e->GetQuickDraw();
    // Targets that are no render element count as on. Their menu entry shows a tick, and choosing
    // it does nothing.
    return true;
}

// --- menus -------------------------------------------------------------------

TB8PickerMenu B8ExtStylePicker::VisibilityMenu()
{
    // These copies serve the tick of the first entry. The actions read the scales again when
    // chosen.
    const double show = GetShowScale(), hide = GetHideScale();
    TB8PickerMenu m;
    m.push_back({"Show at all zoom Levels", true, show <= 0 && hide >= kAllLevels,
                 [this] { SetScales(0, kAllLevels); }, {}});
    m.push_back({"Show from current zoom Level", true, false,
                 [this] {
                     // Starts the range just below the current scale so that this scale is inside
                     // it: 0.5 gives 0.49999.
                     const double s = MapScale - 0.00001;
                     // Keeps the range from turning inside out. With a hide scale of 0.3 and a new
                     // start of 0.49999, the end is opened to kAllLevels.
                     SetScales(s, s > GetHideScale() ? kAllLevels : GetHideScale());
                 },
                 {}});
    m.push_back({"Hide from current zoom Level", true, false,
                 [this] {
                     // The same small step puts the end just below the current scale, which leaves
                     // that scale outside the range.
                     const double h = MapScale - 0.00001;
                     // The mirror case: with a show scale of 0.7 and a new end of 0.49999, the
                     // start falls back to 0.
                     SetScales(h < GetShowScale() ? 0 : GetShowScale(), h);
                 },
                 {}});
    // An item without a caption, which BuildQMenu turns into a separator.
    m.push_back({});
    m.push_back({"Show During Zooming/Panning", true, GetQuickDraw(),
                 [this] {
                     if (auto* e = dynamic_cast<TQCBaseRenderElement*>(Target))
                         e->SetQuickDraw(!e->GetQuickDraw());
                 },
                 {}});
    return m;
}

// Puts together the entries that suit the target's class and ObjectKind; several groups can appear
// in one menu. The actions keep plain pointers to the folder or this picker, so both must live
// until the menu has closed.
TB8PickerMenu B8ExtStylePicker::FunctionsMenu()
{
    TB8PickerMenu m;
    if (auto* folder = dynamic_cast<TB8UserQMOFolder*>(Target)) {
        TB8PickerMenuItem sub{"Change Folder Render Method", true, false, nullptr, {}};
        const std::pair<const char*, int> methods[] = {{"Default", 0}, {"Simple Polygons", 1}, {"Complex Polygons", 6}};
        // The method in force is greyed out. A folder with a method other than 0, 1 or 6 has all
        // three enabled.
        for (const auto& [caption, method] : methods)
            sub.Submenu.push_back({caption, folder->GetRenderMethod() != method, false,
                                   [folder, method = method] { folder->SetRenderMethod(method); }, {}});
        m.push_back(sub);
    }
    // Kinds 1 to 3 can be turned into one another, as the table below shows. Reversing is greyed
    // out for kind 3.
    if (ObjectKind >= 1 && ObjectKind <= 3) {
        m.push_back({"Reverse Direction", ObjectKind != 3, false,
                     [] { TB8ControlerEditing::Instance()->ReverseCurrentObject(); }, {}});
        TB8PickerMenuItem sub{"Change Shape/Line Type", true, false, nullptr, {}};
        const std::pair<const char*, uint8_t> kinds[] = {{"To Shape", 1}, {"To Line", 2}, {"To Points Line", 3}};
        for (const auto& [caption, kind] : kinds)
            sub.Submenu.push_back({caption, ObjectKind != kind, false,
                                   [this, kind = kind] {
                                       TB8ControlerEditing::Instance()->ChangeCurrentObjectKind(kind);
                                       // Kept in step with the edited object, so the next opening
                                       // of the menu greys out the new kind.
                                       ObjectKind = kind;
                                   },
                                   {}});
        m.push_back(sub);
    } else if (ObjectKind == 5) {
        m.push_back({"Pinpoint", true, false,
                     [] { TB8ControlerEditing::Instance()->EnterTextPointCoordinate(true); }, {}});
    }
    if (dynamic_cast<TQMOIconProxy*>(Target)) {
        m.push_back({});
        m.push_back({"Set icon(s) real world size...", true, false,
                     [] { TB8ControlerEditing::Instance()->ChangeIconSize(true); }, {}});
    }
    // The disabled placeholder means the menu is never returned empty.
    if (m.empty())
        m.push_back({"No supported functions.", false, false, nullptr, {}});
    return m;
}

// --- painting ----------------------------------------------------------------

void B8ExtStylePicker::PaintToggle(QImage& bmp, const QRect& r, bool checked)
{
    QPainter p(&bmp);
    // A single value is drawn as a box with or without a tick. Otherwise the box is split into two
    // halves to click, since there is no one state to show.
    if (SingleValue) {
        p.fillRect(r, Qt::white);
        if (checked) {
            p.setPen(QPen(QColor(0, 160, 0), 2));
            // For a box of 20 by 20 at the origin the tick runs from (5, 9) down to (9, 14) and up
            // to (15, 4).
            const QPoint tick[3] = {QPoint(r.left() + r.width() / 4, r.center().y()),
                                    QPoint(r.left() + r.width() / 2 - 1, r.bottom() - r.height() / 4),
                                    QPoint(r.right() - r.width() / 5, r.top() + r.height() / 5)};
            p.drawPolyline(tick, 3);
        }
        // An image takes one active painter at a time, so this one ends before DrawPickerFrame
        // gets the image.
        p.end();
        DrawPickerFrame(bmp, r, false);
        return;
    }
    // Folder: upper half means on, lower half off.
    p.fillRect(r, QColor(0xF0, 0xF0, 0xF0));
    // The same split that MouseUp uses to tell the upper half from the lower.
    const int mid = r.top() + r.height() / 2;
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(r.left() + 1, mid - 1, r.right() - 1, mid - 1);
    p.setPen(Qt::white);
    p.drawLine(r.left() + 1, mid, r.right() - 1, mid);
    // A dot of 4 by 4 centred in the upper half marks it as the on side; at a height of 20 it
    // starts 3 pixels below the top.
    p.fillRect(QRect(r.center().x() - 2, r.top() + (r.height() / 2 - 4) / 2, 4, 4), Qt::black);
    p.end();
    DrawPickerFrame(bmp, r, true);
}

void B8ExtStylePicker::Paint(QImage& bmp, const QRect& rect)
{
    // The rectangles set from here on are members because MouseUp reads them; a change of layout
    // here moves the click areas as well.
    BandRect = QRect(rect.left(), rect.top(), rect.width(), StyleBandHeight(rect.height()));
    // The toggles are square, and a narrow band limits each to a third of its width.
    const int side = std::min(BandRect.height(), BandRect.width() / 3);
    ToggleRect = QRect(BandRect.left(), BandRect.top(), side, side);
    const QFont small("Arial", 8);
    const int textW = QFontMetrics(small).horizontalAdvance("Anti-alias");
    // The band is laid out from both ends and the gradient gets the rest. With left 0, width 200,
    // side 20 and a text width of 50, the anti-alias box ends before 144 and starts at 124, and
    // the gradient runs from 21 to 118.
    const int aaRight = BandRect.right() + 1 - textW - 6;
    AARect = QRect(aaRight - side, BandRect.top(), side, side);
    GradientRect = QRect(QPoint(ToggleRect.right() + 2, BandRect.top()), QPoint(AARect.left() - 6, BandRect.bottom()));

    const int opacity = GetOpacity();
    PaintToggle(bmp, ToggleRect, opacity < 255);
    PaintToggle(bmp, AARect, GetAntialias());
    {
        // This painter lives in its own block, so it has ended before the frame is drawn on the
        // same image.
        QPainter p(&bmp);
        p.setFont(small);
        p.setPen(Qt::black);
        p.drawText(QRect(AARect.right() + 1 + 3, BandRect.top() + 1, textW + 3, side), Qt::AlignLeft | Qt::AlignVCenter,
                   "Anti-alias");
        // Gradient from the linked colour to the background.
        const QColor from = QColor::fromRgb(Bgr(Linked ? Linked->GetTextColor() : 0x800000));
        const QColor to = QColor::fromRgb(Bgr(Owner ? Owner->GetBackground() : Background));
        const int w = std::max(1, GradientRect.width());
        for (int i = 0; i < GradientRect.width(); ++i) {
            // Runs from 0 to just under 1, so the first column has exactly the linked colour and
            // the last comes close to the background.
            const double t = double(i) / w;
            const QColor c(static_cast<int>(std::lround(from.red() + (to.red() - from.red()) * t)),
                           static_cast<int>(std::lround(from.green() + (to.green() - from.green()) * t)),
                           static_cast<int>(std::lround(from.blue() + (to.blue() - from.blue()) * t)));
            p.setPen(c);
            p.drawLine(GradientRect.left() + i, GradientRect.top(), GradientRect.left() + i, GradientRect.bottom());
        }
        // The marker needs one opacity to point at, so it is left out for a folder.
        if (SingleValue) {
            const int transparency = 255 - opacity;
            // With the gradient from 21 to 118, 98 wide, opacity 150 is transparency 105 and lands
            // at 40 + 21 = 61. The limits 23 and 116 keep the marker off the frame at both
            // extremes.
            const int x = std::clamp(static_cast<int>(transparency / 255.0 * GradientRect.width()) + GradientRect.left(),
                                     GradientRect.left() + 2, GradientRect.right() - 2);
            p.fillRect(QRect(x, GradientRect.top() + 1, 2, GradientRect.height() - 2), QColor(0xC0, 0xC0, 0xC0));
            p.setPen(QColor(0, 0, 0, 180));
            p.drawLine(x, GradientRect.top() + 1, x, GradientRect.bottom() - 1);
        }
        p.setFont(QFont("Arial", 9, QFont::Bold));
        // The dark copy, one pixel lower and to the right, goes first so that the white caption
        // lies over it and stays readable on light colours.
        p.setPen(QColor(0, 0, 0, 100));
        p.drawText(GradientRect.translated(1, 1), Qt::AlignCenter, QString::fromStdString(Caption));
        p.setPen(Qt::white);
        p.drawText(GradientRect, Qt::AlignCenter, QString::fromStdString(Caption));
    }
    DrawPickerFrame(bmp, GradientRect, true);

    // bottom() is the last row inside the band, so one more is the first free row and two are left
    // as a gap. A control too short for the buttons gives them height 0.
    const int top = BandRect.bottom() + 1 + 2;
    RowRect = QRect(rect.left(), top, rect.width(), std::max(0, rect.bottom() + 1 - top));
    const int mid = RowRect.left() + RowRect.width() / 2;
    // The corner points are inclusive: for a row from 0 with width 200, the buttons cover 0 to 99
    // and 102 to 199, two pixels apart.
    ShowRect = QRect(QPoint(RowRect.left(), RowRect.top()), QPoint(mid - 1, RowRect.bottom()));
    FuncRect = QRect(QPoint(mid + 2, RowRect.top()), RowRect.bottomRight());
    for (const auto& [r, text] : {std::pair{ShowRect, "Show Level"}, std::pair{FuncRect, "Functions"}}) {
        QPainter p(&bmp);
        p.fillRect(r, QColor(0xF0, 0xF0, 0xF0));
        p.setFont(small);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, text);
        const int tw = QFontMetrics(small).horizontalAdvance(text);
        // The arrow is 6 wide and sits 9 pixels before the centred text. In a button of width 100
        // with a text of 50, the text starts at 25 and the arrow at 10.
        const int x = r.left() + (r.width() - tw) / 2 - 9 - 6;
        const int y = r.center().y() - 1;
        const QPoint down[3] = {QPoint(x, y), QPoint(x + 6, y), QPoint(x + 3, y + 3)};
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawPolygon(down, 3);
        p.end();
        DrawPickerFrame(bmp, r, true);
    }
}

void B8ExtStylePicker::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    // Other buttons are ignored, and without a target there is nothing to change.
    if (button != Qt::LeftButton || !Target)
        return;
    // Menus open at screen positions, so the owner maps the point; without an owner it is passed
    // on as it is.
    const auto screen = [this](QPoint pt) { return Owner ? Owner->mapToGlobal(pt) : pt; };
    if (ShowRect.contains(x, y)) {
        if (MenuRunner)
            MenuRunner(VisibilityMenu(), screen(QPoint(x, y)));
    } else if (FuncRect.contains(x, y)) {
        const TB8PickerMenu m = FunctionsMenu();
        if (!m.empty() && MenuRunner)
            MenuRunner(m, screen(QPoint(x, y)));
    } else if (ToggleRect.contains(x, y)) {
        // A single value flips between opaque and 150, and an opacity already below 255 goes back
        // to 255. For a folder the half that was clicked decides, upper for 150 and lower for 255.
        if (SingleValue)
            SetOpacity(GetOpacity() < 255 ? 255 : 150);
        else
            SetOpacity(y < ToggleRect.top() + ToggleRect.height() / 2 ? 150 : 255);
    } else if (GradientRect.contains(x, y)) {
        const int w = std::max(1, GradientRect.width());
        // The reverse of the marker's formula: with the gradient at 21 and 98 wide, a click at 70
        // is 49 / 98 * 255 = 127.5, rounded to 128, and so opacity 127. The left edge gives 255.
        const int transparency = std::clamp(static_cast<int>(std::nearbyint(double(x - GradientRect.left()) / w * 255)), 0, 255);
        SetOpacity(255 - transparency);
    } else if (AARect.contains(x, y)) {
        // A single value is inverted; for a folder the upper half turns it on and the lower half
        // off.
        if (SingleValue)
            SetAntialias(!GetAntialias());
        else
            SetAntialias(y < AARect.top() + AARect.height() / 2);
    } else {
        // A click between the parts changes nothing, so it skips the repaint.
        return;
    }
    if (Owner)
        Owner->Repaint();
}
