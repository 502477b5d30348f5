#pragma once
// Equations over item properties: the equation parser with its variables
// read from items of the object model, relative to a context item. A
// variable name (after the parser's upper-casing) is
//     [ancestor class code ":"] [child class code "[" ordinal "]"] mark tag
// where the mark (any one character) is dropped and the tag names a Number
// or List Index property: "100:@AREA" reads AREA of the nearest ancestor of
// class 100, "102[2]@V" the second item of class 102 below the context
// item, "@V" the context item's own V. SUM, AVG, SUMSQR and ENTCNT take a
// child-class name and aggregate over every such item. A value equal to
// its class's default number counts as unknown and is not bound.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/base/QEquationParser.h"

class TQCItem;

// Splits an item variable name; each absent number is -1. False when the
// name is no item variable (no code at all, a number that does not convert,
// a class code without its ordinal, or no tag).
bool ParseItemVariable(const std::string& name, int32_t& ancestorCode, int32_t& classCode, int32_t& ordinal,
                       std::string& tag);

class TQCEquationParser {
public:
    // Request 0 get, 1 create on first use, 2 forget.
    static TQCEquationParser* AccessInstance(int request);
    static TQCEquationParser* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TQCEquationParser();
    ~TQCEquationParser();
    TQCEquationParser(const TQCEquationParser&) = delete;
    TQCEquationParser& operator=(const TQCEquationParser&) = delete;

    // The item the variables are read from; set before an equation is parsed.
    TQCItem* ContextItem = nullptr;
    TEquationParser& Parser() { return *Equations; }

    // Function code 0 for a plain variable, 17..20 for SUM, AVG, SUMSQR,
    // ENTCNT. True when the name is an item variable; Value is good only
    // when Unknown comes back false.
    bool ResolveVariable(int functionCode, const std::string& name, double& value, bool& unknown);
    // The extended-function resolver of the owned parser.
    double ResolveFunction(uint8_t code, const std::string& argument, bool& failed);
    // The variable resolver of the owned parser: a known value, or nothing.
    void BindVariable(const std::string& name, int32_t context, TEPBinding& binding);

private:
    std::unique_ptr<TEquationParser> Equations;
};
