/*
 * Drives the online map page in a browser panel and carries edits made there back into the user's
 * map data. Bus messages reach the handlers registered here and become script statements for
 * ExecScript; the page's answers are posted on the bus as text and end in HandlePageMessage.
 * CreateBrowser has to make the browser, and the page has to report GLoaded, before statements
 * run. Objects on the page are known by collection ID and index; edited shapes wait in
 * PendingEdits until ExportEditedPolygon fetches their points, with Awaiting holding the replies
 * still due.
 */
#include "output/browser/B8ControlerBrowserMap.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QDialogs.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QRegistry.h"
#include "foundation/objects/B8Types.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "output/browser/B8BrowserPageText.h"
#include "platform/core/CodePage.h"
#include "platform/gui/Beeper.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/WebBrowser.h"
#include "shell/controllers/B8ControlerApp.h"

namespace {

// Shown in the page's place when no browser can be made here, followed by
// the browser target's reason when it gave one.
constexpr const char* kNoBrowserText = "The online map cannot be shown: no web browser engine is available to this program.";

// Map points in this projection count X eastward from 0 through a full turn, while the projection
// maths wants it centred on 0. The two conversion methods below subtract or add one circumference
// to go between them.
constexpr int32_t kCircumference = 400750166; // Web Mercator, decimetres
constexpr int32_t kHalfCircumference = 200375083;
// Stands for a rectangle that is not set: SetMapCenter ignores it, and CheckEditable takes an icon
// with these bounds as not yet placed.
const TRect kNoRect{-1, -1, -1, -1};

// A bus handler reports what it raises (through the program's error path)
// instead of passing it to whoever posted the message: often a slot of Qt's.
template <class F>
auto Reporting(F f)
{
    return [f = std::move(f)](auto&&... args) { platform::RunReportingErrors([&] { f(args...); }); };
}

// Returned by reference so that AccessInstance and the destructor can change the pointer itself.
TB8ControlerBrowserMap*& Singleton()
{
    static TB8ControlerBrowserMap* instance = nullptr;
    return instance;
}

uint8_t CurrentCode()
{
    // A missing projection controller and a projection code of 0 both fall back to the native
    // grid.
    TQControlerMapDataProjection* p = TQControlerMapDataProjection::AccessInstance(0);
    return p && p->CurrentProjection ? p->CurrentProjection : static_cast<uint8_t>(mpNZTM);
}

// The projection a collection's block is stored in.
uint8_t CodeOf(TQCItem* collection)
{
    if (auto* proxy = dynamic_cast<TQMOProxyBase*>(collection))
        if (const uint8_t code = proxy->GetProjection())
            return code;
    return mpNZTM;
}

bool NativeToLatLng(uint8_t code, TPoint p, double& latitude, double& longitude)
{
    return TB8ControlerBrowserMap::MapPointToLatLng(code, p, latitude, longitude);
}

bool LatLngToNative(uint8_t code, double latitude, double longitude, TPoint& p)
{
    return TB8ControlerBrowserMap::LatLngToMapPoint(code, latitude, longitude, p);
}

void AppendLatLng(std::string& s, double latitude, double longitude)
{
    s += "new GLatLng(";
    AppendPageNumber(s, latitude);
    s += ", ";
    AppendPageNumber(s, longitude);
    s += ')';
}

std::string ColourText(uint32_t colour) { return PageStringLiteral("#" + ColorToHexRGB(colour, -1)); }

TQCBaseMO* MapObjectsOf(TQCItem* item) { return dynamic_cast<TQMOProxyBase*>(item); }

int32_t StoredID(TQCItem* collection, int32_t index)
{
    // The stored number marks whether an object is on the page: RemoveUserObject skips an object
    // whose number is 0 or less. Other kinds of collection have no such mark and read 0.
    if (auto* icons = dynamic_cast<TB8UserIcon*>(collection))
        return icons->GetMapObjectID(index);
    if (auto* shapes = dynamic_cast<TB8UserQMO*>(collection))
        return shapes->GetMapObjectID(index);
    return 0;
}

void SetStoredID(TQCItem* collection, int32_t index, int32_t id)
{
    if (auto* icons = dynamic_cast<TB8UserIcon*>(collection))
        icons->SetMapObjectID(index, id);
    else if (auto* shapes = dynamic_cast<TB8UserQMO*>(collection))
        shapes->SetMapObjectID(index, id);
}

// Replaces the points of object `index` by `points`: later objects' data
// move and their offsets shift; bounds follow. False (nothing changed) when
// the block cannot take it.
bool ReplaceObjectPoints(TQCBaseMO* collection, int32_t index, const std::vector<TPoint>& points)
{
    uint8_t* block = collection->GetBlock();
    // Indexes start at 1. The data from this object on must be laid out in order, because the code
    // below moves everything behind it as one piece.
    if (!block || index < 1 || index > GetMapObjectCount(block) || !IsMapDataLaidOutFrom(block, index))
        return false;
    // A point takes eight bytes, so 5 points need 40. The old length is used by its magnitude, as
    // the stored number may be negative.
    const int64_t newLength = static_cast<int64_t>(points.size()) * 8;
    const int64_t oldLength = std::abs(static_cast<int64_t>(GetMapObjectDataLength(GetMapObjectEntry(block, index))));
    const int64_t delta = newLength - oldLength;
    const int64_t newSize = static_cast<int64_t>(GetMapDataBlockSize(block)) + delta;
    if (newSize > 0x7FFFFFFF)
        return false;
    // Writing needs a block that the collection owns and that is large enough. With a capacity of
    // 1000 and a new size of 1100 the request is 100 + 400 = 500 bytes; the spare 400 saves
    // growing again on the next small edit. The block is fetched anew afterwards, since growing
    // may have replaced it.
    if (!collection->OwnsMapData() || newSize > static_cast<int64_t>(collection->GetCapacity())) {
        const int64_t extra = std::max<int64_t>(0, newSize - collection->GetCapacity()) + 400;
        if (!collection->GrowMapData(static_cast<uint32_t>(extra)))
            return false;
        block = collection->GetBlock();
    }
    uint8_t* entry = GetMapObjectEntry(block, index);
    uint8_t* area = GetMapDataArea(block);
    const uint32_t start = GetMapObjectDataOffset(entry);
    // Taken from the block size before that field is rewritten further down, so it still measures
    // the old layout.
    const uint32_t areaLength = GetMapDataBlockSize(block) - static_cast<uint32_t>(area - block);
    const uint32_t tail = start + static_cast<uint32_t>(oldLength);
    // The bytes behind the object move before the new points are written, or a longer list would
    // run over the next object's data. Going from 3 points to 5 gives lengths 24 and 40 and a
    // delta of 16, so the tail moves up 16 bytes; fewer points make delta negative and pull it
    // down. The ranges can overlap, hence memmove.
    std::memmove(area + tail + delta, area + tail, areaLength - tail);
    TRect bounds = kEmptyRect;
    for (size_t i = 0; i < points.size(); ++i) {
        WriteBlockPoint(area + start, static_cast<int32_t>(i), points[i]);
        bounds = UnionWorldRectPoint(bounds, points[i]);
    }
    // In an object's entry the bounds stand at byte 4, the data length at 20 and the data offset
    // at 24. The object's own offset stays, as its data still begin at the same place.
    WriteBlockInt32(entry + 20, static_cast<int32_t>(newLength));
    WriteBlockRect(entry + 4, bounds);
    const int32_t count = GetMapObjectCount(block);
    // Later objects moved by delta, so their offsets follow. Without this they would read their
    // points from the wrong place.
    for (int32_t j = index + 1; j <= count; ++j) {
        uint8_t* e = GetMapObjectEntry(block, j);
        WriteBlockUInt32(e + 24, static_cast<uint32_t>(GetMapObjectDataOffset(e) + delta));
    }
    // The size and the overall bounds are brought up to date before MapDataChanged tells the
    // collection, so whoever reacts finds a consistent block.
    WriteBlockUInt32(block + 4, static_cast<uint32_t>(newSize));
    UpdateMapDataBlockBounds(block);
    collection->MapDataChanged();
    return true;
}

} // namespace

// ---------------------------------------------------------------- lifecycle

TB8ControlerBrowserMap* TB8ControlerBrowserMap::AccessInstance(int request)
{
    // Request 0 reads the pointer and may give null, 1 creates the controller when there is none,
    // and 2 forgets the pointer without deleting the object. Any other number raises.
    TB8ControlerBrowserMap*& instance = Singleton();
    switch (request) {
    case 0: break;
    case 1:
        if (!instance)
            instance = new TB8ControlerBrowserMap();
        break;
    case 2: instance = nullptr; break;
    default: RaiseIllegalAccessRequest(request);
    }
    return instance;
}

// Deleting null does nothing, so this may be called without a controller. The destructor clears
// the singleton pointer.
void TB8ControlerBrowserMap::ReleaseInstance() { delete AccessInstance(0); }

TB8ControlerBrowserMap::TB8ControlerBrowserMap() = default;

TB8ControlerBrowserMap::~TB8ControlerBrowserMap()
{
    // The bus handlers and the browser callbacks hold this as a raw pointer, so both are taken
    // away before the members are destroyed.
    UnregisterMessageHandlers();
    if (Browser) {
        Browser->OnPageMessage = nullptr;
        Browser->OnLoadFinished = nullptr;
        Browser->OnProgress = nullptr;
    }
    // The pointer may have been cleared by request 2 or belong to another controller by now, so it
    // is reset only when it is still this one.
    if (Singleton() == this)
        Singleton() = nullptr;
}

void TB8ControlerBrowserMap::RegisterMessageHandlers()
{
    // Each handler is registered under this as its owner, which is how UnregisterMessageHandlers
    // can drop them together with a single call.
    TB8ControlerMsg* bus = &MessageBus();
    auto item = [](void* p) { return static_cast<TQCItem*>(p); };
    bus->AddItemHandler(this, {msgBrowserMapCommand}, Reporting([this](void*, void*, int32_t v) { BrowserCommand(v); }));
    bus->AddIntHandler(this, {msgMainViewChanged}, Reporting([this](void*, int32_t v) { CreateBrowser(v); }));
    bus->AddTextHandler(this, {msgBrowserPageMessage}, Reporting([this](void*, const std::string& t) { HandlePageMessage(t); }));
    // The main map's view is remembered even while the online map is hidden, so the page can be
    // brought to the same place as soon as it is shown.
    bus->AddRectHandler(this, {msgMapViewChanged, msgMapViewSettled},
                        Reporting([this](void*, const TRect& r, int32_t) { ViewRect = r; }));
    bus->AddPointHandler(this, {msgBrowserMapCenterOn}, Reporting([this](void*, const TPoint& p, int32_t) { PanTo(p); }));
    bus->AddRectHandler(this, {msgBrowserMapShowRect}, Reporting([this](void*, const TRect& r, int32_t v) { ShowRect(r, v); }));
    bus->AddIntHandler(this, {msgSetBrowserMapType}, Reporting([this](void*, int32_t v) { SetMapType(v); }));
    bus->AddFlagHandler(this, {msgBrowserMapControlsChanged}, Reporting([this](void*, bool f) { ShowLargeMapControl(f); }));
    bus->AddItemHandler(this, {msgBrowserAddSearchResult}, Reporting([=, this](void*, void* i, int32_t) { AddSearchResult(item(i)); }));
    bus->AddItemHandler(this, {msgBrowserRemoveSearchResult},
                        Reporting([=, this](void*, void* i, int32_t) { RemoveSearchResult(item(i)); }));
    bus->AddItemHandler(this, {msgBrowserAddUserIcon}, Reporting([=, this](void*, void* i, int32_t v) { AddUserIcon(item(i), v); }));
    bus->AddItemHandler(this, {msgBrowserRemoveMapObject},
                        Reporting([=, this](void*, void* i, int32_t v) { RemoveUserObject(item(i), v); }));
    bus->AddNotifyHandler(this, {msgSearchResultsChanged}, Reporting([this](void*) { SearchResultsChanged(); }));
    bus->AddItemHandler(this, {msgBrowserMapNavigate}, Reporting([this](void*, void*, int32_t) { NavigateToURL(); }));
    bus->AddItemHandler(this, {msgBrowserClearSearchResults}, Reporting([this](void*, void*, int32_t) { ClearSearchResults(); }));
    bus->AddItemHandler(this, {msgBrowserClearUserIcons}, Reporting([this](void*, void*, int32_t) { ClearUserIcons(); }));
    bus->AddIntHandler(this, {msgSetBrowserSearchMarker}, Reporting([this](void*, int32_t v) { SetSearchMarker(v); }));
    bus->AddIntHandler(this, {msgSetBrowserIconMarker}, Reporting([this](void*, int32_t v) { SetIconMarker(v); }));
    bus->AddItemHandler(this, {msgEditTargetChanged},
                        Reporting([=, this](void*, void* i, int32_t v) { EditTargetChanged(item(i), v); }));
    // The mode, 1 here and 2 in the next registration, is passed on to the page and also stored as
    // the object's mark when it has been shown.
    bus->AddItemHandler(this, {msgBrowserAddMapObjectEditable},
                        Reporting([=, this](void*, void* i, int32_t v) { AddMapObjectWithCheck(item(i), 1, v); }));
    bus->AddItemHandler(this, {msgBrowserAddMapObject},
                        Reporting([=, this](void*, void* i, int32_t v) { AddMapObjectWithCheck(item(i), 2, v); }));
    bus->AddItemHandler(this, {msgBrowserShowMapObject},
                        Reporting([=, this](void*, void* i, int32_t v) { ShowMapObject(item(i), 0, v); }));
    bus->AddIntHandler(this, {msgSidebarPageLeaving}, Reporting([this](void*, int32_t v) { ConfirmSaveChanges(v); }));
}

void TB8ControlerBrowserMap::UnregisterMessageHandlers()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
}

// ---------------------------------------------------------------- page

bool TB8ControlerBrowserMap::ExecScript(const std::string& statement)
{
    // Loaded is set by the page's GLoaded message and cleared by NavigateToURL, so statements are
    // held back while the page is starting and after another address was opened. They are dropped,
    // not queued; callers learn of it from the false.
    if (!Loaded || !Browser)
        return false;
    return Browser->RunStatement(statement);
}

std::string TB8ControlerBrowserMap::PageAddress() const
{
    std::string file = PageFile;
    if (file.empty())
        file = InstalledDataFolder() + "OnlineMap/onlinemap.html";
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
    TB8BrowserTileAddresses tiles = ReadBrowserTileAddresses();
    // A street address set on the controller replaces the whole set from the settings, so
    // satellite, hybrid and attribution become empty and are left out of the query.
    if (!StreetTiles.empty())
        tiles = {StreetTiles, "", "", ""};
    // Each value percent-encoded once: the page reads them with URLSearchParams.
    QByteArray query;
    // Empty values are skipped, and the & goes in front of the second and later ones. Encoding
    // turns an & inside a tile address into %26, so it cannot be taken for the start of the next
    // value.
    auto add = [&](const char* name, const std::string& value) {
        if (value.empty())
            return;
        if (!query.isEmpty())
            query += '&';
        query += QByteArray(name) + '=' + QUrl::toPercentEncoding(QString::fromStdString(platform::Cp1252ToUtf8(value)));
    };
    add("street", tiles.Street);
    add("satellite", tiles.Satellite);
    add("hybrid", tiles.Hybrid);
    add("attribution", tiles.Attribution);
    // The query is encoded already; strict mode takes it as it stands, so a %26 is not turned back
    // into a separator.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void TB8ControlerBrowserMap::CreateBrowser(int32_t value)
{
    // Without a panel there is nowhere to put the view. A value of 1 shows the online map; another
    // value means that the user went to a different view.
    if (!Panel)
        return;
    if (value == 1) {
        if (Browser) {
            SyncToMainMap();
        } else {
            // When no engine is available Browser stays null, so the next switch to this view
            // tries again.
            Browser = platform::MakeWebBrowser(Panel);
            if (!Browser) {
                // The label is looked up by its object name first, so that repeated tries do not
                // stack up copies of the message.
                if (!Panel->findChild<QLabel*>("BrakonMapNoBrowser")) {
                    const std::string reason = platform::NoWebBrowserReason();
                    const std::string text =
                        reason.empty() ? std::string(kNoBrowserText) : "The online map cannot be shown. " + reason;
                    auto* label = new QLabel(QString::fromStdString(platform::Cp1252ToUtf8(text)), Panel);
                    label->setObjectName("BrakonMapNoBrowser");
                    label->setAlignment(Qt::AlignCenter);
                    label->setWordWrap(true);
                    if (Panel->layout())
                        Panel->layout()->addWidget(label);
                }
                return;
            }
            QWidget* view = Browser->Widget();
            view->setObjectName("BrakonMapBrowser");
            if (Panel->layout())
                Panel->layout()->addWidget(view);
            // The callbacks are in place before Navigate, so that nothing the page reports while
            // loading is lost.
            Browser->OnLoadFinished = [this](bool) { DocumentComplete(); };
            Browser->OnProgress = [this](int progress, int maximum) {
                MessageBus().PostPoint(this, TPoint{progress, maximum}, 0, {msgBrowserMapPoint});
            };
            Browser->OnPageMessage = [this](const std::string& text) {
                MessageBus().PostText(this, text, {msgBrowserPageMessage});
            };
            platform::TWebHostOptions options;
            options.UseCustomContextMenu = true;
            options.Show3DBorder = false;
            options.AllowScrollbars = false;
            options.AllowTextSelection = false;
            Browser->ApplyHostOptions(options);
            Browser->Navigate(PageAddress(), true);
        }
        Active = true;
    } else if (Active) {
        // Active is cleared on the first switch away, so later switches between other views do not
        // move the main map again.
        Active = false;
        SyncMainMapToPage();
    }
}

void TB8ControlerBrowserMap::DocumentComplete()
{
    // This sync has no effect if the page has not yet sent GLoaded; that message syncs once more,
    // so the order in which the two arrive does not matter. The progress point 0, 0 then resets
    // the display.
    SyncToMainMap();
    MessageBus().Post(this, {msgBrowserMapLoaded});
    MessageBus().PostPoint(this, TPoint{0, 0}, 0, {msgBrowserMapPoint});
}

void TB8ControlerBrowserMap::SyncToMainMap() { SetMapCenter(ViewRect, CurrentCode(), 0); }

void TB8ControlerBrowserMap::SyncMainMapToPage()
{
    TRect rect;
    // PageBoundsValid needs a GMoved message that could be read. Without one the main map keeps
    // its own view.
    if (PageBoundsValid && BoundsToMapRect(PageBounds, rect))
        MessageBus().PostRect(this, rect, 0, {msgMapSetView});
}

void TB8ControlerBrowserMap::SetMapCenter(const TRect& rect, int code, int32_t zoomOffset)
{
    // The rectangle must be in the projection named by code: SyncToMainMap passes the current one,
    // ShowRect always mpEPSG3857.
    if (!Loaded || !Browser || rect == kNoRect)
        return;
    double bounds[4];
    if (!MapRectToBounds(code, rect, bounds))
        return;
    // A view that has not been laid out has no width yet; 1024 pixels then serve as a guess for
    // the zoom rule.
    const int width = Browser->ViewWidth() > 0 ? Browser->ViewWidth() : 1024;
    const int zoom = PageZoomForSpan(width, LongitudeSpan(bounds[0], bounds[2]), zoomOffset);
    double latitude = 0, longitude = 0;
    // The centre is taken on the map grid and converted as a point of its own, so a rectangle
    // crossing the 180th meridian does not end up on the far side of the globe, as averaging 170
    // and -170 to 0 would do.
    if (!MapPointToLatLng(code, WorldRectCenter(rect), latitude, longitude))
        return;
    std::string s = "map.setCenter(";
    AppendLatLng(s, latitude, longitude);
    s += ", " + std::to_string(zoom) + ")";
    ExecScript(s);
}

void TB8ControlerBrowserMap::PanTo(TPoint point)
{
    double latitude = 0, longitude = 0;
    // The point is in mpEPSG3857 whatever the main map uses. The zoom of the page stays as it is.
    if (!MapPointToLatLng(mpEPSG3857, point, latitude, longitude))
        return;
    std::string s = "map.panTo(";
    AppendLatLng(s, latitude, longitude);
    s += ")";
    ExecScript(s);
}

void TB8ControlerBrowserMap::ShowRect(const TRect& rect, int32_t zoomOffset) { SetMapCenter(rect, mpEPSG3857, zoomOffset); }

void TB8ControlerBrowserMap::SetMapType(int32_t value)
{
    static const char* const kNames[] = {"G_NORMAL_MAP", "G_SATELLITE_MAP", "G_HYBRID_MAP", "G_SATELLITE_3D_MAP"};
    // 1, 2 and 3 choose satellite, hybrid and 3D; any other number gives the normal map, so the
    // index stays inside the array.
    ExecScript(std::string("map.setMapType(") + kNames[value >= 1 && value <= 3 ? value : 0] + ")");
}

void TB8ControlerBrowserMap::ShowLargeMapControl(bool show)
{
    // Removing first keeps a repeated request to show from adding the control twice.
    ExecScript("map.removeControl(largemapcontrol)");
    if (show)
        ExecScript("map.addControl(largemapcontrol)");
}

// Search markers use the numbers 1 to 4 and icon markers 5 to 8. A number outside goes to the
// nearest end, so 0 becomes 1 here and 5 for icons.
void TB8ControlerBrowserMap::SetSearchMarker(int32_t value) { SearchMarker = std::clamp(value, 1, 4); }
void TB8ControlerBrowserMap::SetIconMarker(int32_t value) { IconMarker = std::clamp(value, 5, 8); }

bool TB8ControlerBrowserMap::CopyPageImage(QImage& image) { return Browser && Browser->Grab(image); }

void TB8ControlerBrowserMap::BrowserCommand(int32_t value)
{
    if (!Browser)
        return;
    switch (value) {
    case 0: Browser->Print(platform::TWebPrintKind::Print); break;
    case 1: Browser->Print(platform::TWebPrintKind::Preview); break;
    case 2: Browser->Print(platform::TWebPrintKind::PageSetup); break;
    case 3: {
        QImage image;
        // The beep confirms the copy, so it is not heard when the page could not be grabbed.
        if (!CopyPageImage(image))
            return;
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setImage(image);
        platform::Beep(2000, 30);
        break;
    }
    default: break;
    }
}

void TB8ControlerBrowserMap::NavigateToURL()
{
    if (!Browser)
        return;
    std::string address = Browser->Url();
    if (!InputQuery("URL", "New one", address))
        return;
    // Other pages are shown as pages only: no bridge, and web addresses only.
    const QUrl url(QString::fromStdString(address).trimmed());
    // An address typed without a scheme has an empty one here and is refused, just like a file
    // address.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https"))
        return;
    // Cleared before navigating, so that no statement meant for the map page is run in the other
    // page.
    Loaded = false;
    Browser->Navigate(url.toString(QUrl::FullyEncoded).toStdString(), false);
}

// ---------------------------------------------------------------- coordinates

bool TB8ControlerBrowserMap::MapPointToLatLng(int code, TPoint point, double& latitude, double& longitude)
{
    // The native grid goes the way the user data's own conversions go.
    if (code == mpNZTM)
        return BNNativeToWGS84(point, latitude, longitude);
    TQControlerMapDataProjection* p = TQControlerMapDataProjection::AccessInstance(0);
    if (!p)
        return false;
    double x = point.X;
    // X 300000000 lies beyond half a turn and becomes 300000000 - 400750166 = -100750166, which is
    // about 90.5 degrees west. Dividing by 10 then turns decimetres into metres.
    if (code == mpEPSG3857 && point.X > kHalfCircumference)
        x -= kCircumference;
    TQDoublePoint out{};
    if (p->ConvertPoint(code, mpWGS84, out, TQDoublePoint{x / 10.0, point.Y / 10.0}) != cpDone)
        return false;
    longitude = out.X;
    latitude = out.Y;
    return std::isfinite(latitude) && std::isfinite(longitude);
}

bool TB8ControlerBrowserMap::LatLngToMapPoint(int code, double latitude, double longitude, TPoint& point)
{
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return false;
    if (code == mpNZTM)
        return WGS84ToBNNative(latitude, longitude, point);
    TQControlerMapDataProjection* p = TQControlerMapDataProjection::AccessInstance(0);
    if (!p)
        return false;
    TQDoublePoint out{};
    if (p->ConvertPoint(mpWGS84, code, out, TQDoublePoint{longitude, latitude}) != cpDone)
        return false;
    const double x = std::round(out.X * 10), y = std::round(out.Y * 10);
    // Casting a double outside the int32 range is undefined, so larger values are refused first.
    // Written with a negation, the test also refuses NaN, for which every comparison is false.
    if (!(std::fabs(x) < 2.0e9) || !(std::fabs(y) < 2.0e9))
        return false;
    point = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    // The reverse of the step in MapPointToLatLng: -100750166 + 400750166 = 300000000.
    if (code == mpEPSG3857 && point.X < 0)
        point.X += kCircumference;
    return true;
}

bool TB8ControlerBrowserMap::BoundsToMapRect(const double bounds[4], TRect& rect) const
{
    const int code = CurrentCode();
    TPoint southWest, northEast;
    // The bounds are west, south, east, north, so elements 1 and 0 are the latitude and longitude
    // of the south-west corner, 3 and 2 those of the north-east one.
    if (!LatLngToMapPoint(code, bounds[1], bounds[0], southWest) || !LatLngToMapPoint(code, bounds[3], bounds[2], northEast))
        return false;
    // World rectangles have y up: the top is the north edge.
    rect = {southWest.X, northEast.Y, northEast.X, southWest.Y};
    return true;
}

bool TB8ControlerBrowserMap::MapRectToBounds(int code, const TRect& rect, double bounds[4])
{
    double top = 0, west = 0, bottom = 0, east = 0;
    if (!MapPointToLatLng(code, TPoint{rect.Left, rect.Top}, top, west) ||
        !MapPointToLatLng(code, TPoint{rect.Right, rect.Bottom}, bottom, east))
        return false;
    // SetMapCenter needs just the two longitudes, elements 0 and 2, to work out the span.
    bounds[0] = west;
    bounds[1] = top;
    bounds[2] = east;
    bounds[3] = bottom;
    return true;
}

// ---------------------------------------------------------------- markers

bool TB8ControlerBrowserMap::AddMarker(int32_t colour, int mode, bool isIcon, int32_t index, int32_t id,
                                       const std::string& caption, TPoint native, uint8_t code)
{
    double latitude = 0, longitude = 0;
    // A point that cannot be converted sends nothing to the page.
    if (!NativeToLatLng(code, native, latitude, longitude))
        return false;
    std::string s = "var point = ";
    AppendLatLng(s, latitude, longitude);
    s += "; ";
    s += isIcon ? "AddUserIcon(" : "AddSearchResult(";
    // Colours count in mode 0 alone; other modes send 0. An icon with colour 5, mode 0, caption
    // Hut, ID 12 and index 3 gives AddUserIcon(5,point, "Hut", 12,3,0); and the caption goes
    // through PageStringLiteral so that a quote in it cannot end the string.
    s += mode != 0 ? "0" : std::to_string(colour);
    s += ",point, " + PageStringLiteral(caption) + ", " + std::to_string(id);
    if (isIcon)
        s += "," + std::to_string(index) + "," + std::to_string(mode);
    s += ");";
    return ExecScript(s);
}

bool TB8ControlerBrowserMap::AddSearchResult(TQCItem* item)
{
    auto* result = dynamic_cast<TB8AbsSearchResult*>(item);
    if (!result)
        return false;
    if (!AddMarker(SearchMarker, 0, false, 0, result->GetUniqueID(), result->GetDisplayName(), result->GetLocation(),
                   result->GetProjection() ? result->GetProjection() : static_cast<uint8_t>(mpNZTM)))
        return false;
    // The mark is set after the statement was accepted, so a result is not shown as marked while
    // the page is not loaded.
    result->SetMark(true);
    return true;
}

void TB8ControlerBrowserMap::RemoveSearchResult(TQCItem* item)
{
    auto* result = dynamic_cast<TB8AbsSearchResult*>(item);
    if (!result)
        return;
    ExecScript("RemoveSearchResult(" + std::to_string(result->GetUniqueID()) + ");");
    // Unlike adding, the mark is cleared even when the statement could not run.
    result->SetMark(false);
}

void TB8ControlerBrowserMap::ClearSearchResults()
{
    ExecScript("ClearSearchResults()");
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::AccessInstance(0);
    if (access && access->SearchResultsRoot) {
        // The marks are reset before Notify, so that observers redraw the list with the new state.
        ResetSearchResultMarks(access->SearchResultsRoot);
        access->SearchResultsRoot->Notify(access->SearchResultsRoot, cfLoaded, true);
    }
}

void TB8ControlerBrowserMap::ClearUserIcons() { ExecScript("ClearUserIcons()"); }

void TB8ControlerBrowserMap::SearchResultsChanged()
{
    if (TB8ControlerDataAccess* access = TB8ControlerDataAccess::AccessInstance(0); access && access->SearchResultsRoot)
        ResetSearchResultMarks(access->SearchResultsRoot);
}

bool TB8ControlerBrowserMap::AddPolyObject(TQCItem* item, int mode, int32_t index)
{
    auto* collection = dynamic_cast<TB8UserQMO*>(item);
    if (!collection)
        return false;
    const uint8_t* block = collection->GetBlock();
    if (!block || index < 1 || index > collection->GetObjectCount())
        return false;
    const uint8_t kind = GetMapObjectKind(block, index);
    // These three kinds carry a list of points that the page can draw; others, such as icons, go
    // through AddMarker.
    if (kind != mokPolygon && kind != mokPolyline && kind != mokPolypoint)
        return false;
    const uint8_t code = CodeOf(collection);
    const std::vector<TPoint> points = GetMapObjectPointList(block, index);
    // One buffer for the whole statement, kept from one shape to the next: a
    // point takes at most about 60 characters (two numbers of ten decimals and
    // the push around them), so long lines are neither copied over and over
    // as the text grows nor given fresh pages each time.
    std::string& s = statementBuffer_;
    // clear keeps the memory that an earlier shape needed.
    s.clear();
    s.reserve(256 + points.size() * 64);
    s += "var polypoints = Array();";
    for (const TPoint& p : points) {
        double latitude = 0, longitude = 0;
        // A point outside the projection's reach is left out, and the shape is drawn from the
        // others.
        if (!NativeToLatLng(code, p, latitude, longitude))
            continue;
        s += "polypoints.push({\"x\":";
        // The page's points take x as longitude and y as latitude, the reverse of the GLatLng
        // argument order.
        AppendPageNumber(s, longitude);
        s += ",\"y\":";
        AppendPageNumber(s, latitude);
        s += "});";
    }
    // Opacity 0 to 255 becomes 0 to 1: 128 is sent as 0.5020.
    const double opacity = collection->GetOpacity() / 255.0;
    s += kind == mokPolygon ? "AddUserPolygon(polypoints," : "AddUserPolyline(polypoints,";
    if (kind == mokPolygon) {
        s += ColourText(collection->GetFillColor()) + ",";
        // Fill style 1 sends a fill opacity of 0, so just the outline is seen.
        s += collection->GetFillStyle() == 1 ? "0" : PageNumber(opacity, 4);
        s += ",";
    }
    s += ColourText(collection->GetLineColor()) + "," + std::to_string(collection->GetLineWidth() - 5) + "," +
         PageNumber(opacity, 4) + "," + std::to_string(collection->GetUniqueID()) + "," + std::to_string(index) +
         "," + std::to_string(mode) + ");";
    return ExecScript(s);
}

bool TB8ControlerBrowserMap::ShowMapObject(TQCItem* item, int mode, int32_t index)
{
    TQCBaseMO* collection = MapObjectsOf(item);
    if (!collection)
        return false;
    // An earlier drawing of the object goes first, so it is not on the page twice. An index of 0
    // or less removes the shown objects of the whole collection and then draws nothing.
    RemoveUserObject(item, index);
    // Read after the removal on purpose: saving a pending edit there can replace the points and
    // grow the block, and a pointer fetched earlier could be stale.
    const uint8_t* block = collection->GetBlock();
    if (!block || index < 1 || index > collection->GetObjectCount())
        return false;
    bool shown = false;
    if (auto* icons = dynamic_cast<TB8UserIcon*>(item)) {
        if (GetMapObjectKind(block, index) != mokTextPoint)
            return false;
        // An icon without a text of its own is labelled with the name of its collection.
        std::string caption = GetMapObjectText(block, index);
        if (caption.empty())
            caption = icons->GetDisplayName();
        // The icon's position is the centre of its bounds, the same point from which IconMoved
        // measures a move.
        const TPoint centre = WorldRectCenter(GetMapObjectBounds(GetMapObjectEntry(block, index)));
        shown = AddMarker(IconMarker, mode, true, index, icons->GetUniqueID(), caption, centre, CodeOf(item));
    } else if (dynamic_cast<TB8UserQMO*>(item)) {
        shown = AddPolyObject(item, mode, index);
    }
    if (shown)
        SetStoredID(item, index, mode);
    return shown;
}

bool TB8ControlerBrowserMap::AddUserIcon(TQCItem* item, int32_t index)
{
    if (!ShowMapObject(item, 0, index))
        return false;
    // ShowMapObject has stored the mode, which is 0 here. Storing 1 marks the icon as shown;
    // otherwise RemoveUserObject would pass over it.
    SetStoredID(item, index, 1);
    return true;
}

std::string TB8ControlerBrowserMap::CheckEditable(TQCItem* item, int32_t index)
{
    // An empty text means that the object may be edited; anything else is the reason to show the
    // user.
    TQCBaseMO* collection = MapObjectsOf(item);
    if (!collection || !collection->GetBlock() || index < 1 || index > collection->GetObjectCount())
        return "Object cannot be  edited";
    const uint8_t* block = collection->GetBlock();
    const uint8_t* entry = GetMapObjectEntry(block, index);
    const int64_t length = std::abs(static_cast<int64_t>(GetMapObjectDataLength(entry)));
    switch (GetMapObjectKind(block, index)) {
    // Eight bytes a point make 24 bytes three points and 16 bytes two.
    case mokPolygon: return length < 24 ? "Polygon requires 3 points to enable editing on Google Maps." : "";
    case mokPolyline:
    case mokPolypoint: return length < 16 ? "Polyline requires 2 points to enable editing on Google Maps." : "";
    case mokTextPoint:
        return GetMapObjectBounds(entry) == kNoRect ? "Icon needs to be placed to enable editing on Google Maps" : "";
    default: return "Object type not supported";
    }
}

void TB8ControlerBrowserMap::AddMapObjectWithCheck(TQCItem* collection, int mode, int32_t index)
{
    const std::string why = CheckEditable(collection, index);
    if (!why.empty()) {
        Tell(why);
        return;
    }
    ShowMapObject(collection, mode, index);
}

int32_t TB8ControlerBrowserMap::RemoveUserObject(TQCItem* item, int32_t index)
{
    if (!dynamic_cast<TB8UserQMO*>(item) && !dynamic_cast<TB8UserIcon*>(item))
        return 0;
    auto* collection = static_cast<TQCBaseMO*>(dynamic_cast<TQMOProxyBase*>(item));
    const int32_t count = collection->GetObjectCount();
    // An index of 0 or less means the whole collection. One beyond the end gives an empty loop,
    // because last stops at count.
    const int32_t first = index <= 0 ? 1 : index, last = index <= 0 ? count : std::min(index, count);
    const int32_t id = collection->GetUniqueID();
    int32_t removed = 0;
    // The answer is kept for the whole call, so a collection with several edited shapes asks the
    // user once.
    int answer = -1; // not asked yet
    for (int32_t i = first; i <= last; ++i) {
        if (StoredID(item, i) <= 0)
            continue;
        const auto pair = std::make_pair(id, i);
        if (std::find(PendingEdits.begin(), PendingEdits.end(), pair) != PendingEdits.end()) {
            if (answer < 0)
                answer = AskYesNo("Save changes made on the online map?") ? 1 : 0;
            // The points have to be fetched before RemoveUserObj takes the shape off the page.
            if (answer == 1)
                ExportEditedPolygon(id, i);
            // The entry goes whatever the answer, so a refused edit is given up. It is searched
            // again by value because the export changes the list itself.
            PendingEdits.erase(std::remove(PendingEdits.begin(), PendingEdits.end(), pair), PendingEdits.end());
        }
        ExecScript("RemoveUserObj(" + std::to_string(id) + "," + std::to_string(i) + ");");
        SetStoredID(item, i, 0);
        ++removed;
    }
    return removed;
}

void TB8ControlerBrowserMap::EditTargetChanged(TQCItem* collection, int32_t index)
{
    // The count keeps observers from being told when nothing was on the page. It also covers a
    // null collection, for which 0 comes back.
    if (RemoveUserObject(collection, index) > 0)
        collection->Notify(collection, cfChildRemoved, true);
}

void TB8ControlerBrowserMap::ExportEditedPolygon(int32_t id, int32_t index)
{
    // An ID of 0 or less takes all pending edits. The pairs are copied first, because messages
    // handled during the wait can add to PendingEdits.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const auto& pair : PendingEdits)
        if (id <= 0 || pair == std::make_pair(id, index))
            pairs.push_back(pair);
    for (const auto& pair : pairs) {
        // Entered before the statement runs, so that a quick reply finds its entry. A statement
        // that could not run gets no reply, and its entry is taken back to avoid waiting for
        // nothing.
        Awaiting.push_back(pair);
        if (!ExecScript("ExportUserPoly(" + std::to_string(pair.first) + ", " + std::to_string(pair.second) + ")"))
            Awaiting.erase(std::remove(Awaiting.begin(), Awaiting.end(), pair), Awaiting.end());
    }
    // The page answers each with a "GPF" message; they arrive while we wait.
    if (Browser && !Awaiting.empty())
        Browser->WaitUntil([this] { return Awaiting.empty(); }, ReplyTimeoutMs);
    // Whatever is left after the time limit is given up. The pending entries go too, so an object
    // whose reply did not come is not asked about again until it is edited once more.
    Awaiting.clear();
    for (const auto& pair : pairs)
        PendingEdits.erase(std::remove(PendingEdits.begin(), PendingEdits.end(), pair), PendingEdits.end());
}

void TB8ControlerBrowserMap::ConfirmSaveChanges(int32_t pageIndex)
{
    // Just the page with index 2 asks. After a No the edits stay pending, unlike in
    // RemoveUserObject.
    if (pageIndex != 2 || PendingEdits.empty())
        return;
    if (AskYesNo("Save all changes made on the online map?"))
        ExportEditedPolygon(0, 0);
}

bool TB8ControlerBrowserMap::AskYesNo(const std::string& text)
{
    // A Confirm callback takes the place of the dialog. With neither callback nor dialog service
    // the answer is no, so user data are not changed without consent.
    if (Confirm)
        return Confirm(text);
    TQAppControl* app = TQAppControl::AccessInstance(0);
    TQDialogService* dialogs = app ? app->DialogService() : nullptr;
    return dialogs && dialogs->MessageBox(text, TQMsgKind::Confirmation, TQMsgButtons::YesNo) == TQMsgResult::Yes;
}

void TB8ControlerBrowserMap::Tell(const std::string& text)
{
    // With neither a callback nor a dialog service the text is dropped.
    if (Inform) {
        Inform(text);
        return;
    }
    TQAppControl* app = TQAppControl::AccessInstance(0);
    if (TQDialogService* dialogs = app ? app->DialogService() : nullptr)
        dialogs->MessageBox(text, TQMsgKind::Information, TQMsgButtons::OK);
}

// ---------------------------------------------------------------- page messages

void TB8ControlerBrowserMap::HandlePageMessage(const std::string& text)
{
    // Messages arrive from the event loop; one that comes while another is
    // handled (a wait for the page's answer) waits its turn.
    if (Handling) {
        // The outer call's loop below picks this up, because it compares with the current size of
        // Queued on every turn.
        Queued.push_back(text);
        return;
    }
    Handling = true;
    Queued.push_back(text);
    for (size_t n = 0; n < Queued.size(); ++n) {
        // A copy, since a nested call may append to Queued and move its strings while this one is
        // still being read.
        const std::string message = Queued[n];
        try {
            if (message.rfind("GLoaded", 0) == 0) {
                Loaded = true;
                SyncToMainMap();
            } else if (message.rfind("GMoved", 0) == 0) {
                // A message that does not read makes the bounds invalid, so the main map is not
                // moved to an outdated place.
                PageBoundsValid = ParseMovedMessage(message, PageBounds, PageZoom);
            } else if (message.rfind("UIMoved", 0) == 0) {
                IconMoved(message);
            } else if (message.rfind("GPU", 0) == 0) {
                int32_t id = 0, index = 0;
                if (ParseEditedMessage(message, id, index)) {
                    const auto pair = std::make_pair(id, index);
                    // A shape edited several times is listed once, so it is exported once.
                    if (std::find(PendingEdits.begin(), PendingEdits.end(), pair) == PendingEdits.end())
                        PendingEdits.push_back(pair);
                }
            } else if (message.rfind("GPF", 0) == 0) {
                int32_t id = 0, index = 0, count = 0;
                std::string_view points;
                if (ParsePointsHeader(message, id, index, count, points)) {
                    // Taken off before the points are applied: the wait in ExportEditedPolygon
                    // then ends even when applying them raises.
                    Awaiting.erase(std::remove(Awaiting.begin(), Awaiting.end(), std::make_pair(id, index)),
                                   Awaiting.end());
                    ApplyEditedPoints(id, index, points, count);
                }
            }
        } catch (const std::exception&) {
            // A message the user data cannot take changes nothing.
        }
    }
    Queued.clear();
    Handling = false;
}

void TB8ControlerBrowserMap::IconMoved(const std::string& text)
{
    int32_t id = 0, index = 0;
    double latitude = 0, longitude = 0;
    if (!ParseIconMovedMessage(text, id, index, latitude, longitude))
        return;
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::AccessInstance(0);
    auto* icons = access ? dynamic_cast<TQMOIconProxy*>(access->FindUserCollectionByID(id)) : nullptr;
    // The ID and index come from the page, and the collection may have changed or gone since the
    // icon was drawn, so both are checked against what exists now.
    if (!icons || !icons->GetBlock() || index < 1 || index > icons->GetObjectCount())
        return;
    TPoint target;
    if (!LatLngToNative(CodeOf(icons), latitude, longitude, target))
        return;
    uint8_t* block = icons->GetBlock();
    const TPoint centre = WorldRectCenter(GetMapObjectBounds(GetMapObjectEntry(block, index)));
    // The object is moved by a distance, not to a position: a centre at X 1000 and a target at
    // 1250 give dx 250. The difference of two int32 values can need 33 bits, so it is formed in 64
    // and refused when too large.
    const int64_t dx = static_cast<int64_t>(target.X) - centre.X, dy = static_cast<int64_t>(target.Y) - centre.Y;
    if (std::llabs(dx) > 0x7FFFFFFF || std::llabs(dy) > 0x7FFFFFFF)
        return;
    if (OffsetMapObject(block, index, static_cast<int32_t>(dx), static_cast<int32_t>(dy), true)) {
        // Observers hear of the move after the block has really changed.
        icons->MapDataChanged();
        icons->Notify(icons, cfMapObjectContent, true);
    }
}

void TB8ControlerBrowserMap::ApplyEditedPoints(int32_t id, int32_t index, std::string_view points, int32_t count)
{
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::AccessInstance(0);
    TQCBaseMO* collection = access ? MapObjectsOf(access->FindUserCollectionByID(id)) : nullptr;
    if (!collection || !collection->GetBlock() || index < 1 || index > collection->GetObjectCount())
        return;
    // Kinds that do not take inserted points, whatever the page says, are left alone.
    if (!(kInsertablePointKinds & MOKindBit(GetMapObjectKind(collection->GetBlock(), index))))
        return;
    // The announced count is a hint only: the buffer holds what is there,
    // up to the cap.
    std::vector<TLatLng> pairs;
    // Clamping keeps a wrong count from reserving huge memory: -5 reserves nothing and 2000000
    // reserves 10000.
    pairs.reserve(static_cast<size_t>(std::clamp<int64_t>(count, 0, 10000)));
    ReadPointPairs(points, cMaxPagePoints, pairs);
    const uint8_t code = CodeOf(collection);
    // A member that keeps its memory between edits; it must be emptied, or the points of the last
    // shape would come first.
    PointBuffer.clear();
    for (const TLatLng& p : pairs) {
        TPoint native;
        // Points are converted to the collection's own projection; those that do not convert are
        // skipped.
        if (LatLngToNative(code, p.Latitude, p.Longitude, native))
            PointBuffer.push_back(native);
    }
    // Observers are not told when the block could not take the points, as nothing has changed
    // then.
    if (!ReplaceObjectPoints(collection, index, PointBuffer))
        return;
    collection->Notify(collection, cfMapObjectContent | cfCaption, true);
}

// ---------------------------------------------------------------- settings

TB8BrowserTileAddresses ReadBrowserTileAddresses()
{
    TB8BrowserTileAddresses tiles;
    // These stand when there is no application object or no settings key. Satellite and hybrid
    // have no default and stay empty, so PageAddress leaves them out.
    tiles.Street = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
    tiles.Attribution = "&copy; OpenStreetMap contributors";
    TQAppControl* app = TQAppControl::AccessInstance(0);
    if (!app)
        return tiles;
    platform::Registry key(platform::RegRoot::CurrentUser);
    if (!key.OpenKey(app->DefaultsKey(), false))
        return tiles;
    // The value set above serves as the default, so a missing entry keeps it.
    tiles.Street = RegistryReadStringDef(key, "Online Map Street Tiles", tiles.Street);
    tiles.Satellite = RegistryReadStringDef(key, "Online Map Satellite Tiles", "");
    tiles.Hybrid = RegistryReadStringDef(key, "Online Map Hybrid Tiles", "");
    tiles.Attribution = RegistryReadStringDef(key, "Online Map Attribution", tiles.Attribution);
    return tiles;
}
