/*
 * Builds the two-tab settings dialog and copies a settings record into its controls and back. The
 * caller fills the controls with LoadFrom, runs the dialog and, once it is accepted, fetches the
 * result with StoreTo; OK and Cancel themselves only close it and write nothing. Drop-down
 * positions are the stored values, so the order of each item list is part of the settings'
 * meaning. The icon path is converted between the record's code page 1252 text and the control's
 * Unicode text.
 */
#include "extensions/datalink/window/B8DataLinkCfgSettingsFm.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/QtConvert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/core/CodePage.h"
#include "platform/gui/FileDialog.h"

using platform::Cp1252ToUtf8;
using platform::Utf8ToCp1252;

namespace {

using platform::ToQ;

// Items are added in the order given, and that position is what StoreTo returns; reordering a list
// would change what existing settings select.
QComboBox* ListBox(QWidget* parent, const std::vector<std::string>& items) {
    auto* box = new QComboBox(parent);
    box->setEditable(false); // a drop-down list
    for (const std::string& item : items) box->addItem(ToQ(item));
    return box;
}

// Falls back to the first entry for a value the list does not have. With three items 0 to 2 are
// kept, while -1 and 3 both select 0.
void SetIndex(QComboBox* box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0); }

} // namespace

TB8DataLinkCfgSettingsForm::TB8DataLinkCfgSettingsForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Settings");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* outer = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    outer->addWidget(Tabs);

    auto* book = new QWidget(Tabs);
    auto* g = new QGridLayout(book);
    SelectNextRow = new QCheckBox("Select next row after linking", book);
    UseColorDialog = new QCheckBox("Use colour dialog for colour columns", book);
    AllowBoolToggle = new QCheckBox("Allow dbl-click toggling in yes/no columns", book);
    ColorDisplay = ListBox(book, DataLinkColorDisplayItems());
    BoolDisplay = ListBox(book, DataLinkBoolDisplayItems());
    DrawType = ListBox(book, DataLinkDrawTypeItems());
    ShowRowNumber = new QCheckBox("Show Row Number", book);
    IconsFile = new QLineEdit(book);
    IconsBrowse = new QPushButton("...", book);
    IconsBrowse->setFixedWidth(24);
    g->addWidget(SelectNextRow, 0, 0, 1, 3);
    g->addWidget(UseColorDialog, 1, 0, 1, 3);
    g->addWidget(new QLabel("Colour cell display", book), 2, 0);
    g->addWidget(ColorDisplay, 2, 1, 1, 2);
    g->addWidget(AllowBoolToggle, 3, 0, 1, 3);
    g->addWidget(new QLabel("Yes/no cell display", book), 4, 0);
    g->addWidget(BoolDisplay, 4, 1, 1, 2);
    g->addWidget(new QLabel("Reference draw type", book), 5, 0);
    g->addWidget(DrawType, 5, 1, 1, 2);
    g->addWidget(ShowRowNumber, 6, 0, 1, 3);
    g->addWidget(new QLabel("Icon Source File", book), 7, 0);
    g->addWidget(IconsFile, 7, 1);
    g->addWidget(IconsBrowse, 7, 2);
    Tabs->addTab(book, "Workbook");

    auto* sheet = new QWidget(Tabs);
    auto* s = new QGridLayout(sheet);
    CtrlClick = ListBox(sheet, DataLinkCtrlClickItems());
    CoordinateFormat = ListBox(sheet, DataLinkCoordinateFormatItems());
    ColorFormat = ListBox(sheet, DataLinkColorFormatItems());
    BoolFormat = ListBox(sheet, DataLinkBoolFormatItems());
    LatLongFormat = ListBox(sheet, DataLinkLatLongFormatItems());
    // Label and box pairs in display order; a further sheet option needs one entry here besides
    // its LoadFrom and StoreTo lines.
    const std::pair<const char*, QComboBox*> rows[] = {{"Ctrl-Left Click Behaviour", CtrlClick},
                                                       {"Coordinate Format", CoordinateFormat},
                                                       {"Colour Format", ColorFormat},
                                                       {"Yes/No Argument Format", BoolFormat},
                                                       {"Latitude/Longitude Format", LatLongFormat}};
    int r = 0;
    for (const auto& [label, box] : rows) {
        s->addWidget(new QLabel(label, sheet), r, 0);
        // The row number advances only here, after the label was placed, so both share a row.
        s->addWidget(box, r++, 1);
    }
    // After five pairs r is 5, an empty row; giving it all the spare height keeps the pairs
    // together at the top.
    s->setRowStretch(r, 1);
    Tabs->addTab(sheet, "Sheet");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkButton = new QPushButton("&OK", this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton("&Cancel", this);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    outer->addLayout(buttons);
    // Both buttons only end the dialog with a result; the controls keep their state, so StoreTo
    // can still read them afterwards.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Errors from browsing are caught and reported inside the slot, because an exception must not
    // travel through Qt's event loop.
    connect(IconsBrowse, &QPushButton::clicked, this, [this] { platform::RunReportingErrors([this] { BrowseIcons(); }); });

    resize(455, 252);
    // Runs after resize because it needs the final size: 455 by 252 moves the corner 227 left and
    // 126 up from the screen's centre. Without a screen the position is left to the system.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TB8DataLinkCfgSettingsForm::BrowseIcons() {
    platform::FileDialogSpec spec;
    spec.DefaultExt = "bmp";
    // The path already typed is the dialog's starting name, in the code page the dialog spec uses.
    spec.FileName = Utf8ToCp1252(IconsFile->text().toStdString());
    spec.Filter = "Bitmaps|*.bmp";
    // When the dialog is cancelled the edit keeps its text.
    if (platform::RunFileDialog(spec, this)) IconsFile->setText(ToQ(spec.FileName));
}

// Sets all controls from the record. A list value out of range shows the first entry, and a
// following StoreTo then writes 0 in its place.
void TB8DataLinkCfgSettingsForm::LoadFrom(const TBNDataLinkSettingsValues& v) {
    SelectNextRow->setChecked(v.SelectNextRow);
    UseColorDialog->setChecked(v.UseColorDialog);
    SetIndex(ColorDisplay, v.ColorDisplay);
    AllowBoolToggle->setChecked(v.AllowBoolToggle);
    SetIndex(BoolDisplay, v.BoolDisplay);
    SetIndex(DrawType, v.DrawType);
    ShowRowNumber->setChecked(v.ShowRowNumber);
    IconsFile->setText(ToQ(v.IconsFile));
    SetIndex(CtrlClick, v.CtrlClick);
    SetIndex(CoordinateFormat, v.CoordinateFormat);
    SetIndex(ColorFormat, v.ColorFormat);
    SetIndex(BoolFormat, v.BoolFormat);
    SetIndex(LatLongFormat, v.LatLongFormat);
}

// Overwrites the thirteen fields that LoadFrom reads; a new setting has to be added to both, or it
// is lost on the way through the dialog.
void TB8DataLinkCfgSettingsForm::StoreTo(TBNDataLinkSettingsValues& v) const {
    v.SelectNextRow = SelectNextRow->isChecked();
    v.UseColorDialog = UseColorDialog->isChecked();
    v.ColorDisplay = ColorDisplay->currentIndex();
    v.AllowBoolToggle = AllowBoolToggle->isChecked();
    v.BoolDisplay = BoolDisplay->currentIndex();
    v.DrawType = DrawType->currentIndex();
    v.ShowRowNumber = ShowRowNumber->isChecked();
    v.IconsFile = Utf8ToCp1252(IconsFile->text().toStdString());
    v.CtrlClick = CtrlClick->currentIndex();
    v.CoordinateFormat = CoordinateFormat->currentIndex();
    v.ColorFormat = ColorFormat->currentIndex();
    v.BoolFormat = BoolFormat->currentIndex();
    v.LatLongFormat = LatLongFormat->currentIndex();
}
