/*
 * Drives the settings dialogs through real key and mouse events and checks what their getters then
 * return. Each test loads a form with its setters, shows it, works its widgets through the small
 * helpers and reads the result back, so the forms' own signal handling is covered too. Where a
 * form would ask or report something, a lambda takes the place of the message box and records the
 * text.
 */
#include "shell/actions/B8GuiNodeForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Opens the dialog without blocking, as the user sees it.
template <class Form>
void Open(Form& form)
{
    // show() returns at once, unlike exec(), so the test can go on sending events. The wait
    // matters because focus and key events need a window that is really on screen.
    form.Dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Dialog));
}

void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Space flips the box, so the outcome depends on its state before: a checked box ends up
// unchecked.
void Toggle(QCheckBox* box)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
}

// For index 2 this sends Home and two Downs, which lands on the same entry whatever was chosen
// before. Index 0 needs only Home.
void Choose(QComboBox* combo, int index)
{
    combo->setFocus();
    // Home then Down keys pick the entry as the keyboard would.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
}

TEST(ServedDataForm, RefusesAPortThatIsNoPort)
{
    struct Row {
        const char* typed;
        bool accepted;
        int32_t port;
    };
    // Accepted ports run from 1 to 65535, with 0 and 65536 just outside. Spaces around the number
    // are ignored, so " 1234 " gives 1234.
    const Row rows[] = {{"abc", false, 0}, {"0", false, 0},    {"65536", false, 0}, {"-1", false, 0},
                        {"", false, 0},    {"80", true, 80},   {"65535", true, 65535}, {" 1234 ", true, 1234}};
    for (const Row& row : rows) {
        TB8GuiDataServerRootCfgForm form;
        std::vector<std::string> errors;
        form.ShowError = [&](const std::string& t) { errors.push_back(t); };
        form.SetData("maps.local", 1234);
        Open(form);
        // SetData has filled in 1234, so the field is emptied first; otherwise typing 80 would
        // leave 123480.
        form.EditPort->selectAll();
        QTest::keyClick(form.EditPort, Qt::Key_Delete);
        QTest::keyClicks(form.EditPort, row.typed);
        Click(form.BtnOK);
        // A dialog that was not closed has the result Rejected, so a refused port shows as not
        // accepted, still visible and with exactly one error.
        EXPECT_EQ(form.Dialog->result() == QDialog::Accepted, row.accepted) << row.typed;
        EXPECT_EQ(form.Dialog->isVisible(), !row.accepted) << row.typed;
        EXPECT_EQ(errors.size(), row.accepted ? 0u : 1u) << row.typed;
        if (row.accepted) {
            EXPECT_EQ(form.GetPort(), row.port);
            EXPECT_EQ(form.GetName(), "maps.local");
        }
    }
}

TEST(UserMapFolderForm, ShowsEachCodeAndStoresOnlyAChange)
{
    struct Row {
        uint8_t code;
        int index;
        bool inverted;
    };
    // Codes 2 to 6 share entry 2, and only 4 and 6 tick the box. An unknown code such as 42 falls
    // back to entry 0.
    const Row rows[] = {{0, 0, false}, {1, 1, false}, {2, 2, false}, {3, 2, false}, {4, 2, true},
                        {5, 2, false}, {6, 2, true},  {7, 3, false}, {8, 4, false}, {42, 0, false}};
    for (const Row& row : rows) {
        TB8GuiUserMOFolderCfgForm form;
        form.SetRenderType(row.code);
        Open(form);
        EXPECT_EQ(form.ComboRenderType->currentIndex(), row.index) << int(row.code);
        EXPECT_EQ(form.CheckInvertedHoles->isChecked(), row.inverted) << int(row.code);
        Click(form.BtnOK);
        // No value means nothing to store. Without that, pressing OK on code 3 would rewrite it as
        // 5, the code a fresh choice of entry 2 gives.
        EXPECT_EQ(form.GetRenderType(), std::nullopt) << int(row.code); // unchanged: 2, 3, 4 are kept
    }
    struct Choice {
        int index;
        bool inverted;
        uint8_t stored;
    };
    // A choice of entry 2 writes 5, or 6 with the box ticked; the codes 2, 3 and 4 are read but
    // not written.
    const Choice choices[] = {{0, false, 0}, {1, false, 1}, {2, false, 5}, {2, true, 6}, {3, false, 7}, {4, false, 8}};
    for (const Choice& c : choices) {
        TB8GuiUserMOFolderCfgForm form;
        form.SetRenderType(c.index == 0 ? 1 : 0); // start elsewhere so the choice is a change
        Open(form);
        Choose(form.ComboRenderType, c.index);
        if (c.inverted)
            Toggle(form.CheckInvertedHoles);
        Click(form.BtnOK);
        EXPECT_EQ(form.GetRenderType(), std::optional<uint8_t>(c.stored)) << c.index << c.inverted;
    }
    // Only the box changed: that is a change too.
    TB8GuiUserMOFolderCfgForm form;
    // Code 3 shows entry 2 with the box clear, so ticking it gives 6. The getter reads the widgets
    // directly, without a click on OK.
    form.SetRenderType(3);
    Open(form);
    Toggle(form.CheckInvertedHoles);
    EXPECT_EQ(form.GetRenderType(), std::optional<uint8_t>(6));
}

TEST(UserIconForms, FolderShowsLowSevenBitsAndLayerSevenOrTwo)
{
    TB8GuiUserIconFolderCfgForm folder;
    // The top bit is masked off: 0x83 shows entry 3.
    folder.SetIconType(0x80 | 3);
    EXPECT_EQ(folder.ComboIconType->currentIndex(), 3);
    folder.SetIconType(0x80 | 9); // no such entry: nothing chosen, stored as 0
    EXPECT_EQ(folder.GetIconType(), 0);
    Open(folder);
    Choose(folder.ComboIconType, 2);
    EXPECT_EQ(folder.GetIconType(), 2);

    struct Row {
        uint8_t type;
        int index;
        uint8_t stored;
    };
    // Only type 7 selects entry 1. Every other type tried here shows entry 0 and is stored as 2,
    // so 0 and 5 do not survive a round trip.
    for (const Row& row : {Row{7, 1, 7}, Row{2, 0, 2}, Row{0, 0, 2}, Row{5, 0, 2}}) {
        TB8GuiUserIconNodeCfgForm layer;
        layer.SetLayerType(row.type);
        EXPECT_EQ(layer.ComboIconType->currentIndex(), row.index);
        EXPECT_EQ(layer.GetLayerType(), row.stored);
    }
}

TEST(GpsLayerForm, TypeAndClearLayerData)
{
    TB8GuiGPSNodeCfgForm form;
    form.SetDataType(2);
    EXPECT_EQ(form.ComboType->currentText().toStdString(), "Route");
    Open(form);
    // Entry 2 reads back as type 3 at the end: the list counts from 0 and the types do not.
    Choose(form.ComboType, 2);
    bool yes = false;
    int cleared = 0;
    std::string asked;
    // Captures `yes` by reference, so the same form is first answered No, which must not clear
    // anything, and then Yes.
    form.Confirm = [&](const std::string& q) {
        asked = q;
        return yes;
    };
    form.ClearLayer = [&] { ++cleared; };
    Click(form.BtnClearLayer);
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(asked, "Are you sure you want to clear all the GPS points in this layer?");
    yes = true;
    Click(form.BtnClearLayer);
    EXPECT_EQ(cleared, 1);
    Click(form.BtnOK);
    EXPECT_EQ(form.Dialog->result(), QDialog::Accepted);
    EXPECT_EQ(form.GetDataType(), 3);
}

} // namespace
