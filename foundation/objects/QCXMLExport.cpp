/*
 * Writes an item, and on request the tree below it, as UTF-8 XML appended to one string. AppendXML
 * drives the work with its own stack: an item's opening tag and property elements first, then its
 * children, then its closing tag. Tags pass through XMLElementName, captions and property names
 * through XMLAttributeValue, and strings through XMLCData, while numbers are written bare.
 * ExportChildrenXML gives the children side by side with no element around them.
 */
#include "foundation/objects/QCXMLExport.h"

#include "foundation/base/QValueText.h"
#include "foundation/objects/QCContainer.h"
#include "platform/core/XmlText.h"

#include <vector>

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// UTF-8 of the text, with the characters that XML 1.0 cannot hold in any
// form (controls, U+FFFE, U+FFFF) shown as "?".
std::string XmlChars(std::string_view text) { return platform::Cp1252ToXmlUtf8(text, "?"); }

} // namespace

std::string XMLElementName(std::string_view name) {
    std::string out;
    // A digit, "-" or "." may stand inside a name but not begin it, so "1st" becomes "_1st". An
    // empty name becomes "_".
    if (name.empty() || !IsNameStart(name[0])) out += '_';
    for (char c : name) out += IsNameChar(c) ? c : '_';
    return out;
}

std::string XMLAttributeValue(std::string_view text) {
    std::string out;
    for (char c : XmlChars(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // A parser turns a literal tab or line break in an attribute into a space; a character
        // reference survives.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string XMLCData(std::string_view text) {
    std::string body = XmlChars(text);
    std::string out = "<![CDATA[";
    for (size_t start = 0;;) {
        // "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>": neither section holds the closing mark
        // in its text.
        const size_t end = body.find("]]>", start);
        if (end == std::string::npos) {
            out += body.substr(start);
            break;
        }
        // "]]" closes this section, ">" opens the next.
        out += body.substr(start, end + 2 - start) + "]]><![CDATA[";
        start = end + 2;
    }
    return out + "]]>";
}

namespace {

// The opening element and the property elements of one item, appended
// piece by piece (no text is built twice).
void AppendOpening(TQCItem& item, std::string& out, const std::string& element) {
    const TQCItemClass& cls = item.ClassType();
    out += '<';
    out += element;
    out += " Name=\"";
    out += XMLAttributeValue(cls.GetClassCaption());
    out += "\" ClassID=\"";
    out += std::to_string(cls.GetClassCode());
    out += "\">";
    for (int i = 0, n = item.GetPropertyCount(); i < n; ++i) {
        const std::string tag = XMLElementName(item.GetPropertyTag(i));
        out += '<';
        out += tag;
        out += " PropertyName=\"";
        out += XMLAttributeValue(item.GetPropertyName(i));
        out += "\">";
        const uint8_t kind = item.GetPropertyTypeCode(i);
        if (kind == ptNumber) {
            // Digits need no escaping, so a number stands outside CDATA.
            out += FloatToStrGeneral(static_cast<double>(item.GetPropertyNumber(i)));
        } else if (kind == ptText) {
            std::string text;
            for (const std::string& line : item.GetPropertyText(i)) {
                // The last line gets its line break too; an empty list gives an empty section.
                text += line;
                text += "\r\n";
            }
            out += XMLCData(text);
        } else {
            out += XMLCData(item.GetPropertyString(i));
        }
        out += "</";
        out += tag;
        out += '>';
    }
}

} // namespace

std::string TQCItem::ExportXML(bool withChildren, const std::string& prefix) {
    // The prefix goes in front as it stands, unescaped.
    std::string out = prefix;
    AppendXML(out, withChildren);
    return out;
}

void TQCItem::AppendXML(std::string& out, bool withChildren) {
    struct Level {
        TQC* Container;  // null for a leaf, or when children are not written
        size_t Next;     // the next child to write
        std::string Element;
    };
    // Kept on the heap, so a deep tree does not use up the call stack.
    std::vector<Level> stack;
    auto open = [&](TQCItem* item, bool children) {
        std::string element = XMLElementName(item->ClassType().GetClassName());
        AppendOpening(*item, out, element);
        stack.push_back({children ? dynamic_cast<TQC*>(item) : nullptr, 0, std::move(element)});
    };
    open(this, withChildren);
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.Container && top.Next < top.Container->Children.size()) {
            // Next moves on before the child is opened, so that once the child's level is popped
            // this one resumes at the following sibling.
            TQCItem* child = top.Container->Children[top.Next++];
            open(child, true);  // may move the stack: top is not used after this
            continue;
        }
        out += "</";
        out += top.Element;
        out += '>';
        stack.pop_back();
    }
}

std::string TQC::ExportChildrenXML() {
    std::string out;
    for (TQCItem* child : Children) child->AppendXML(out, true);
    return out;
}
