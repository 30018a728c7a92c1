// UTF-8 detection and decoding into CP437 cells: strict UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF), a glyph table inverted from the CP437 one, and the
// characters of no width that must not take a cell.
#include "text/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ascii.h"
#include "platform/byte_scan.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace text {

namespace {

using platform::line_end::kCr;
using platform::line_end::kLf;
using platform::line_end::kSub;
constexpr char kTab = 9;

using Step = platform::utf8::Step;
inline Step decode_one(const uint8_t* p, size_t n) { return platform::utf8::decode(p, n); }

struct Range {
    char32_t first, last;
};

// Combining marks of the scripts whose letters people combine them with.
constexpr Range kMarks[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE20, 0xFE2F},
};

// Characters that show nothing of their own.
constexpr Range kInvisible[] = {
    {0x200B, 0x200C}, {0x200E, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF}, {0x1F3FB, 0x1F3FF}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

// The cell of every code point of the first plane that takes one cell: its CP437 code,
// or the substitute where CP437 has no glyph (C1 controls included); 0 for characters
// of no width, which width_of sorts out. Below U+0080 unused.
using CellTable = std::array<uint8_t, 0x10000>;

CellTable build_cell_table() {
    CellTable t{};
    std::fill(t.begin() + 0x80, t.end(), kSubstituteCell);
    auto set = [&t](char32_t u, uint8_t code) {
        if (u >= 0x80 && u < t.size()) t[u] = code;
    };
    for (int c = 1; c < 256; ++c) set(platform::cp437_to_unicode(static_cast<uint8_t>(c)), static_cast<uint8_t>(c));
    for (const platform::Cp437Alias& a : platform::cp437_aliases()) set(a.u, a.code);
    // The console rings, backs up or ends a line at codes 7, 8, 10 and 13, so their
    // glyphs are shown by look-alikes: the bullet by the centred dot, the inverse
    // bullet by the full block, the inverse circle by the circle, the note by two notes.
    set(0x2022, 249);
    set(0x25D8, 219);
    set(0x25D9, 9);
    set(0x266A, 14);
    auto clear = [&t](const Range& r) {
        for (char32_t u = r.first; u <= r.last && u < t.size(); ++u) t[u] = 0;
    };
    for (const Range& r : kMarks) clear(r);
    for (const Range& r : kInvisible) clear(r);
    clear({0x00AD, 0x00AD});
    clear({0x200D, 0x200D});
    return t;
}

const CellTable& cell_table() {
    static const CellTable table = build_cell_table();
    return table;
}

bool in(const Range* begin, const Range* end, char32_t u) {
    const Range* r = std::upper_bound(begin, end, u, [](char32_t v, const Range& x) { return v < x.first; });
    return r != begin && u <= (r - 1)->last;
}

// The end of the run of one-byte characters other than the tab that starts at p,
// at most stop.
const uint8_t* plain_run_end(const uint8_t* p, const uint8_t* stop) {
    return p + platform::bytes::base::plain_run(reinterpret_cast<const char*>(p), static_cast<size_t>(stop - p));
}

}  // namespace

bool starts_with_bom(const char* p, size_t n) { return n >= kBomSize && std::memcmp(p, "\xEF\xBB\xBF", kBomSize) == 0; }

TextState TEXT{EncodingChoice::kAuto};

namespace {

// The scripts whose letters UTF-8 writes in two bytes, for telling a letter inside a word
// (next to a letter of its script) from a pair of CP437 box characters next to text.
enum class Script : uint8_t { kNone, kLatin, kGreek, kCyrillic, kArmenian, kHebrew, kArabic, kSyriac, kThaana, kNko };

struct ScriptRange {
    char32_t first, last;
    Script script;
};

// The letters (Unicode's general category L) from U+0080 to U+07FF, by script.
constexpr ScriptRange kLetters[] = {
    {0x00AA, 0x00AA, Script::kLatin},    {0x00B5, 0x00B5, Script::kLatin},    {0x00BA, 0x00BA, Script::kLatin},
    {0x00C0, 0x00D6, Script::kLatin},    {0x00D8, 0x00F6, Script::kLatin},    {0x00F8, 0x02AF, Script::kLatin},
    {0x0370, 0x0374, Script::kGreek},    {0x0376, 0x0377, Script::kGreek},    {0x037A, 0x037D, Script::kGreek},
    {0x037F, 0x037F, Script::kGreek},    {0x0386, 0x0386, Script::kGreek},    {0x0388, 0x038A, Script::kGreek},
    {0x038C, 0x038C, Script::kGreek},    {0x038E, 0x03A1, Script::kGreek},    {0x03A3, 0x03F5, Script::kGreek},
    {0x03F7, 0x03FF, Script::kGreek},    {0x0400, 0x0481, Script::kCyrillic}, {0x048A, 0x052F, Script::kCyrillic},
    {0x0531, 0x0556, Script::kArmenian}, {0x0559, 0x0559, Script::kArmenian}, {0x0560, 0x0588, Script::kArmenian},
    {0x05D0, 0x05EA, Script::kHebrew},   {0x05EF, 0x05F2, Script::kHebrew},   {0x0620, 0x064A, Script::kArabic},
    {0x066E, 0x066F, Script::kArabic},   {0x0671, 0x06D3, Script::kArabic},   {0x06D5, 0x06D5, Script::kArabic},
    {0x06E5, 0x06E6, Script::kArabic},   {0x06EE, 0x06EF, Script::kArabic},   {0x06FA, 0x06FC, Script::kArabic},
    {0x06FF, 0x06FF, Script::kArabic},   {0x0710, 0x0710, Script::kSyriac},   {0x0712, 0x072F, Script::kSyriac},
    {0x074D, 0x074F, Script::kSyriac},   {0x0750, 0x077F, Script::kArabic},   {0x0780, 0x07A5, Script::kThaana},
    {0x07B1, 0x07B1, Script::kThaana},   {0x07CA, 0x07EA, Script::kNko},      {0x07F4, 0x07F5, Script::kNko},
    {0x07FA, 0x07FA, Script::kNko},
};

Script script_of(char32_t u) {
    if (u < 0x80)
        return platform::is_lower(platform::downcase(static_cast<uint8_t>(u))) ? Script::kLatin : Script::kNone;
    const ScriptRange* r = std::upper_bound(std::begin(kLetters), std::end(kLetters), u,
                                            [](char32_t v, const ScriptRange& x) { return v < x.first; });
    return r != std::begin(kLetters) && u <= (r - 1)->last ? (r - 1)->script : Script::kNone;
}

// CP437's box, shade and block characters run from B0 to DF; a continuation byte in
// B0-BF after a lead byte (all of C2-DF are box and block characters) is a pair of them.
bool box_or_shade(uint8_t b) { return b >= 0xB0 && b <= 0xBF; }

// Whether a character of three or four bytes tells UTF-8: CP437 reads it as a Greek or
// mathematical sign followed by accented letters, signs or box pieces, which is no text,
// unless those are all box and shade pieces (π░░ is art).
bool long_char_tells(const uint8_t* b, int len, char32_t u) {
    bool all_box = true;
    for (int i = 1; i < len; ++i) all_box = all_box && box_or_shade(b[i]);
    if (all_box) return false;
    const bool private_use = (u >= 0xE000 && u <= 0xF8FF) || u >= 0xF0000;
    const bool non_character = (u >= 0xFDD0 && u <= 0xFDEF) || (u & 0xFFFE) == 0xFFFE;
    return !private_use && !non_character;
}

bool is_mark(char32_t u) { return in(std::begin(kMarks), std::end(kMarks), u); }

// The evidence the rule of detect_encoding looks for, gathered character by character: a
// two-byte letter is judged once the character after it is known.
class Evidence {
public:
    // before: the byte before the first character, -1 if not known.
    explicit Evidence(int before)
        : previous_{before >= 0 ? script_of(static_cast<char32_t>(before)) : Script::kNone, false, before >= 0} {}
    // The next character, of len bytes at b (len 1 for ASCII).
    void next(const uint8_t* b, int len, char32_t u) {
        const bool mark = len == 2 && is_mark(u);
        const Letter now{mark ? mark_script(b) : script_of(u), len == 2 && !mark && box_or_shade(b[1]), len == 1};
        if (pending_.script != Script::kNone) judge(now);
        if (sign_pending_ && now.ascii) found_ = true;
        // A sign from U+00A0 to ¯ (C2 A0 to C2 AF: no-break space, ©, ®, «, £) is a box piece before an
        // accented letter or a sign in CP437, which no text sets between plain characters.
        sign_pending_ = len == 2 && u >= 0xA0 && u <= 0xAF && now.script == Script::kNone && previous_.ascii;
        if (len == 2 && now.script != Script::kNone && !mark) {
            pending_ = now;
            left_ = previous_;
        } else {
            pending_ = {};
            if (len >= 3 && long_char_tells(b, len, u)) found_ = true;
        }
        previous_ = now;
    }
    // The bytes ended: a pending letter has nothing after it.
    bool found() {
        if (pending_.script != Script::kNone) judge({});
        pending_ = {};
        return found_;
    }

private:
    struct Letter {
        Script script = Script::kNone;  // kNone: no letter
        bool box = false;               // a letter of two bytes, the second a CP437 box or shade piece
        bool ascii = false;             // a character of one byte
    };

    // A letter whose bytes CP437 reads as two box pieces needs letters of its script on
    // both sides, one of them no such pair (a row of ┌┐┌┐┌┐ is art); any other needs one.
    void judge(const Letter& right) {
        const bool l = left_.script == pending_.script, r = right.script == pending_.script;
        if (pending_.box ? l && r && !(left_.box && right.box) : l || r) found_ = true;
    }
    // A combining mark belongs to the letter before it; right after a letter it tells
    // (unless it is a pair of box pieces).
    Script mark_script(const uint8_t* b) {
        if (previous_.script != Script::kNone && !box_or_shade(b[1])) found_ = true;
        return previous_.script;
    }

    Letter previous_;            // the character before
    Letter pending_;             // a two-byte letter waiting for the character after it
    Letter left_;                // ... and the one before it
    bool sign_pending_ = false;  // the character before is a sign from U+00A0 to ¯ after an ASCII one
    bool found_ = false;
};

}  // namespace

Encoding detect_encoding(const char* p, size_t n, const DetectionBytes& known) {
    if (known.at_file_start && starts_with_bom(p, n)) return Encoding::kUtf8;
    if (n > kDetectionBlock) n = kDetectionBlock;
    const void* sub = std::memchr(p, kSub, n);
    const size_t end = sub ? static_cast<size_t>(static_cast<const char*>(sub) - p) : n;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    // A Ctrl-Z ends the file as well as its last byte does.
    const bool file_ends = sub != nullptr || known.at_file_end;
    bool multi_byte = false, cut = false;
    // The file's start is a line's start, like a line end before it.
    Evidence evidence(known.at_file_start ? kLf : known.byte_before);
    for (size_t i = 0; i < end;) {
        if (b[i] < 0x80) {
            evidence.next(b + i, 1, b[i]);
            ++i;
            continue;
        }
        const Step s = decode_one(b + i, end - i);
        if (s.kind == Step::kBad) return Encoding::kCp437;
        // A sequence cut by the end of the block may go on after it: valid, but no
        // evidence; one cut by the end of the file is a CP437 byte.
        if (s.kind == Step::kCut) {
            if (file_ends) return Encoding::kCp437;
            cut = true;
            break;
        }
        multi_byte = true;
        evidence.next(b + i, s.len, s.u);
        i += static_cast<size_t>(s.len);
    }
    if (multi_byte) return evidence.found() ? Encoding::kUtf8 : Encoding::kCp437;
    const bool cr = known.cr_before || std::memchr(p, kCr, end) != nullptr;
    const bool lf = known.lf_before || std::memchr(p, kLf, end) != nullptr;
    // Plain ASCII reads the same either way but for its tabs: a file with Unix line
    // ends was written where a tab moves to the next multiple of 8.
    return !cut && lf && !cr ? Encoding::kUnixText : Encoding::kCp437;
}

int expand_tabs(char* cells, int n, int cap) {
    if (n <= 0 || std::memchr(cells, kTab, static_cast<size_t>(n)) == nullptr) return n;
    char out[256];
    const int room = std::min(cap, static_cast<int>(sizeof out));
    int len = 0;
    for (int i = 0; i < n && len < room; ++i) {
        if (cells[i] == kTab) {
            const int to = std::min(room, (len / kTabStop + 1) * kTabStop);
            while (len < to) out[len++] = ' ';
        } else {
            out[len++] = cells[i];
        }
    }
    std::memcpy(cells, out, static_cast<size_t>(len));
    return len;
}

uint8_t cell_of(char32_t u) {
    const uint8_t c = u < 0x10000 ? cell_table()[u] : 0;
    return c != 0 ? c : kSubstituteCell;
}

namespace {

// Whether what stands at p, before end, is sure to begin a grapheme after a character
// shown as itself: a plain byte, a bad byte, or a character of the same kind. At end
// nothing is sure: the next piece may bring a mark.
bool grapheme_ends_at(const uint8_t* p, const uint8_t* end) {
    if (p == end) return false;
    if (*p < 0x80) return true;
    char32_t v;
    const int n = platform::decode_utf8(p, static_cast<size_t>(end - p), v);
    return n == 0 || (n > 0 && platform::unicode_data::plain_shown(platform::unicode_data::props(v)));
}

}  // namespace

void Utf8Line::start(const Out& sink) {
    npending_ = 0;
    tab_cut_ = false;
    sink_ = sink;
    graphemes_ = platform::ShownGraphemes<Out>(sink_);
}

void Utf8Line::start_cells(char* out, int cells, int bytes) {
    start(Out{.bytes = out, .cap_cells = cells, .cap_bytes = bytes});
}

void Utf8Line::start_after(char* out, int cells, int bytes, int filled) {
    start_cells(out, cells, bytes);
    sink_.cells = sink_.used = filled;
}

void Utf8Line::start_text(std::string* text, int cells) {
    start(Out{.text = text, .cap_cells = cells, .cap_bytes = INT32_MAX});
}

void Utf8Line::Out::grapheme(const char* b, size_t n, char32_t, int c, bool) {
    last_bytes = 0;
    if (full) return;
    if (cells + c > cap_cells || static_cast<size_t>(cap_bytes - used) < n) {
        full = true;
        return;
    }
    if (bytes)
        std::memcpy(bytes + used, b, n);
    else
        text->append(b, n);
    cells += c;
    used += static_cast<int>(n);
}

// Plain bytes, each a grapheme of one cell, as many as fit.
void Utf8Line::Out::plain(const char* b, size_t n) {
    last_bytes = 0;
    if (full) return;
    const size_t room = static_cast<size_t>(std::min(cap_cells - cells, cap_bytes - used));
    const size_t k = std::min(n, room);
    if (bytes)
        std::memcpy(bytes + used, b, k);
    else
        text->append(b, k);
    cells += static_cast<int>(k);
    used += static_cast<int>(k);
    if (k < n) full = true;
}

[[gnu::hot]] const uint8_t* Utf8Line::store_plain(const uint8_t* p, const uint8_t* end) {
    // The tables are fetched at the first character past ASCII: a line of ASCII, all a
    // CP437 chapter's lines may be while its encoding is open, never builds them.
    const uint8_t* plane = nullptr;
    const uint64_t* two = nullptr;
    char* const out = sink_.bytes;
    const int cap = sink_.cap_cells, byte_cap = sink_.cap_bytes;
    int cells = sink_.cells, used = sink_.used;
    // Kept in registers: the stores of the line's bytes could otherwise be taken to change them.
    int last_bytes = sink_.last_bytes, last_cells = sink_.last_cells;
    while (p < end) {
        const uint8_t b = *p;
        if (b < 0x80) {
            if (b == kTab) break;
            // A run of one-byte characters, copied at once as far as it fits.
            const size_t run =
                platform::bytes::base::plain_run(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
            const size_t k = std::min(run, static_cast<size_t>(std::max(0, std::min(cap - cells, byte_cap - used))));
            // A short run, the usual one between words of another script, is copied as 16
            // bytes where both sides have them: a copy of a length known beforehand is no call.
            if (k <= 16 && end - p >= 16 && byte_cap - used >= 16)
                std::memcpy(out + used, p, 16);
            else
                std::memcpy(out + used, p, k);
            used += static_cast<int>(k);
            cells += static_cast<int>(k);
            p += k;
            if (k < run) {
                sink_.full = true;
                last_bytes = 0;  // what joins the character left out goes with it
                break;
            }
            last_bytes = p[-1] >= 0x20 && p[-1] != 0x7F;
            last_cells = 1;
            continue;
        }
        if (!two) {
            plane = platform::unicode_data::first_plane();
            two = platform::unicode_data::two_byte_plain();
        }
        // The usual character of two bytes, of one cell: told by one bit.
        if (platform::utf8::two_byte_char(p, static_cast<size_t>(end - p)) &&
            (two[b - 0xC0] >> (p[1] & 0x3F) & 1) != 0) {
            if (cells >= cap || used + 2 > byte_cap) {
                sink_.full = true;
                last_bytes = 0;
                break;
            }
            out[used] = static_cast<char>(b);
            out[used + 1] = static_cast<char>(p[1]);
            used += 2;
            ++cells;
            p += 2;
            last_bytes = 2;
            last_cells = 1;
            continue;
        }
        // Characters of the first plane: the usual three bytes told at once, the others
        // through the one validator.
        char32_t u;
        int k = 3;
        if (!platform::utf8::usual_three(p, static_cast<size_t>(end - p), u)) {
            const Step step = decode_one(p, static_cast<size_t>(end - p));
            if (step.kind != Step::kChar || step.u >= 0x10000) break;
            u = step.u;
            k = step.len;
        }
        const uint8_t props = plane[u];
        if (!platform::unicode_data::plain_shown(props)) break;
        const int w = props & platform::unicode_data::kCellsMask;
        if (cells + w > cap || used + k > byte_cap) {
            sink_.full = true;
            last_bytes = 0;
            break;
        }
        // Stored byte by byte: a copy of a length not known beforehand would be a call.
        out[used] = static_cast<char>(b);
        out[used + 1] = static_cast<char>(p[1]);
        if (k == 3) out[used + 2] = static_cast<char>(p[2]);
        used += k;
        cells += w;
        p += k;
        last_bytes = k;
        last_cells = w;
    }
    sink_.cells = cells;
    sink_.used = used;
    sink_.last_bytes = last_bytes;
    sink_.last_cells = last_cells;
    return p;
}

void Utf8Line::take_back_last() {
    const int n = sink_.last_bytes;
    if (n == 0) return;
    sink_.last_bytes = 0;
    sink_.used -= n;
    sink_.cells -= sink_.last_cells;
    uint8_t bytes[4];
    std::memcpy(bytes, sink_.bytes + sink_.used, static_cast<size_t>(n));
    char32_t u = bytes[0];
    if (n > 1) platform::decode_utf8(bytes, static_cast<size_t>(n), u);
    graphemes_.put(u, bytes, n);
}

void Utf8Line::put_tab() {
    graphemes_.flush();
    const int to = (sink_.cells / kTabStop + 1) * kTabStop;
    static constexpr char kBlanks[kTabStop] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // A tab fills what it can; the line is full after it only when a grapheme follows.
    const int room = std::min(sink_.cap_cells - sink_.cells, sink_.cap_bytes - sink_.used);
    tab_cut_ = tab_cut_ || to > sink_.cap_cells;
    sink_.plain(kBlanks, static_cast<size_t>(std::min(to - sink_.cells, std::max(room, 0))));
    graphemes_.break_here();
}

void Utf8Line::drain_pending() {
    take_back_last();
    int i = 0;
    while (i < npending_) {
        char32_t u;
        const int n = platform::decode_utf8(pending_ + i, static_cast<size_t>(npending_ - i), u);
        if (n < 0) break;
        if (n == 0) {
            graphemes_.put_substitute();
            ++i;
        } else {
            if (u == static_cast<uint8_t>(kTab))
                put_tab();
            else
                graphemes_.put(u, pending_ + i, n);
            i += n;
        }
    }
    std::memmove(pending_, pending_ + i, static_cast<size_t>(npending_ - i));
    npending_ -= i;
}

bool Utf8Line::feed(const char* data, size_t n, size_t readable) {
    (void)readable;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
    const uint8_t* const end = p + n;
    // A sequence cut by the end of the last piece is finished byte by byte.
    while (npending_ > 0 && p < end) {
        pending_[npending_++] = *p++;
        char32_t u;
        if (platform::decode_utf8(pending_, static_cast<size_t>(npending_), u) >= 0) drain_pending();
    }
    while (p < end && !sink_.full) {
        if (sink_.bytes && !graphemes_.gathering()) {
            p = store_plain(p, end);
            if (p == end || sink_.full) break;
            take_back_last();  // what follows may join it
        }
        const uint8_t b = *p;
        if (b < 0x80) {
            if (b == kTab) {
                put_tab();
                ++p;
                continue;
            }
            // A run of plain bytes: each one that another plain byte follows is a whole
            // grapheme, the first aside (it may join a character before it).
            const uint8_t* const q = plain_run_end(p, end);
            if (q - p >= 3) {
                graphemes_.put(b, p, 1);
                graphemes_.flush();
                sink_.plain(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(q - p - 2));
                p = q - 1;
            }
            graphemes_.put(*p, p, 1);
            ++p;
            if (graphemes_.gathering_plain() && grapheme_ends_at(p, end)) graphemes_.flush();
            continue;
        }
        char32_t u;
        const int k = platform::decode_utf8(p, static_cast<size_t>(end - p), u);
        if (k < 0) {
            std::memcpy(pending_, p, static_cast<size_t>(end - p));
            npending_ = static_cast<int>(end - p);
            return true;
        }
        if (k == 0) {
            graphemes_.put_substitute();
            ++p;
            continue;
        }
        // The usual character of another script: one that a plain byte or a character of
        // its kind follows in this piece is a grapheme of its own, stored at once.
        if (!graphemes_.gathering()) {
            const uint8_t props = platform::unicode_data::props(u);
            if (platform::unicode_data::plain_shown(props) && grapheme_ends_at(p + k, end)) {
                graphemes_.break_here();
                sink_.grapheme(reinterpret_cast<const char*>(p), static_cast<size_t>(k), u,
                               props & platform::unicode_data::kCellsMask, true);
                p += k;
                continue;
            }
        }
        graphemes_.put(u, p, k);
        p += k;
        // A character of its kind that a plain byte or another such follows is whole: the
        // quick way goes on after it.
        if (graphemes_.gathering_plain() && grapheme_ends_at(p, end)) graphemes_.flush();
    }
    return !sink_.full;
}

bool Utf8Line::copy(const char* p, size_t n) {
    graphemes_.flush();
    sink_.plain(p, n);
    return !sink_.full && sink_.cells < sink_.cap_cells;
}

int Utf8Line::finish() {
    // The bytes of a sequence that the line's end cut short are bad, one by one.
    for (int i = 0; i < npending_; ++i) graphemes_.put_substitute();
    npending_ = 0;
    graphemes_.flush();
    return sink_.bytes ? sink_.used : sink_.cells;
}

}  // namespace text
