/*
 * Builds the modal print dialog and ties it to a print manager that it does not own. Edits to the
 * title and font go into the manager's settings, the manager's OnChange invalidates the preview,
 * and the preview's paint handler asks the manager to draw. SetPrintManager makes and breaks these
 * links, so a manager must be detached, or the form destroyed, before that manager goes away.
 */
#include "output/print/B8GuiMapPrintFm.h"
#include "platform/gui/QtConvert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

#include "output/print/B8GuiPrintSettingsView.h"
#include "output/print/B8ManagerMapPrint.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/PaintBox32.h"
#include "platform/gui/Printer.h"

namespace {
using platform::FromQ;
} // namespace

TB8MapPrintForm::TB8MapPrintForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("MapPrintForm");
    setWindowTitle("Print");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(573, 485);
    setMinimumSize(400, 350);
    // The starting title font; SetPrintManager copies it into the settings of the manager being
    // attached.
    TitleFont.Name = "Arial";
    TitleFont.Size = 24;
    TitleFont.Bold = true;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(2);
    splitter->setChildrenCollapsible(false);
    view_ = std::make_unique<TB8GuiPrintSettingsView>(splitter);
    view_->Widget()->setMinimumWidth(100);
    view_->Widget()->resize(200, height());
    auto* client = new QWidget(splitter);
    client->setMinimumWidth(200);
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    auto* top = new QWidget(client);
    top->setFixedHeight(20);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(new QLabel("  Map Title  ", top));
    title_ = new QLineEdit(top);
    title_->setObjectName("MapTitle");
    topLayout->addWidget(title_, 1);
    auto* font = new QPushButton("Font...", top);
    font->setObjectName("TitleFont");
    font->setFixedWidth(40);
    topLayout->addWidget(font);
    clientLayout->addWidget(top);
    preview_ = std::make_unique<platform::TPaintBox32>(client);
    clientLayout->addWidget(preview_->Widget(), 1);
    // Fixes the order: settings at index 0, title and preview at index 1. The sizes and stretch
    // factor below rely on it.
    splitter->addWidget(view_->Widget());
    splitter->addWidget(client);
    // 200 and 371 plus the 2 pixel handle make up the form's initial width of 573.
    splitter->setSizes({200, 371});
    // Extra width goes to the preview side when the form grows.
    splitter->setStretchFactor(1, 1);
    outer->addWidget(splitter, 1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(35);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(6, 4, 6, 4);
    bottomLayout->addStretch(1);
    auto* print = new QPushButton("&Print", bottom);
    print->setObjectName("Print");
    // Enter presses Print unless another button has the focus.
    print->setDefault(true);
    auto* cancel = new QPushButton("&Cancel", bottom);
    cancel->setObjectName("Cancel");
    bottomLayout->addWidget(print);
    bottomLayout->addWidget(cancel);
    outer->addWidget(bottom);

    connect(print, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The settings' observers run inside these: what they raise is shown.
    connect(font, &QPushButton::clicked, this, [this] { platform::RunReportingErrors([this] { ChooseTitleFont(); }); });
    // Fires on each edit, so the settings follow the typing. Text entered without a manager is not
    // lost, since SetPrintManager reads the field when one is attached.
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) {
        platform::RunReportingErrors([&] {
            if (manager_)
                manager_->Settings().SetMapTitle(FromQ(text));
        });
    });
    // With no manager attached the preview is filled with plain grey.
    preview_->OnPaintBuffer = [this](platform::TControl*) {
        if (manager_)
            manager_->PaintPreview(preview_->Buffer(), preview_->ClientRect());
        else
            preview_->Buffer().Clear(platform::Color32(RGBColor(128, 128, 128)));
    };
}

// Clears the OnChange handler, which captures this form, so a manager that outlives the form does
// not call into a destroyed object.
TB8MapPrintForm::~TB8MapPrintForm() { SetPrintManager(nullptr); }

void TB8MapPrintForm::ChooseTitleFont()
{
    if (!manager_)
        return;
    // The font dialog works on a copy, so cancelling leaves both TitleFont and the settings as
    // they were.
    platform::TFont font = TitleFont;
    if (platform::RunFontDialog(font, this)) {
        TitleFont = font;
        manager_->Settings().SetTitleFont(font);
    }
}

void TB8MapPrintForm::SetPrintManager(TB8ManagerMapPrint* manager)
{
    // Attaching the same manager again changes nothing, which is the usual case when the dialog is
    // reopened.
    if (manager == manager_)
        return;
    // The old manager is released first, so it can no longer repaint this preview and the settings
    // view drops its items.
    if (manager_) {
        manager_->OnChange = nullptr;
        view_->SetItems(nullptr);
    }
    manager_ = manager;
    if (manager_) {
        manager_->OnChange = [this](void*) { preview_->Invalidate(); };
        view_->SetItems(&manager_->Settings());
        // The form's font and title replace whatever the newly attached manager's settings held.
        manager_->Settings().SetTitleFont(TitleFont);
        manager_->Settings().SetMapTitle(FromQ(title_->text()));
    }
    view_->Invalidate();
    preview_->Invalidate();
}

// With the form 450 wide and the preview below 200, the settings pane is asked to take 250. The
// test on the form's own width keeps that result above zero.
void TB8MapPrintForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The preview keeps at least 200 pixels.
    if (preview_->Width() < 200 && width() > 200)
        view_->Widget()->resize(width() - 200, view_->Widget()->height());
}
