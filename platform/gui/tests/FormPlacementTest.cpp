/*
 * Checks how windows get and keep their place, and the small dialog helpers beside that. The
 * placement tests write values to a registry file in a temporary folder, load or save a form and
 * compare its geometry or the values left behind. The remaining tests need no registry: they look
 * at a dialog's button layout, at a text window caught before it is shown, and at the lifetime of
 * a shared controller object.
 */
#include "platform/gui/FormPlacement.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/core/tests/support/TempDir.h"

namespace platform {
namespace {

const char* const kKey = "Software\\Qorvel Software\\Test\\Dialogs\\";

// Gives each test a registry file of its own, so values stored by one test cannot place a window
// in another.
class Placement : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryFile(NativePath(dir / "registry.txt")); }
    void TearDown() override {
        // The position setting is global and SaveWritesWhatTheWindowAllows changes it, so it is
        // put back after every test.
        SetWindowPositionsKnownForTests(-1);
        SetRegistryFile(NativePath(dir / "gone.txt"));
    }
    void Put(const std::string& name, int value) {
        Registry reg;
        reg.OpenKey(kKey, true);
        reg.WriteInteger(name, value);
    }
    bool Has(const std::string& name) {
        Registry reg;
        // False for a missing key as well as a missing value; the value is asked for only once the
        // key is open.
        return reg.OpenKeyReadOnly(kKey) && reg.ValueExists(name);
    }
    int Get(const std::string& name) {
        Registry reg;
        reg.OpenKeyReadOnly(kKey);
        return reg.ReadInteger(name);
    }
    testsupport::TempDir dir;
};

// Nothing is stored, so the default rectangle and the form's own size decide. {20, 30, 320, 230}
// gives 320 - 20 = 300 by 230 - 30 = 200. In {-1, 10, 800, -1} the bottom lies above the top, so
// the height stays 100.
TEST_F(Placement, LoadRows) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Row {
        const char* Name;
        TPlacementRect Default;
        bool StoredLeft;
        int Left, Top, Width, Height;
    };
    const Row rows[] = {
        {"no values centres and keeps the size", {}, false, (screen.width() - 200) / 2, (screen.height() - 100) / 2, 200, 100},
        // Left -1 is below right, so the width comes from the rectangle too.
        {"right edge at 800", {-1, 10, 800, -1}, false, -1, 10, 801, 100},
        {"default size from the rectangle", {20, 30, 320, 230}, false, 20, 30, 300, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        QWidget form;
        form.resize(200, 100);
        // Starts as true, so the check below shows that loading writes the flag.
        bool maximised = true;
        LoadFormPlacement(&form, kKey, "Form", row.Default, true, false, maximised);
        EXPECT_FALSE(maximised);
        EXPECT_EQ(form.x(), row.Left);
        EXPECT_EQ(form.y(), row.Top);
        EXPECT_EQ(form.width(), row.Width);
        EXPECT_EQ(form.height(), row.Height);
    }
    QWidget form;
    form.resize(200, 100);
    bool maximised = false;
    // With the first flag false the right edge must be at 800: a form still 200 wide then stands
    // at 600.
    LoadFormPlacement(&form, kKey, "Form", {-1, 10, 800, -1}, false, false, maximised);
    EXPECT_EQ(form.x() + form.width(), 800);
}

TEST_F(Placement, StoredValuesWinAndAPositionOutsideEveryScreenComesBackInside) {
    Put("Form Left", 40);
    Put("Form Top", 50);
    Put("Form Width", 300);
    Put("Form Height", 200);
    QWidget form;
    bool maximised = false;
    LoadFormPlacement(&form, kKey, "Form", {}, true, true, maximised);
    EXPECT_EQ(form.pos(), QPoint(40, 50));
    EXPECT_EQ(form.size(), QSize(300, 200));
    // Far outside to the right and above, with the stored size left as it was.
    Put("Form Left", 9000);
    Put("Form Top", -7000);
    LoadFormPlacement(&form, kKey, "Form", {}, true, true, maximised);
    const QRect inside = QGuiApplication::primaryScreen()->availableGeometry();
    // Any overlap with the usable screen area is enough; the exact place is not fixed here.
    EXPECT_TRUE(inside.intersects(QRect(form.pos(), form.size()))) << form.x() << "," << form.y();
    // Loading moves only the window. The stored position stays as it was written.
    EXPECT_EQ(Get("Form Left"), 9000);
    EXPECT_EQ(Get("Form Top"), -7000);
}

TEST_F(Placement, SaveWritesWhatTheWindowAllows) {
    QWidget form;
    form.setGeometry(30, 40, 250, 150);
    SaveFormPlacement(&form, kKey, "Plain", true, true);
    EXPECT_EQ(Get("Plain Left"), 30);
    EXPECT_EQ(Get("Plain Top"), 40);
    EXPECT_EQ(Get("Plain Width"), 250);
    EXPECT_EQ(Get("Plain Maximised"), 0);
    // Each save uses a name of its own, so values left by the first cannot be taken for values of
    // this one.
    form.setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(form.isMaximized());
    SaveFormPlacement(&form, kKey, "Max", true, true);
    EXPECT_TRUE(Has("Max Maximised"));
    // Bounds written now would be those of the maximised window, not of its normal state.
    EXPECT_FALSE(Has("Max Top"));
    EXPECT_FALSE(Has("Max Width"));
    // Where the windowing system keeps positions, only the size is written.
    SetWindowPositionsKnownForTests(0);
    QWidget other;
    other.resize(120, 80);
    SaveFormPlacement(&other, kKey, "Wayland", false, true);
    EXPECT_FALSE(Has("Wayland Top"));
    EXPECT_FALSE(Has("Wayland Left"));
    EXPECT_EQ(Get("Wayland Width"), 120);
}

// The mask has one bit for each button: 0x0F has four set, so four buttons are made.
TEST(BaseDialog, ButtonsAndMinimumSize) {
    EXPECT_EQ(ButtonCount(0x0F), 4);
    EXPECT_EQ(ButtonCaption(7), "A&ll");
    EXPECT_EQ(ButtonResult(0), 6);
    EXPECT_EQ(ButtonResult(10), 0);
    TQBaseDialog four("Four", "", false, 0x0F);
    EXPECT_EQ(four.MinWidth(), 259);
    EXPECT_EQ(four.MinHeight(), 125);
    ASSERT_EQ(four.Buttons().size(), 4u);
    EXPECT_EQ(static_cast<QPushButton*>(four.Buttons()[3])->text(), "&Cancel");
    // Buttons are 60 wide and start every 63 pixels from x = 2, so the third starts at 2 + 126 =
    // 128.
    EXPECT_EQ(four.Buttons()[2]->geometry(), QRect(2 + 63 * 2, 3, 60, 25));
    TQBaseDialog none("None", "", false, 0);
    EXPECT_EQ(none.MinWidth(), 150);
    EXPECT_EQ(none.DialogName(), "Empty Dialog");
}

TEST(BaseDialog, TextWindowShowsTheLines) {
    // Static, so the runner can fill them without capturing anything.
    static std::string seen;
    static QSize size;
    // The runner gets the finished window in place of showing it, so the test does not block.
    SetTextWindowRunner([](TQRichEditDlg& d) {
        seen = d.Form()->windowTitle().toStdString() + "|" + d.Edit()->toPlainText().toStdString();
        size = d.Form()->size();
    });
    ShowTextWindow(true, "Brakon: Data Nodes Fields", "Courier", {"one", "two"}, 400, 600);
    SetTextWindowRunner(nullptr);
    EXPECT_EQ(seen, "Brakon: Data Nodes Fields|one\ntwo");
    // The call gives the height before the width: 400, 600 is a window 600 wide and 400 high.
    EXPECT_EQ(size, QSize(600, 400));
}

TEST(DlgControler, OwnsItsObjectUntilReleased) {
    auto held = std::make_shared<int>(5);
    std::weak_ptr<int> watch = held;
    // Moved, not copied, so the controller holds the only strong reference. With a second one here
    // the object would outlive the release and the check on watch would fail.
    TQDlgControler::Instance()->Owned = std::move(held);
    EXPECT_EQ(TQDlgControler::AccessInstance(0), TQDlgControler::Instance());
    TQDlgControler::ReleaseInstance();
    EXPECT_TRUE(watch.expired());
    // After the release, index 0 answers null and makes no new controller, while index 3 is
    // refused with an exception.
    EXPECT_EQ(TQDlgControler::AccessInstance(0), nullptr);
    EXPECT_THROW(TQDlgControler::AccessInstance(3), std::runtime_error);
}

} // namespace
} // namespace platform
