#pragma once
// The main window's status bar. In its three-panel mode it shows a caption,
// a hint or sub-step text and a progress panel drawn as up to twenty blocks,
// the first two panels sized by width ratios of the bar; it is then the
// display of the long-operation gate. Outside that mode it is the plain
// platform status bar and the operations below do nothing.
#include <QStatusBar>

#include <string>

class QLabel;

class TQStatusBar : public QStatusBar {
public:
    // The standard construction is the three-panel mode.
    explicit TQStatusBar(QWidget* owner, bool threePanelMode = true);

    // Percent -1 keeps the position; "#" keeps a text. Repaints at once.
    void SetStatus(const std::string& caption, int percent, const std::string& subText);
    // Panel 1 shows the application's current long hint.
    void ShowHint(const std::string& hint);

    double Panel1WidthRatio() const { return ratio1_; }
    double Panel2WidthRatio() const { return ratio2_; }
    void SetPanel1WidthRatio(double ratio);
    void SetPanel2WidthRatio(double ratio);

    bool ThreePanelMode() const { return threePanel_; }
    int Percent() const { return percent_; }
    std::string PanelText(int index) const;
    // The progress panel (for grabbing its pixels).
    QWidget* ProgressPanel() const { return progress_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateWidths();

    bool threePanel_;
    int percent_ = 0;
    double ratio1_ = 0.25;
    double ratio2_ = 0.5;
    QLabel* caption_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* progress_ = nullptr;
    QString progressText_;
};
