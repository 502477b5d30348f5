#pragma once
// The own properties dialogs of two map-layer kinds: user-icon layers (the
// icon sheet file) and the GPS data layer (icon sheet file and cell size).
// EditElement opens the right one and, when confirmed, writes the values
// back and tells the maps to redraw.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "foundation/app/QAppServices.h"

class QLineEdit;
class QPushButton;
class QSpinBox;
class TQCItem;

class TB8GuiREDUserIconForm : public QDialog {
public:
    TB8GuiREDUserIconForm();
    QLineEdit* EditIconsFile;
    QPushButton* BtnSelectFile;
    QPushButton* BtnModifyIcons;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
};

class TB8GuiREDUserGPSForm : public QDialog {
public:
    TB8GuiREDUserGPSForm();
    QLineEdit* EditIconsFile;
    QPushButton* BtnSelectFile;
    QSpinBox* SpinEditIconWidth;
    QSpinBox* SpinEditIconHeight;
    QPushButton* BtnModifyIcons;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
};

class TB8ControlerRenderElementProperties {
public:
    // Request 0 get, 1 create on first use, 2 forget; others raise.
    static TB8ControlerRenderElementProperties* AccessInstance(int request);
    static TB8ControlerRenderElementProperties* Instance() { return AccessInstance(1); }

    // False for a missing item, an item that is no render element, or a
    // kind without a dialog of its own; true when a dialog was confirmed.
    bool EditElement(TQCItem* element);

    // "...": the open dialog with the edit's text as the initial file.
    void SelectFile(QLineEdit* edit, const std::string& filter);

    // "Modify Icons": the sheet the edit names, found in the "Icons" kind
    // folders and cut into cells of the given size, in the shared icon
    // dialog. Changed icons are saved into the user's "Icons" folder only,
    // never over an installed file.
    void ModifyIcons(QLineEdit* edit, int cellWidth, int cellHeight);

    // The open dialog, message boxes and the question; none: the installed
    // one.
    void SetDialogService(TQDialogService* service) { Dialogs = service; }
    // Shows a dialog modally; tests answer without a window.
    std::function<int(QDialog&)> DialogRunner = [](QDialog& d) { return d.exec(); };

    TB8GuiREDUserIconForm* UserIconForm();
    TB8GuiREDUserGPSForm* UserGPSForm();

private:
    TQDialogService* Service();
    void ShowError(const std::string& text);

    std::unique_ptr<TB8GuiREDUserIconForm> IconForm;
    std::unique_ptr<TB8GuiREDUserGPSForm> GPSForm;
    TQDialogService* Dialogs = nullptr;
    std::unique_ptr<TQDialogService> OwnDialogs;
};
