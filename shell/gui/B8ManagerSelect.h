#pragma once
// The main map's selection manager: when a click may concern a drawn object,
// it finds the primitive under the pointer in what the last overlay and
// render passes recorded and, by the kind of element that drew it, pops up
// the commands for that object and its layer, acts at once (a map-book page,
// a parcel's property report) or shows the object's name as the caption.
// Every command posts to the part that owns the object, or runs a dialog.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/render/QRenderRecorder.h"
#include "foundation/base/QStrUtils.h"
#include "mapdata/objects/CMapTypes.h"

class TQCBaseRenderElement;
class TQCItem;
class TQDialogService;
class TB8InfoForm;
class TB8LegalTitleForm;
class QDialog;
struct TQColorDialogState;
namespace platform {
class TBitmap32;
}

// One entry of the object menu; the caption "-" is a separator.
struct TB8SelectMenuItem {
    std::string Caption;
    std::function<void()> OnClick;
    bool IsSeparator() const { return Caption == "-"; }
};

class TB8ManagerSelect : public TQMOAbsMapSelectManager {
public:
    TB8ManagerSelect();
    ~TB8ManagerSelect() override;

    bool RunSelectAction(TQMOBaseMapper* control, TQCBaseRenderElement* const* overlayDrawn, uint8_t button,
                         uint8_t shift, int32_t x, int32_t y, uint8_t action, TQCBaseRenderElement* const* drawn,
                         int32_t drawnCount, int32_t overlayDrawnCount) override
    {
        return HandleClick(control, overlayDrawn, button, shift, x, y, action, drawn, drawnCount, overlayDrawnCount);
    }

    // True when the click was consumed (the gesture handler must not zoom).
    bool HandleClick(TQMOBaseMapper* control, TQCBaseRenderElement* const* overlayDrawn, uint8_t button,
                     uint8_t shift, int32_t x, int32_t y, uint8_t action, TQCBaseRenderElement* const* drawn,
                     int32_t drawnCount, int32_t overlayDrawnCount);
    // Overlay elements first, then the queue's, each from its last entry back;
    // true when a primitive was hit (Element and Record are set then).
    bool FindHit(TQCBaseRenderElement* const* drawn, int32_t drawnCount, int32_t x, int32_t y, bool precise,
                 TQCBaseRenderElement* const* overlayDrawn, int32_t overlayDrawnCount);
    bool ShowObjectMenu(TQMOBaseMapper* control, int32_t x, int32_t y, bool precise);

    const std::vector<TB8SelectMenuItem>& GetMenu() const { return Menu; }
    // Runs the item with that caption; false when there is none.
    bool ClickMenuItem(const std::string& caption);
    TQCBaseRenderElement* GetElement() const { return Element; }
    const TQRecordHead& GetRecord() const { return Record; }
    // The record number of the hit object of a shapefile layer: the number
    // kept right behind the object's data when it lies inside the block, else -1.
    int32_t GetSHPRecordNumber() const;

    bool BackgroundMenuEnabled = true;

    // Shows the menu at a screen point; by default a popup menu.
    std::function<void(const std::vector<TB8SelectMenuItem>&, TPoint)> OnPopup;
    // Shows a dialog modally; by default its own event loop.
    std::function<void(QDialog&)> OnShowModal;
    // The legal and title lines of a parcel, read beside the parcel module;
    // none until the places services provide them.
    std::function<bool(const std::string& modulePath, int32_t parcel, TQStringList& lines)> LegalInfoReader;
    // Message boxes and the colour dialog; the application's when not set.
    TQDialogService* Dialogs = nullptr;
    TQColorDialogState* ColorState = nullptr;

    TB8InfoForm* GetInfoForm() const { return InfoForm.get(); }
    TB8LegalTitleForm* GetLegalForm() const { return LegalForm.get(); }

private:
    void Add(const std::string& caption, std::function<void()> onClick = {});
    void AddLayerMenu(bool leadingSeparator);
    void AddBackgroundMenu();
    void Popup(TQMOBaseMapper* control, int32_t x, int32_t y);
    TQCItem* SourceItem() const;
    bool HasMapbookPage(std::string* firstLine) const;
    void ShowModal(QDialog& dialog);
    TQDialogService* DialogService() const;

    // Shows the settings node with that number in the sidebar.
    void ShowSetting(int32_t id);
    void MakeEditable();
    void ViewSHPData();
    void ShowIconNotes();
    void ShowLegalInfo();
    void ChangeBackgroundColor();

    std::unique_ptr<platform::TBitmap32> Scratch;
    std::vector<TB8SelectMenuItem> Menu;
    TQCBaseRenderElement* Element = nullptr;
    TQRecordHead Record;
    // The render data's count of cell releases when Record was found: a
    // vector module's record names a cell, which a later release frees.
    uint64_t HitCellReleases = 0;
    std::unique_ptr<TB8LegalTitleForm> LegalForm;
    std::unique_ptr<TB8InfoForm> InfoForm;
    TQMOBaseMapper* Control = nullptr;
    std::unique_ptr<TQColorDialogState> OwnColorState;
};
