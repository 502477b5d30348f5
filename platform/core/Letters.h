#pragma once
// Letters of the program's 8-bit texts. A text holds Windows-1252 bytes; a
// letter that 1252 lacks (the macrons of Maori names, any other script) is
// held as the byte 0x81, which 1252 leaves undefined, followed by the letter's
// UTF-8 bytes. Such a letter is one letter to count, cut, case and compare.
// Defined in CodePage.cpp, which makes and reads the same form.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char kForeignLetterMark = '\x81';

// Bytes of the letter that starts at pos (1, or the whole held form).
size_t LetterSize(std::string_view text, size_t pos);
size_t LetterCount(std::string_view text);
// Byte offset of letter number `letters` (0-based); the text's size past the end.
size_t LetterOffset(std::string_view text, size_t letters);
// The longest start of text of at most maxBytes bytes that splits no letter.
std::string_view CutToBytes(std::string_view text, size_t maxBytes);
// The code point of the letter at pos; its byte count in *size when given.
char32_t LetterAt(std::string_view text, size_t pos, size_t* size = nullptr);
// Appends one code point in the program's form (1252 byte or held form);
// code points that are no letter (surrogates, past U+10FFFF) append '?'.
void AppendLetter(std::string& out, char32_t cp);

// Texts joined end to end, each keeping its letters: a lone 0x81 (U+0081)
// at the end of one never merges with the bytes of the next into a letter
// beyond 1252 (it takes the held form there). Linear in the text joined.
class LetterJoin {
public:
    void Reserve(size_t bytes) { Out_.reserve(bytes); }
    void Append(std::string_view more);
    const std::string& Text() const { return Out_; }
    std::string Take() { return std::move(Out_); }

private:
    std::string Out_;
    // The lone marks among the last four bytes (a held letter is the mark
    // and at most four bytes).
    size_t Lone_[4] = {};
    size_t LoneCount_ = 0;
};
std::string JoinLetters(std::string_view a, std::string_view b);

// Upper and lower case of every letter, those beyond 1252 too.
std::string UpperCaseLetters(std::string_view text);
std::string LowerCaseLetters(std::string_view text);
// A vowel with a macron (a e i o u, either case) becomes its base vowel, for
// matching against tables that hold names without macrons; so does a vowel
// followed by a combining macron (U+0304), the decomposed form.
std::string FoldMacrons(std::string_view text);

// A long search calls tick(context) now and then, when given, so that its
// caller can stop it (by throwing).
using TSearchTick = void (*)(void* context);
// Where needle first occurs in text, byte by byte (npos: nowhere; an empty
// needle at 0), in time linear in both and constant space (the two-way
// search).
size_t FindBytes(std::string_view text, std::string_view needle, TSearchTick tick = nullptr,
                 void* context = nullptr);
// The same where a letter of text starts: the inner bytes of a held letter
// read as 1252 letters ("\xC4" is Ä, "\x8C" is Œ) and a hit among them
// does not count; still linear in both, however many such hits there are.
// The letters before the hit go to *letters when given. tick is called in
// proportion to the work done.
size_t FindAtLetter(std::string_view text, std::string_view needle, size_t* letters = nullptr,
                    TSearchTick tick = nullptr, void* context = nullptr);

} // namespace platform
