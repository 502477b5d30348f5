// FILTERXML: an XPath over a text of XML, through libxml2. The text is
// read as a document that stands alone: nothing is fetched from the
// network or the disk (no external entity, no DTD loaded), a document that
// declares entities is refused rather than expanded, and the parser's own
// depth limit refuses deep nesting. A node set answers its nodes' texts
// (several as a column), a number, text or truth value itself.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <iterator>
#include <memory>
#include <mutex>
#include <string>

namespace platform::sheet::formula::fn {

namespace fxml {

// The largest document read, in UTF-8 bytes (a cell's text is far less).
constexpr size_t kMostXmlBytes = size_t(1) << 20;
// The deepest nesting of brackets a path may have, and the most steps its
// evaluation may take (a path over every node of every node...).
constexpr int kDeepestXPath = 64;
constexpr unsigned long kMostXPathSteps = 10'000'000;
// What a step costs in the calculation's units (a walk to the limit takes
// about a tenth of a second: a book of them stops within a few seconds).
constexpr uint64_t kUnitsPerXPathStep = 4;

// Whether the path nests its brackets no deeper than kDeepestXPath.
bool ShallowPath(const std::string& path) {
    int depth = 0;
    for (const char c : path) {
        if (c == '(' || c == '[') {
            if (++depth > kDeepestXPath) return false;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

void IgnoreXmlError(void*, xmlErrorPtr) {}

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct XPathContextFree {
    void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};

// A text of the program's form from libxml2's UTF-8, freed.
std::string TakeXmlText(xmlChar* s) {
    std::string out = s ? Utf8ToCp1252(reinterpret_cast<const char*>(s)) : std::string();
    xmlFree(s);
    return out;
}

Value XmlText(Context& cx, std::string text) {
    const size_t letters = LetterCount(text);
    return TextResult(cx, std::move(text), letters);
}

Value FilterXml(Context& cx, const Argv& a) {
    static std::once_flag ready;
    std::call_once(ready, [] { xmlInitParser(); });
    const std::string xml = Cp1252ToUtf8(a.Text(0));
    const std::string path = Cp1252ToUtf8(a.Text(1));
    if (xml.empty() || xml.size() > kMostXmlBytes || path.empty() || !ShallowPath(path)) return Value::Fail(Error::Value);
    if (!cx.Charge(xml.size() + path.size())) return Value::Fail(Error::Calc);

    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser) return Value::Fail(Error::Value);
    // No network, no DTD loaded or checked, entities left unexpanded, no
    // messages; the parser's default depth limit stays on.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlCtxtReadMemory(parser, xml.data(), int(xml.size()), nullptr, "UTF-8", options));
    const bool wellFormed = parser->wellFormed;
    xmlFreeParserCtxt(parser);
    if (!doc || !wellFormed || !xmlDocGetRootElement(doc.get())) return Value::Fail(Error::Value);
    // A document that declares entities (or names an outer DTD) is refused:
    // its texts would be the entities' expansion.
    if (doc->extSubset || (doc->intSubset && (doc->intSubset->entities || doc->intSubset->pentities ||
                                              doc->intSubset->SystemID)))
        return Value::Fail(Error::Value);

    std::unique_ptr<xmlXPathContext, XPathContextFree> xp(xmlXPathNewContext(doc.get()));
    if (!xp) return Value::Fail(Error::Value);
    xp->error = IgnoreXmlError;
    xp->opLimit = kMostXPathSteps;
    std::unique_ptr<xmlXPathObject, XPathObjectFree> found(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.c_str()), xp.get()));
    // The path's steps are the calculation's work: a column of paths that
    // each run to the step limit stops with the calculation's budget.
    if (!cx.Charge(uint64_t(xp->opCount) * kUnitsPerXPathStep)) return Value::Fail(Error::Calc);
    if (!found) return Value::Fail(Error::Value);
    switch (found->type) {
    case XPATH_NODESET: {
        const xmlNodeSet* nodes = found->nodesetval;
        const int count = nodes ? nodes->nodeNr : 0;
        if (count == 0) return Value::Fail(Error::Value);
        if (count == 1) return XmlText(cx, TakeXmlText(xmlXPathCastNodeToString(nodes->nodeTab[0])));
        if (int64_t(count) > kMaxArrayCells || !cx.Charge(uint64_t(count))) return Value::Fail(Error::Calc);
        auto arr = std::make_shared<Array>();
        arr->Cols = 1;
        arr->Rows = count;
        arr->Cells.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            Value v = XmlText(cx, TakeXmlText(xmlXPathCastNodeToString(nodes->nodeTab[i])));
            if (v.IsError()) return v;
            arr->Cells.push_back(std::move(v));
        }
        return Value::Of(std::move(arr));
    }
    case XPATH_BOOLEAN: return Value::Boolean(found->boolval != 0);
    case XPATH_NUMBER: return Value::Number(found->floatval);
    case XPATH_STRING: return XmlText(cx, Utf8ToCp1252(reinterpret_cast<const char*>(found->stringval ? found->stringval : BAD_CAST "")));
    default: return Value::Fail(Error::Value);
    }
}

const FunctionInfo kXmlRows[] = {
    Row("FILTERXML", 2, FilterXml, {arg::Text(), arg::Text()}),
};

} // namespace fxml

FunctionRows XmlRows() { return {fxml::kXmlRows, std::size(fxml::kXmlRows)}; }

} // namespace platform::sheet::formula::fn
