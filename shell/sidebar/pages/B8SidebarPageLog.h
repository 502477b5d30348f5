#pragma once
// The "Log" page: a text box showing the program's log texts. While it is
// attached it is the program-wide log sink; attaching replays the texts
// kept since the last "CLEARLOG".
#include <string>

#include <QPointer>

#include "shell/sidebar/B8ControlerSidebarBase.h"

class QPlainTextEdit;

class TB8SidebarPageLog : public TB8CustomControlerSidebarPage {
public:
    using TB8CustomControlerSidebarPage::TB8CustomControlerSidebarPage;
    ~TB8SidebarPageLog() override;

    void AttachTo(QWidget* host) override;
    void Detach() override;
    void BuildControls(QWidget* host) override;
    int GetImageIndex() override { return 6; }
    std::string GetCaption() override { return "&8 Log"; }

    // A text holding "CLEARLOG" (exact case) empties the box; any other
    // text becomes its last line. Nothing before the box exists.
    void AddLogText(const std::string& text);
    QPlainTextEdit* LogMemo() const { return memo_.data(); }

private:
    bool sinkSet_ = false;
    // The box belongs to the host.
    QPointer<QPlainTextEdit> memo_;
};
