/*
 * Loads a saved location's hint, flight time and slow-down flag into input fields and writes them
 * back. SetLocation keeps the pointer without taking ownership and fills the fields; OkClicked
 * later reads them into the same object, so the location must still exist then. Text is converted
 * between the program's Windows-1252 and Qt's strings on the way, and times between milliseconds
 * in the location and seconds on screen.
 */
#include "shell/dialogs/B8GuiGotoPropertiesDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/objects/B8Types.h"
#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"

namespace {

std::string ToText(const QLineEdit* edit) { return platform::Utf8ToCp1252(edit->text().toStdString()); }

// A decimal number in the locale's form; false for anything else.
bool ParseSeconds(std::string text, double& value) {
    // With a comma as separator, " 7,5 " becomes 7.5. Blank text is refused before strtod sees it.
    const char separator = platform::DecimalSeparator();
    for (char& c : text)
        if (c == separator) c = '.';
    size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    if (b == std::string::npos) return false;
    text = text.substr(b, e - b + 1);
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "5 s" is refused. strtod also accepts "inf" and "nan",
    // which isfinite turns away.
    return end && *end == '\0' && std::isfinite(value);
}

} // namespace

TB8GuiGotoPropertiesDialog::TB8GuiGotoPropertiesDialog() {
    setWindowTitle("Goto Properties");
    resize(463, 162);
    setFont(QFont("Tahoma", 8));
    auto* general = new QGroupBox("General", this);
    EditHint = new QLineEdit(general);
    EditHint->setFixedWidth(376);
    auto* generalRow = new QFormLayout(general);
    generalRow->addRow(new QLabel("Hint", general), EditHint);
    auto* keyframe = new QGroupBox("Keyframe Properties", this);
    EditTotalTimeS = new QLineEdit("20.0", keyframe);
    EditTotalTimeS->setFixedWidth(44);
    CheckBoxDecelerate = new QCheckBox("Decelerate Around Frame", keyframe);
    auto* keyRow = new QFormLayout(keyframe);
    keyRow->addRow(new QLabel("Duration to Next KeyFrame (seconds)", keyframe), EditTotalTimeS);
    keyRow->addRow(CheckBoxDecelerate);
    ButtonOK = new QPushButton("&OK", this);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton("&Cancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(keyframe);
    layout->addLayout(buttons);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TB8GuiGotoPropertiesDialog::SetLocation(TB8AbsGoto* Location) {
    location_ = Location;
    if (!Location) return;
    std::string hint;
    Location->GetHint(false, hint);
    EditHint->setText(QString::fromStdString(platform::Cp1252ToUtf8(hint)));
    // The location holds milliseconds: 12500 is shown as 12.5, with the point then swapped for the
    // locale's separator that ParseSeconds expects.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", Location->GetAnimationTime() / 1000.0);
    std::string shown = text;
    for (char& c : shown)
        if (c == '.') c = platform::DecimalSeparator();
    EditTotalTimeS->setText(QString::fromStdString(shown));
    CheckBoxDecelerate->setChecked(Location->GetAnimationDecelerate());
}

void TB8GuiGotoPropertiesDialog::OkClicked() {
    if (location_) {
        location_->SetHint(false, ToText(EditHint));
        double seconds = 0;
        // Text that is no number leaves the location's time as it was; the hint and the flag are
        // still written.
        if (ParseSeconds(ToText(EditTotalTimeS), seconds)) {
            // Flight times are kept between 5 and 100 seconds: 2 becomes 5000 ms, 7.25 becomes
            // 7250 and 250 becomes 100000. Limiting the double first keeps the cast to int32_t in
            // range.
            const double ms = std::clamp(std::nearbyint(seconds * 1000), 5000.0, 100000.0);
            location_->SetAnimationTime(static_cast<int32_t>(ms));
        }
        location_->SetAnimationDecelerate(CheckBoxDecelerate->isChecked());
    }
    done(QDialog::Rejected);
}
