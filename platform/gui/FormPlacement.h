#pragma once
// Window placement kept in the registry (values Name + " Width", " Height",
// " Top", " Left", " Maximised" under a key of the current user), and the
// dialog with a standard row of buttons, with its text-showing descendant
// and the ready-made modal text window.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QDialog;
class QPoint;
class QSize;
class QTextEdit;

namespace platform {

// Left, top, right, bottom; -1 means unset.
struct TPlacementRect {
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
};

// Reads the stored placement into the window. A position that would put the
// window outside every screen is moved inside the nearest one (the stored
// values stay as they are).
void LoadFormPlacement(QWidget* Form, const std::string& Key, const std::string& Name,
                       const TPlacementRect& DefaultRect, bool RestoreSize, bool ReadMaximised,
                       bool& Maximised);
// With WithMaximised: " Maximised". When the window is not maximised or
// WithMaximised is off: " Top" and " Left" (not where the windowing system
// keeps positions to itself), and with WithSize " Width" and " Height".
void SaveFormPlacement(QWidget* Form, const std::string& Key, const std::string& Name, bool WithMaximised,
                       bool WithSize);
// A window that overlaps a screen stays where it is; one outside every
// screen moves inside the nearest.
QPoint KeepOnScreen(const QPoint& Pos, const QSize& Size);
// Whether windows can learn and choose their positions (not on Wayland).
bool WindowPositionsKnown();
// Tests pretend the windowing system keeps positions to itself.
void SetWindowPositionsKnownForTests(int Known); // -1: ask the platform

// The standard buttons: kind = bit number in a 16-bit set (0..10).
std::string ButtonCaption(int Kind);
int ButtonResult(int Kind);
int ButtonCount(uint16_t Set);

class TQBaseDialog {
public:
    TQBaseDialog(const std::string& Caption, const std::string& RegistryBase, bool Persist, uint16_t Buttons);
    virtual ~TQBaseDialog();
    TQBaseDialog(const TQBaseDialog&) = delete;
    TQBaseDialog& operator=(const TQBaseDialog&) = delete;

    virtual void RestorePlacement();
    virtual void SavePlacement();
    virtual void FocusContent();
    virtual std::string DialogName() const { return "Empty Dialog"; }
    virtual bool Resizable() const { return true; }
    virtual void SetContent(const std::vector<std::string>& Lines) {}
    // Centres the window when asked, then shows it modally.
    virtual int Execute(bool Centre);

    QDialog* Form() const { return form_; }
    int MinHeight() const { return minHeight_; }
    int MinWidth() const { return minWidth_; }
    // The buttons, in kind order.
    const std::vector<QWidget*>& Buttons() const { return buttons_; }

protected:
    QWidget* FocusControl = nullptr;
    bool Persist = false;
    std::string RegistryBase;

private:
    QDialog* form_ = nullptr;
    int minHeight_ = 125;
    int minWidth_ = 150;
    std::vector<QWidget*> buttons_;
};

class TQRichEditDlg : public TQBaseDialog {
public:
    TQRichEditDlg(const std::string& Caption, const std::string& RegistryBase, bool Persist, uint16_t Buttons);
    ~TQRichEditDlg() override;
    std::string DialogName() const override { return "RichEdit Dialog"; }
    void SetContent(const std::vector<std::string>& Lines) override;
    QTextEdit* Edit() const { return edit_; }

private:
    QTextEdit* edit_ = nullptr;
};

// A modal window showing Lines with one "&OK" button. Reports here carry no
// rich-text markup, so both modes show plain lines.
void ShowTextWindow(bool AsRichText, const std::string& Caption, const std::string& FontName,
                    const std::vector<std::string>& Lines, int Height, int Width);
// Tests see the window instead of waiting for a user.
void SetTextWindowRunner(void (*Runner)(TQRichEditDlg& Dialog));

// The dialog controller: a singleton that owns one optional object and
// frees it with itself (0 get, 1 create, 2 free; others raise).
class TQDlgControler {
public:
    static TQDlgControler* AccessInstance(int Request);
    static TQDlgControler* Instance() { return AccessInstance(1); }
    static void ReleaseInstance() { AccessInstance(2); }
    std::shared_ptr<void> Owned;
};

} // namespace platform
