#include "shell/properties/B8ControlerRenderElementProperties.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/B8RenderElementUserIcons.h"
#include "display/layers/B8RenderElementVectorLayer.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/base/QSError.h"

namespace {

class OpenAnswer : public TQDialogService {
public:
    TQOpenDialogState Seen;
    std::string Choice;
    TQMsgResult MessageBox(const std::string&, TQMsgKind, TQMsgButtons) override { return TQMsgResult::OK; }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState& st) override
    {
        Seen = st;
        st.FileName = Choice;
        return !Choice.empty();
    }
};

// Counts msgMapDataChanged on the bus.
struct MapDataChanges {
    int Count = 0;
    MapDataChanges() { TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgMapDataChanged}, [this](void*) { ++Count; }); }
    ~MapDataChanges() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
};

} // namespace

TEST(RenderElementProperties, EditByKind)
{
    TB8ControlerRenderElementProperties c;
    MapDataChanges changes;
    int runs = 0;
    int answer = QDialog::Rejected;
    c.DialogRunner = [&](QDialog& d) {
        ++runs;
        if (auto* f = dynamic_cast<TB8GuiREDUserGPSForm*>(&d)) {
            EXPECT_EQ(f->SpinEditIconWidth->value(), 16);
            f->SpinEditIconWidth->setValue(24);
            f->EditIconsFile->setText("Other.imi");
        } else if (auto* f2 = dynamic_cast<TB8GuiREDUserIconForm*>(&d)) {
            f2->EditIconsFile->setText("Mine.bmp");
        }
        return answer;
    };

    auto layer = NewItem<TB8RenderElementVectorLayer>(nullptr, 1, "v");
    EXPECT_FALSE(c.EditElement(layer.get()));
    EXPECT_FALSE(c.EditElement(nullptr));
    EXPECT_EQ(runs, 0);

    auto gps = NewItem<TB8RenderElementGpsUMD>(nullptr, 2, "gps");
    gps->SetIconWidth(16);
    gps->SetIconHeight(16);
    const std::string before = gps->GetIconsFile();
    EXPECT_FALSE(c.EditElement(gps.get())); // cancelled: nothing written, nothing posted
    EXPECT_EQ(gps->GetIconsFile(), before);
    EXPECT_EQ(changes.Count, 0);
    answer = QDialog::Accepted;
    gps->SetIconWidth(16);
    EXPECT_TRUE(c.EditElement(gps.get()));
    EXPECT_EQ(gps->GetIconWidth(), 24);
    EXPECT_EQ(gps->GetIconHeight(), 16);
    EXPECT_EQ(gps->GetIconsFile(), "Other.imi");
    EXPECT_EQ(changes.Count, 1);

    auto icons = NewItem<TB8RenderElementUserIcons>(nullptr, 3, "icons");
    EXPECT_TRUE(c.EditElement(icons.get()));
    EXPECT_EQ(icons->GetIconsFile(), "Mine.bmp");
    EXPECT_EQ(changes.Count, 2);
    EXPECT_EQ(c.UserIconForm()->windowTitle(), "User Icons Layer Properties");
    EXPECT_EQ(c.UserGPSForm()->windowTitle(), "User GPS Layer Properties");
}

TEST(RenderElementProperties, SelectFileAndInstance)
{
    TB8ControlerRenderElementProperties c;
    OpenAnswer dialogs;
    c.SetDialogService(&dialogs);
    TB8GuiREDUserGPSForm* f = c.UserGPSForm();
    f->EditIconsFile->setText("start.imi");
    dialogs.Choice = "/icons/new.imi";
    f->BtnSelectFile->click();
    EXPECT_EQ(dialogs.Seen.Title, "Select Icons File");
    EXPECT_EQ(dialogs.Seen.Filter, "IMI Files|*.imi|BMP Files|*.bmp");
    EXPECT_EQ(dialogs.Seen.FileName, "start.imi");
    EXPECT_EQ(f->EditIconsFile->text(), "/icons/new.imi");
    c.UserIconForm()->BtnSelectFile->click();
    EXPECT_EQ(dialogs.Seen.Filter, "Icon Files|*.BMP");

    EXPECT_EQ(TB8ControlerRenderElementProperties::AccessInstance(0), nullptr);
    EXPECT_NE(TB8ControlerRenderElementProperties::Instance(), nullptr);
    EXPECT_EQ(TB8ControlerRenderElementProperties::AccessInstance(2), nullptr);
    EXPECT_THROW(TB8ControlerRenderElementProperties::AccessInstance(3), EQSError);
}
