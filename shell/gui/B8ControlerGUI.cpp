#include "shell/gui/B8ControlerGUI.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "display/render/B8RenderSurface.h"
#include "display/render/QRenderElements.h"
#include "display/view/B8GuiMapper.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/objects/B8QCSettingsTree.h"
#include "foundation/app/QCAbsManager.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8Manager.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"
#include "platform/gui/QtConvert.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCTraveler.h"
#include "shell/dialogs/B8GuiGotoPropertiesDialog.h"
#include "shell/dialogs/B8GuiHTMLViewerFm.h"
#include "shell/dialogs/B8GuiRenderFolderWizardFm.h"
#include "shell/gui/B8ManagerSelect.h"
#include "shell/images/B8GuiDefDM.h"
#include "shell/images/B8Registries.h"
#include "shell/sidebar/pages/B8SidebarPageLayout.h"
#include "shell/sidebar/pages/B8SidebarPageMain.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/widgets/B8GuiOverviewMapper.h"

namespace fs = std::filesystem;

namespace {

std::string Hex6(TColor c)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return text;
}

std::string EscapeHtml(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::unique_ptr<TB8ControlerGUIBase> TB8ControlerGUI::New()
{
    return std::unique_ptr<TB8ControlerGUIBase>(new TB8ControlerGUI());
}

TB8ControlerGUI::TB8ControlerGUI() : Select(std::make_unique<TB8ManagerSelect>()) {}

TB8ControlerGUI::~TB8ControlerGUI()
{
    UnsubscribeMessages();
    if (Mapper) Mapper->DetachRenderer();
    if (TB8ControlerObjAccess* access = TB8ControlerObjAccess::AccessInstance(0))
        if (Mapper && access->Mapper == Mapper.get()) access->Mapper = nullptr;
}

TB8GuiServices& TB8ControlerGUI::Services()
{
    static TB8GuiServices services;
    return services;
}

QWidget* TB8ControlerGUI::GetCentrePanel(int index) const
{
    return index >= 0 && index < 3 ? CentrePanels[index] : nullptr;
}

void TB8ControlerGUI::AttachToForm(QWidget* form)
{
    TB8ControlerGUIBase::AttachToForm(form);
    if (!form || CentreView) return;
    if (Services().ParcelLegalInfo) Select->LegalInfoReader = Services().ParcelLegalInfo;
    Surface = std::make_unique<TQRenderSurface>();
    if (auto* manager = dynamic_cast<TB8ManagerBase*>(TQCAbsManager::AccessInstance(0)))
        Surface->Queue = dynamic_cast<TQCRenderQueueBase*>(manager->GetRenderQueue());

    CentreView = new QStackedWidget(form);
    CentreView->setObjectName("CentreView");
    static const char* const names[3] = {"Main Map", "Browser Map", "Tide Viewer"};
    for (int i = 0; i < 3; ++i) {
        CentrePanels[i] = new QWidget(CentreView);
        CentrePanels[i]->setObjectName(names[i]);
        CentrePanels[i]->setAccessibleName(names[i]);
        auto* layout = new QVBoxLayout(CentrePanels[i]);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        CentreView->addWidget(CentrePanels[i]);
    }
    if (QBoxLayout* host = SidebarHostLayout(form))
        host->addWidget(CentreView, 1);
    if (Services().AttachBrowserPanel) Services().AttachBrowserPanel(CentrePanels[1]);
    if (Services().AttachTidePanel) Services().AttachTidePanel(CentrePanels[2]);

    Mapper = std::make_unique<TB8Mapper>(CentrePanels[0]);
    CentrePanels[0]->layout()->addWidget(Mapper->Widget());
    Mapper->AttachRenderer(Surface.get(), Select.get());
    Mapper->OnResize = [this](platform::TControl*) {
        if (Mapper) MessageBus().PostRect(this, TRect{0, 0, Mapper->Width(), Mapper->Height()}, 0, {msgMainMapResized});
    };
    Mapper->SetHoverInterval(1000);
    SetMainMap(Mapper.get());

    CentrePage = 0;
    CentreView->setCurrentIndex(0);
    QObject::connect(CentreView, &QStackedWidget::currentChanged,
                     [this](int index) { MessageBus().PostInt(this, index, {msgMainViewChanged}); });
    SubscribeMessages();
    AttachMapHandlers();
    if (Services().RegisterMapbookProcessor) Services().RegisterMapbookProcessor();
    TB8ControlerObjAccess::Instance()->Mapper = Mapper.get();
}

void TB8ControlerGUI::Detach()
{
    if (Mapper) Mapper->DetachRenderer();
    if (TB8ControlerObjAccess* access = TB8ControlerObjAccess::AccessInstance(0))
        if (Mapper && access->Mapper == Mapper.get()) access->Mapper = nullptr;
    UnsubscribeMessages();
    if (RenderCursor) {
        QGuiApplication::restoreOverrideCursor();
        RenderCursor = false;
    }
    TB8ControlerGUIBase::Detach();
}

void TB8ControlerGUI::UpdateMapbookStatus()
{
    auto* manager = dynamic_cast<TB8ManagerBase*>(TQCAbsManager::AccessInstance(0));
    TB8ModulesRoot* modules = manager ? manager->GetModulesRoot() : nullptr;
    TB8ModuleFolder* folder = modules ? modules->GetMapbookFolder() : nullptr;
    if (!folder) return;
    folder->SetInfoText(MapbookStatusText(Services().OpenMapbookFile ? Services().OpenMapbookFile() : std::string()));
}

std::string TB8ControlerGUI::MapbookStatusText(const std::string& openBookFile)
{
    if (openBookFile.empty()) return std::string();
    return "'" + fs::path(openBookFile).stem().string() + "' open";
}

void TB8ControlerGUI::AttachMapHandlers()
{
    auto& bus = MessageBus();
    bus.AddNotifyHandler(this, {msgSchemeChanged, msgRenderQueueChanged}, [this](void*) {
        if (Mapper) Mapper->Invalidate();
    });
    bus.AddNotifyHandler(this, {msgMapbookOpened, msgMapbookClosed}, [this](void*) {
        UpdateMapbookStatus();
        if (Mapper) Mapper->Invalidate();
    });
    bus.AddNotifyHandler(this, {msgMapRenderStarted}, [this](void*) {
        if (!RenderCursor && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            RenderCursor = true;
        }
    });
    bus.AddNotifyHandler(this, {msgMapRenderFinished}, [this](void*) {
        if (RenderCursor) {
            QGuiApplication::restoreOverrideCursor();
            RenderCursor = false;
        }
    });
    bus.AddIntHandler(this, {msgSetCoordinateDisplay}, [this](void*, int32_t index) {
        // The projection controller keeps the display system; the map's
        // overlays show it.
        if (index < 0 || index > 3) return;
        MessageBus().Post(this, {msgMapOverlayChanged});
    });
    bus.AddNotifyHandler(this, {msgCloseApplication}, [this](void*) {
        if (QWidget* form = HostForm()) QMetaObject::invokeMethod(form, "close", Qt::QueuedConnection);
    });
    bus.AddTextHandler(this, {msgOpenMapbook}, [this](void*, const std::string& name) {
        ShowPage(3);
        if (Services().OpenMapbook) Services().OpenMapbook(name);
    });
    bus.AddNotifyHandler(this, {msgCloseMapbook}, [](void*) {
        if (Services().CloseMapbook) Services().CloseMapbook();
    });
}

int TB8ControlerGUI::CentrePageFor(int sidebarPage)
{
    if (sidebarPage == 5) return 2;
    if (sidebarPage == 2) return 1;
    return 0;
}

TB8ShowItemFlags TB8ControlerGUI::ShowFlagsFromValue(int32_t value, int& childIndex)
{
    TB8ShowItemFlags flags = 0;
    if (value & 4) flags |= siOpenSidebar;
    if (value & 2) flags |= siSwitchPage;
    if (value & 1) flags |= siReinitPath;
    if (value & 8) flags |= siEdit;
    if (value & 16) flags |= siExpand;
    if (value & 32) flags |= siUpdateActions;
    childIndex = int((uint32_t(value) >> 16) & 0xFFFF) - 1;
    return flags;
}

bool TB8ControlerGUI::ApplyWindowState(QWidget* window, int32_t value)
{
    if (!window) return false;
    switch (value) {
    case 0: window->hide(); return true;
    case 5: window->show(); return true;
    case 3: window->showMaximized(); return true;
    case 6: window->showMinimized(); return true;
    case 9: window->showNormal(); return true;
    default: return false;
    }
}

void TB8ControlerGUI::SidebarPageChanged(int sidebarPage)
{
    const int page = CentrePageFor(sidebarPage);
    if (page == CentrePage) return;
    CentrePage = page;
    if (CentreView && page < CentreView->count()) CentreView->setCurrentIndex(page);
    MessageBus().PostFlag(this, page == 0, {msgMainViewSwitched});
}

void TB8ControlerGUI::SetTreeFontSize(int32_t size)
{
    TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0);
    TB8SettingNode* node = settings ? settings->FindSetting(360000) : nullptr;
    const int32_t low = node && node->Minimum < node->Maximum ? node->Minimum : 10;
    const int32_t high = node && node->Minimum < node->Maximum ? node->Maximum : 18;
    size = std::clamp(size, low, high);
    if (OnTreeFontSize) OnTreeFontSize(size);
    if (node && node->GetIntValue() != size) node->SetValue(size, false);
}

std::string TB8ControlerGUI::BuildLegendHtml(const std::vector<TB8LegendRow>& rows)
{
    std::string html;
    html += "<html>\n";
    html += "<body bgcolor=\"#FFFFFF\">\n";
    html += "<p align=\"center\"><font size=\"+2\">Brakon Map Legend</font></p>\n";
    html += "<table width=\"90%\" border=\"1\" cellspacing=\"2\" cellpadding=\"3\" bordercolor=\"#FFFFFF\">\n";
    for (const TB8LegendRow& row : rows) {
        // Only an area layer shows its fill colour behind the sample: a line
        // or name layer draws no fill on the map, whatever colour it keeps.
        const std::string sample =
            row.Swatch.empty() ? "&nbsp;"
                               : "<img src=\"data:image/png;base64," + row.Swatch + "\" width=\"" +
                                     std::to_string(kLegendSwatchWidth) + "\" height=\"" +
                                     std::to_string(kLegendSwatchHeight) + "\">";
        std::string name = EscapeHtml(row.Name);
        if (!row.TextFont.empty() || row.TextColor != 0)
            name = "<font color=\"#" + Hex6(row.TextColor) + "\"" +
                   (row.TextFont.empty() ? std::string() : " face=\"" + EscapeHtml(row.TextFont) + "\"") + ">" +
                   name + "</font>";
        html += "<tr><td width=\"15%\" bordercolor=\"#" + Hex6(row.LineColor) + "\" bgcolor=\"#" +
                (row.Area ? Hex6(row.FillColor) : std::string("FFFFFF")) + "\">" + sample +
                "</td><td width=\"4%\">&nbsp;</td><td width=\"81%\">" + name + "</td></tr>\n";
    }
    html += "</table>\n";
    html += "</body>\n";
    html += "</html>\n";
    return html;
}

namespace {

// The layer's sample as the map shows it: its line, its fill, or (for a layer
// that draws names only) a few letters in its text colour, font and size.
std::string LegendSwatch(TB8RenderElementVectorLayer& layer, bool area, bool line)
{
    platform::TBitmap32 bitmap(TB8ControlerGUI::kLegendSwatchWidth, TB8ControlerGUI::kLegendSwatchHeight);
    bitmap.Clear(0xFFFFFFFFu);
    platform::TCanvas& canvas = bitmap.Canvas();
    const TRect sample{2, 2, TB8ControlerGUI::kLegendSwatchWidth - 2, TB8ControlerGUI::kLegendSwatchHeight - 2};
    layer.DrawLegendSample(canvas, sample, TRect{0, 0, 0, 0}); // the name is in its own cell
    if (!area && !line) {
        canvas.Brush.Style = platform::bsClear;
        canvas.Font.Name = layer.GetTextFont();
        canvas.Font.Size = std::clamp<int>(layer.GetTextSize(), 6, 10);
        canvas.Font.Color = layer.GetTextColor();
        canvas.Font.Bold = false;
        const int height = platform::CanvasTextHeight(canvas, "Abc");
        platform::CanvasTextOut(canvas, 3, std::max(0, (TB8ControlerGUI::kLegendSwatchHeight - height) / 2), "Abc");
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    bitmap.Image().save(&buffer, "PNG");
    return png.toBase64().toStdString();
}

} // namespace

std::vector<TB8LegendRow> TB8ControlerGUI::CollectLegendRows(TQCBaseRenderElement* const* elements, int32_t count)
{
    std::vector<TB8LegendRow> rows;
    std::set<const void*> seenElements, seenLayers;
    for (int32_t i = 0; elements && i < count; ++i) {
        auto* layer = dynamic_cast<TB8RenderElementDMOVectorLayer*>(elements[i]);
        if (!layer || !seenElements.insert(layer).second) continue;
        const void* definition = layer->GetLayer() ? static_cast<const void*>(layer->GetLayer()) : layer;
        if (!seenLayers.insert(definition).second) continue;
        TB8LegendRow row;
        row.LineColor = layer->GetLineColor();
        row.FillColor = layer->GetFillColor();
        row.Name = layer->GetDisplayName();
        row.Area = layer->IsAreaLayer();
        row.TextColor = layer->GetTextColor();
        row.TextFont = layer->GetTextFont();
        row.Swatch = LegendSwatch(*layer, row.Area, layer->IsLineLayer());
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> TB8ControlerGUI::LegendLines(const std::string& html)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < html.size()) {
        const size_t end = html.find('\n', start);
        lines.push_back(html.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

void TB8ControlerGUI::ShowLegend(TQCBaseRenderElement* const* elements, int32_t count)
{
    TB8GuiHTMLViewerForm window(CentreView ? CentreView->window() : nullptr);
    window.setWindowTitle("Brakon Map Legend");
    window.SetLines(LegendLines(BuildLegendHtml(CollectLegendRows(elements, count))));
    window.exec();
}

void TB8ControlerGUI::ShowLegend()
{
    // The map's shown layers, in the queue's order, whether or not the last
    // pass drew them: over open sea the map still has its layers.
    std::vector<TQCBaseRenderElement*> elements;
    if (Surface && Surface->Queue)
        for (TQCFastTraveler t(Surface->Queue); !t.Done;) {
            if (auto* folder = dynamic_cast<TQCBaseRenderElementFolder*>(t.Current); folder && !folder->GetShow()) {
                t.NextSkipSubtree();
                continue;
            }
            if (auto* element = dynamic_cast<TQCBaseRenderElement*>(t.Current); element && element->GetShow())
                elements.push_back(element);
            t.Next();
        }
    ShowLegend(elements.data(), static_cast<int32_t>(elements.size()));
}

bool TB8ControlerGUI::IsSafeToOpen(const std::string& path, std::string& reason)
{
    std::error_code ec;
    const fs::path resolved = fs::canonical(platform::NativePath(path), ec);
    if (ec || !fs::is_regular_file(resolved, ec)) {
        reason = "it is not a file";
        return false;
    }
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0) {
        reason = "it cannot be read";
        return false;
    }
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
        reason = "it is a program";
        return false;
    }
    std::string ext = resolved.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const std::set<std::string> launchers{".desktop", ".sh",  ".bash", ".csh", ".zsh", ".py",
                                                 ".pl",      ".rb",  ".exe",  ".bat", ".cmd", ".com",
                                                 ".scr",     ".jar", ".run",  ".bin", ".ps1", ".vbs",
                                                 ".appimage", ".lnk", ".msi", ".command"};
    if (launchers.count(ext)) {
        reason = "it is a program or launcher";
        return false;
    }
    std::ifstream in(resolved, std::ios::binary);
    char head[4] = {};
    in.read(head, 4);
    const std::streamsize n = in.gcount();
    if ((n >= 2 && head[0] == '#' && head[1] == '!') || (n == 4 && head[0] == 0x7F && head[1] == 'E' &&
                                                         head[2] == 'L' && head[3] == 'F') ||
        (n >= 2 && head[0] == 'M' && head[1] == 'Z')) {
        reason = "it is a program or script";
        return false;
    }
    return true;
}

bool TB8ControlerGUI::OpenDocument(int kind, const std::string& name, const std::string& folder)
{
    if (name.empty()) return false;
    std::error_code ec;
    std::string path = folder.empty() ? name : (fs::path(folder) / name).string();
    if (!fs::exists(platform::NativePath(path), ec)) {
        path.clear();
        if (TQAppControl* app = TQAppControl::AccessInstance(0)) {
            std::string found;
            if (app->LocateFile(name, false, found, 0, 1, "")) path = found;
        }
    }
    if (path.empty() || !fs::exists(platform::NativePath(path), ec)) return false;
    std::string reason;
    if (!IsSafeToOpen(path, reason)) {
        const std::string text = "\"" + fs::path(path).filename().string() + "\" was not opened: " + reason + ".";
        if (OnRefused)
            OnRefused(text);
        else
            QMessageBox::information(nullptr, "Brakon", platform::ToQ(text));
        return false;
    }
    if (Opener) return Opener(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(platform::NativePath(path))));
}

QImage TB8ControlerGUI::MapPicture(TQMOBaseMapper* map, int width, int height)
{
    if (!map || map->Width() <= 0 || map->Height() <= 0) return QImage();
    QImage picture = map->Buffer().Image().copy();
    if (picture.isNull()) return picture;
    if (width > 0 && height > 0 && (width != picture.width() || height != picture.height()))
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

bool TB8ControlerGUI::CopyMapToClipboard(TQMOBaseMapper* map)
{
    const QImage picture = MapPicture(map, 0, 0);
    if (picture.isNull()) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setImage(picture);
    return true;
}

bool TB8ControlerGUI::SaveCustomOverview(const QImage& picture, const TRect& view, const std::string& bmpPath)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return false;
    int w = 400, h = 400;
    if (picture.width() >= picture.height())
        h = std::max(1, int(std::lround(400.0 * picture.height() / picture.width())));
    else
        w = std::max(1, int(std::lround(400.0 * picture.width() / picture.height())));
    platform::TBitmap32 bitmap;
    bitmap.Image() = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::error_code ec;
    fs::create_directories(fs::path(platform::NativePath(bmpPath)).parent_path(), ec);
    const std::string extent = std::to_string(view.Top) + "\n" + std::to_string(view.Left) + "\n" +
                               std::to_string(view.Bottom) + "\n" + std::to_string(view.Right) + "\n";
    TRect check;
    if (!ParseOverviewExtent(extent, check)) return false;
    // The extent goes first: a picture without its extent is never shown.
    // Both are written beside their names under names of their own and
    // renamed into place: no other file of the folder is touched.
    if (!platform::WriteFileSafely(OverviewExtentFileName(bmpPath), extent))
        return false;
    return platform::SaveBitmapFile(bitmap, bmpPath);
}

std::string TB8ControlerGUI::CustomOverviewFile(const std::string& folder)
{
    std::string prefix = "TM";
    if (auto* projection = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0)))
        prefix = projection->GetDataFilePrefix();
    return (fs::path(folder) / (prefix + "BrakonCustomOverviewV8.bmp")).string();
}

bool TB8ControlerGUI::CustomOverviewAvailable(const std::string& folder)
{
    std::error_code ec;
    return fs::is_regular_file(platform::NativePath(CustomOverviewFile(folder)), ec);
}

std::vector<TB8ControlerGUI::TOverviewMenuItem> TB8ControlerGUI::OverviewMenu(TB8OverviewMapper* overview,
                                                                              TQMOBaseMapper* map,
                                                                              const std::string& guiFolder,
                                                                              const std::string& defaultFolder)
{
    std::string prefix = "TM";
    if (auto* projection = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0)))
        prefix = projection->GetDataFilePrefix();
    const std::string defaultFile =
        (fs::path(defaultFolder.empty() ? guiFolder : defaultFolder) / (prefix + "BrakonOverviewV8.bmp")).string();
    const std::string customFile = CustomOverviewFile(guiFolder);
    // A file that is missing leaves the overview as it is.
    auto load = [overview](const std::string& file) {
        std::error_code ec;
        if (overview && fs::is_regular_file(platform::NativePath(file), ec)) overview->LoadPictureFile(file, true);
    };
    std::vector<TOverviewMenuItem> items;
    items.push_back({"Use Default Overview", true, [load, defaultFile] { load(defaultFile); }});
    items.push_back({"Use Custom Overview", CustomOverviewAvailable(guiFolder), [load, customFile] { load(customFile); }});
    items.push_back({"-", true, {}});
    items.push_back({"Set Custom Overview to Current View", true, [map, customFile, load] {
                         if (!map) return;
                         if (SaveCustomOverview(MapPicture(map, 0, 0), map->GetViewRect(), customFile)) load(customFile);
                     }});
    return items;
}

void TB8ControlerGUI::ApplyPanLimits(TQMOBaseMapper* map)
{
    auto* projection = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0));
    if (!map || !projection) return;
    map->LimitRect = projection->GetMapBounds();
    // Every gesture fits its view into these widths: wider than the map
    // area shows nothing more, only the labels piled on one another.
    map->MaxWorldWidth = WorldRectWidth(map->LimitRect);
    const int32_t half = projection->GetWorldHalfWidth();
    map->GetPaintStruc()->WrapHalfWidth = half > 0 ? half : -1;
}

void TB8ControlerGUI::SetMainMap(TQMOBaseMapper* map)
{
    MainMap = map;
    ApplyPanLimits(map);
}

void TB8ControlerGUI::SubscribeMessages()
{
    auto& bus = MessageBus();
    bus.AddNotifyHandler(this, {msgProjectionChanged}, [this](void*) { ApplyPanLimits(MainMap); });
    bus.AddIntHandler(this, {msgSidebarPageChanged}, [this](void*, int32_t page) { SidebarPageChanged(page); });
    bus.AddIntHandler(this, {msgTreeviewFontSizeChanged}, [this](void*, int32_t size) { SetTreeFontSize(size); });
    bus.AddItemHandler(this, {msgShowInSidebar}, [this](void*, void* item, int32_t value) {
        int child = -1;
        const TB8ShowItemFlags flags = ShowFlagsFromValue(value, child);
        if (!IsSidebarShown() && !(flags & siOpenSidebar)) return;
        ShowItemInSidebar(static_cast<TQCItem*>(item), flags, child);
    });
    bus.AddIntHandler(this, {msgSetMainWindowState},
                      [this](void*, int32_t value) { ApplyWindowState(HostForm(), value); });
}

void TB8ControlerGUI::UnsubscribeMessages()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

int TB8ControlerGUI::GetSidebarWidth()
{
    TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0);
    return settings ? settings->SidebarWidth : 265;
}

platform::TImageList* TB8ControlerGUI::GetNavBarLargeImages()
{
    TB8DefDataModule* images = ProductDataModule();
    return images ? &images->CXImageListNavBarBig : nullptr;
}

platform::TImageList* TB8ControlerGUI::GetNavBarSmallImages()
{
    TB8DefDataModule* images = ProductDataModule();
    return images ? &images->CXImageListNavBarSmall : nullptr;
}

TB8ControlerSidebarBase::CreateFn TB8ControlerGUI::GetSidebarClass() { return &TB8ControlerSidebar::Create; }

void TB8ControlerGUI::AfterSidebarBuilt()
{
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    auto* page = sidebar ? dynamic_cast<TB8SidebarPageMain*>(sidebar->FindPage(typeid(TB8SidebarPageMain))) : nullptr;
    if (!page) return;
    page->OnOverviewMenu = [this](TB8OverviewMapper* overview, TPoint screen) { PopupOverviewMenu(overview, screen); };
    if (!OnTreeFontSize)
        OnTreeFontSize = [](int32_t size) {
            if (TB8ControlerSidebarBase* bar = TB8ControlerSidebarBase::AccessInstance(0))
                bar->SetPagesTreeFontSize(size);
        };
}

void TB8ControlerGUI::PopupOverviewMenu(TB8OverviewMapper* overview, TPoint screenPoint)
{
    TQAppControl* app = TQAppControl::AccessInstance(0);
    const std::string userGui = app ? (fs::path(app->UserFolder()) / "GUI").string() : std::string("GUI");
    std::string prefix = "TM";
    if (auto* projection = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0)))
        prefix = projection->GetDataFilePrefix();
    std::string installed;
    if (app && app->LocateFile(prefix + "BrakonOverviewV8.bmp", false, installed, 0, 1, "GUI"))
        installed = fs::path(installed).parent_path().string();
    else
        installed.clear();
    QMenu menu;
    for (const TOverviewMenuItem& item : OverviewMenu(overview, MainMap, userGui, installed)) {
        if (item.Caption == "-") {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(platform::ToQ(item.Caption));
        action->setEnabled(item.Enabled);
        QObject::connect(action, &QAction::triggered, [click = item.OnClick] {
            if (click) click();
        });
    }
    menu.exec(QPoint(screenPoint.X, screenPoint.Y));
}

TQCItem* TB8ControlerGUI::GetSelectionEx(int pageIndex, int& subIndex)
{
    subIndex = -1;
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    return sidebar ? sidebar->GetPageSelectionEx(pageIndex, subIndex) : nullptr;
}

void TB8ControlerGUI::DecreaseFontSize()
{
    TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0);
    if (TB8SettingNode* node = settings ? settings->FindSetting(360000) : nullptr)
        node->SetValue(node->GetIntValue() - 1, true);
}

void TB8ControlerGUI::IncreaseFontSize()
{
    TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0);
    if (TB8SettingNode* node = settings ? settings->FindSetting(360000) : nullptr)
        node->SetValue(node->GetIntValue() + 1, true);
}

TB8GuiRenderFolderWizardForm* TB8ControlerGUI::FolderWizard()
{
    if (!Wizard) {
        Wizard = std::make_unique<TB8GuiRenderFolderWizardForm>();
        Wizard->setWindowTitle("Render Folder Wizard");
    }
    return Wizard.get();
}

bool TB8ControlerGUI::ShowFolderWizard(TQCItem* folder)
{
    TQC* container = AsContainer(folder);
    if (!container || container->GetChildCount() == 0) return false;
    TB8GuiRenderFolderWizardForm* wizard = FolderWizard();
    wizard->Folder = folder;
    wizard->show();
    return true;
}

TB8GuiGotoPropertiesDialog* TB8ControlerGUI::GotoPropertiesDialog()
{
    if (!GotoProperties) {
        GotoProperties = std::make_unique<TB8GuiGotoPropertiesDialog>();
        GotoProperties->setWindowTitle("Goto Properties");
    }
    return GotoProperties.get();
}
