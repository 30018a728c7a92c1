// Characters of any script in cells: strict UTF-8 decoding, what each character shows as
// (kept, dropped, the substitute), how many cells it takes, where graphemes break, and the
// codes of the cells that hold them. The Unicode data is utf8proc's, from one version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// Cell codes (Cell::ch) besides the code page 437 codes 0-255.
constexpr uint32_t kCellUnicode = 0x800000;  // | a code point of U+0080 or above, one cell or two
constexpr uint32_t kCellWide = 0x400000;     // with kCellUnicode: the code point takes two cells
constexpr uint32_t kCellCluster =
    0x400000;  // without it: | an entry of the cluster table, a grapheme of several code points
constexpr uint32_t kCellRightHalf = 0x200000;  // the right half of the wide character in the cell to its left
constexpr uint32_t kCellPayload = 0x1FFFFF;    // the code point or entry in a code

// The character shown where one cannot be: the black square, code page 437's 254.
constexpr char32_t kSubstituteChar = 0x25A0;
constexpr char kSubstituteUtf8[] = "\xE2\x96\xA0";
// What a mark with no character before it to join is shown on: the dotted circle.
constexpr char32_t kMarkCarrier = 0x25CC;
constexpr char kMarkCarrierUtf8[] = "\xE2\x97\x8C";

// Decodes one UTF-8 character from p[0, n), n >= 1: returns its length, 0 for a byte that
// does not begin a valid one (overlong forms, surrogates and code points past U+10FFFF are
// not), or -1 when the bytes at hand are a valid start that ends too early.
int decode_utf8(const uint8_t* p, size_t n, char32_t& u);
// Appends u's UTF-8 form.
void append_utf8(std::string& out, char32_t u);
// Writes u's UTF-8 form to p (room for 4); returns its length.
int put_utf8(char* p, char32_t u);

// How a character of U+0080 or above shows.
enum class Shows : uint8_t {
    kItself,  // as itself
    kNothing,  // never sent and takes no cell: bidi embeddings, overrides, isolates and marks, other invisible format characters
    kSubstitute,  // cannot be shown: unassigned, private use, a C1 control, a surrogate, a line or paragraph separator
};
Shows shows(char32_t u);
// The cells a character takes on its own: 2 for East Asian wide characters and emoji,
// 0 for marks and other characters that join the one before, else 1 (ambiguous ones too).
int char_cells(char32_t u);

namespace unicode_data {
// A character's properties in one byte: bits 0-1 its cells, bits 2-3 how it shows, bit 4
// set when it breaks graphemes on both sides against another such (grapheme class Other).
constexpr uint8_t kCellsMask = 3;
constexpr int kShowsShift = 2;
constexpr uint8_t kPlain = 16;
constexpr uint8_t kFormat = 32;        // a format character (a joiner, a tag)
constexpr uint8_t kJoiningJamo = 64;   // a Hangul vowel or final jamo, a part of a syllable
constexpr uint8_t kSpacingMark = 128;  // a mark of a cell of its own, as terminals count it
// The first plane's properties, read from the library once.
const uint8_t* first_plane();
// For the characters of two bytes (U+0080 to U+07FF), by their first byte less 0xC0: a bit
// per last byte's low six bits, set where the character is shown as itself in one cell and
// breaks graphemes against its kind.
const uint64_t* two_byte_plain();
uint8_t properties_of(char32_t u);
bool breaks_between(char32_t a, char32_t b, int32_t* state);
inline uint8_t props(char32_t u) { return u < 0x10000 ? first_plane()[u] : properties_of(u); }
// Shown as itself, of one cell or two, breaking graphemes against another such.
inline bool plain_shown(uint8_t p) { return (p & kPlain) != 0 && (p >> kShowsShift & 3) == 0 && (p & kCellsMask) != 0; }
}  // namespace unicode_data

// The cell code of a code point of U+0080 or above that is a grapheme of its own, from its
// properties.
inline uint32_t single_code(char32_t u, uint8_t props) {
    return kCellUnicode | ((props & unicode_data::kCellsMask) == 2 ? kCellWide : 0) | u;
}

// The graphemes of a text, given code point by code point: whether u starts a new one
// after the code points given before. Reset between texts.
class GraphemeBreaks {
public:
    bool starts_new(char32_t u) {
        const uint8_t p = unicode_data::props(u);
        const bool plain = (p & unicode_data::kPlain) != 0;
        bool starts;
        if (!any_) {
            any_ = true;
            starts = true;
        } else if (last_plain_ && plain) {
            starts = true;  // the usual case, decided without the library's rules
        } else if (p & unicode_data::kSpacingMark) {
            starts = true;
        } else {
            starts = unicode_data::breaks_between(last_, u, &state_);
        }
        if (starts) state_ = 0;  // the rules may start afresh at a break
        last_ = u;
        last_plain_ = plain;
        return starts;
    }
    void reset() { *this = GraphemeBreaks{}; }

private:
    char32_t last_ = 0;  // the code point given before
    int32_t state_ = 0;  // the break rules' state since the last break
    bool any_ = false;   // a code point has been given
    bool last_plain_ = false;
};

// The longest grapheme kept whole, in bytes; the marks past it are left out.
constexpr size_t kMaxGraphemeBytes = 32;

// The shown form of a text: characters that show nothing left out, those that cannot be
// shown and bad bytes replaced by the substitute, a mark with nothing to join given the
// dotted circle to stand on, each grapheme at most kMaxGraphemeBytes. Code points are given in order;
// a control code below 0x20 or 0x7F is a grapheme of its own of one cell (the console acts
// on it or shows its code page 437 glyph). Graphemes are handed whole to the sink's
// grapheme(bytes, n, first code point, cells 1 or 2, single: it is that one code point).
template <class Sink>
class ShownGraphemes {
public:
    explicit ShownGraphemes(Sink& sink) : sink_(&sink) {}
    void rebind(Sink& sink) { sink_ = &sink; }
    // One decoded code point and its bytes.
    void put(char32_t u, const uint8_t* bytes, int n) {
        if (u < 0x20 || u == 0x7F) {
            flush();
            breaks_.reset();
            const char c = static_cast<char>(u);
            sink_->grapheme(&c, 1, u, 1, true);
            return;
        }
        uint8_t p = 0;
        if (u >= 0x80) {
            p = unicode_data::props(u);
            const auto s = static_cast<Shows>(p >> unicode_data::kShowsShift & 3);
            if (s == Shows::kNothing) return;
            if (s == Shows::kSubstitute) {
                put_substitute();
                return;
            }
        }
        const size_t k = static_cast<size_t>(n);
        if (!breaks_.starts_new(u) && n_ > 0) {
            // Past the longest grapheme kept, the marks are left out.
            if (n_ + k <= kMaxGraphemeBytes) {
                std::memcpy(buf_ + n_, bytes, k);
                n_ += k;
                single_ = false;
            }
            return;
        }
        flush();
        first_ = u;
        cells_ = u < 0x80 ? 1 : (p & unicode_data::kCellsMask);
        single_ = true;
        if (cells_ == 0) {
            // A joiner with nothing to join shows nothing; a mark with no character before
            // it stands on a dotted circle, as Unicode shows a mark alone.
            if (p & unicode_data::kFormat) {
                breaks_.reset();
                return;
            }
            // A syllable's vowel or final with no syllable before it would join whatever
            // the terminal shows before it, and no carrier keeps it: it cannot be shown.
            if (p & unicode_data::kJoiningJamo) {
                breaks_.reset();
                put_substitute();
                return;
            }
            std::memcpy(buf_, kMarkCarrierUtf8, 3);
            n_ = 3;
            first_ = kMarkCarrier;
            cells_ = 1;
            single_ = false;
        }
        std::memcpy(buf_ + n_, bytes, k);
        n_ += k;
    }
    void put_substitute() { put(kSubstituteChar, reinterpret_cast<const uint8_t*>(kSubstituteUtf8), 3); }
    // Hands on the grapheme being gathered.
    void flush() {
        if (n_ == 0) return;
        sink_->grapheme(buf_, n_, first_, cells_, single_);
        n_ = 0;
    }
    bool gathering() const { return n_ > 0; }
    // The grapheme being gathered is one character shown as itself that breaks graphemes
    // against its kind (nothing before it keeps it).
    bool gathering_plain() const {
        return n_ > 0 && single_ &&
               (first_ < 0x80 ? first_ >= 0x20 && first_ != 0x7F
                              : unicode_data::plain_shown(unicode_data::props(first_)));
    }
    // What follows starts a grapheme of its own (after a tab's blanks).
    void break_here() {
        flush();
        breaks_.reset();
    }

private:
    Sink* sink_;
    GraphemeBreaks breaks_;
    char buf_[kMaxGraphemeBytes];  // the grapheme being gathered
    size_t n_ = 0;                 // its bytes
    char32_t first_ = 0;           // its first code point
    int cells_ = 0;                // its cells
    bool single_ = true;           // one code point so far
};

// The cells a text in its shown form takes (a wide character two).
int text_cells(std::string_view utf8);
// A text in its shown form, as a line's cells hold it, into out (tabs and control codes as
// they are).
void shown_form(std::string_view utf8, std::string& out);
// Whether a character never shows, wherever it stands: it shows nothing, or it is a
// format character of no cells that always begins a grapheme (a prepended concatenation
// mark), which the shown form leaves out as it leaves out a joiner with nothing to join.
bool never_shown(char32_t u);
// The longest start of a text in its shown form that takes at most cells cells, never
// cutting a grapheme; its length in bytes.
size_t cut_to_cells(std::string_view utf8, int cells);

// A UTF-8 text in its canonically composed form (NFC), so that equivalent texts have the
// same bytes; a text that is not UTF-8 comes back as it is.
std::string composed(std::string_view utf8);

// The code of the cell that shows a grapheme: a code page 437 code for one below 0x80,
// kCellUnicode | u (and kCellWide) for one other code point, an entry of the cluster table
// for several.
uint32_t cell_code(const char* bytes, size_t n, char32_t first, bool single);
// The grapheme of a cluster code as UTF-8; empty for any other code.
std::string_view cluster_text(uint32_t code);
// Whether a code shows a character of two cells (its right half is the cell after it).
bool is_wide_code(uint32_t code);
// The UTF-8 of what a cell code shows on a UTF-8 terminal: a code page 437 code by its
// glyph, the others as themselves; empty for a right half.
std::string cell_utf8(uint32_t code);
// The first code point a code shows (the cluster's base); 0 for a right half.
char32_t cell_char(uint32_t code);

}  // namespace platform
