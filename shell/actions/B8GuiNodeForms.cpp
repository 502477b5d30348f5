/*
 * Small modal Qt dialogs that edit the properties of one tree node, built on a shared base. The
 * base makes the dialog with an empty vertical layout; a derived constructor adds its rows and
 * then calls FinishLayout, which puts the buttons underneath. A caller fills the controls through
 * a setter, runs Execute, and reads the getters only after it returned true. Setters and getters
 * translate between stored codes and list positions, so the order of the list entries is part of
 * that mapping.
 */
#include "shell/actions/B8GuiNodeForms.h"
#include "platform/gui/QtConvert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>

#include "platform/core/CodePage.h"
#include "platform/gui/Dialogs.h"

namespace {

using platform::ToQ;
using platform::FromQ;

QComboBox* AddList(QFormLayout* form, const char* label, std::initializer_list<const char*> entries)
{
    auto* combo = new QComboBox;
    // The getters and setters work with positions in this list, so reordering entries at a call
    // changes which code they stand for.
    for (const char* e : entries)
        combo->addItem(e);
    form->addRow(label, combo);
    return combo;
}

} // namespace

TB8GuiNodeFormBase::TB8GuiNodeFormBase(const char* caption, QWidget* parent)
{
    Dialog = new QDialog(parent);
    Dialog->setWindowTitle(caption);
    Dialog->setModal(true);
    // The layout installs itself on the dialog. Derived constructors and FinishLayout fetch it
    // back with a static_cast, so it has to remain a QVBoxLayout.
    new QVBoxLayout(Dialog);
    ShowError = [](const std::string& text) { platform::RunMessageBox(text); };
}

// Deleting the dialog also deletes its child widgets, so the control pointers held by the forms
// are not deleted separately.
TB8GuiNodeFormBase::~TB8GuiNodeFormBase() { delete Dialog; }

void TB8GuiNodeFormBase::FinishLayout()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnCancel = new QPushButton("&Cancel");
    BtnOK = new QPushButton("&OK");
    BtnOK->setDefault(true);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnOK);
    static_cast<QVBoxLayout*>(Dialog->layout())->addLayout(buttons);
    // Cancel closes directly, while OK goes through AcceptClicked, which can leave the dialog open
    // when the input is not acceptable.
    QObject::connect(BtnCancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    QObject::connect(BtnOK, &QPushButton::clicked, Dialog, [this] { AcceptClicked(); });
}

bool TB8GuiNodeFormBase::Execute() { return Dialog->exec() == QDialog::Accepted; }

bool TB8GuiNodeFormBase::AcceptClicked()
{
    Dialog->accept();
    return true;
}

// ------------------------------------------------------------ data server

TB8GuiDataServerRootCfgForm::TB8GuiDataServerRootCfgForm(QWidget* parent)
    : TB8GuiNodeFormBase("Served Data Properties", parent)
{
    auto* form = new QFormLayout;
    EditName = new QLineEdit("localhost");
    EditPort = new QLineEdit("1234");
    form->addRow("Data Server Name", EditName);
    form->addRow("Data Server Port", EditPort);
    static_cast<QVBoxLayout*>(Dialog->layout())->addLayout(form);
    FinishLayout();
}

void TB8GuiDataServerRootCfgForm::SetData(const std::string& name, int32_t port)
{
    EditName->setText(ToQ(name));
    EditPort->setText(QString::number(port));
}

std::string TB8GuiDataServerRootCfgForm::GetName() const { return FromQ(EditName->text()); }

// Gives 0 for text that is not a port. Surrounding blanks are dropped, so " 8080 " gives 8080. The
// whole text must be digits in range: "80a" stops before the end, and "70000" parses but exceeds
// 65535, so both give 0.
int32_t TB8GuiDataServerRootCfgForm::GetPort() const
{
    const std::string text = EditPort->text().trimmed().toStdString();
    int32_t port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        return 0;
    return port;
}

bool TB8GuiDataServerRootCfgForm::AcceptClicked()
{
    // A port that is no port would be stored as 0 and every connection
    // would fail later without saying why.
    if (GetPort() == 0) {
        if (ShowError)
            ShowError("The data server port must be a number from 1 to 65535.");
        // Focus and selection go to the port, so the user can type over the refused text at once.
        EditPort->setFocus();
        EditPort->selectAll();
        return false;
    }
    return TB8GuiNodeFormBase::AcceptClicked();
}

// ------------------------------------------------------ user map folder

TB8GuiUserMOFolderCfgForm::TB8GuiUserMOFolderCfgForm(QWidget* parent)
    : TB8GuiNodeFormBase("User Map Data Folder Properties", parent)
{
    auto* form = new QFormLayout;
    ComboRenderType = AddList(form, "Render Type",
                              {"Default", "Simple Polygons (fast)", "Complex Polygons (slower)", "Transparent", "None"});
    CheckInvertedHoles = new QCheckBox("Inverted Holes");
    form->addRow(CheckInvertedHoles);
    static_cast<QVBoxLayout*>(Dialog->layout())->addLayout(form);
    FinishLayout();
}

void TB8GuiUserMOFolderCfgForm::SetRenderType(uint8_t code)
{
    int index = 0;
    bool inverted = false;
    // Several codes share one entry: 2, 3 and 5 show as complex polygons, 4 and 6 as the same with
    // inverted holes. Codes without a case show as Default.
    switch (code) {
    case 1: index = 1; break;
    case 2: case 3: case 5: index = 2; break;
    case 4: case 6: index = 2; inverted = true; break;
    case 7: index = 3; break;
    case 8: index = 4; break;
    default: break;
    }
    ComboRenderType->setCurrentIndex(index);
    CheckInvertedHoles->setChecked(inverted);
    shownIndex_ = index;
    shownInverted_ = inverted;
}

std::optional<uint8_t> TB8GuiUserMOFolderCfgForm::GetRenderType() const
{
    const int index = ComboRenderType->currentIndex();
    const bool inverted = CheckInvertedHoles->isChecked();
    // An untouched form yields no code, because the shown state may stand for several. A folder
    // with code 3 shows entry 2 without holes; recomputing would turn it into 5. Ticking the box
    // instead gives 6.
    if (index == shownIndex_ && inverted == shownInverted_)
        return std::nullopt;
    switch (index) {
    case 1: return 1;
    case 2: return inverted ? 6 : 5;
    case 3: return 7;
    case 4: return 8;
    default: return 0;
    }
}

// ------------------------------------------------------------ user icons

TB8GuiUserIconFolderCfgForm::TB8GuiUserIconFolderCfgForm(QWidget* parent)
    : TB8GuiNodeFormBase("User Icon Folder Properties", parent)
{
    auto* form = new QFormLayout;
    ComboIconType =
        AddList(form, "Icon Render Type", {"Default", "Layer Controlled", "Square Scaled Icons", "Pinned Icons"});
    static_cast<QVBoxLayout*>(Dialog->layout())->addLayout(form);
    FinishLayout();
}

void TB8GuiUserIconFolderCfgForm::SetIconType(uint8_t type)
{
    // The top bit is ignored for display, so 0x82 and 2 both show entry 2. A value past the end of
    // the list, such as 9, shows no entry.
    const int index = type & 0x7F;
    ComboIconType->setCurrentIndex(index < ComboIconType->count() ? index : -1);
}

uint8_t TB8GuiUserIconFolderCfgForm::GetIconType() const
{
    const int index = ComboIconType->currentIndex();
    return index < 0 ? 0 : static_cast<uint8_t>(index);
}

TB8GuiUserIconNodeCfgForm::TB8GuiUserIconNodeCfgForm(QWidget* parent)
    : TB8GuiNodeFormBase("User Icon Layer Properties", parent)
{
    auto* form = new QFormLayout;
    ComboIconType = AddList(form, "Icon Render Type", {"Square Scaled Icon(s)", "Pinned Icon(s)"});
    static_cast<QVBoxLayout*>(Dialog->layout())->addLayout(form);
    FinishLayout();
}

// Only 7 selects the pinned entry; other codes show as square scaled.
void TB8GuiUserIconNodeCfgForm::SetLayerType(uint8_t type) { ComboIconType->setCurrentIndex(type == 7 ? 1 : 0); }
uint8_t TB8GuiUserIconNodeCfgForm::GetLayerType() const { return ComboIconType->currentIndex() == 1 ? 7 : 2; }

// ------------------------------------------------------------- GPS layer

TB8GuiGPSNodeCfgForm::TB8GuiGPSNodeCfgForm(QWidget* parent) : TB8GuiNodeFormBase("GPS Layer Properties", parent)
{
    auto* group = new QGroupBox("Data");
    auto* form = new QFormLayout(group);
    ComboType = AddList(form, "Type", {"Waypoints", "Route", "Track"});
    BtnClearLayer = new QPushButton("Clear Layer Data");
    form->addRow(BtnClearLayer);
    static_cast<QVBoxLayout*>(Dialog->layout())->addWidget(group);
    FinishLayout();
    Confirm = [](const std::string& text) {
        return QMessageBox::question(nullptr, "Brakon", ToQ(text), QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    // Clearing needs an installed Confirm that answers yes and an installed ClearLayer. It takes
    // effect at once and leaves the dialog open.
    QObject::connect(BtnClearLayer, &QPushButton::clicked, Dialog, [this] {
        if (Confirm && Confirm("Are you sure you want to clear all the GPS points in this layer?") && ClearLayer)
            ClearLayer();
    });
}

void TB8GuiGPSNodeCfgForm::SetDataType(uint8_t type)
{
    // Types count from 1 and list positions from 0, so 2 shows position 1, "Route". Types outside
    // 1 to 3 leave the list blank, which GetDataType reports as 0.
    ComboType->setCurrentIndex(type >= 1 && type <= 3 ? type - 1 : -1);
}

uint8_t TB8GuiGPSNodeCfgForm::GetDataType() const
{
    const int index = ComboType->currentIndex();
    return index < 0 ? 0 : static_cast<uint8_t>(index + 1);
}
