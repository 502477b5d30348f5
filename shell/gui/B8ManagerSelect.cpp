#include "shell/gui/B8ManagerSelect.h"

#include <algorithm>
#include <cstring>

#include <QAction>
#include <QMenu>

#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/layers/B8RenderElementVectorLayer.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/QRenderElements.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QCAppControl.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/dialogs/B8GuiInfoFm.h"
#include "shell/settings/B8ControlerSettings.h"
#include "foundation/objects/B8QCSettingsTree.h"

namespace {
std::string QuotedName(const std::string& name) { return "\"" + name + "\""; }
} // namespace

TB8ManagerSelect::TB8ManagerSelect() = default;
TB8ManagerSelect::~TB8ManagerSelect() = default;

void TB8ManagerSelect::Add(const std::string& caption, std::function<void()> onClick)
{
    Menu.push_back(TB8SelectMenuItem{caption, std::move(onClick)});
}

bool TB8ManagerSelect::ClickMenuItem(const std::string& caption)
{
    for (const TB8SelectMenuItem& item : Menu)
        if (item.Caption == caption && !item.IsSeparator()) {
            if (item.OnClick) {
                // The menu may be rebuilt by what the command does.
                std::function<void()> run = item.OnClick;
                run();
            }
            return true;
        }
    return false;
}

TQCItem* TB8ManagerSelect::SourceItem() const
{
    // Every layer records items (collections, nodes, the element itself) as
    // the source of its primitives. A module's cell freed since the click
    // (a menu open long enough for the idle release) is no source.
    if (dynamic_cast<TB8RenderElementDMOVectorLayer*>(Element))
        if (TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0))
            if (data->CellReleases != HitCellReleases) return nullptr;
    return static_cast<TQCItem*>(Record.Object);
}

TQDialogService* TB8ManagerSelect::DialogService() const
{
    if (Dialogs) return Dialogs;
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->DialogService() : nullptr;
}

void TB8ManagerSelect::ShowModal(QDialog& dialog)
{
    if (OnShowModal)
        OnShowModal(dialog);
    else
        dialog.exec();
}

bool TB8ManagerSelect::HandleClick(TQMOBaseMapper* control, TQCBaseRenderElement* const* overlayDrawn,
                                   uint8_t button, uint8_t shift, int32_t x, int32_t y, uint8_t action,
                                   TQCBaseRenderElement* const* drawn, int32_t drawnCount,
                                   int32_t overlayDrawnCount)
{
    const bool precise = action == 1 || action == 2;
    const bool plainLeft = button == platform::mbLeft && (shift & ~platform::ssLeft) == 0;
    if (!(precise || plainLeft) || !drawn) return false;
    Control = control;
    if (FindHit(drawn, drawnCount, x, y, precise, overlayDrawn, overlayDrawnCount)) {
        if (action == 2) {
            if (TQCItem* item = SourceItem())
                MessageBus().PostText(this, item->GetAncestorNamePath(2, " | "), {msgShowTransientCaption});
            return false;
        }
        return ShowObjectMenu(control, x, y, precise);
    }
    const bool answer = precise && BackgroundMenuEnabled && control;
    if (answer) {
        Menu.clear();
        AddBackgroundMenu();
        Popup(control, x, y);
    }
    return answer;
}

bool TB8ManagerSelect::FindHit(TQCBaseRenderElement* const* drawn, int32_t drawnCount, int32_t x, int32_t y,
                               bool precise, TQCBaseRenderElement* const* overlayDrawn, int32_t overlayDrawnCount)
{
    if (!Scratch) Scratch = std::make_unique<platform::TBitmap32>();
    auto search = [&](TQCBaseRenderElement* const* list, int32_t count) {
        if (!list) return false;
        for (int32_t i = count - 1; i >= 0; --i) {
            TQCBaseRenderElement* element = list[i];
            if (!element) continue;
            TQBaseRenderElementRecorder& recorder = element->GetRecorder();
            const int32_t index = recorder.HitTest(TPoint{x, y}, precise, Scratch.get());
            if (index < 0) continue;
            const uint8_t* record = recorder.GetRecord(index);
            if (!record) continue;
            Record = recorder.ReadHead(record);
            Element = element;
            if (TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0))
                HitCellReleases = data->CellReleases;
            return true;
        }
        return false;
    };
    return search(overlayDrawn, overlayDrawnCount) || search(drawn, drawnCount);
}

void TB8ManagerSelect::AddLayerMenu(bool leadingSeparator)
{
    if (leadingSeparator) Add("-");
    TQCBaseRenderElement* element = Element;
    Add("Layer Properties: " + element->GetDisplayName(),
        [this, element] { MessageBus().PostItem(this, element, 7, {msgShowInSidebar}); });
    Add("-");
    Add("Cancel");
}

void TB8ManagerSelect::AddBackgroundMenu()
{
    Add("Change Background Color..", [this] { ChangeBackgroundColor(); });
    Add("-");
    Add("Cancel");
}

bool TB8ManagerSelect::HasMapbookPage(std::string* firstLine) const
{
    if (Record.Kind != rkRect && Record.Kind != rkHitRect) return false;
    auto* icons = dynamic_cast<TQMOIconProxy*>(SourceItem());
    if (!icons || !icons->HasDescription()) return false;
    TQStringList& lines = icons->GetDescriptionList();
    if (lines.empty()) return false;
    if (firstLine) *firstLine = lines.front();
    return true;
}

bool TB8ManagerSelect::ShowObjectMenu(TQMOBaseMapper* control, int32_t x, int32_t y, bool precise)
{
    Menu.clear();
    TQCItem* source = SourceItem();
    bool answer = true;
    switch (Element->GetElementKind() & 0x7F) {
    case 1:
    case 6:
    case 8:
    case 14:
    case 26:
        AddLayerMenu(false);
        break;
    case 2:
        if (source) {
            Add("Edit User Icon Layer " + QuotedName(source->GetDisplayName()),
                [this, source] { MessageBus().PostItem(this, source, 7, {msgShowInSidebar}); });
            auto* icons = dynamic_cast<TQMOIconProxy*>(source);
            if (icons && icons->HasDescription()) Add("Icon Notes..", [this] { ShowIconNotes(); });
        }
        AddLayerMenu(true);
        break;
    case 3:
    case 15:
    case 20:
        if (dynamic_cast<TQMOProxyBase*>(source))
            Add(std::string(Element->GetElementKind() == 20 ? "Select Served Data Layer " : "Edit User Data Layer ") +
                    QuotedName(source->GetDisplayName()),
                [this, source] { MessageBus().PostItem(this, source, 7, {msgShowInSidebar}); });
        AddLayerMenu(true);
        break;
    case 4:
        MessageBus().PostItem(this, Record.Object, Record.Tag, {msgMapObjectRightClicked});
        return false;
    case 7: {
        std::string page;
        const bool hasPage = HasMapbookPage(&page);
        if (precise) {
            if (hasPage) Add("Show Mapbook Page", [this, page] { MessageBus().PostText(this, page, {msgOpenMapbook}); });
            Add("Close Mapbook", [this] { MessageBus().Post(this, {msgCloseMapbook}); });
            AddLayerMenu(true);
        } else if (hasPage) {
            MessageBus().PostText(this, page, {msgOpenMapbook});
        } else {
            answer = false;
        }
        break;
    }
    case 9: {
        auto* layer = dynamic_cast<TB8RenderElementVectorLayer*>(Element);
        const bool editable = layer && layer->CanMakeEditable();
        if (editable) Add("Make Editable", [this] { MakeEditable(); });
        AddLayerMenu(editable);
        break;
    }
    case 10: {
        const int32_t parcel = Record.Tag;
        if (precise) {
            Add("Property Report..", [this, parcel] { MessageBus().PostInt(this, parcel, {msgShowPropertyReport}); });
            Add("Legal && Title Information..", [this] { ShowLegalInfo(); });
            Add("Encumbrance Legend..", [this] { MessageBus().Post(this, {msgShowEncumbranceLegend}); });
            AddLayerMenu(true);
        } else {
            MessageBus().PostInt(this, parcel, {msgShowPropertyReport});
        }
        break;
    }
    case 11:
        Add("Coordinate Grid Properties", [this] { ShowSetting(201102); });
        Add("-");
        Add("Cancel");
        break;
    case 12:
        Add("Scale Bar Properties", [this] { ShowSetting(201101); });
        Add("-");
        Add("Cancel");
        break;
    case 13:
        Add("View SHP Data", [this] { ViewSHPData(); });
        Add("Make Editable", [this] { MakeEditable(); });
        AddLayerMenu(true);
        break;
    case 25:
        if (auto* node = dynamic_cast<TB8GpsQMOProxy*>(source)) {
            if (Record.Kind == rkRect || Record.Kind == rkHitRect) {
                const int32_t point = Record.Tag;
                Add("GPS Point Properties...",
                    [this, node, point] { MessageBus().PostItem(this, node, point, {msgShowGpsPointProperties}); });
            }
            Add("Select User GPS Layer " + QuotedName(node->GetDisplayName()),
                [this, node] { MessageBus().PostItem(this, node, 7, {msgShowInSidebar}); });
        }
        AddLayerMenu(true);
        break;
    default:
        return false;
    }
    if (answer && !Menu.empty()) Popup(control, x, y);
    return answer;
}

void TB8ManagerSelect::ShowSetting(int32_t id)
{
    TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0);
    if (TB8SettingNode* node = settings ? settings->FindSetting(id) : nullptr)
        MessageBus().PostItem(this, static_cast<TQCItem*>(node), 7, {msgShowInSidebar});
}

void TB8ManagerSelect::Popup(TQMOBaseMapper* control, int32_t x, int32_t y)
{
    const TPoint screen = control ? control->ClientToScreen(TPoint{x, y}) : TPoint{x, y};
    if (OnPopup) {
        OnPopup(Menu, screen);
        return;
    }
    QMenu menu;
    for (const TB8SelectMenuItem& item : Menu) {
        if (item.IsSeparator()) {
            menu.addSeparator();
            continue;
        }
        // "&&" shows one ampersand.
        QAction* action = menu.addAction(QString::fromStdString(platform::Cp1252ToUtf8(item.Caption)));
        if (item.OnClick) QObject::connect(action, &QAction::triggered, [run = item.OnClick] { run(); });
    }
    menu.exec(QPoint(screen.X, screen.Y));
}

int32_t TB8ManagerSelect::GetSHPRecordNumber() const
{
    auto* layer = dynamic_cast<TB8RenderElementSHPVectorLayer*>(Element);
    if (!layer) return -1;
    int32_t record = -1;
    int32_t part = 0;
    // The number is read only where it lies inside the kept block.
    if (!layer->GetObjectRecord(Record.Tag, record, part)) return -1;
    return record;
}

void TB8ManagerSelect::ViewSHPData()
{
    auto* layer = dynamic_cast<TB8RenderElementSHPVectorLayer*>(Element);
    if (!layer) return;
    // The message carries its layer as a TQCItem*, as every poster sends it
    // and the table viewer reads it.
    MessageBus().PostItem(this, static_cast<TQCItem*>(layer), GetSHPRecordNumber(), {msgShowLayerRecord});
}

void TB8ManagerSelect::MakeEditable()
{
    TQCItem* source = SourceItem();
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::Instance();
    TQCItem* copy = nullptr;
    if (source && access)
        copy = access->CopyToUserObject(source, Element->GetDisplayName() + " Object", Record.Tag, true, "Copied Data");
    if (copy) {
        MessageBus().PostItem(this, copy, 7, {msgShowInSidebar});
        return;
    }
    if (TQDialogService* dialogs = DialogService())
        dialogs->MessageBox("Conversion failed (selected object not a supported user data type)",
                            TQMsgKind::Information, TQMsgButtons::OK);
}

void TB8ManagerSelect::ShowIconNotes()
{
    auto* icons = dynamic_cast<TQMOIconProxy*>(SourceItem());
    if (!icons) return;
    if (!InfoForm) InfoForm = std::make_unique<TB8InfoForm>();
    InfoForm->setWindowTitle(QString::fromStdString(platform::Cp1252ToUtf8("Notes: " + icons->GetDisplayName())));
    std::string text;
    if (icons->HasDescription())
        for (const std::string& line : icons->GetDescriptionList()) text += (text.empty() ? "" : "\n") + line;
    InfoForm->SetText(text);
    ShowModal(*InfoForm);
}

void TB8ManagerSelect::ShowLegalInfo()
{
    const int32_t parcel = Record.Tag;
    TQStringList lines;
    if (LegalInfoReader) {
        // The appellation files live in the "DCDB" data folder.
        std::string module = "TMDcdbApp.dab";
        if (TQControlerIO* io = TQControlerIO::AccessInstance(0)) module = io->FindDCDBFile(module);
        LegalInfoReader(module, parcel, lines);
    }
    if (!LegalForm) LegalForm = std::make_unique<TB8LegalTitleForm>();
    LegalForm->TitleId = parcel;
    LegalForm->setWindowTitle(
        QString::fromStdString("Parcel " + std::to_string(parcel) + " Legal &\u00A0Title Information"));
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    LegalForm->SetText(text);
    ShowModal(*LegalForm);
}

void TB8ManagerSelect::ChangeBackgroundColor()
{
    TQMOAbsMapRenderer* renderer = Control ? Control->GetRenderer() : nullptr;
    TQDialogService* dialogs = DialogService();
    if (!renderer || !dialogs) return;
    TQColorDialogState* state = ColorState;
    if (!state)
        if (TQCAppControl* app = TQCAppControl::Instance()) state = &app->ColorDialog();
    if (!state) {
        if (!OwnColorState) OwnColorState = std::make_unique<TQColorDialogState>();
        state = OwnColorState.get();
    }
    state->Color = static_cast<uint32_t>(renderer->GetBackgroundColor());
    if (dialogs->ExecuteColorDialog(*state)) renderer->SetBackgroundColor(static_cast<int32_t>(state->Color));
}
