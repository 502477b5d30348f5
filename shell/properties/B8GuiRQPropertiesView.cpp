/*
 * Shows the properties of one selected render element, either in a view of style pickers or
 * through a button that opens a dialog registered for the element's class. ShowElement is the
 * entry point: it moves the observer subscription to the new element, looks for a registration by
 * exact class and sets up the view to match. The observed element is shared by all these steps,
 * and its destruction notice clears it from the view and from open dialogs. The property
 * information dialog gets its target before it is shown, fills its list on show and writes each
 * change straight back to the target.
 */
#include "shell/properties/B8GuiRQPropertiesView.h"

#include <QFontDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "display/render/QRenderElements.h"
#include "foundation/objects/QObserver.h"
#include "platform/gui/QtConvert.h"

namespace {
constexpr uint32_t kObservedFlags = 1058; // value, destroying, loaded
// Subscribing and unsubscribing must both pass this key, because the handler used to unsubscribe
// carries no function to be known by.
const char* const kObserverKey = "rq-properties";
} // namespace

// --- view --------------------------------------------------------------------

TB8GuiRQPropertiesView::TB8GuiRQPropertiesView(QWidget* owner) : TB8GuiPropertiesView(owner)
{
    LinePicker = AddNewPicker<B8LineStylePicker>();
    FillPicker = AddNewPicker<B8TexturedFillStylePicker>();
    TextPicker = AddNewPicker<B8TextStyleSizePicker>();
    ExtPicker = AddNewPicker<B8ExtStylePicker>();
    ExtPicker->SetLinkedPicker(FillPicker);
    // Without the render data's textures the texture list was empty.
    FillPicker->SetTextureSheet(RenderDataTextureSheet());
}

void TB8GuiRQPropertiesView::OnMapScale(void*, double scale)
{
    ExtPicker->SetMapScale(scale);
}

// --- manager -------------------------------------------------------------------

TB8ManagerRQProperties::~TB8ManagerRQProperties()
{
    // The subscribed handler captures this manager, so a later notice would call into a dead
    // object if the subscription stayed.
    TQObserverManager::Instance()->UnsubscribeAll(this);
    if (ViewWidget && ViewWidget->parent() && !OwnedView)
        ViewWidget = nullptr; // the panel owns it now
}

// The view is built on first demand. ViewWidget is a QPointer, so if a panel destroys the view
// along with itself, the pointer turns null and the next call builds a new one.
TB8GuiRQPropertiesView* TB8ManagerRQProperties::View()
{
    if (!ViewWidget) {
        OwnedView = std::make_unique<TB8GuiRQPropertiesView>();
        ViewWidget = OwnedView.get();
    }
    return ViewWidget;
}

void TB8ManagerRQProperties::AttachTo(QWidget* panel)
{
    TB8GuiRQPropertiesView* v = View();
    v->SetFrame(false);
    if (!panel)
        return;
    // An existing layout is kept and the view is appended to it. Adding the view makes the panel
    // its parent, so the unique pointer has to let go afterwards or the view would be deleted
    // twice.
    if (!panel->layout()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(v);
    // The panel's widget tree owns it from now on.
    (void)OwnedView.release();
}

void TB8ManagerRQProperties::Detach()
{
    if (ViewWidget && ViewWidget->parentWidget()) {
        if (QLayout* l = ViewWidget->parentWidget()->layout())
            l->removeWidget(ViewWidget);
        // The view must lose its parent before OwnedView takes it back, so that it has a single
        // owner at any time.
        ViewWidget->setParent(nullptr);
        OwnedView.reset(ViewWidget);
    }
    Observe(nullptr);
}

void TB8ManagerRQProperties::RegisterDialog(std::type_index elementClass,
                                            std::function<std::unique_ptr<TB8PropertyDialog>()> dialogClass)
{
    // Each registration has its own heap block, so a pointer from FindRegistration stays valid
    // when the vector grows.
    Registrations.push_back(std::unique_ptr<TB8ManagerRQRegisteredDlgs>(
        new TB8ManagerRQRegisteredDlgs{elementClass, std::move(dialogClass), nullptr}));
}

TB8ManagerRQRegisteredDlgs* TB8ManagerRQProperties::FindRegistration()
{
    if (!Current)
        return nullptr;
    // The dynamic type must match exactly: an element of a class derived from a registered one is
    // not found. If a class is registered twice, the first entry wins.
    const std::type_index cls(typeid(*Current));
    for (auto& r : Registrations)
        if (r->ElementClass == cls)
            return r.get();
    return nullptr;
}

// The old subscription is dropped while Current still points to the old element. Null is allowed
// and simply ends the observing.
void TB8ManagerRQProperties::Observe(TQCBaseRenderElement* element)
{
    TQObserverManager* om = TQObserverManager::Instance();
    if (Current)
        om->Unsubscribe(this, Current, TQObserverHandler(nullptr, kObserverKey));
    Current = element;
    if (Current)
        om->Subscribe(this, Current,
                      TQObserverHandler([this](TQObservedItem* it, TQObservedItem* origin,
                                               TQCChangeFlags flags) { OnElementChanged(it, origin, flags); },
                                        kObserverKey),
                      kObservedFlags, true);
}

void TB8ManagerRQProperties::OnElementChanged(TQObservedItem* item, TQObservedItem* origin, uint32_t flags)
{
    // A destroying notice that started at another item does not end the observed element, so it
    // only leads to a repaint.
    if ((flags & cfDestroying) && origin == item) {
        // An open dialog must not keep the element that is going.
        for (auto& r : Registrations)
            if (r->Dialog && r->Dialog->GetTarget() == static_cast<TQCItem*>(Current))
                r->Dialog->SetTarget(nullptr);
        // Cleared after the loop, which needs the old pointer to find the dialogs that show this
        // element.
        Current = nullptr;
        if (ViewWidget)
            ViewWidget->SetTarget(nullptr, -1);
        return;
    }
    if (ViewWidget)
        ViewWidget->Repaint();
}

void TB8ManagerRQProperties::ShowElement(TQCItem* item)
{
    // An item that is no render element becomes null here, which leaves the view without a target.
    Observe(dynamic_cast<TQCBaseRenderElement*>(item));
    TB8GuiRQPropertiesView* v = View();
    if (FindRegistration())
        v->ShowPropertiesButton([this] { OpenDialog(); });
    else
        v->SetTarget(Current, -1);
}

int TB8ManagerRQProperties::OpenDialog()
{
    TB8ManagerRQRegisteredDlgs* r = FindRegistration();
    if (!r)
        return QDialog::Rejected;
    // The dialog stays in its registration and serves later elements of the same class, so the
    // target is set again before every run.
    if (!r->Dialog && r->DialogClass)
        r->Dialog = r->DialogClass();
    if (!r->Dialog)
        return QDialog::Rejected;
    r->Dialog->SetTarget(Current);
    return DialogRunner ? DialogRunner(*r->Dialog) : QDialog::Rejected;
}

// --- property information dialog ----------------------------------------------------

TB8RenderElementDCDBInfoDlg::TB8RenderElementDCDBInfoDlg()
{
    setWindowTitle("Property Information Layer Settings");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Displayed Property Information Fields", this));
    List = new QListWidget(this);
    layout->addWidget(List);
    auto* buttons = new QHBoxLayout();
    auto* font = new QPushButton("Font...", this);
    auto* close = new QPushButton("Close", this);
    buttons->addStretch();
    buttons->addWidget(font);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    QObject::connect(font, &QPushButton::clicked, this, [this] { FontClicked(); });
    // Ticks and font choices reach the target as they are made, so closing has nothing left to
    // apply or cancel.
    QObject::connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    QObject::connect(List, &QListWidget::itemChanged, this, [this](QListWidgetItem*) { FieldsChanged(); });
    // The choice is changed only on confirmation. Its colour stays as it was, since the Qt font
    // dialog returns none.
    FontChooser = [this](TB8FontChoice& choice) {
        bool ok = false;
        QFont start(platform::ToQ(choice.Name), choice.Size);
        const QFont f = QFontDialog::getFont(&ok, start, this);
        if (ok) {
            choice.Name = platform::FromQ(f.family());
            choice.Size = f.pointSize();
        }
        return ok;
    };
}

void TB8RenderElementDCDBInfoDlg::SetTarget(TQCItem* item)
{
    // Both pointers are set or both are null; LoadFromTarget tests one and uses the other.
    Labels = dynamic_cast<IB8PropertyInfoLabels*>(item);
    TargetItem = Labels ? item : nullptr;
}

void TB8RenderElementDCDBInfoDlg::LoadFromTarget()
{
    // Filling the list fires itemChanged. Without this flag FieldsChanged would write back a mask
    // built from a half-filled list.
    Loading = true;
    List->clear();
    if (!TargetItem) {
        setWindowTitle("Property Information Layer Settings (No target)");
    } else {
        setWindowTitle(platform::ToQ(TargetItem->GetDisplayName() + " Settings"));
        const uint32_t mask = Labels->GetVisibleFields();
        const std::vector<std::string> names = Labels->LabelFieldNames();
        for (size_t i = 0; i < names.size(); ++i) {
            auto* it = new QListWidgetItem(platform::ToQ(names[i]), List);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            // Bit i belongs to row i: a mask of 5 ticks rows 0 and 2. The bound keeps the shift
            // below the mask's 32 bits.
            it->setCheckState(i < 32 && (mask >> i) & 1u ? Qt::Checked : Qt::Unchecked);
        }
    }
    Loading = false;
}

void TB8RenderElementDCDBInfoDlg::showEvent(QShowEvent* e)
{
    LoadFromTarget();
    TB8PropertyDialog::showEvent(e);
}

void TB8RenderElementDCDBInfoDlg::FieldsChanged()
{
    if (Loading || !Labels)
        return;
    uint32_t mask = 0;
    for (int i = 0; i < List->count() && i < 32; ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            mask += 1u << i;
    Labels->SetVisibleFields(mask);
}

void TB8RenderElementDCDBInfoDlg::FontClicked()
{
    if (!Labels || !FontChooser)
        return;
    TB8FontChoice choice{Labels->GetLabelFontName(), Labels->GetLabelFontColor(), Labels->GetLabelFontSize()};
    if (FontChooser(choice))
        Labels->SetLabelFont(choice.Name, choice.Color, choice.Size);
}
