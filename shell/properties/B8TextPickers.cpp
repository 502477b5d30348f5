/*
 * Adds text buttons to the style pickers: font, size or height, rotation and, when the target is a
 * TQMOIconProxy, icon and label type in the same places. The size and rotation pickers build on
 * the class before them: Paint calls the parent's and then stores the rectangle of its own button,
 * and ButtonClick tests that rectangle before handing the click on. MouseUp falls back to the
 * colour picker when ButtonClick returns false. Typed answers are parsed strictly and checked
 * against a range before they reach the target, and changes of height and rotation are sent
 * between a begin and an end notice.
 */
#include "shell/properties/B8TextPickers.h"

#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QDialogs.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/ImageList.h"
#include "shell/dialogs/B8GuiIconSelectFm.h"
#include "shell/properties/B8DropDownList.h"

namespace {

// Strips spaces and tabs only. Empty or blank text gives an empty string, which both parsers
// refuse.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Brackets a style change with the bus notices the editing layer listens to.
template <class F>
void StyleChange(void* sender, F&& change)
{
    // The change has finished when StyleChange returns, so callers may pass lambdas that capture
    // their locals by reference.
    TB8ControlerMsg::Instance()->Post(sender, {msgStyleChangeBegin});
    change();
    TB8ControlerMsg::Instance()->Post(sender, {msgStyleChangeEnd});
}

// The position of a caption is the label type. The menu and the checks further down use a literal
// 4, so a new caption means changing those as well.
const char* const kLabelCaptions[] = {"No Label", "Layer Name", "Icon Location", "Icon Text"};

} // namespace

bool ParseWholeNumber(const std::string& text, long long& value)
{
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    // strtoll sets errno only on failure, so without this reset an older error would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    // errno catches numbers too large for long long, and the end pointer catches leftovers: "12px"
    // and "12.5" both stop at the third character and are refused. The caller's value is written
    // only on success.
    if (errno != 0 || end != t.c_str() + t.size())
        return false;
    value = v;
    return true;
}

bool ParseDecimalNumber(const std::string& text, double& value)
{
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod also reads "inf" and "nan" and turns "1e999" into infinity, so the end test alone is
    // not enough. It uses the decimal point of the C locale, as snprintf does when it prefills the
    // height prompt.
    if (end != t.c_str() + t.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// --- text --------------------------------------------------------------------

B8TextStylePicker::B8TextStylePicker(TB8GuiPropertiesView* view) : B8StyleColorPicker(view)
{
    Caption = "Text";
    Property = TextColor;
}

B8TextStylePicker::~B8TextStylePicker()
{
    // FontButtonClick creates the list without a parent and lets its OnChoose capture this picker,
    // so the two have to end together.
    delete List;
}

// Folders and collections that are not a TQMOProxy fall through to "Text Font", which
// PaintFontButton then shows as the caption.
std::string B8TextStylePicker::GetFontName()
{
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            return p->GetTextFont();
        break;
    case TB8PickerTargetKind::VectorLayer:
        return static_cast<TB8RenderElementVectorLayer*>(Target)->GetTextFont();
    case TB8PickerTargetKind::GpsNode:
        return static_cast<TB8GpsQMOProxy*>(Target)->GetTextFont();
    default:
        break;
    }
    return "Text Font";
}

// Only a folder asks first. The repaint also runs after a refusal, where it just draws the old
// state again.
void B8TextStylePicker::SetFontName(const std::string& name)
{
    switch (PickerTargetKind(Target)) {
    case TB8PickerTargetKind::Collection:
        if (auto* p = dynamic_cast<TQMOProxy*>(Target))
            p->SetTextFont(name);
        break;
    case TB8PickerTargetKind::VectorLayer:
        static_cast<TB8RenderElementVectorLayer*>(Target)->SetTextFont(name);
        break;
    case TB8PickerTargetKind::UserFolder:
        if (ConfirmFolderChange(Owner, "text font"))
            ApplyTextFontToProxies(Target, name);
        break;
    case TB8PickerTargetKind::GpsNode:
        static_cast<TB8GpsQMOProxy*>(Target)->SetTextFont(name);
        break;
    default:
        break;
    }
    if (Owner)
        Owner->Repaint();
}

void B8TextStylePicker::PaintTextButton(QImage& bmp, const QRect& r, const std::string& text, int triangle)
{
    {
        // The painter has its own block so that it is closed before DrawPickerFrame gets the
        // image.
        QPainter p(&bmp);
        p.fillRect(r, QColor(0xF0, 0xF0, 0xF0));
        // Long font names and the triangle are cut at the button's edge instead of running into
        // the next button.
        p.setClipRect(r);
        p.setPen(Qt::black);
        const QFont f("Arial", 8);
        p.setFont(f);
        const QString s = QString::fromStdString(text);
        p.drawText(r, Qt::AlignCenter, s);
        if (triangle != 0) {
            // 6 x 3, 9 pixels right of the text; 1 points up, -1 down.
            const int tw = QFontMetrics(f).horizontalAdvance(s);
            // Centred text ends at (width + tw) / 2: in a 100 pixel button with 40 pixels of text
            // that is 70, so the triangle starts at 79.
            const int x = r.left() + (r.width() + tw) / 2 + 9;
            const int y = r.center().y() - 1;
            p.setBrush(Qt::black);
            p.setPen(Qt::NoPen);
            const QPoint up[3] = {QPoint(x, y + 2), QPoint(x + 6, y + 2), QPoint(x + 3, y - 1)};
            const QPoint down[3] = {QPoint(x, y - 1), QPoint(x + 6, y - 1), QPoint(x + 3, y + 2)};
            p.drawPolygon(triangle > 0 ? up : down, 3);
        }
    }
    DrawPickerFrame(bmp, r);
}

void B8TextStylePicker::PaintFontButton(QImage& bmp, const QRect& r)
{
    PaintTextButton(bmp, r, GetFontName(), 1);
}

void B8TextStylePicker::Paint(QImage& bmp, const QRect& rect)
{
    B8ColorPicker::Paint(bmp, rect);
    // ButtonClick tests clicks against this rectangle, so it has to match the latest paint.
    FontRect = FontButtonRect(ButtonRow(rect));
    PaintFontButton(bmp, FontRect);
}

QRect B8TextStylePicker::FontListGeometry(const QRect& b, int screenHeight)
{
    return DropDownGeometry(b, screenHeight, b.width(), 160, 160);
}

void B8TextStylePicker::FontButtonClick()
{
    if (!List) {
        List = new TB8DropDownList();
        List->OnChoose = [this](int row) {
            // item() returns null for a row that does not exist, and such a choice is ignored.
            if (QListWidgetItem* it = List->item(row))
                SetFontName(it->text().toStdString());
        };
        // The families are read once, at the first opening, and later openings reuse the items.
        // Each name is set in its own font as a preview.
        for (const QString& family : QFontDatabase::families()) {
            auto* item = new QListWidgetItem(family);
            item->setFont(QFont(family));
            List->addItem(item);
        }
    }
    QRect onScreen = FontRect;
    int screenHeight = 768;
    if (Owner) {
        onScreen.moveTopLeft(Owner->mapToGlobal(FontRect.topLeft()));
        if (QScreen* s = Owner->screen())
            screenHeight = s->geometry().height();
    }
    List->setGeometry(FontListGeometry(onScreen, screenHeight));
    // MatchFixedString compares the whole name without regard to case, so "arial" finds "Arial".
    const auto found = List->findItems(QString::fromStdString(GetFontName()), Qt::MatchFixedString);
    if (!found.isEmpty())
        List->setCurrentItem(found.front());
    List->show();
    List->setFocus();
}

// Returning true means the click is used up and must not reach the colour picker as well.
bool B8TextStylePicker::ButtonClick(int x, int y)
{
    if (FontRect.contains(x, y)) {
        FontButtonClick();
        return true;
    }
    return false;
}

void B8TextStylePicker::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // ButtonClick stands last because it already acts on the click and may open a list or dialog;
    // the tests before it have to hold first.
    if (button == Qt::LeftButton && Target && !DragLightness && !DragSaturation && ButtonClick(x, y))
        return;
    B8ColorPicker::MouseUp(button, shift, x, y);
}

// --- size --------------------------------------------------------------------

QRect B8TextStyleSizePicker::FontButtonRect(const QRect& row) const
{
    // The - 1 here and the + 1 in SizeButtonRect leave a gap of 2 pixels: a 200 pixel row gives
    // two buttons of 99, starting at 0 and 101.
    return QRect(row.left(), row.top(), row.width() / 2 - 1, row.height());
}

QRect B8TextStyleSizePicker::SizeButtonRect(const QRect& row) const
{
    const int left = row.left() + row.width() / 2 + 1;
    // The width is measured back from the row's right end, so the odd pixel of a 201 pixel row
    // goes to this button.
    return QRect(left, row.top(), row.right() + 1 - left, row.height());
}

std::string B8TextStyleSizePicker::SizeCaption()
{
    if (PickerTargetKind(Target) == TB8PickerTargetKind::VectorLayer)
        return "Font Size";
    std::string s = "Text Height";
    if (auto* c = dynamic_cast<TQMOProxyBase*>(Target)) {
        // Heights are in tenths of a metre, so 25 is shown as ": 2.5m". A negative value leaves
        // the plain caption.
        const int32_t h = c->GetStretchedTextHeight(ObjectIndex);
        if (h >= 0) {
            char buf[48];
            std::snprintf(buf, sizeof buf, ": %.1fm", h / 10.0);
            s += buf;
        }
    }
    return s;
}

void B8TextStyleSizePicker::PaintSizeButton(QImage& bmp, const QRect& r)
{
    PaintTextButton(bmp, r, SizeCaption(), 0);
}

void B8TextStyleSizePicker::Paint(QImage& bmp, const QRect& rect)
{
    B8TextStylePicker::Paint(bmp, rect);
    SizeRect = SizeButtonRect(ButtonRow(rect));
    PaintSizeButton(bmp, SizeRect);
}

void B8TextStyleSizePicker::RangeError(const std::string& text)
{
    // Without an owner or a dialog service the message is dropped; the callers give up the change
    // either way.
    if (TQDialogService* d = Owner ? Owner->DialogService() : nullptr)
        d->MessageBox(text, TQMsgKind::Error, TQMsgButtons::OK);
}

// A vector layer takes a whole font size, other targets a height in metres, so the branches have
// their own prompts, parsers and limits.
void B8TextStyleSizePicker::SizeButtonClick()
{
    const TB8PickerTargetKind kind = PickerTargetKind(Target);
    if (kind == TB8PickerTargetKind::VectorLayer) {
        auto* v = static_cast<TB8RenderElementVectorLayer*>(Target);
        std::string answer = std::to_string(v->GetTextSize());
        if (!InputQuery("Change Text Size", "Please enter new font size", answer))
            return;
        // A word is refused like a size out of range, rather than applied
        // as some default size.
        long long size = 0;
        // The range is tested on the long long, so the later cast to int16_t cannot cut anything
        // off.
        if (!ParseWholeNumber(answer, size) || size < 2 || size > 128) {
            RangeError("Please enter a value between 2-128");
            return;
        }
        v->SetTextSize(static_cast<int16_t>(size));
    } else {
        int32_t height = -1;
        if (auto* c = dynamic_cast<TQMOProxyBase*>(Target))
            height = c->GetStretchedTextHeight(ObjectIndex);
        char buf[48];
        // The prompt starts at 1.0 or more, the smallest height accepted below, so a height of -1
        // still offers a valid answer.
        std::snprintf(buf, sizeof buf, "%.1f", std::max(height, 10) / 10.0);
        std::string answer = buf;
        if (!InputQuery("Change Text Height", "Please enter new text height [m]", answer))
            return;
        double metres = 0;
        // llround has no defined result for values that do not fit a long long; the bound of 1e9
        // keeps metres x 10 far inside it.
        const bool ok = ParseDecimalNumber(answer, metres) && std::fabs(metres) < 1e9;
        const long long dm = ok ? std::llround(metres * 10) : 0;
        // Rounding to tenths comes before this test: 12.34 becomes 123, 0.96 becomes 10 and is
        // accepted, 0.94 becomes 9 and is refused.
        if (!ok || dm < 10 || dm > 200000) {
            RangeError("Please enter a value between 1-20000m");
            return;
        }
        if (kind == TB8PickerTargetKind::UserFolder) {
            // The question comes before StyleChange, so a refusal sends no begin or end notice.
            if (!ConfirmFolderChange(Owner, "text height"))
                return;
            StyleChange(this, [&] { ApplyTextHeightToProxies(Target, static_cast<int32_t>(dm)); });
        } else if (auto* c = dynamic_cast<TQMOProxyBase*>(Target)) {
            StyleChange(this, [&] { c->SetStretchedTextHeight(ObjectIndex, static_cast<int32_t>(dm)); });
        } else {
            return;
        }
    }
    if (Owner)
        Owner->Repaint();
}

bool B8TextStyleSizePicker::ButtonClick(int x, int y)
{
    if (SizeRect.contains(x, y)) {
        SizeButtonClick();
        return true;
    }
    return B8TextStylePicker::ButtonClick(x, y);
}

// --- icon --------------------------------------------------------------------

B8TextIconStylePicker::B8TextIconStylePicker(TB8GuiPropertiesView* view) : B8TextStyleSizePicker(view)
{
    // Works with image indexes counted from 0 and writes index only after the dialog is accepted.
    // A negative selection counts as a cancel. Both choosers are stored callables, and the click
    // handlers check for an empty one before calling.
    IconChooser = [](platform::TImageList* list, int& index) {
        TB8GuiIconSelectForm* form = TB8ControlerCommonDialogs::Instance()->IconSelectForm();
        form->LoadIcons(list, false, nullptr);
        form->SelectIcon(index);
        if (form->exec() != QDialog::Accepted)
            return false;
        index = form->SelectedIcon();
        return index >= 0;
    };
    LabelChooser = [](int current, QPoint pos) {
        QMenu menu;
        for (int i = 0; i < 4; ++i) {
            QAction* a = menu.addAction(kLabelCaptions[i]);
            // The type travels in the action's data, so the result does not depend on the caption.
            // The current type is disabled, and a menu closed without a choice gives -1.
            a->setData(i);
            a->setEnabled(i != current);
        }
        QAction* chosen = menu.exec(pos);
        return chosen ? chosen->data().toInt() : -1;
    };
}

bool B8TextIconStylePicker::IsIconTarget() const
{
    // dynamic_cast of a null pointer gives null, so having no target counts as text.
    return dynamic_cast<TQMOIconProxy*>(Target) != nullptr;
}

void B8TextIconStylePicker::SetTarget(TQCItem* item, int objectIndex)
{
    B8TextStyleSizePicker::SetTarget(item, objectIndex);
    // IsIconTarget reads Target, so the caption can be chosen only after the base call.
    Caption = IsIconTarget() ? "Icon" : "Text";
}

void B8TextIconStylePicker::SetImageList(platform::TImageList* list)
{
    // Lists are compared by pointer, so setting the same list again causes no repaint even if its
    // images have changed.
    if (Images == list)
        return;
    Images = list;
    if (Owner)
        Owner->Repaint();
}

// Icon targets keep the colour edited here in their line colour. Getter and setter redirect in the
// same way; with only one redirected, the picker would show a different colour from the one it
// changes.
uint32_t B8TextIconStylePicker::GetTextColor()
{
    if (auto* icons = dynamic_cast<TQMOIconProxy*>(Target))
        return icons->GetLineColor();
    return B8TextStyleSizePicker::GetTextColor();
}

void B8TextIconStylePicker::SetTextColor(uint32_t color)
{
    if (auto* icons = dynamic_cast<TQMOIconProxy*>(Target)) {
        icons->SetLineColor(color);
        return;
    }
    B8TextStyleSizePicker::SetTextColor(color);
}

// The result is the image index plus 1, so 0 means no icon and callers subtract 1.
int B8TextIconStylePicker::CurrentIconNumber()
{
    auto* icons = dynamic_cast<TQMOIconProxy*>(Target);
    if (!icons)
        return 0;
    int32_t size = 0;
    const uint8_t* block = icons->GetMapData(size);
    const int32_t count = icons->GetObjectCount();
    if (!block || count < 1)
        return 0;
    // Objects count from 1. An ObjectIndex outside 1 to count, which ApplyIcon takes as all
    // objects, is represented here by the first one.
    const int32_t index = ObjectIndex >= 1 && ObjectIndex <= count ? ObjectIndex : 1;
    return GetMapObjectIconNumber(GetMapObjectEntry(block, index));
}

void B8TextIconStylePicker::ApplyIcon(int imageIndex)
{
    auto* icons = dynamic_cast<TQMOIconProxy*>(Target);
    // The index is stored plus 1 in 16 bits; the largest one let through, 65533, becomes 65534.
    if (!icons || imageIndex < 0 || imageIndex >= 65534)
        return;
    int32_t size = 0;
    uint8_t* block = icons->GetMapData(size);
    const int32_t count = icons->GetObjectCount();
    if (!block || count < 1)
        return;
    const auto number = static_cast<uint32_t>(imageIndex + 1);
    auto setOne = [&](int32_t i) {
        uint8_t* entry = GetMapObjectEntry(block, i);
        // The icon number replaces the low 16 bits and the upper half is kept: 0x00020003 with
        // image index 4 becomes 0x00020005.
        WriteBlockUInt32(entry + 28, (GetMapObjectPartCount(entry) & 0xFFFF0000u) | number);
    };
    if (ObjectIndex >= 1 && ObjectIndex <= count)
        setOne(ObjectIndex);
    else
        for (int32_t i = 1; i <= count; ++i)
            setOne(i);
    // The entries were written directly into the block, so a single Notify after the loop
    // announces the change for all of them.
    icons->Notify(icons, 66, true);
    if (Owner)
        Owner->Repaint();
}

void B8TextIconStylePicker::SetLabelType(int type)
{
    if (auto* icons = dynamic_cast<TQMOIconProxy*>(Target))
        icons->SetIconLabelType(type);
    if (Owner)
        Owner->Repaint();
}

void B8TextIconStylePicker::PaintFontButton(QImage& bmp, const QRect& r)
{
    if (!IsIconTarget()) {
        B8TextStyleSizePicker::PaintFontButton(bmp, r);
        return;
    }
    // The empty caption gives just the face and frame, and the icon and text are drawn over it.
    PaintTextButton(bmp, r, std::string(), 0);
    const QRect inner = r.adjusted(2, 2, -2, -2);
    const int side = inner.height();
    const QFont f("Arial", 8);
    const QString text = "Change Icon";
    const int tw = QFontMetrics(f).horizontalAdvance(text);
    // Centres the square, a gap of 4 and the text as one group: 120 pixels inside, a side of 16
    // and 60 pixels of text start it 20 pixels in. On a narrow button the max keeps the square
    // from starting left of the inner area.
    const int left = inner.left() + std::max(0, (inner.width() - side - 4 - tw) / 2);
    const QRect square(left, inner.top(), side, side);
    const int icon = CurrentIconNumber() - 1;
    QPainter p(&bmp);
    p.fillRect(square, Qt::white);
    // An icon number of 0 arrives here as -1 and, like an index past the end of the list, leaves
    // the square white.
    if (Images && icon >= 0 && icon < Images->Count()) {
        if (const platform::TBitmap32* img = Images->Image(icon)) {
            const QImage q = img->Image();
            // Drawing into a rectangle scales the image to the square, whatever its own size.
            p.drawImage(square.adjusted(1, 1, -1, -1), q);
        }
    }
    p.end();
    DrawPickerFrame(bmp, square, false);
    QPainter t(&bmp);
    t.setFont(f);
    t.setPen(Qt::black);
    t.drawText(QRect(square.right() + 1 + 4, inner.top(), inner.right() - square.right(), inner.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text);
}

void B8TextIconStylePicker::FontButtonClick()
{
    if (!IsIconTarget()) {
        B8TextStyleSizePicker::FontButtonClick();
        return;
    }
    int index = CurrentIconNumber() - 1;
    // An object without an icon starts the chooser at -1, and ApplyIcon runs only when the chooser
    // reports a choice.
    if (IconChooser && IconChooser(Images, index))
        ApplyIcon(index);
}

void B8TextIconStylePicker::PaintSizeButton(QImage& bmp, const QRect& r)
{
    auto* icons = dynamic_cast<TQMOIconProxy*>(Target);
    if (!icons) {
        B8TextStyleSizePicker::PaintSizeButton(bmp, r);
        return;
    }
    const int t = icons->GetIconLabelType();
    // Types from 4 up have no caption; the bound keeps the lookup from running past the end of
    // kLabelCaptions, and only the prefix is shown.
    PaintTextButton(bmp, r, std::string("Label: ") + (t < 4 ? kLabelCaptions[t] : ""), -1);
}

void B8TextIconStylePicker::SizeButtonClick()
{
    auto* icons = dynamic_cast<TQMOIconProxy*>(Target);
    if (!icons) {
        B8TextStyleSizePicker::SizeButtonClick();
        return;
    }
    QPoint pos = SizeRect.topLeft();
    if (Owner)
        pos = Owner->mapToGlobal(pos);
    const int chosen = LabelChooser ? LabelChooser(icons->GetIconLabelType(), pos) : -1;
    // The -1 of a closed menu or an empty chooser changes nothing. SetLabelType does not check its
    // argument, so the range has to be kept here.
    if (chosen >= 0 && chosen < 4)
        SetLabelType(chosen);
}

// --- angle -------------------------------------------------------------------

QRect B8TextStyleSizeRotationPicker::FontButtonRect(const QRect& row) const
{
    if (IsIconTarget())
        return B8TextIconStylePicker::FontButtonRect(row);
    // Text targets split the row in three, while icon targets keep the two halves. In a 200 pixel
    // row the three buttons cover pixels 0 to 65, 68 to 131 and 134 to 199.
    return QRect(row.left(), row.top(), RoundToNearest(row.width() / 3.0) - 1, row.height());
}

QRect B8TextStyleSizeRotationPicker::SizeButtonRect(const QRect& row) const
{
    if (IsIconTarget())
        return B8TextIconStylePicker::SizeButtonRect(row);
    const int l = row.left() + RoundToNearest(row.width() / 3.0) + 1;
    // Paint rounds the start of the angle button from the same two thirds, so both have to change
    // together to keep the gap of 2 pixels.
    const int r = row.left() + RoundToNearest(2 * row.width() / 3.0) - 1;
    return QRect(l, row.top(), r - l, row.height());
}

std::string B8TextStyleSizeRotationPicker::AngleCaption()
{
    std::string s = "Text Angle";
    if (auto* c = dynamic_cast<TQMOProxyBase*>(Target)) {
        const int32_t a = c->GetStretchedTextRotation(ObjectIndex);
        // A negative rotation leaves the caption without a number.
        if (a >= 0)
            s += ": " + std::to_string(a) + "\u00BA";
    }
    return s;
}

void B8TextStyleSizeRotationPicker::Paint(QImage& bmp, const QRect& rect)
{
    B8TextIconStylePicker::Paint(bmp, rect);
    if (IsIconTarget()) {
        // ButtonClick tests AngleRect before the other buttons, so a rectangle left from an
        // earlier text target would take clicks meant for the label button. An empty QRect
        // contains no point.
        AngleRect = QRect();
        return;
    }
    const QRect row = ButtonRow(rect);
    const int l = row.left() + RoundToNearest(2 * row.width() / 3.0) + 1;
    AngleRect = QRect(l, row.top(), row.right() + 1 - l, row.height());
    PaintTextButton(bmp, AngleRect, AngleCaption(), 0);
}

void B8TextStyleSizeRotationPicker::AngleButtonClick()
{
    int32_t angle = -1;
    auto* c = dynamic_cast<TQMOProxyBase*>(Target);
    if (c)
        angle = c->GetStretchedTextRotation(ObjectIndex);
    // Brings the stored angle into 0 to 359 for the prompt: 450 is offered as 90, 360 as 0, and
    // the -1 of an unread angle as 0.
    const int preset = ((std::max(angle, 0) % 360) + 360) % 360;
    std::string answer = std::to_string(preset);
    if (!InputQuery("Change Text Angle", "Please enter new text angle", answer))
        return;
    double value = 0;
    const bool ok = ParseDecimalNumber(answer, value) && std::fabs(value) < 1e9;
    const long long a = ok ? std::llround(value) : -1;
    // The answer is rounded to whole degrees first, so 360.4 passes as 360 and 360.5 is refused as
    // 361. An accepted 360 is stored as 360, not as 0.
    if (!ok || a < 0 || a > 360) {
        RangeError("Please enter a value between 0-360");
        return;
    }
    // The folder test comes before the test of c, so a folder is not changed without the question.
    if (PickerTargetKind(Target) == TB8PickerTargetKind::UserFolder) {
        if (!ConfirmFolderChange(Owner, "text rotation"))
            return;
        StyleChange(this, [&] { ApplyTextRotationToProxies(Target, static_cast<int32_t>(a)); });
    } else if (c) {
        StyleChange(this, [&] { c->SetStretchedTextRotation(ObjectIndex, static_cast<int32_t>(a)); });
    } else {
        return;
    }
    if (Owner)
        Owner->Repaint();
}

bool B8TextStyleSizeRotationPicker::ButtonClick(int x, int y)
{
    if (AngleRect.contains(x, y)) {
        AngleButtonClick();
        return true;
    }
    return B8TextIconStylePicker::ButtonClick(x, y);
}
