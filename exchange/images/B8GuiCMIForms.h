#pragma once
// The two image builder dialogs: "Build CMI..." with every builder setting,
// and "Import Aerial Photos...", which builds with fixed settings into the
// user's own image folder and puts the result on the map. Each keeps its
// sources and its builder between uses; both are the builder's progress
// display.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/images/QCMIBuilder.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class TB8RenderElementCMIFile;

// The multiple-file selection "Select Image File"; tests replace it.
using TB8SelectImageFiles = std::function<bool(std::vector<std::string>& files)>;
void SetImageFileSelection(TB8SelectImageFiles select);

// " (" + name + ")", " (" + n + " source files)" or " (No source files specified)".
std::string SourceCaptionSuffix(const std::vector<std::string>& sources);

class TB8GuiCMIProgressForm : public QDialog {
public:
    explicit TB8GuiCMIProgressForm(QWidget* parent, std::string caption);
    // Shown while the value is above 0; the caption reads title: message
    // while one is given, the form's own without.
    void ShowProgress(const std::string& title, int value, const std::string& message);
    void SetSources(const std::vector<std::string>& files);
    const std::vector<std::string>& Sources() const { return SourceList; }
    // Makes the builder at first use, with this form as its progress display.
    TQCMIBuilder& Builder();
    bool HasBuilder() const { return CMIBuilder != nullptr; }
    QProgressBar* Progress = nullptr;
    QLineEdit* SourceEdit = nullptr;
    QPushButton* SourceButton = nullptr;
    // Errors are shown through this; empty: an error box.
    std::function<void(const std::string&)> ShowError;

protected:
    void UpdateCaption();
    void Error(const std::string& text);
    bool ChooseSources();
    virtual void SourcesChanged() {}
    std::vector<std::string> SourceList;
    std::string BaseCaption;

private:
    std::unique_ptr<TQCMIBuilder> CMIBuilder;
};

class TB8GuiBuildCMIForm : public TB8GuiCMIProgressForm {
public:
    explicit TB8GuiBuildCMIForm(QWidget* parent = nullptr);
    // "&Build CMI": true when the file was written.
    bool BuildCMI();
    QLineEdit* TargetEdit;
    QPushButton* TargetButton;
    QSlider* Compression;
    QLabel* CompressionValue;
    QCheckBox* GrayScale;
    QLineEdit* MaxWidth;
    QLineEdit* MaxHeight;
    QLineEdit* MinWidth;
    QLineEdit* MinHeight;
    QCheckBox* IncludeComposite;
    QLineEdit* CompositeWidth;
    QPushButton* ColorSwatch;
    QPushButton* BuildButton;
    QPushButton* CloseButton;
    TColor Transparent = 0;
    // Seen during a build (tests): the enabled state of the controls.
    std::function<void()> DuringBuild;
    void SetControlsEnabled(bool enabled);

protected:
    void SourcesChanged() override;
};

class TB8GuiImportAerialPhotosForm : public TB8GuiCMIProgressForm {
public:
    explicit TB8GuiImportAerialPhotosForm(QWidget* parent = nullptr);
    // "&Import": true when the layer was added (the dialog then closes).
    bool Import();
    QLineEdit* NameEdit;
    QPushButton* ImportButton;
    QPushButton* CancelButton;
    // The user data folder; empty: the program's.
    std::function<std::string()> GetUserDataFolder;
    std::function<void()> DuringBuild;
    // What the last import made.
    std::string LastFile;
    TB8RenderElementCMIFile* LastElement = nullptr;

protected:
    void SourcesChanged() override;
};
