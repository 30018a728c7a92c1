// Searching UTF-8 text in any script without regard to letter case or to how its letters
// are composed: both sides are brought to their canonical decomposition with full case
// folding and compared grapheme by grapheme. And finding, in a block of a chapter's bytes,
// the places where such a text may stand without decoding the block.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text_find.h"

namespace text {

// The character of UTF-8 text at byte i and its length in bytes; a byte that is not UTF-8
// is kNotUtf8, one byte long.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;
char32_t utf8_char_at(std::string_view s, size_t i, size_t& len);
void append_utf8(std::string& out, char32_t u);

// A text folded for comparison: the characters of its canonical decomposition, full case
// folding applied, each with the offset of the byte of the text it came from.
struct FoldedText {
    std::u32string chars;
    std::vector<uint32_t> from;  // for each of chars
    std::vector<bool> boundary;  // chars.size() + 1 of them: whether a grapheme may end there
};
// Folds UTF-8 text. A tab counts as a blank; a format character that takes no cell on the
// screen is passed over; a byte that is not UTF-8 is a character no typed text holds.
void fold_text(std::string_view text, FoldedText& out);

// A search text made ready for UTF-8 text.
struct Utf8Needle {
    FoldedText folded;  // the text folded
    // Whether blocks can be filtered for it; if not, every line may hold it (a text of
    // blanks in a row, which tabs may give, or of the substitute, which bad bytes give).
    bool filtered;
    // The main form: each grapheme of the text as one of its usual characters, all of one
    // length, so that a match in that form is a run of main_len bytes, each of its set.
    int main_len;  // 0 when some grapheme has no such character
    std::vector<ByteSet> main_at;
    // Two of its places, one in its first character and one in its last, each where the
    // fewest byte values stand (a letter's last byte rather than the lead byte its whole
    // alphabet shares), and their classes: the places the scan looks at.
    int first_at, last_at;
    ByteClass first, last;
    // A third place between them, the rarest whose class comparisons test (-1: none),
    // which a scan may look at as well.
    int third_at = -1;
    ByteClass third;
    // Every other character a match may hold (a letter of another length, a mark on its
    // own, a ligature or a sharp s standing for two letters, a format character the screen
    // drops), by its first two bytes and then by itself.
    ByteClass odd_lead, odd_next;
    platform::LeadPairs odd_groups;  // the same pairs, each lead byte a group (a few share one)
    std::bitset<65536> odd_pairs;
    std::vector<char32_t> odd_chars;  // sorted
    // Where each odd character may stand in a match: at graphemes [j, j + k) of the text
    // (j < 0 or j + k past the end: it reaches beyond it; k = 0: between two of them), the
    // rest of the match then in the main form; or anywhere (decode), when it is only part
    // of a grapheme.
    struct OddPlaces {
        std::vector<std::pair<int, int>> at;
        bool decode = false;
    };
    std::vector<OddPlaces> odd_places;  // for each of odd_chars
    std::vector<int> unit_at;           // where each grapheme begins in the main form, and its end
    size_t reach;                       // the most bytes a match takes in a line
};

// False for an empty text or one with a line end or a Ctrl-Z.
bool make_needle(Utf8Needle& n, std::string_view typed);

// The byte offsets in a line of UTF-8 text at which the needle's matches begin, in order:
// places where its folded form stands from one grapheme boundary to another. Two matches
// that begin in one character (a sharp s, "ss") give its offset twice.
std::vector<size_t> find_all(const Utf8Needle& n, std::string_view line);

// The first place in b[from, end) in a line that may hold a match, or kNoPlace; from is
// the start of a line. Bytes are looked at 32 at a time; only around the rare places where
// the main form or an odd character stands is the line decoded.
size_t find_candidate(const char* b, size_t from, size_t end, const Utf8Needle& n);

}  // namespace text
