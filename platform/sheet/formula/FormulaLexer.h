#pragma once
// The formula lexer: a formula's text as tokens (numbers, texts, truth
// values, errors, references, names, calls, operators, array constants),
// each with its bytes in the text. Internal to the parser and the readers
// of formula texts beside it.
#include "platform/sheet/formula/FormulaParse.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::sheet::formula::lex {

inline bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsColumnLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
// Letters of names: function names ("LOG10", "T.TEST") and unquoted sheet
// names ("Café").
inline bool IsNameChar(char c) {
    return IsColumnLetter(c) || IsDecimalDigit(c) || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

struct Token {
    enum class Kind : uint8_t {
        Number, Text, Boolean, Err, Ref, Name, Func, Open, Close, Comma, Colon, Operator, Constant, End
    };
    // Its own: a token made in a list (emplace_back()) is then not cleared
    // byte by byte before its members are set.
    Token() {}
    Kind K = Kind::End;
    double Num = 0;
    std::string Text;  // a text literal, a function's name, an operator ("<=")
    Error E = Error::Value;
    RefToken R;
    size_t At = 0, Size = 0;  // the token's bytes in the text
    // An array constant, and the bytes of its truth values and errors (a
    // book stores them in capitals).
    std::shared_ptr<const Array> Arr;
    std::vector<std::pair<size_t, size_t>> Capitals;
};

// A list of tokens taken from those the thread used before and given back
// after: a formula is read several times on its way in (its look, its
// references, its key, its tree), and a list grown once costs no more
// allocations. A list taken while another is in use (a visitor that reads
// formulas) is a list of its own.
class TokenList {
public:
    TokenList() {
        std::vector<std::vector<Token>>& free = Free();
        if (!free.empty()) {
            V = std::move(free.back());
            free.pop_back();
        }
    }
    ~TokenList() {
        V.clear();
        if (V.capacity() <= kKept && Free().size() < 8) Free().push_back(std::move(V));
    }
    TokenList(const TokenList&) = delete;
    TokenList& operator=(const TokenList&) = delete;
    std::vector<Token> V;

private:
    static constexpr size_t kKept = 256;  // a long formula's list is not held on to
    static std::vector<std::vector<Token>>& Free() {
        thread_local std::vector<std::vector<Token>> free;
        return free;
    }
};

// One end of a reference: "$A$1", "A", "$3".
struct Corner {
    bool HasCol = false, HasRow = false, AbsCol = false, AbsRow = false;
    int32_t Col = 0, Row = 0;
    size_t End = 0;
    bool Valid = true;  // within the sheet
};

// Which parts of a reference token move with its formula: "$" parts stay,
// and so do the rows of whole columns and the columns of whole rows.
inline bool ColMoves(const RefToken& t, bool abs) { return t.S != RefToken::Shape::Rows && !abs; }
inline bool RowMoves(const RefToken& t, bool abs) { return t.S != RefToken::Shape::Columns && !abs; }

constexpr const char* kErrorLiterals[] = {"#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#CALC!", "#NULL!"};

bool ReadCorner(std::string_view s, size_t i, Corner& c);

// The coordinates of a reference at i: a cell, an area, whole columns or
// whole rows; false when there is none there (or one past the sheet, which
// reads as a name).
bool ReadCoords(std::string_view s, size_t i, RefToken& t, size_t& end);

// An error literal at i ("#N/A", any case): its length, 0 for none.
size_t ReadErrorLiteral(std::string_view s, size_t i, Error& e);

// A number at i ("12", "1.5", ".5", "1E-3"); false when there are no digits.
bool ReadNumberAt(std::string_view s, size_t& i, double& out);

// A text literal at s[i] == '"' ("" a quote inside); false when it is open.
bool ReadTextLiteral(std::string_view s, size_t& i, std::string& text);

// An array constant at s[i] == '{': numbers (with a sign), texts, truth
// values and errors, "," between columns and ";" between rows, every row as
// long as the first. False for anything else inside ("{A1}", "{1,,2}",
// "{{1}}", "{1+1}", a ragged row), and (tooLarge set) past the elements an
// array holds: such a constant costs no more than its text to refuse.
bool ReadArrayConstant(std::string_view s, size_t& i, Token& t, bool& tooLarge);

// A defined name of a sheet after its "!" at i ("Costs!Rate"): the token
// made a name with its sheet, i past it; false for none there.
bool ReadSheetsName(std::string_view s, size_t& i, Token& t);

// The text as tokens; false when it cannot be read (tooLarge: an array
// constant past the elements an array holds).
bool Tokenize(std::string_view s, std::vector<Token>& out, bool* tooLarge = nullptr);

// A formula's text read into tokens once, for the key of its relative form
// and then its tree (a formula that starts a group needs both).
struct LexedFormula {
    explicit LexedFormula(std::string_view text) : Text(text) { Readable = Tokenize(text, Tokens.V, &TooLarge); }
    std::string_view Text;
    TokenList Tokens;
    bool Readable = false, TooLarge = false;
};

} // namespace platform::sheet::formula::lex

namespace platform::sheet::formula {

// RelativeFormKey and ParseFormula of a text read into tokens already; the
// key first (the tree's reading may change the tokens).
void RelativeFormKeyOf(const lex::LexedFormula& lexed, int sheet, int32_t col, int32_t row, std::string& key);
Parsed ParseFormulaTokens(lex::LexedFormula& lexed, int sheet, const SheetNames& names, const NameLookup* defined,
                          int32_t col, int32_t row);

} // namespace platform::sheet::formula
