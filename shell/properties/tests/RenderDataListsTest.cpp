// The style panels draw textures and icons from the render data's lists.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gfx/Bitmap32.h" // before the image grids, whose lists free bitmaps
#include "display/render/B8ControlerRenderData.h"
#include "shell/properties/B8GuiRQPropertiesView.h"
#include "shell/properties/B8GuiUMOPropertiesView.h"

TEST(PropertiesViews, TheStylePanelsShowTheRenderDatasTexturesAndIcons)
{
    // Without them the texture list and the icon choice opened empty.
    const bool hadData = TB8ControlerRenderData::AccessInstance(0) != nullptr;
    TB8ControlerRenderData* data = TB8ControlerRenderData::Instance();
    if (data->Textures.GetCount() == 0) {
        auto texture = std::make_unique<platform::TBitmap32>();
        texture->SetSize(96, 96);
        data->Textures.AddImage(std::move(texture));
    }
    {
        TB8GuiUMOPropertiesView user;
        TB8GuiRQPropertiesView layers;
        EXPECT_EQ(user.TextPicker->ImageList(), data->UserIconImages.get());
        ASSERT_NE(user.FillPicker->TextureSheet(), nullptr);
        EXPECT_FALSE(user.FillPicker->TextureSheet()->empty());
        EXPECT_EQ(layers.FillPicker->TextureSheet(), user.FillPicker->TextureSheet());
    }
    if (!hadData)
        TB8ControlerRenderData::ReleaseInstance();
}
