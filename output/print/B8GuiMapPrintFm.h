#pragma once
// The "Print" dialog: the option rows on the left, the page preview on the
// right under a map-title line with its font button, "&Print" and "&Cancel"
// at the bottom. It shows at most one print manager's page.
#include <QDialog>
#include <memory>

#include "platform/gfx/Canvas.h"

class QLineEdit;
class QPushButton;
class TB8GuiPrintSettingsView;
class TB8ManagerMapPrint;
namespace platform {
class TPaintBox32;
}

class TB8MapPrintForm : public QDialog {
public:
    explicit TB8MapPrintForm(QWidget* parent = nullptr);
    ~TB8MapPrintForm() override;

    void SetPrintManager(TB8ManagerMapPrint* manager);
    TB8ManagerMapPrint* PrintManager() const { return manager_; }
    TB8GuiPrintSettingsView* SettingsView() const { return view_.get(); }
    platform::TPaintBox32* Preview() const { return preview_.get(); }
    QLineEdit* TitleEdit() const { return title_; }
    // The title font (FDTitle's): "Arial" 24-point bold at first.
    platform::TFont TitleFont;
    void ChooseTitleFont();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TB8ManagerMapPrint* manager_ = nullptr;
    // Paint boxes are not widgets: the form owns them (their widgets go with them).
    std::unique_ptr<TB8GuiPrintSettingsView> view_;
    std::unique_ptr<platform::TPaintBox32> preview_;
    QLineEdit* title_ = nullptr;
};
