#pragma once
// The lexer's parts as the parser and the readers of formula texts beside
// it name them, without the lexer's prefix. Internal to those files.
#include "platform/sheet/formula/FormulaLexer.h"

namespace platform::sheet::formula {

using lex::ColMoves;
using lex::IsBlankChar;
using lex::IsDecimalDigit;
using lex::IsNameChar;
using lex::RowMoves;
using lex::Token;
using lex::TokenList;
using lex::Tokenize;

} // namespace platform::sheet::formula
