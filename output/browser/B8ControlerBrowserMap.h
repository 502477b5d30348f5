#pragma once
// The online map: a web page in the centre of the main window that follows
// the main map, shows search results, user icons, lines and shapes, lets the
// user move icons and edit shapes there and writes the edits back into the
// user data. Requests reach it as bus messages; it drives the page with
// script statements and reads the page's text messages.
//
// The page is the program's own (in its data folder, over Leaflet); only it
// gets the bridge its messages come through, and only text messages cross
// it. Every text sent to the page is a JSON string literal.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Types.h"

class QImage;
class QWidget;
class TQCItem;
namespace platform {
class TWebBrowser;
}

class TB8ControlerBrowserMap {
public:
    // 0 the instance or none; 1 made on first use; 2 forget it; any other
    // request raises.
    static TB8ControlerBrowserMap* AccessInstance(int request);
    static TB8ControlerBrowserMap* Instance() { return AccessInstance(1); }
    // Frees the instance (handlers, browser and all).
    static void ReleaseInstance();
    TB8ControlerBrowserMap();
    ~TB8ControlerBrowserMap();
    TB8ControlerBrowserMap(const TB8ControlerBrowserMap&) = delete;
    TB8ControlerBrowserMap& operator=(const TB8ControlerBrowserMap&) = delete;

    void RegisterMessageHandlers();
    // Removes every handler; the browser stays with its panel.
    void UnregisterMessageHandlers();

    // ---- the page
    // Runs the statement when the page has loaded; true when handed over.
    bool ExecScript(const std::string& statement);
    // 1: the online map becomes the centre view (the browser is made on
    // first use); another value while active: the main map follows the page.
    void CreateBrowser(int32_t value);
    void DocumentComplete();
    void SyncToMainMap();
    void SyncMainMapToPage();
    void SetMapCenter(const TRect& rect, int code, int32_t zoomOffset);
    // The point is in Web Mercator, as the sidebar sends it.
    void PanTo(TPoint point);
    void ShowRect(const TRect& rect, int32_t zoomOffset);
    void SetMapType(int32_t value);
    void ShowLargeMapControl(bool show);
    void SetSearchMarker(int32_t value);
    void SetIconMarker(int32_t value);
    void BrowserCommand(int32_t value);
    // The page's image; false when it cannot be had.
    bool CopyPageImage(QImage& image);
    void NavigateToURL();

    // ---- markers, lines and shapes
    bool AddSearchResult(TQCItem* item);
    void RemoveSearchResult(TQCItem* item);
    void ClearSearchResults();
    void ClearUserIcons();
    void SearchResultsChanged();
    // Mode 0 plain, 1 editable, 2 shown for editing on request.
    bool ShowMapObject(TQCItem* collection, int mode, int32_t index);
    bool AddUserIcon(TQCItem* collection, int32_t index);
    // Empty when the object can be edited on the page, else why not.
    std::string CheckEditable(TQCItem* collection, int32_t index);
    void AddMapObjectWithCheck(TQCItem* collection, int mode, int32_t index);
    // Index 0 or less: every object. Answers how many were taken off.
    int32_t RemoveUserObject(TQCItem* collection, int32_t index);
    void EditTargetChanged(TQCItem* collection, int32_t index);
    // Asks the page for the edited points (ID 0 or less: every pending
    // pair) and writes them back when they arrive.
    void ExportEditedPolygon(int32_t id, int32_t index);
    void ConfirmSaveChanges(int32_t pageIndex);

    // ---- page messages
    void HandlePageMessage(const std::string& text);
    void ApplyEditedPoints(int32_t id, int32_t index, std::string_view points, int32_t count);

    // ---- coordinates (Web Mercator x stays continuous past 180 degrees)
    static bool MapPointToLatLng(int code, TPoint point, double& latitude, double& longitude);
    static bool LatLngToMapPoint(int code, double latitude, double longitude, TPoint& point);
    // The page's bounds as a rectangle of the current projection, y up.
    bool BoundsToMapRect(const double bounds[4], TRect& rect) const;
    static bool MapRectToBounds(int code, const TRect& rect, double bounds[4]);

    // The address of the program's own page (a file address, with the tile
    // addresses as its query); the only page that gets the bridge.
    std::string PageAddress() const;

    QWidget* Panel = nullptr;
    std::unique_ptr<platform::TWebBrowser> Browser;
    bool Active = false;
    bool Loaded = false;
    TRect ViewRect{-1, -1, -1, -1};
    double PageBounds[4] = {-1, -1, -1, -1}; // west, south, east, north
    int32_t PageZoom = 0;
    bool PageBoundsValid = false;
    int32_t SearchMarker = 1;
    int32_t IconMarker = 5;
    std::vector<std::pair<int32_t, int32_t>> PendingEdits;
    std::vector<TPoint> PointBuffer;

    // Where the page and its tiles come from; empty takes the installed
    // page and the addresses of the settings.
    std::string PageFile;
    std::string StreetTiles;
    // Answers to the user's questions (tests install their own); without
    // them the application's dialog service is asked.
    std::function<bool(const std::string& text)> Confirm;
    std::function<void(const std::string& text)> Inform;
    // Upper bound of the wait for the page's answer to "ExportUserPoly".
    int ReplyTimeoutMs = 2000;

private:
    bool AddMarker(int32_t colour, int mode, bool isIcon, int32_t index, int32_t id, const std::string& caption,
                   TPoint native, uint8_t code);
    bool AddPolyObject(TQCItem* collection, int mode, int32_t index);
    bool AskYesNo(const std::string& text);
    void Tell(const std::string& text);
    void IconMoved(const std::string& text);

    std::vector<std::pair<int32_t, int32_t>> Awaiting;
    std::vector<std::string> Queued;
    bool Handling = false;
    std::string statementBuffer_;
};

// The page, the tile addresses and their defaults under the application's
// "Defaults" key.
struct TB8BrowserTileAddresses {
    std::string Street;
    std::string Satellite;
    std::string Hybrid;
    std::string Attribution;
};
TB8BrowserTileAddresses ReadBrowserTileAddresses();
