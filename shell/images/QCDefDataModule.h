#pragma once
// The framework's own image lists: the application controller's images,
// tree images and action images, to which the product's lists are appended
// at start-up. The framework brings no pictures of its own, so the
// product's images keep their numbers.
#include "foundation/app/QAppServices.h"
#include "platform/gfx/ImageList.h"
#include "shell/images/B8GuiDefDM.h"

class TQCDefDataModule : public TQImageModule {
public:
    platform::TImageList DefQCImages;
    platform::TImageList DefQCTVImages;
    platform::TImageList DefQCActImages;

    TQImageListRef* Images() override { return &images_; }
    TQImageListRef* TreeImages() override { return &treeImages_; }
    TQImageListRef* ActionImages() override { return &actionImages_; }

private:
    TB8ImageListRef images_{DefQCImages}, treeImages_{DefQCTVImages}, actionImages_{DefQCActImages};
};
