#pragma once
// The "Shape Functions" dialog: a copy of one user collection's map data,
// the list of its objects (multi-select), a small map of its own showing
// the objects with the selected ones in green (panned and zoomed with the
// browsing gestures), and the list's context menu that runs the shape
// functions, each with an option dialog built at run time. OK writes the
// copy back into the collection; Cancel discards it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/render/QRenderElements.h"
#include "display/view/B8GuiMapper.h"
#include "display/view/B8MOBlockManipulator.h"

class QCheckBox;
class QDialog;
class QFrame;
class QLineEdit;
class QListWidget;
class QPushButton;
class TQRenderSurface;
class TQSBoolList;
class TB8ManagerMapInteractionBasic;
class TB8UserQMO;
class TQC;
class TQCBaseMO;
class TQManagerMapInteractionBase;
namespace platform {
class TAction;
class TPopupMenu;
} // namespace platform

// The preview's one element: the working block, selected objects green.
class TB8RenderElementPolyFunctions : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementPolyFunctions)
public:
    TB8RenderElementPolyFunctions(TQC* parent, int32_t id, const std::string& name);
    uint8_t GetElementKind() const override { return 28; }
    bool Prepare() override { return Block != nullptr; }
    bool Render(TQMOPaintStruc& ps) override;
    void SetBlock(const uint8_t* block);
    // The item's own selection stays reachable beside the objects'.
    using TQCBaseRenderElement::SetSelected;
    void SetSelected(int32_t index, bool flag);
    bool IsSelected(int32_t index) const;

    const uint8_t* Block = nullptr; // not owned
    TQSBoolList* Selection = nullptr; // not owned
};

class TB8RenderQueuePolyFunctions : public TB8RenderQueueBase {
    QC_DECLARE_CLASS(TB8RenderQueuePolyFunctions)
public:
    using TB8RenderQueueBase::TB8RenderQueueBase;
};

// Hands every mouse event of the preview to its browsing model.
class TB8MapInteractorPolyFunctions : public TQMOMapInteractor {
public:
    void HandleMouseEvent(platform::TControl* sender, uint8_t kind, uint8_t button, uint8_t shift, int32_t x,
                          int32_t y, bool& handled) override;
    TQManagerMapInteractionBase* Model = nullptr;
};

class TB8MapperPolyFunctions : public TB8MapperBase {
public:
    using TB8MapperBase::TB8MapperBase;
    TQManagerMapInteractionBase* Model = nullptr;

protected:
    std::shared_ptr<TQInterfacedObject> NewMapInteractor() override;
};

// The option dialog of one function.
class TMOFunctionOptionForm {
public:
    TMOFunctionOptionForm(TB8MOBlockManipulatorFunction& function, QWidget* parent);
    ~TMOFunctionOptionForm();
    // Reads every value from its control; the first error's text, else empty.
    std::string Validate();
    // "&Apply": validates and runs without closing; errors go to the error box.
    void ApplyClicked();
    // "&OK": validates and closes with OK; an error keeps it open.
    void OkClicked();
    // Values shown in the controls.
    void ShowValues();

    QDialog* Dialog = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    TB8MOBlockManipulatorFunction* Function = nullptr;
    std::function<void()> OnApply;
};

class TB8GuiMOFuncForm {
public:
    explicit TB8GuiMOFuncForm(QWidget* parent = nullptr);
    ~TB8GuiMOFuncForm();
    TB8GuiMOFuncForm(const TB8GuiMOFuncForm&) = delete;
    TB8GuiMOFuncForm& operator=(const TB8GuiMOFuncForm&) = delete;

    void SetCollection(TQCBaseMO* collection);
    // The object list's lines.
    static std::string ObjectLine(const uint8_t* block, int32_t index);
    void RebuildList(bool clear);
    void ListClicked();
    void ZoomToSelection();
    void SelectAll();
    // Built on the first opening; enabled by the selected objects' kinds.
    void PrepareMenu();
    bool RunMenuItem(int32_t tag);
    bool ShowOptions(TB8MOBlockManipulatorFunction& function);
    bool RunFunction(TB8MOBlockManipulatorFunction& function);
    void ReleasePreview();
    void RepaintPreview();
    bool Execute();

    QDialog* Dialog = nullptr;
    QListWidget* ListboxMOObjects = nullptr;
    QFrame* PanelMap = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    std::unique_ptr<platform::TAction> ActionSelectAll;
    std::unique_ptr<platform::TPopupMenu> PopupMenuListbox;
    bool MenuBuilt = false;

    std::unique_ptr<TB8MOBlockManipulator> Manipulator;
    TQCBaseMO* Collection = nullptr;
    std::unique_ptr<TB8MapperPolyFunctions> PreviewMap;
    std::unique_ptr<TB8ManagerMapInteractionBasic> BrowseModel;
    std::unique_ptr<TQRenderSurface> PreviewSurface;
    std::unique_ptr<TB8RenderQueuePolyFunctions> PreviewQueue;
    TB8RenderElementPolyFunctions* PreviewElement = nullptr;
    std::vector<std::unique_ptr<TMOFunctionOptionForm>> OptionForms;

    // How an option dialog is shown: modally by default; tests answer it.
    // True when it closed with OK.
    static std::function<bool(TMOFunctionOptionForm& form)>& OptionDialogRunner();

private:
    void BuildPreview();
};

// The tree command "Shape Functions..." and its dialog.
class TB8ControlerMOFunctions {
public:
    static TB8ControlerMOFunctions* AccessInstance(int request);
    static TB8ControlerMOFunctions* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    ~TB8ControlerMOFunctions();

    // The shell's tree-command registry: registers (caption, kind, handler)
    // or, with a null handler, removes the owner's commands of that kind.
    using TRegisterCommand =
        std::function<void(const void* owner, const std::string& caption, int kind, std::function<void(TQC*)> handler)>;
    static TRegisterCommand& CommandRegistry();
    void RegisterProcs();
    void UnregisterProcs();
    // The command on an item: only a user map-object collection opens it.
    // Answers whether the collection was changed.
    bool RunCommand(TQC* item);
    // Shown modally by default; tests answer it. True on OK.
    std::function<bool(TB8GuiMOFuncForm& dialog)> ShowDialog;

    std::unique_ptr<TB8GuiMOFuncForm> Dialog;
};
