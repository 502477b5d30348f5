#pragma once
// The navigation pane of the sidebar: a header with the active page's
// title, the stack of page controls, and the group buttons (large, with
// image; when space runs short the rest go into an overflow row of small
// images). The pane collapses to a narrow strip that shows the active
// caption, and reports when it has expanded again.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class TB8NavStrip;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
namespace platform {
class TImageList;
}

// The header text of a group caption: "&3 Online Map" shows as "Online Map".
std::string NavBarHeaderText(const std::string& caption);

class TB8NavBar : public QWidget {
public:
    explicit TB8NavBar(QWidget* parent = nullptr);
    ~TB8NavBar() override;

    static constexpr int kStripWidth = 28;
    static constexpr int kLargeButtonHeight = 32;
    static constexpr int kSmallButtonSize = 28;
    static constexpr int kHeaderHeight = 26;
    // The room the active page keeps before group buttons move into the
    // overflow row: the main page's mode buttons, coordinates and search
    // box (94), its splitter (6), a search note of three lines (62), ten
    // rows of its tree (200) and its action bar (34).
    static constexpr int kPageRoom = 396;
    // The header text colour (0x00BBGGRR).
    static constexpr int32_t kHeaderTextColour = 3 | (56 << 8) | (147 << 16);

    platform::TImageList* LargeImages = nullptr;
    platform::TImageList* SmallImages = nullptr;

    // A new group with its control; it becomes the active group.
    int AddGroup(const std::string& caption, int imageIndex, bool useSmallImages, int height);
    void RemoveGroup(int index);
    void ClearGroups();
    int GroupCount() const { return static_cast<int>(groups_.size()); }
    QWidget* GroupControl(int index) const;
    std::string GroupCaption(int index) const;
    int ActiveGroup() const { return active_; }
    // Fires the changing and changed events around the switch.
    void SetActiveGroup(int index);

    bool Collapsed() const { return collapsed_; }
    // Expanding reports OnPaneExpanded once the pane has been laid out
    // again (after the current event).
    void SetCollapsed(bool value);
    int PaneWidth() const { return paneWidth_; }
    void SetPaneWidth(int width);
    std::string HeaderText() const;
    // Group buttons shown large and in the overflow row.
    int LargeButtonCount() const;
    int OverflowButtonCount() const;

    std::function<void(int oldIndex)> OnActiveGroupChanging;
    // The group about to become the shown one (its control still hidden).
    std::function<void(int index)> OnActiveGroupShowing;
    std::function<void(int newIndex)> OnActiveGroupChanged;
    std::function<void()> OnPaneExpanded;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Group {
        std::string Caption;
        int ImageIndex = -1;
        QWidget* Control = nullptr;
        QToolButton* Large = nullptr;
        QToolButton* Small = nullptr;
    };
    void Relayout();
    void UpdateHeader();

    std::vector<Group> groups_;
    int active_ = -1;
    bool collapsed_ = false;
    int paneWidth_ = 270;
    QLabel* header_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* largeButtons_ = nullptr;
    QHBoxLayout* overflow_ = nullptr;
    TB8NavStrip* strip_ = nullptr;
};
