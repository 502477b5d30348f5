#pragma once
// The shared "Select Icon" dialog: the user picks one icon of an image list
// and may add icons from picture files. One instance serves every caller,
// so its list, selection and Added flag carry over between callers.
#include <cstdint>
#include <memory>
#include <string>

#include <QDialog>

#include "foundation/base/QStrUtils.h"

class QListWidget;
class QPushButton;
namespace platform {
class TImageList;
}

class TB8GuiIconSelectForm : public QDialog {
public:
    TB8GuiIconSelectForm();
    ~TB8GuiIconSelectForm() override;

    QListWidget* IconLV = nullptr;
    QPushButton* BtnAddIcon = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    // Set once an icon has been added; never cleared while the form lives.
    bool Added = false;

    // Nothing happens when ImageList is the list already shown.
    void LoadIcons(platform::TImageList* ImageList, bool WithNone, const TQStringList* Captions);
    void SetAddIconVisible(bool Visible);
    // 0x00BBGGRR.
    uint32_t GetListColor() const;
    void SelectIcon(int Index);
    int SelectedIcon() const;
    // The one-based image number an item stands for; 0 for "None".
    int ItemNumber(int Index) const;
    platform::TImageList* Images() const { return ImageList; }

    // "&Add Icon...": the picture goes into the list before "None", so list
    // positions stay equal to image numbers minus one. A picture that
    // cannot be loaded raises EQSError and changes nothing.
    void AddIconClicked();

private:
    void AddItem(int Image, int Number, const std::string& Caption, int Row);
    platform::TImageList* ImageList = nullptr;
};

// Keeps the shared icon selection form.
class TB8ControlerCommonDialogs {
public:
    static TB8ControlerCommonDialogs* AccessInstance(int Request);
    static TB8ControlerCommonDialogs* Instance() { return AccessInstance(1); }
    static void ReleaseInstance() { AccessInstance(2); }
    ~TB8ControlerCommonDialogs();
    TB8GuiIconSelectForm* IconSelectForm();

private:
    std::unique_ptr<TB8GuiIconSelectForm> Form;
};
