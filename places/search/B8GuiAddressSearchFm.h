#pragma once
// The street search window: roads found by the beginning of their name in
// the road-address index, each named after its nearest place, optionally
// only those touching the map view; a road or one of its street numbers is
// shown in the main map.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "places/search/QIOFileAddressSearchLib.h"
#include "platform/core/Types.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
namespace platform {
class TTimer;
}

// One road of the list: its name and a copy of its index entry.
class TQRoadAddressLookup {
public:
    std::string Name;
    TQAddressIndexEntry Entry;
};

class TB8GuiAddressSearchForm {
public:
    static constexpr uint32_t kTypingDelayMs = 1500;
    static constexpr int kMaxRoads = 200;
    // Above this many roads in the range the view is not tested.
    static constexpr int32_t kMaxViewTested = 10001;
    static constexpr const char* kPlacementName = "Address Dlg";

    TB8GuiAddressSearchForm();
    ~TB8GuiAddressSearchForm();
    TB8GuiAddressSearchForm(const TB8GuiAddressSearchForm&) = delete;
    TB8GuiAddressSearchForm& operator=(const TB8GuiAddressSearchForm&) = delete;

    QWidget* Form() const { return form_; }
    void Show();
    // Keeps the placement and leaves the bus, as the close button does.
    void Close();

    void SearchRoads(const std::string& text, bool restrict);
    void ZoomToSelectedRoads();
    void ZoomToAddress(const TQRoadAddressLookup* road, int32_t number);
    void MapViewChanged(const TRect& rect);
    // The road of a double-click or of Enter in the number box.
    void OpenChosenRoad();
    // Enter in the list.
    void ShowSelectedRoads();
    void TimerFired();
    // The check boxes were clicked.
    void OptionClicked();

    const TRect& GetViewRect() const { return ViewRect; }
    void SetViewRect(const TRect& rect) { ViewRect = rect; }
    const std::vector<std::unique_ptr<TQRoadAddressLookup>>& Roads() const { return roads_; }
    // The road an item of the list stands for; none for another row.
    const TQRoadAddressLookup* RoadOfRow(int row) const;

    QLabel* Label1 = nullptr;
    QLineEdit* EditRoadName = nullptr;
    QLineEdit* EditAddressNumber = nullptr;
    QListWidget* ListBoxRoads = nullptr;
    QCheckBox* CheckBoxRestrictToView = nullptr;
    QCheckBox* CheckBoxLiveUpdate = nullptr;
    QPushButton* BtnClose = nullptr;
    platform::TTimer* TimerTyping() const { return timer_.get(); }

private:
    friend class TAddressSearchWidget;
    friend class TAddressSearchKeys;
    void Hidden();
    void Closed();
    void RestartTimer();
    // Listens for the map's view, once.
    void Subscribe();
    // A row of the list that tells why there are no roads.
    void AddNote(const std::string& text);
    std::string IndexFile();

    QWidget* form_ = nullptr;
    std::unique_ptr<platform::TTimer> timer_;
    std::unique_ptr<class TAddressSearchKeys> keys_;
    std::vector<std::unique_ptr<TQRoadAddressLookup>> roads_;
    std::string FileName;
    TQAddressIndexHeader Header;
    TRect ViewRect = kEmptyViewRect;
    std::vector<uint8_t> Buffer;
    bool Subscribed = false;

    static constexpr TRect kEmptyViewRect{0, 0, 0, 0};
};

// The shell's step for msgShowAddressSearch: one window for the program's
// life, given the main map's view each time and shown without blocking.
void ShowAddressSearch(const TRect& view);
// The window of that step; none before the first request.
TB8GuiAddressSearchForm* AddressSearchWindow();
// Frees that window (at close of the program and in tests).
void ReleaseAddressSearchWindow();
