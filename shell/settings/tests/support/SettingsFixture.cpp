/*
 * Renders a settings tree as indented text, so that a test can compare a whole tree with one
 * expected string. DumpTree starts DumpItem on the top-level children at depth 0, and DumpItem
 * appends to one shared string as it recurses. The tree object itself gets no line, so an empty
 * tree gives an empty string.
 */
#include "shell/settings/tests/support/SettingsFixture.h"

#include <cstdio>

#include "foundation/objects/QCTraveler.h"

namespace testsupport {

namespace {
void DumpItem(TQCItem* item, int depth, std::string& out) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    if (auto* f = dynamic_cast<TB8SettingFolder*>(item)) {
        line += "F " + std::to_string(f->GetFolderID()) + " " + f->GetDisplayName();
    } else if (auto* n = dynamic_cast<TB8SettingNode*>(item)) {
        const std::string id = std::to_string(n->GetSettingID()) + " " + n->GetDisplayName();
        char hex[16];
        // The letter tells the setting type, as in "C 12 Name = 1" for a checked box with id 12.
        // Types without a case get "?" and no value.
        switch (n->GetSettingType()) {
        case stCheck: line += "C " + id + " = " + (n->GetBoolValue() ? "1" : "0"); break;
        case stRadio:
            line += "R " + id + " = " + (n->GetBoolValue() ? "1" : "0") + " #" + std::to_string(n->Tag);
            break;
        case stColor:
            // Six digits at least: 255 prints as 0000FF. A 32-bit value needs at most eight
            // digits, which fits the buffer.
            std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(n->GetIntValue()));
            line += "L " + id + " = " + hex + " #" + std::to_string(n->Tag);
            break;
        case stIntButton:
            line += "I " + id + " = " + std::to_string(n->GetIntValue()) + " " + std::to_string(n->Minimum) + ".." +
                    std::to_string(n->Maximum) + " '" + n->Units + "'";
            break;
        case stStrButton: line += "T " + id + " = '" + n->GetStrValue() + "'"; break;
        case stButton: line += "B " + id; break;
        default: line += "? " + id;
        }
    }
    out += line + "\n";
    if (auto* c = dynamic_cast<TQC*>(item))
        for (int i = 0; i < c->GetChildCount(); ++i) DumpItem(c->GetChild(i), depth + 1, out);
}
} // namespace

std::string DumpTree(TB8SettingTree* tree) {
    std::string out;
    for (int i = 0; i < tree->GetChildCount(); ++i) DumpItem(tree->GetChild(i), 0, out);
    return out;
}

} // namespace testsupport
