/*
 * Writes the sheet's own values first and then those of its child configurations in child order,
 * each behind a short tag, so a differing string shows which value differs.
 */
#pragma once
// A sheet configuration's stored state as text, to compare two
// configurations (their packed records also hold each item's own unique ID).
#include <string>

#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"

namespace testsupport {

inline std::string LinkCfgText(TBNDataLinkSheetCfg* cfg) {
    std::string s = "CCI " + std::to_string(cfg->GetCurrentConfigIndex()) + " LOCK " + std::to_string(cfg->GetLocked()) +
                    " XYSF " + std::to_string(cfg->GetCoordinateFormat()) + " LLFT " +
                    std::to_string(cfg->GetLatLongFormat()) + " CSF " + std::to_string(cfg->GetColorFormat()) +
                    " BSF " + std::to_string(cfg->GetBoolFormat()) + " IRPB";
    for (uint8_t b : cfg->PackIgnoredRows()) s += " " + std::to_string(b);
    for (int k = 0; k < cfg->GetChildCount(); ++k) {
        auto* child = dynamic_cast<TBNAbsDataLinkCfg*>(cfg->GetChild(k));
        // A child of another class is passed over and leaves no trace in the text.
        if (!child) continue;
        s += " | " + std::string(child->ClassType().GetClassName()) + " RCSB";
        int32_t size = 0;
        const uint8_t* p = child->GetPropertyBinary(TBNAbsDataLinkCfg::piColumnBlock, size);
        // Testing p in the condition means a null block adds nothing behind its tag, whatever size
        // holds.
        for (int32_t i = 0; p && i < size; ++i) s += " " + std::to_string(p[i]);
        // These three values exist only on direct configurations; other children end after their
        // column block.
        if (auto* d = dynamic_cast<TBNDataLinkDirectCfg*>(child))
            s += " PDT " + std::to_string(d->GetDrawType()) + " DRL " + std::to_string(d->GetDrawRowLabel()) + " FAC " +
                 std::to_string(d->GetForceAutoComplete());
    }
    return s;
}

} // namespace testsupport
