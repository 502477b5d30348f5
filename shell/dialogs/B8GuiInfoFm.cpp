/*
 * Shows read-only text in a scrolling box with a button row below. The second form builds on the
 * first: it puts one more button into the row its base constructor has made, and that button posts
 * a message with the parcel's id before the form closes.
 */
#include "shell/dialogs/B8GuiInfoFm.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/app/B8ControlerMsg.h"
#include "platform/core/CodePage.h"

TB8InfoForm::TB8InfoForm() {
    setWindowTitle("Info");
    resize(438, 273);
    setMinimumSize(300, 300);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setBackgroundRole(QPalette::Button);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setFrameShape(QFrame::NoFrame);
    auto* panel = new QWidget(this);
    panel->setFixedHeight(30);
    BtnClose = new QPushButton("Close", panel);
    BtnClose->setFixedSize(75, 25);
    BtnClose->setDefault(true);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 4, 0);
    row->addStretch();
    row->addWidget(BtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo, 1);
    layout->addWidget(panel);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Replaces the whole content. The text is taken as plain, so any markup in it appears literally.
void TB8InfoForm::SetText(const std::string& Text) {
    Memo->setPlainText(QString::fromStdString(platform::Cp1252ToUtf8(Text)));
}

TB8LegalTitleForm::TB8LegalTitleForm() {
    BtnPropertyReport = new QPushButton("Property Report...", BtnClose->parentWidget());
    BtnPropertyReport->setFixedSize(118, 25);
    // Position 1 lies after the stretch and before "Close". The cast relies on the base form
    // giving this panel a QHBoxLayout.
    static_cast<QHBoxLayout*>(BtnClose->parentWidget()->layout())->insertWidget(1, BtnPropertyReport);
    connect(BtnPropertyReport, &QPushButton::clicked, this, [this] { PropertyReportClicked(); });
}

void TB8LegalTitleForm::PropertyReportClicked() {
    // The id goes out as it stands, so the caller must set TitleId before showing the form.
    TB8ControlerMsg::Instance()->PostInt(this, TitleId, TB8MsgSet{msgShowPropertyReport});
    reject();
}
