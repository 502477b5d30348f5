/*
 * Loads a table of parcel ids with one category byte each, answers category lookups from memory
 * and shows a colour legend of the category names. The load happens on the first call of
 * EnsureLoaded, which the legend makes for itself; CategoryOf does not load, so a caller must have
 * loaded first or it gets -1. Ids and Categories run in parallel, one index for both, and are
 * filled or cleared together. A bus message opens the legend once RegisterMessageHandlers has run.
 */
#include "places/cadastral/B8ControlerEncumbranceData.h"

#include <cstdio>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QAccess.h"
#include "foundation/files/QControlerIO.h"
#include "places/cadastral/B8GuiHTMLViewerFm.h"
#include "places/property/B8PropInfo.h"
#include "platform/core/Files.h"
#include "platform/gui/EventErrors.h"
#include "shell/settings/B8ControlerSettings.h"

namespace {

// Hands out the pointer by reference, so that access, release and the destructor all change the
// same slot.
TB8ControlerEncumbranceData*& B8ControlerEncumbranceDataSlot()
{
    static TB8ControlerEncumbranceData* instance = nullptr;
    return instance;
}

constexpr int kHeaderSize = 24;
constexpr int kRecordSize = 12;
constexpr int kNameCount = 16;

uint32_t EncumbranceU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// These follow the sixteen names read from the file: legend row 16 takes label 0 and row 20 takes
// label 4.
const char* const kBandLabels[5] = {
    "Encumbrancee with >1000 listed encumbrances", "Encumbrancee with >100 listed encumbrances",
    "Encumbrancee with >10 listed encumbrances", "Encumbrancee with >1 listed encumbrances",
    "Encumbrancee has 1 listed encumbrance"};

} // namespace

TB8ControlerEncumbranceData::TB8ControlerEncumbranceData() = default;

TB8ControlerEncumbranceData::~TB8ControlerEncumbranceData()
{
    // The handler on the bus captures this object, so it must be gone before the object is.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    if (B8ControlerEncumbranceDataSlot() == this) B8ControlerEncumbranceDataSlot() = nullptr;
}

TB8ControlerEncumbranceData* TB8ControlerEncumbranceData::AccessInstance(int request)
{
    return AccessInstanceWith(B8ControlerEncumbranceDataSlot(), request, [] { return new TB8ControlerEncumbranceData(); });
}

void TB8ControlerEncumbranceData::ReleaseInstance() { ReleaseInstanceOf(B8ControlerEncumbranceDataSlot()); }

void TB8ControlerEncumbranceData::RegisterMessageHandlers()
{
    TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgShowEncumbranceLegend}, [this](void*) {
        // Posted from a menu click: the legend's failure is reported there.
        platform::RunReportingErrors([this] { ShowLegend(); });
    });
}

void TB8ControlerEncumbranceData::UnregisterMessageHandlers()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

// Leaves LoadTried alone, so emptying the arrays does not by itself bring on another load.
void TB8ControlerEncumbranceData::Clear()
{
    Ids.clear();
    Categories.clear();
    LegendNames.clear();
}

bool TB8ControlerEncumbranceData::EnsureLoaded()
{
    // One attempt only: a missing or bad file is not tried again, and later calls just report that
    // the arrays are empty. A direct call of LoadFrom counts as the attempt too.
    if (!LoadTried) {
        LoadTried = true;
        std::string path;
        if (TQControlerIO* io = TQControlerIO::AccessInstance(0)) path = io->FindDCDBFile("TMDcdbTitle.enc");
        LoadFrom(path);
    }
    return !Ids.empty();
}

bool TB8ControlerEncumbranceData::LoadFrom(const std::string& path)
{
    LoadTried = true;
    Clear();
    if (path.empty()) return false;
    platform::File file;
    if (!file.Open(path, platform::File::ForRead)) return false;
    const int64_t size = file.Size();
    // Checked before the buffer is allocated, so the header reads below stay inside it and its
    // size stays bounded.
    if (size < kHeaderSize || size > kMaxFileSize) return false;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (file.ReadAt(0, data.data(), data.size()) != size) return false;
    if (EncumbranceU32(data.data()) != kMagic) return false;
    const int64_t n = static_cast<int32_t>(EncumbranceU32(data.data() + 12));
    const uint64_t namesAt = EncumbranceU32(data.data() + 16);
    // The count is widened to 64 bits so that the product cannot wrap. Two records need 24 + 2 *
    // 12 = 48 bytes.
    if (n < 0 || kHeaderSize + n * kRecordSize > size || namesAt >= uint64_t(size)) return false;
    // Sixteen zero-terminated names, each ending inside the file.
    TQStringList names;
    size_t at = static_cast<size_t>(namesAt);
    for (int i = 0; i < kNameCount; ++i) {
        size_t end = at;
        while (end < data.size() && data[end] != 0) ++end;
        if (end >= data.size()) return false;
        names.emplace_back(reinterpret_cast<const char*>(data.data() + at), end - at);
        at = end + 1;
    }
    // The members are filled only after every check has passed, which is why a failed load leaves
    // them empty.
    Ids.resize(static_cast<size_t>(n));
    Categories.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* r = data.data() + kHeaderSize + i * kRecordSize;
        Ids[static_cast<size_t>(i)] = static_cast<int32_t>(EncumbranceU32(r));
        // The category is the second byte of the record's third number: 0x00001200 gives 0x12, or
        // 18.
        Categories[static_cast<size_t>(i)] = static_cast<uint8_t>(EncumbranceU32(r + 8) >> 8);
    }
    LegendNames = std::move(names);
    return n > 0;
}

// Bisection needs the ids in ascending order, and LoadFrom keeps them in file order without
// sorting. Both ends are tested first, so the loop looks only strictly between them. With ids 10,
// 20, 30, 40 and parcel 30, p starts at 1, lo becomes 1, p becomes 2 and matches.
int TB8ControlerEncumbranceData::CategoryOf(int32_t parcel) const
{
    const auto n = static_cast<int64_t>(Ids.size());
    if (n == 0) return -1;
    if (parcel < Ids[0] || parcel > Ids[static_cast<size_t>(n - 1)]) return -1;
    if (parcel == Ids[0]) return Categories[0];
    if (parcel == Ids[static_cast<size_t>(n - 1)]) return Categories[static_cast<size_t>(n - 1)];
    int64_t lo = 0, hi = n - 1, p = (n - 1) / 2;
    while (lo < p) {
        const int32_t id = Ids[static_cast<size_t>(p)];
        if (id == parcel) return Categories[static_cast<size_t>(p)];
        if (id < parcel)
            lo = p;
        else
            hi = p;
        // Once lo and hi are neighbours p falls back to lo, which ends the loop.
        p = hi - lo >= 2 ? lo + (hi - lo) / 2 : lo;
    }
    return -1;
}

TQStringList TB8ControlerEncumbranceData::LegendLines()
{
    TQStringList lines{"<html>", "<body>"};
    if (EnsureLoaded()) {
        lines.push_back("<p align=\"center\"><font size=\"+2\">Property Encumbrancee Legend</font></p>");
        lines.push_back("<table width=\"90%\" border=\"0\" cellspacing=\"2\" cellpadding=\"3\">");
        const TB8ControlerSettings* settings = TB8ControlerSettings::Instance();
        for (int i = 0; i <= 20; ++i) {
            // Palette colours are 0x00BBGGRR; the page wants RRGGBB.
            const uint32_t bgr = settings ? settings->EncumbranceColor(i) : 0;
            char hex[8];
            // For 0x00336699 the low byte 99 is red, so the page gets "996633".
            std::snprintf(hex, sizeof hex, "%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
            const std::string label =
                i < kNameCount ? (static_cast<size_t>(i) < LegendNames.size() ? LegendNames[static_cast<size_t>(i)] : "")
                               : kBandLabels[i - kNameCount];
            lines.push_back(std::string("<tr><td width=\"5%\" bgcolor=\"#") + hex +
                            "\">&nbsp;</td><td width=\"2%\">&nbsp;</td><td width=\"93%\">" + HtmlEscape(label) +
                            "</td></tr>");
        }
        lines.push_back("</table>");
    } else {
        lines.push_back("Failed to load encumbrance data.");
    }
    lines.push_back("</body>");
    lines.push_back("</html>");
    return lines;
}

void TB8ControlerEncumbranceData::ShowLegend()
{
    // The window is made once and kept; its lines are rebuilt for each showing.
    if (!LegendForm) LegendForm = std::make_unique<TB8GuiLegendViewerForm>();
    LegendForm->setWindowTitle("Brakon Encumbrancee Legend");
    LegendForm->SetLines(LegendLines());
    if (OnShowModal)
        OnShowModal(*LegendForm);
    else
        LegendForm->exec();
}
