#pragma once
// "Brakon Animation": the fly-through of a saved-locations folder, previewed
// as dotted outlines on the main map or recorded by moving the main map
// through every frame into an AVI movie and numbered BMP or JPEG pictures.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TQC;
class TQMOBaseMapper;
namespace platform {
class TBitmap32;
class TQSAviWriter;
}

class TB8GuiAnimationDialog : public QDialog {
public:
    enum TState { stIdle = 0, stRecording = 1, stPreviewing = 2, stCancelling = 3, stMovieFailed = 4 };

    explicit TB8GuiAnimationDialog(QWidget* parent = nullptr);
    ~TB8GuiAnimationDialog() override;

    // The folder to animate, set by the caller.
    TQC* Folder = nullptr;
    int State = stIdle;

    // The main map (the GUI controller's by default) and the error box.
    std::function<TQMOBaseMapper*()> MainMap;
    std::function<void(const std::string&)> ShowError;
    // After each recorded frame (tests press Cancel here).
    std::function<void(int frame)> OnFrameRecorded;

    QRadioButton* RadioButtonUseFrameTime = nullptr;
    QRadioButton* RadioButtonUseTotalTime = nullptr;
    QLineEdit* EditTotalTimeS = nullptr;
    QCheckBox* CheckBoxCreateAVI = nullptr;
    QSpinBox* SpinEditFPS = nullptr;
    QLineEdit* EditFrameW = nullptr;
    QLineEdit* EditFrameH = nullptr;
    QLineEdit* EditMovieFilename = nullptr;
    QPushButton* ButtonSelectMovieFile = nullptr;
    QCheckBox* CheckBoxSaveFrames = nullptr;
    QCheckBox* CheckBoxSaveAsBMP = nullptr;
    QLineEdit* EditFramesPath = nullptr;
    QPushButton* ButtonSelectFramePath = nullptr;
    QPushButton* ButtonPreview = nullptr;
    QPushButton* ButtonAnimate = nullptr;
    QPushButton* ButtonClose = nullptr;

    void LoadSettings();
    void SaveSettings();
    void ButtonSelectFramePathClick();
    void ButtonSelectMovieFileClick();
    void ButtonPreviewClick();
    void ButtonAnimateClick();
    void SetControlsEnabled(bool flag);

    // The frame files the last recording wrote (and kept), and how many
    // outlines the last preview drew.
    const std::vector<std::string>& FrameFiles() const { return frameFiles_; }
    int PreviewedFrames() const { return previewed_; }
    platform::TQSAviWriter* Writer() const { return writer_.get(); }

    // The main map's picture, its largest part of the frame's shape
    // stretched onto a frame of the movie's size; false without a picture.
    static bool CaptureFrame(TQMOBaseMapper& map, platform::TBitmap32& frame, int width, int height);
    // "TAR" + the time as yymmddhhmmss + "_" + n + extension, in the folder.
    static std::string FrameFileName(const std::string& folder, double now, int n, bool bmp);

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    // The duration: -1 by the locations' own times; false when the seconds do not read.
    bool TotalTime(int32_t& ms) const;
    double MapAspect(TQMOBaseMapper& map) const;
    void Record();
    void Error(const std::string& text);

    std::unique_ptr<platform::TQSAviWriter> writer_;
    std::vector<std::string> frameFiles_;
    int previewed_ = 0;
};
