/*
 * Keeps the settings of a geo-referenced image and loads its file header on demand. EnsureHeader
 * is the way in: it calls LoadHeader, which drops what was held, lets LocateSourceFile find the
 * file and then reads it step by step. Descriptor and block are taken over together at the end, so
 * a failed load leaves nothing half filled. A new path or a changed grayscale flag drops the
 * loaded header, and the next EnsureHeader reads it again.
 */
#include "mapdata/modules/QGeoImageProxy.h"
#include "platform/core/Bytes.h"

#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "platform/core/Files.h"

#include <algorithm>
#include <limits>

QC_DEFINE_CLASS(TQMOGeoImageProxy, {.Name = "TQMOGeoImageProxy",
                                    .Parent = &TQCVTVItem::StaticClass,
                                    // Codes of their own, so that stored trees and
                                    // CreateChild can name them.
                                    .Code = 21285,
                                    .Caption = "Geo-referenced Image",
                                    .Properties = {
                                        {"ULID", "Unique Layer ID", ptNumber, pstInt32},
                                        {"SOFI", "Source File", ptString, pstFileName},
                                        {"GRSC", "Grayscale", ptBoolean, pstYesNo},
                                        {"OPTI", "Options", ptNumber, pstInt32},
                                    }})

QC_DEFINE_CLASS(TQGeoImageProxyFolder,
                {.Name = "TQGeoImageProxyFolder",
                 .Parent = &TQCVTVFolder::StaticClass,
                 .Code = 21286,
                 .Caption = "Geo-referenced Folder",
                 .Properties = {{"SHOW", "Show", ptBoolean, pstYesNo}},
                 .ChildClasses = std::vector<TQCClassRef>{&TQMOGeoImageProxy::StaticClass,
                                                          &TQGeoImageProxyFolder::StaticClass}})

namespace {

// The limits are applied before narrowing, so 3000000000 becomes 2147483647 and not a negative
// number.
int32_t ToInt32(long double value) {
    const int64_t v = RoundHalfEven(value);
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

void TQMOGeoImageProxy::SetLayerID(int32_t id) {
    if (id == LayerID) return;
    LayerID = id;
    Notify(this, cfValue, true);
}

void TQMOGeoImageProxy::SetOptions(int32_t value) {
    if (value == Options) return;
    Options = value;
    Notify(this, cfValue, true);
}

void TQMOGeoImageProxy::SetSourceFile(const std::string& path) {
    if (path == SourceFile) return;
    SourceFile = path;
    BareFileName = ExtractFileName(path);
    // Header, block and missing mark belong to the old path. They are reset before the
    // notification, so that an observer asking for the header gets the new file's.
    DropHeader();
    FileMissing = false;
    Notify(this, cfValue, true);
}

void TQMOGeoImageProxy::SetGrayscale(bool flag) {
    if (flag == Grayscale) return;
    Grayscale = flag;
    // The missing mark stays as it is here, since the path is the same: a file known to be missing
    // is still not searched for without a retry.
    DropHeader();
    Notify(this, cfValue, true);
}

void TQMOGeoImageProxy::DropHeader() {
    HeaderLoaded = false;
    // The descriptor is zeroed as well, because GetHeader hands it out whether or not a header is
    // loaded.
    Header.fill(0);
    ExtraBlock.clear();
    ExtraBlock.shrink_to_fit();
}

bool TQMOGeoImageProxy::LocateSourceFile() {
    bool found = platform::FileExists(SourceFile);
    if (!found) {
        // Asked only when the path as stored does not exist, so a valid path is never replaced by
        // a search result.
        const std::string located = TQControlerIO::Instance()->FindGeoImage(SourceFile, 3);
        if (!located.empty() && platform::FileExists(located)) {
            // The stored path follows the file to where it was found.
            SourceFile = located;
            // The bare name is derived from the path and has to change with it. No notification is
            // raised for a path corrected here.
            BareFileName = ExtractFileName(located);
            found = true;
        }
    }
    FileMissing = !found;
    return found;
}

bool TQMOGeoImageProxy::LoadHeader() {
    // Dropping first means that a failure further down cannot leave the previous header looking
    // current.
    DropHeader();
    if (!LocateSourceFile()) return false;
    try {
        platform::File f;
        if (!f.Open(SourceFile, platform::File::ForRead)) return false;
        const int64_t size = f.Size();
        uint8_t head[8];
        if (!f.ReadExactly(head, sizeof head) || platform::GetLE32(head) != kGeoImageMagic || platform::GetLE32(head + 4) != 0)
            return false;
        std::array<uint8_t, kGeoImageDescriptorSize> descriptor{};
        if (!f.ReadExactly(descriptor.data(), descriptor.size())) return false;
        // The block size is the descriptor's last word, at offset 88 - 4 = 84. It is read as
        // signed, so a value with the top bit set turns negative and is refused below.
        const int32_t n = static_cast<int32_t>(platform::GetLE32(descriptor.data() + kGeoImageDescriptorSize - 4));
        // The block must be there to be read: the file bounds its size
        // before anything is allocated.
        if (n <= 0 || n >= size - 8) return false;
        // The block goes into a local buffer, and the members are touched only once it is read
        // completely.
        std::vector<uint8_t> block(static_cast<size_t>(n));
        if (!f.ReadExactly(block.data(), block.size())) return false;
        Header = descriptor;
        ExtraBlock = std::move(block);
        HeaderLoaded = true;
        return true;
    } catch (...) {
        // An exception while reading or allocating counts as a file that could not be loaded.
        DropHeader();
        return false;
    }
}

bool TQMOGeoImageProxy::EnsureHeader(bool retry) {
    // A file that was found but could not be read is not marked missing, so it is tried again on
    // the next call even without retry.
    if (!HeaderLoaded && (retry || !FileMissing)) HeaderLoaded = LoadHeader();
    return HeaderLoaded;
}

long double TQMOGeoImageProxy::GetPropertyNumber(int index) {
    switch (index) {
    case piLayerID: return LayerID;
    case piOptions: return Options;
    default: return TQCVTVItem::GetPropertyNumber(index);
    }
}

void TQMOGeoImageProxy::SetPropertyNumber(int index, long double value) {
    switch (index) {
    case piLayerID: SetLayerID(ToInt32(value)); break;
    case piOptions: SetOptions(ToInt32(value)); break;
    default: TQCVTVItem::SetPropertyNumber(index, value);
    }
}

std::string TQMOGeoImageProxy::GetPropertyString(int index) {
    return index == piSourceFile ? SourceFile : TQCVTVItem::GetPropertyString(index);
}

void TQMOGeoImageProxy::SetPropertyString(int index, const std::string& value) {
    if (index == piSourceFile)
        SetSourceFile(value);
    else
        TQCVTVItem::SetPropertyString(index, value);
}

bool TQMOGeoImageProxy::GetPropertyBoolean(int index) {
    return index == piGrayscale ? Grayscale : TQCVTVItem::GetPropertyBoolean(index);
}

void TQMOGeoImageProxy::SetPropertyBoolean(int index, bool value) {
    if (index == piGrayscale)
        SetGrayscale(value);
    else
        TQCVTVItem::SetPropertyBoolean(index, value);
}

// ---------------------------------------------------------------------------

void TQGeoImageProxyFolder::SetShow(bool value) {
    if (value == Show) return;
    Show = value;
    Notify(this, cfValue, true);
}

bool TQGeoImageProxyFolder::GetPropertyBoolean(int index) {
    return index == piShow ? Show : TQCVTVFolder::GetPropertyBoolean(index);
}

void TQGeoImageProxyFolder::SetPropertyBoolean(int index, bool value) {
    if (index == piShow)
        SetShow(value);
    else
        TQCVTVFolder::SetPropertyBoolean(index, value);
}
