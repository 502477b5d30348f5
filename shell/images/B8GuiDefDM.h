#pragma once
// The product's image module: every image list of the user interface,
// loaded from the pictures of the "GUI" data folder. The strips of the two
// bitmap files take fuchsia as their transparent colour; the PNG strips
// carry their own alpha.
#include <functional>
#include <memory>
#include <string>

#include "foundation/app/QAppServices.h"
#include "platform/gfx/ImageList.h"

// An image list as the controllers see it.
class TB8ImageListRef : public TQImageListRef {
public:
    explicit TB8ImageListRef(platform::TImageList& list) : list_(list) {}
    int Count() const override { return list_.Count(); }
    // Appends the other list's images (on this list's first use: the other
    // list must live as long as this one).
    void Append(const TQImageListRef& other) override;
    platform::TImageList& List() const { return list_; }

private:
    platform::TImageList& list_;
};

// Adds every cell of a strip (cells of the list's size, left to right) with
// the mask colour as transparent; answers the number added.
int AddImageStrip(platform::TImageList& list, const platform::TBitmap32& strip, TColor maskColour);
// The same for a strip with its own transparency, which the cells keep.
int AddAlphaImageStrip(platform::TImageList& list, const platform::TBitmap32& strip);

class TB8DefDataModule : public TQImageModule {
public:
    TB8DefDataModule();
    ~TB8DefDataModule() override;

    platform::TImageList QCImages;
    platform::TImageList ActImages;
    platform::TImageList QCTVImages;
    platform::TImageList ImagesMapModes;
    platform::TImageList CXImageListNavBarBig{32, 32};
    platform::TImageList CXImageListNavBarSmall{24, 24};
    platform::TImageList CXImageListModeImages{32, 32};
    platform::TImageList CXImageListMapMarkers{32, 32};
    platform::TImageList CXImageListActionImages{24, 24};
    platform::TImageList CXImageListIconPinsStdShadow{59, 32};
    platform::TImageList CXImageListIconPinsStd{32, 32};

    // Finds a picture of the "GUI" data folder; the file locator's by default.
    std::function<std::string(const std::string& fileName)> FindFile;

    // The image loader and provider offered to the application controller.
    bool OffersImageLoader() override { return true; }
    void LoadImages() override;
    bool OffersImageProvider() override { return true; }
    TQImageListRef* Images() override { return &qcImages_; }
    TQImageListRef* TreeImages() override { return &qctvImages_; }
    TQImageListRef* ActionImages() override { return &actImages_; }

private:
    TB8ImageListRef qcImages_{QCImages}, qctvImages_{QCTVImages}, actImages_{ActImages};
};
