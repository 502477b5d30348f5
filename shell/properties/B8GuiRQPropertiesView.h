#pragma once
// The panel below the map-layers tree: the style pickers of the selected
// render element, or a "Properties..." button for element classes that have
// their own property dialog.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "shell/properties/B8ExtStylePicker.h"
#include "shell/properties/B8TextPickers.h"

class QListWidget;
class QPushButton;
class QLabel;
class TQObservedItem;
class TQCBaseRenderElement;

class TB8GuiRQPropertiesView : public TB8GuiPropertiesView {
public:
    explicit TB8GuiRQPropertiesView(QWidget* owner = nullptr);
    void OnMapScale(void* sender, double scale) override;
    void SetTextureSheet(const std::vector<QImage>* sheet) { FillPicker->SetTextureSheet(sheet); }

    B8LineStylePicker* LinePicker;
    B8TexturedFillStylePicker* FillPicker;
    B8TextStyleSizePicker* TextPicker;
    B8ExtStylePicker* ExtPicker;
};

// A dialog that edits one target item's properties.
class TB8PropertyDialog : public QDialog {
public:
    using QDialog::QDialog;
    virtual TQCItem* GetTarget() const = 0;
    virtual void SetTarget(TQCItem* item) = 0;
};

struct TB8ManagerRQRegisteredDlgs {
    std::type_index ElementClass;
    std::function<std::unique_ptr<TB8PropertyDialog>()> DialogClass;
    std::unique_ptr<TB8PropertyDialog> Dialog; // made on first use
};

class TB8ManagerRQProperties {
public:
    TB8ManagerRQProperties() = default;
    ~TB8ManagerRQProperties();

    void AttachTo(QWidget* panel);
    void Detach();
    void RegisterDialog(std::type_index elementClass, std::function<std::unique_ptr<TB8PropertyDialog>()> dialogClass);
    void ShowElement(TQCItem* item);
    // Opens the current element's dialog modally; its result, or
    // QDialog::Rejected without one. The runner shows the dialog (default:
    // exec), so tests need no window loop.
    int OpenDialog();
    std::function<int(TB8PropertyDialog&)> DialogRunner = [](TB8PropertyDialog& d) { return d.exec(); };

    TB8ManagerRQRegisteredDlgs* FindRegistration();
    TQCBaseRenderElement* Element() const { return Current; }
    TB8GuiRQPropertiesView* View();

private:
    void Observe(TQCBaseRenderElement* element);
    void OnElementChanged(TQObservedItem* item, TQObservedItem* origin, uint32_t flags);

    TQCBaseRenderElement* Current = nullptr;
    std::unique_ptr<TB8GuiRQPropertiesView> OwnedView;
    QPointer<TB8GuiRQPropertiesView> ViewWidget;
    std::vector<std::unique_ptr<TB8ManagerRQRegisteredDlgs>> Registrations;
};

// What the property-information dialog needs of the cadastral layer.
class IB8PropertyInfoLabels {
public:
    virtual ~IB8PropertyInfoLabels() = default;
    virtual std::vector<std::string> LabelFieldNames() const = 0;
    virtual uint32_t GetVisibleFields() const = 0;
    virtual void SetVisibleFields(uint32_t mask) = 0;
    virtual std::string GetLabelFontName() const = 0;
    virtual uint32_t GetLabelFontColor() const = 0;
    virtual int GetLabelFontSize() const = 0;
    virtual void SetLabelFont(const std::string& name, uint32_t color, int size) = 0;
};

struct TB8FontChoice {
    std::string Name;
    uint32_t Color = 0;
    int Size = 8;
};

class TB8RenderElementDCDBInfoDlg : public TB8PropertyDialog {
public:
    TB8RenderElementDCDBInfoDlg();
    TQCItem* GetTarget() const override { return TargetItem; }
    void SetTarget(TQCItem* item) override;
    // Fills caption and list from the target (done on show).
    void LoadFromTarget();
    void FontClicked();

    // The font dialog: starts with the element's font, answers whether the
    // user confirmed. Default: the desktop's font dialog.
    std::function<bool(TB8FontChoice&)> FontChooser;
    QListWidget* Fields() const { return List; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FieldsChanged();

    TQCItem* TargetItem = nullptr;
    IB8PropertyInfoLabels* Labels = nullptr;
    QListWidget* List = nullptr;
    bool Loading = false;
};
