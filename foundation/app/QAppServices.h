#pragma once
// What the application controller uses of the window layer, declared here so
// that the controllers stay free of it: message boxes and the shared colour
// and open dialogs, image lists, the action controller and the modules that
// hold the program's image lists. The window layer installs its forms at
// start-up; tests install scripted ones.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Message-box kinds, buttons and answers.
enum class TQMsgKind { Information, Warning, Error, Confirmation };
enum class TQMsgButtons { OK, YesNo, YesNoCancel };
enum class TQMsgResult { OK, Yes, No, Cancel };

// The colour dialog's state that lives longer than one run of it.
struct TQColorDialogState {
    uint32_t Color = 0;                   // 0x00BBGGRR
    std::vector<std::string> CustomColors; // "ColorA=BBGGRR" texts, as stored
};

// What an open dialog starts with and what it answers.
struct TQOpenDialogState {
    std::string Title;
    std::string InitialDir;
    std::string Filter; // "Description (*.ext)|*.ext"
    std::string DefaultExt;
    std::string FileName;
    // A save dialog: the chosen file need not exist, and one that does is
    // replaced only after the user agrees.
    bool Save = false;
};

// A kind of file the open dialog can be set up for.
struct TQFileKind {
    std::string Folder;
    std::string Description;
    std::string Extension; // without the dot
};

class TQDialogService {
public:
    virtual ~TQDialogService() = default;
    virtual TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons buttons) = 0;
    // True when the user confirmed; the state holds the choice then.
    virtual bool ExecuteColorDialog(TQColorDialogState& state) = 0;
    virtual bool ExecuteOpenDialog(TQOpenDialogState& state) = 0;
};

// An image list of the window layer: the controllers count and join them.
class TQImageListRef {
public:
    virtual ~TQImageListRef() = default;
    virtual int Count() const = 0;
    // Appends every image of the other list.
    virtual void Append(const TQImageListRef& other) = 0;
};

// An action of the window layer, as the controller enables it.
class TQActionRef {
public:
    virtual ~TQActionRef() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
};

// The application's action controller as the controller base sees it.
class TQActionControlerIntf {
public:
    virtual ~TQActionControlerIntf() = default;
    virtual void SetImages(TQImageListRef* images) = 0;
};

// A module holding image lists: the framework's own (item images, tree-view
// images, action images) and the product's, which may also load its images
// and offer them for merging.
class TQImageModule {
public:
    virtual ~TQImageModule() = default;
    virtual TQImageListRef* Images() = 0;
    virtual TQImageListRef* TreeImages() = 0;
    virtual TQImageListRef* ActionImages() = 0;
    virtual bool OffersImageLoader() { return false; }
    virtual void LoadImages() {}
    virtual bool OffersImageProvider() { return false; }
};

// The off-screen canvas of the drawing layer (only owned here).
class TQHiddenCanvas;

// The makers of the window layer's forms, installed once at start-up (tests
// install scripted ones). A controller asks them when it is made; an empty
// maker makes nothing.
struct TQAppForms {
    std::function<std::unique_ptr<TQDialogService>()> DialogService;
    std::function<std::unique_ptr<TQActionControlerIntf>()> ActionControler;
    std::function<std::unique_ptr<TQImageModule>()> DefDataModule;
    std::function<TQHiddenCanvas*()> HiddenCanvas;
    void (*FreeHiddenCanvas)(TQHiddenCanvas*) = nullptr;
};
void InstallAppForms(TQAppForms forms);
const TQAppForms& AppForms();
// A dialog service from the installed maker; none without one.
std::unique_ptr<TQDialogService> MakeDialogService();
