#include "shell/sidebar/pages/B8SidebarPageLog.h"

#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/gui/QtConvert.h"
#include "shell/sidebar/pages/B8SidebarPageLayout.h"
#include "shell/sidebar/pages/B8SidebarPageServices.h"

namespace {

// The log's text box: it follows new lines while its view is at the end;
// a user who scrolled back keeps what they see and what they selected.
class TSidebarLogMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    void AddLine(const QString& text)
    {
        // While hidden the view is as it was when the box was hidden.
        const bool follow = isVisible() ? AtEnd() : following_;
        appendPlainText(text);
        following_ = follow;
        if (!follow) {
            // A box shown again brings its cursor into view: the user's
            // view is what it was instead.
            if (!isVisible())
                keepViewOnShow_ = true;
            return;
        }
        keepViewOnShow_ = false;
        QTextCursor cursor = textCursor();
        if (!cursor.hasSelection()) {
            // The cursor would stay at the end of the text, and the box
            // scroll right to it whenever it shows; at the newest line's
            // start the lines are seen from their beginnings.
            cursor.movePosition(QTextCursor::End);
            cursor.movePosition(QTextCursor::StartOfBlock);
            setTextCursor(cursor);
        }
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }

    void Clear()
    {
        clear();
        following_ = true;
        keepViewOnShow_ = false;
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        const int down = verticalScrollBar()->value(), across = horizontalScrollBar()->value();
        QPlainTextEdit::showEvent(event);
        if (keepViewOnShow_) {
            keepViewOnShow_ = false;
            verticalScrollBar()->setValue(down);
            horizontalScrollBar()->setValue(across);
        } else if (following_) {
            // At the end, whatever the user selected.
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        }
    }

    void hideEvent(QHideEvent* event) override
    {
        following_ = AtEnd();
        QPlainTextEdit::hideEvent(event);
    }

private:
    // The newest line is in view.
    bool AtEnd() const
    {
        const QScrollBar* down = verticalScrollBar();
        if (down->value() >= down->maximum())
            return true;
        const QRectF last = blockBoundingGeometry(document()->lastBlock()).translated(contentOffset());
        return last.bottom() <= viewport()->rect().bottom() + 1;
    }

    bool following_ = true;
    bool keepViewOnShow_ = false;
};

} // namespace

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
    auto* memo = new TSidebarLogMemo(host);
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
        static_cast<TSidebarLogMemo*>(memo_.data())->Clear();
    else
        static_cast<TSidebarLogMemo*>(memo_.data())->AddLine(platform::ToQ(text));
}
