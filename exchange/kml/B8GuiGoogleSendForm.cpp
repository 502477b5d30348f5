/*
 * Builds the send dialog in code and translates between its widgets and the values the KML builder
 * takes. The constructor makes the widgets, lays them out and connects them; a click on a swatch
 * runs PickColor, which changes the colour field and repaints both swatches through ShowColors.
 * Colours live in the two public fields and the other settings in the widgets themselves, so a
 * caller reads both after the dialog is accepted.
 */
#include "exchange/kml/B8GuiGoogleSendForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/core/CodePage.h"
#include "platform/gui/EventErrors.h"

namespace {

// The range is set before the value because setValue clamps to the current range, which is 0 to 99
// in a new box.
QSpinBox* Spin(int low, int high, int value, const QString& suffix) {
    auto* box = new QSpinBox;
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

// Red is in the low byte: 0x123456 gives red 0x56, green 0x34 and blue 0x12.
QColor ToColor(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

} // namespace

TB8GuiGoogleSendForm::TB8GuiGoogleSendForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Send to Google Earth");
    NameEdit = new QLineEdit;
    DescriptionEdit = new QLineEdit;
    LineColorButton = new QPushButton;
    FillColorButton = new QPushButton;
    // The limit of 80 % keeps a line visible: its alpha does not fall below 51.
    LineTransparency = Spin(0, 80, 25, " %");
    LineWidth = Spin(1, 4, 1, QString());
    FillTransparency = Spin(0, 80, 40, " %");
    Height = Spin(0, 1000, 20, QString());
    Extrude = new QCheckBox("Extrude");
    Extrude->setChecked(true);
    OkButton = new QPushButton("&OK");
    CancelButton = new QPushButton("&Cancel");
    OkButton->setDefault(true);
    for (QPushButton* b : {LineColorButton, FillColorButton}) b->setFixedSize(40, 20);

    auto* names = new QFormLayout;
    names->addRow("Name", NameEdit);
    names->addRow("Description", DescriptionEdit);
    auto* line = new QGroupBox("Line");
    auto* lineForm = new QFormLayout(line);
    lineForm->addRow("Color", LineColorButton);
    lineForm->addRow("Transparency", LineTransparency);
    lineForm->addRow("Width", LineWidth);
    auto* fill = new QGroupBox("Fill");
    auto* fillForm = new QFormLayout(fill);
    fillForm->addRow("Color", FillColorButton);
    fillForm->addRow("Transparency", FillTransparency);
    auto* groups = new QHBoxLayout;
    groups->addWidget(line);
    groups->addWidget(fill);
    auto* height = new QFormLayout;
    height->addRow("Height Above Ground (m)", Height);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Extrude);
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    buttons->addWidget(OkButton);
    // Setting this layout on the dialog makes the widgets placed in it and in its nested layouts
    // children of the dialog, which then deletes them.
    auto* all = new QVBoxLayout(this);
    all->addLayout(names);
    all->addLayout(groups);
    all->addLayout(height);
    all->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The swatch opens the colour dialog when the mouse is released on it.
    connect(LineColorButton, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([this] { PickColor(LineColor); }); });
    // Errors are caught inside the slot, since an exception must not pass through Qt's signal
    // delivery.
    connect(FillColorButton, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([this] { PickColor(FillColor); }); });
    // Needs both buttons to exist; it paints them with the initial colours of the fields.
    ShowColors();
}

void TB8GuiGoogleSendForm::ShowColors() {
    LineColorButton->setStyleSheet(QString("background-color: %1").arg(ToColor(LineColor).name()));
    FillColorButton->setStyleSheet(QString("background-color: %1").arg(ToColor(FillColor).name()));
}

void TB8GuiGoogleSendForm::PickColor(uint32_t& color) {
    const QColor chosen = QColorDialog::getColor(ToColor(color), this);
    // A cancelled colour dialog returns an invalid colour, and the old one stays. Red 255, green
    // 128, blue 0 is packed as 0x0080FF.
    if (chosen.isValid()) color = uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16;
    ShowColors();
}

std::string TB8GuiGoogleSendForm::GetName() const { return platform::Utf8ToCp1252(NameEdit->text().toStdString()); }
void TB8GuiGoogleSendForm::SetName(const std::string& text) {
    // Qt works in Unicode, so the text goes through UTF-8 on its way in and back to the program's
    // own form in GetName.
    NameEdit->setText(QString::fromStdString(platform::Cp1252ToUtf8(text)));
}
std::string TB8GuiGoogleSendForm::GetDescription() const {
    return platform::Utf8ToCp1252(DescriptionEdit->text().toStdString());
}
void TB8GuiGoogleSendForm::SetDescription(const std::string& text) {
    DescriptionEdit->setText(QString::fromStdString(platform::Cp1252ToUtf8(text)));
}
