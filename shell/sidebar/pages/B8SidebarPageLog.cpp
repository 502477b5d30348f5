#include "shell/sidebar/pages/B8SidebarPageLog.h"

#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "platform/gui/QtConvert.h"
#include "shell/sidebar/pages/B8SidebarPageLayout.h"
#include "shell/sidebar/pages/B8SidebarPageServices.h"

TB8SidebarPageLog::~TB8SidebarPageLog()
{
    // A page freed without a detach must not stay the sink.
    if (sinkSet_)
        LogSink() = nullptr;
}

void TB8SidebarPageLog::AttachTo(QWidget* host)
{
    TB8CustomControlerSidebarPage::AttachTo(host);
    LogSink() = [this](const std::string& text) { AddLogText(text); };
    sinkSet_ = true;
    // The lines kept so far go in as one text: the memo lays out one edit
    // instead of one per line; a clearing line starts the text anew.
    std::string batch;
    bool any = false;
    for (const std::string& text : LogLines()) {
        if (text.find("CLEARLOG") != std::string::npos) {
            batch.clear();
            any = false;
            AddLogText(text);
            continue;
        }
        if (any)
            batch += '\n';
        batch += text;
        any = true;
    }
    if (any)
        AddLogText(batch);
}

void TB8SidebarPageLog::Detach()
{
    TB8CustomControlerSidebarPage::Detach();
    if (sinkSet_)
        LogSink() = nullptr;
    sinkSet_ = false;
}

void TB8SidebarPageLog::BuildControls(QWidget* host)
{
    TB8CustomControlerSidebarPage::BuildControls(host);
    auto* memo = new QPlainTextEdit(host);
    memo->setFrameShape(QFrame::Panel);
    memo->setFrameShadow(QFrame::Sunken);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // As many lines as the program keeps: the oldest go first.
    memo->setMaximumBlockCount(static_cast<int>(kLogLinesKept));
    PageColumn(host)->addWidget(memo);
    memo_ = memo;
}

void TB8SidebarPageLog::AddLogText(const std::string& text)
{
    if (!memo_)
        return;
    if (text.find("CLEARLOG") != std::string::npos)
        memo_->clear();
    else {
        memo_->appendPlainText(platform::ToQ(text));
        // The cursor would stay at the end of the text, and the memo scroll
        // right to it whenever it shows; at the newest line's start the
        // lines are seen from their beginnings, the newest in view.
        QTextCursor cursor = memo_->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::StartOfBlock);
        memo_->setTextCursor(cursor);
        memo_->ensureCursorVisible();
    }
}
