#pragma once
// Geo-referenced image items: a compiled aerial or satellite image file in
// the item trees (TQMOGeoImageProxy), and folders of them
// (TQGeoImageProxyFolder). The item names the file, carries the layer
// settings and reads the file's header on demand, so the renderer finds the
// layer's descriptor without opening the file again. A file that could not
// be found is marked missing and not looked for again until a retry or a
// new source file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/objects/QCVTV.h"

// The compiled image file: the magic "ZqC'", a zero word, the 88-byte
// descriptor whose last word is the size of the block that follows it.
constexpr uint32_t kGeoImageMagic = 0x2743715A;
constexpr int kGeoImageDescriptorSize = 88;

class TQMOGeoImageProxy : public TQCVTVItem {
    QC_DECLARE_CLASS(TQMOGeoImageProxy)
public:
    enum { piLayerID = 2, piSourceFile, piGrayscale, piOptions, PropertyCountOfGeoImage };
    using TQCVTVItem::TQCVTVItem;

    int32_t GetLayerID() const { return LayerID; }
    void SetLayerID(int32_t id);
    int32_t GetOptions() const { return Options; }
    void SetOptions(int32_t value);
    const std::string& GetSourceFile() const { return SourceFile; }
    const std::string& GetBareFileName() const { return BareFileName; }
    // A new path drops the loaded header and the missing mark.
    void SetSourceFile(const std::string& path);
    bool GetGrayscale() const { return Grayscale; }
    void SetGrayscale(bool flag);

    bool IsHeaderLoaded() const { return HeaderLoaded; }
    bool IsFileMissing() const { return FileMissing; }
    // The descriptor exactly as read, and the block behind it.
    const std::array<uint8_t, kGeoImageDescriptorSize>& GetHeader() const { return Header; }
    const std::vector<uint8_t>& GetExtraBlock() const { return ExtraBlock; }

    // True when the path exists; else the file locator's geo-image search
    // is asked and a file it finds replaces the path. Sets the missing mark.
    bool LocateSourceFile();
    // Reads the head, the descriptor and the block behind it. False (and
    // nothing held) for a missing file, a wrong head, a short descriptor or
    // a block size that is not positive and below the file size minus 8.
    bool LoadHeader();
    // Loads the header when it is not loaded and either retry is asked or
    // the file was not marked missing; whether it is loaded.
    bool EnsureHeader(bool retry);

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyString(int index, const std::string& value) override;
    bool GetPropertyBoolean(int index) override;
    void SetPropertyBoolean(int index, bool value) override;

private:
    void DropHeader();

    int32_t LayerID = -1;
    std::string BareFileName;
    std::string SourceFile;
    bool Grayscale = false;
    int32_t Options = 0;
    bool HeaderLoaded = false;
    bool FileMissing = false;
    std::array<uint8_t, kGeoImageDescriptorSize> Header{};
    std::vector<uint8_t> ExtraBlock;
};

class TQGeoImageProxyFolder : public TQCVTVFolder {
    QC_DECLARE_CLASS(TQGeoImageProxyFolder)
public:
    enum { piShow = 3, PropertyCountOfGeoImageFolder };
    using TQCVTVFolder::TQCVTVFolder;

    bool GetShow() const { return Show; }
    void SetShow(bool value);
    bool GetPropertyBoolean(int index) override;
    void SetPropertyBoolean(int index, bool value) override;

private:
    bool Show = true;
};
