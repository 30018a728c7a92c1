// The screen writer: a front/back comparison of cells, rendered with terminfo strings into
// one buffer so that an update costs one write.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncurses.h>

#include "platform/terminal/screen_writer.h"

#include "platform/cp437.h"
#include "platform/unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "platform/byte_scan.h"

namespace platform {

namespace {

std::string utf8_of(wchar_t w) {
    auto u = static_cast<uint32_t>(w);
    std::string s;
    if (u < 0x80) {
        s.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (u >> 6)));
        s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xE0 | (u >> 12)));
        s.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
    return s;
}

std::string param(const std::string& cap, int a) {
    const char* s = tiparm(cap.c_str(), a);
    return s ? s : "";
}

std::string param(const std::string& cap, int a, int b) {
    const char* s = tiparm(cap.c_str(), a, b);
    return s ? s : "";
}

// One bit per cell of a row, cell x at bit x.
using RowMask = ScreenWriter::RowMask;
static_assert(kScreenW <= 128);
constexpr RowMask kWholeRow = (RowMask{1} << kScreenW) - 1;

int lowest_bit(RowMask m) {
    const auto lo = static_cast<uint64_t>(m);
    return lo != 0 ? __builtin_ctzll(lo) : 64 + __builtin_ctzll(static_cast<uint64_t>(m >> 64));
}

int highest_bit(RowMask m) {
    const auto hi = static_cast<uint64_t>(m >> 64);
    return hi != 0 ? 127 - __builtin_clzll(hi) : 63 - __builtin_clzll(static_cast<uint64_t>(m));
}

static_assert(sizeof(Cell) == 4);
static_assert(std::is_same_v<RowMask, CellMask>);

// A row's cells, copied in place: a call to memcpy costs more than the copy.
[[gnu::always_inline]] inline void copy_row(Cell* to, const Cell* from) { bytes::base::copy_cells(to, from, kScreenW); }

// The cells where a and b differ.
[[gnu::always_inline]] inline RowMask differing(const Cell* a, const Cell* b) {
    return bytes::base::differing_cells(a, b, kScreenW);
}

// The bits of a cell code that only a wide character, a grapheme of several code points or
// a right half has.
constexpr uint32_t kHalvesOrClusters = kCellWide | kCellRightHalf;
static_assert(kCellWide == kCellCluster);

// The cells that hold a wide character, a grapheme of several code points or a right half.
[[gnu::always_inline]] inline RowMask halves_or_clusters(const Cell* row) {
    return bytes::base::cells_with_bits(row, kScreenW, kHalvesOrClusters);
}

// Whether two rows hold the same cells, looked at eight cells at a time up to the first
// difference.
[[gnu::always_inline]] inline bool same_row(const Cell* a, const Cell* b) {
    return bytes::base::same_cells(a, b, kScreenW);
}

// The cells that are blank (space or code 0) in attribute attr.
[[gnu::always_inline]] inline RowMask blanks_in(const Cell* row, uint8_t attr) {
    return bytes::base::cells_either(row, kScreenW, Cell{' ', attr}, Cell{0, attr});
}

// Writes u (U+0080 up) in UTF-8 at p; returns the end.
inline char* add_utf8(char* p, uint32_t u) {
    if (u < 0x800) {
        p[0] = static_cast<char>(0xC0 | (u >> 6));
        p[1] = static_cast<char>(0x80 | (u & 0x3F));
        return p + 2;
    }
    if (u < 0x10000) {
        p[0] = static_cast<char>(0xE0 | (u >> 12));
        p[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        p[2] = static_cast<char>(0x80 | (u & 0x3F));
        return p + 3;
    }
    p[0] = static_cast<char>(0xF0 | (u >> 18));
    p[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    p[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    p[3] = static_cast<char>(0x80 | (u & 0x3F));
    return p + 4;
}

// Whether cell x of a row holds a wide character whose right half is beside it.
bool wide_pair_at(const Cell* row, int x) {
    return row[x].ch >= 0x100 && x + 1 < kScreenW && row[x + 1].ch == kCellRightHalf && is_wide_code(row[x].ch);
}

}  // namespace

void ScreenWriter::set_up(const TerminalCaps& caps, const Pen pens[256], const wchar_t glyphs[256], RowBand scrolling,
                          bool unicode) {
    caps_ = caps;
    unicode_ = unicode;
    band_.top = std::clamp(scrolling.top, 0, kScreenH);
    band_.rows = std::clamp(scrolling.rows, 0, kScreenH - band_.top);
    for (int i = 0; i < 256; ++i) {
        pens_[i] = blink_pens_[i] = bright_pens_[i] = pens[i];
        const std::string bytes = utf8_of(glyphs[i]);
        glyphs_[i].len = static_cast<uint8_t>(bytes.size());
        std::memcpy(glyphs_[i].bytes, bytes.data(), bytes.size());
    }
    expanded_ = std::make_unique<Expanded>();
    bright_ = false;
    set_erase(pens_);
    valid_ = pen_valid_ = false;
    ansi_cup_ = param(caps_.cup, 4, 6) == "\x1b[5;7H" && param(caps_.cup, 23, 78) == "\x1b[24;79H";
}

void ScreenWriter::set_bright_background_pens(const Pen pens[256]) {
    std::copy(pens, pens + 256, bright_pens_);
    if (bright_) take_pens(true);
}

// A screen of the other kind of attribute bit 7 is drawn whole with the other pens.
void ScreenWriter::take_pens(bool bright) {
    bright_ = bright;
    std::copy_n(bright ? bright_pens_ : blink_pens_, 256, pens_);
    set_erase(pens_);
    valid_ = pen_valid_ = false;
}

// How a row's blank end in each attribute is erased, on a terminal as wide as the screen
// and on a wider one.
void ScreenWriter::set_erase(const Pen pens[256]) {
    for (int a = 0; a < 256; ++a) {
        const Pen& p = pens[a];
        const bool default_colours = p.fg < 0 && p.bg < 0;
        const bool colours_right = !p.rev && (caps_.bce || default_colours);
        erase_narrow_[a] = colours_right && !caps_.el.empty() ? Erase::kToEnd : Erase::kNone;
        erase_wide_[a] = !colours_right                         ? Erase::kNone
                         : !caps_.ech.empty()                   ? Erase::kCount
                         : !caps_.el.empty() && default_colours ? Erase::kToEnd
                                                                : Erase::kNone;
    }
}

[[gnu::hot]] void ScreenWriter::move_to(int x, int y) {
    if (x == cx_ && y == cy_) return;
    const bool on_screen = x >= 0 && x < kScreenW && y >= 0 && y < kScreenH;
    if (x == 0 && y == cy_ && !caps_.cr.empty()) {
        out_.add(caps_.cr);  // the start of the row the cursor is on: one byte
    } else if (x == 0 && y == 0 && !caps_.home.empty()) {
        out_.add(caps_.home);
    } else if (ansi_cup_ && on_screen) {
        write_ansi_cup(x, y);
    } else {
        add_cup(x, y);
    }
    cx_ = x;
    cy_ = y;
}

// The cursor move of a terminal whose cup is not ANSI's, or a move off the screen.
void ScreenWriter::add_cup(int x, int y) {
    if (x >= 0 && x < kScreenW && y >= 0 && y < kScreenH) {
        // Expanding a parameterised string is slow beside the rest of an update; each place
        // is expanded once.
        std::string& c = expanded_->cup[y][x];
        if (c.empty()) c = param(caps_.cup, y, x);
        out_.add(c);
    } else {
        out_.add(param(caps_.cup, y, x));
    }
}

// ESC [ row ; column H, counted from 1, written out in place: a cache of expanded strings
// would cost a cold cache line a move.
[[gnu::hot]] void ScreenWriter::write_ansi_cup(int x, int y) {
    // The numbers 1 to 80 in decimal, two characters each, the first a blank below 10.
    static constexpr auto kDecimal = [] {
        std::array<char[2], kScreenW + 1> d{};
        for (int v = 1; v <= kScreenW; ++v) {
            d[static_cast<size_t>(v)][0] = v >= 10 ? static_cast<char>('0' + v / 10) : ' ';
            d[static_cast<size_t>(v)][1] = static_cast<char>('0' + v % 10);
        }
        return d;
    }();
    char* const b = out_.room(8);
    size_t n = 2;
    b[0] = '\x1b';
    b[1] = '[';
    const auto number = [&](int v) {
        const char* d = kDecimal[static_cast<size_t>(v)];
        b[n] = d[0];
        n += d[0] != ' ';
        b[n++] = d[1];
    };
    number(y + 1);
    b[n++] = ';';
    number(x + 1);
    b[n++] = 'H';
    out_.used(n);
}

void ScreenWriter::use(uint8_t attr) {
    if (pen_valid_ && pen_ == attr) return;
    const Pen& want = pens_[attr];
    Pen now = pen_valid_ ? pens_[pen_] : Pen{};
    // Bold, blink and reverse only go off with a full reset, which also resets the colours.
    if (!pen_valid_ || (now.bold && !want.bold) || (now.blink && !want.blink) || (now.rev && !want.rev)) {
        out_.add(caps_.sgr0);
        now = Pen{};
    }
    if (want.bold && !now.bold) out_.add(caps_.bold);
    if (want.blink && !now.blink) out_.add(caps_.blink);
    if (want.rev && !now.rev) out_.add(caps_.rev);
    // The default colours can only be had back together.
    if ((want.fg < 0 && now.fg >= 0) || (want.bg < 0 && now.bg >= 0)) {
        out_.add(caps_.op);
        now.fg = now.bg = -1;
    }
    if (want.fg >= 0 && want.fg != now.fg) add_colour(expanded_->setaf, caps_.setaf, want.fg);
    if (want.bg >= 0 && want.bg != now.bg) add_colour(expanded_->setab, caps_.setab, want.bg);
    pen_ = attr;
    pen_valid_ = true;
}

// Expanding a parameterised string is slow beside the rest of an update.
void ScreenWriter::add_colour(std::string (&cache)[256], const std::string& cap, int n) {
    if (n >= 256) {
        add_direct_colour(&cache == &expanded_->setaf, cap, n);
        return;
    }
    std::string& s = cache[n];
    if (s.empty()) s = param(cap, n);
    out_.add(s);
}

// A direct colour: the sixteen a screen uses are each expanded once.
void ScreenWriter::add_direct_colour(bool fg, const std::string& cap, int n) {
    Expanded& e = *expanded_;
    for (int i = 0; i < e.directs; ++i) {
        std::string& s = fg ? e.direct[i].setaf : e.direct[i].setab;
        if (e.direct[i].colour != n) continue;
        if (s.empty()) s = param(cap, n);
        out_.add(s);
        return;
    }
    if (e.directs < static_cast<int>(std::size(e.direct))) {
        auto& d = e.direct[e.directs++];
        d.colour = n;
        (fg ? d.setaf : d.setab) = param(cap, n);
        out_.add(fg ? d.setaf : d.setab);
        return;
    }
    out_.add(param(cap, n));
}

// The bytes that show a cell of code 256 or above; wide: it fills its right half too.
// On a terminal that shows no UTF-8, a character shows by its code page 437 stand-in, or
// as ? when it has none; a wide one's right half then shows as a blank.
[[gnu::noinline]] char* ScreenWriter::add_unicode(char* p, const Cell* row, int x) {
    const uint32_t code = row[x].ch;
    if (code == kCellRightHalf) {
        // The half of a character drawn just before it; one standing alone is a blank.
        if (unicode_ && x > 0 && wide_pair_at(row, x - 1)) return p;
        *p++ = ' ';
        return p;
    }
    if (unicode_ && is_wide_code(code) && !wide_pair_at(row, x)) {
        *p++ = ' ';  // a left half whose right half was overwritten
        return p;
    }
    unusual_ = true;
    if (!unicode_) {
        const int c = unicode_to_cp437(cell_char(code));
        const Glyph& g = glyphs_[c > 0 ? c : '?'];
        std::memcpy(p, g.bytes, g.len);
        return p + g.len;
    }
    if (code & kCellUnicode) return p + put_utf8(p, code & kCellPayload);
    const std::string_view t = cluster_text(code);
    std::memcpy(p, t.data(), t.size());
    return p + t.size();
}

int ScreenWriter::put(const Cell* row, int x, int y) {
    const Cell& c = row[x];
    const int w = unicode_ && wide_pair_at(row, x) ? 2 : 1;
    if (unicode_ && c.ch == kCellRightHalf && x > 0 && wide_pair_at(row, x - 1)) return 1;  // drawn with its left half
    const bool corner = x + w - 1 == cols_ - 1 && y == rows_ - 1;
    // Writing the last cell with automatic margins on would scroll the screen.
    if (corner && (caps_.rmam.empty() || caps_.smam.empty())) {
        if (w == 1) put_corner_by_insert(row, x, y);
        return w;
    }
    if (x != cx_ || y != cy_) move_to(x, y);
    if (!pen_valid_ || pen_ != c.attr) use(c.attr);
    if (corner) out_.add(caps_.rmam);
    char* const start = out_.room(kMostCellBytes);
    if (c.ch < 0x100) {
        const Glyph& g = glyphs_[c.ch];
        std::memcpy(start, g.bytes, g.len);
        out_.used(g.len);
    } else {
        out_.used(static_cast<size_t>(add_unicode(start, row, x) - start));
    }
    if (corner) out_.add(caps_.smam);
    // Past the last column the cursor's place depends on the terminal.
    cx_ = (x + w < cols_) ? x + w : -1;
    return w;
}

// The bottom right cell of a terminal that cannot turn its automatic margins off: written
// one cell to the left, pushed into place by inserting a character before it, and the
// cell to its left written again. Without a way to insert, it keeps what it shows.
void ScreenWriter::put_corner_by_insert(const Cell* row, int x, int y) {
    // Only code page 437's glyphs are pushed so: another script's character keeps what it shows.
    if (x < 1 || (caps_.ich1.empty() && caps_.ich.empty()) || row[x].ch >= 0x100 || row[x - 1].ch >= 0x100) return;
    move_to(x - 1, y);
    use(row[x].attr);
    const Glyph& g = glyphs_[row[x].ch];
    out_.add(g.bytes, g.len);
    cx_ = x;
    move_to(x - 1, y);
    if (!caps_.ich1.empty())
        out_.add(caps_.ich1);
    else
        out_.add(param(caps_.ich, 1));
    use(row[x - 1].attr);
    const Glyph& left = glyphs_[row[x - 1].ch];
    out_.add(left.bytes, left.len);
    cx_ = x;
}

// Cells from..to-1 of row y: one move, one pen change where the attribute changes, and the
// characters of each stretch in one append. The bottom right corner goes its own way, and
// so does a wide character that would fill it.
[[gnu::hot]] void ScreenWriter::put_run(const Cell* n, int from, int to, int y) {
    const int corner = y == rows_ - 1 ? cols_ - 1 : -1;
    // A run never starts in the right half of a character: the character is drawn whole.
    if (from > 0 && n[from].ch == kCellRightHalf && wide_pair_at(n, from - 1)) --from;
    unusual_ = false;
    int x = from;
    while (x < to) {
        if (x == corner || (x + 1 == corner && n[x].ch >= 0x100)) {
            x += put(n, x, y);
            continue;
        }
        if (x != cx_ || y != cy_) move_to(x, y);
        const uint8_t attr = n[x].attr;
        if (!pen_valid_ || pen_ != attr) use(attr);
        int k = x;
        constexpr uint32_t kWideChar = kCellUnicode | kCellWide;
        while (k < to && n[k].attr == attr && k != corner) {
            // Four bytes a cell at most: a glyph of code page 437 or one code point.
            char* const start = out_.room(4 * static_cast<size_t>(to - k));
            char* p = start;
            for (; k < to && n[k].attr == attr && k != corner; ++k) {
                const uint32_t code = n[k].ch;
                if (code < 0x100) {
                    const Glyph& g = glyphs_[code];
                    std::memcpy(p, g.bytes, sizeof g.bytes);
                    p += g.len;
                    continue;
                }
                if (!unicode_ || k + 1 == corner) break;
                if (code & kCellUnicode) {
                    // A character of one code point, whole: the usual one of another script.
                    if (code & kCellWide) {
                        if (!(k + 1 < kScreenW && n[k + 1].ch == kCellRightHalf)) break;
                        // Its right half, in the same pen, is drawn with it.
                        if (k + 1 < to && n[k + 1].attr == attr) ++k;
                        p = add_utf8(p, code & kCellPayload);
                    } else {
                        p = add_utf8(p, code & kCellPayload);
                    }
                    unusual_ = true;
                    continue;
                }
                if (code == kCellRightHalf && k > 0 && (n[k - 1].ch & kWideChar) == kWideChar) continue;  // drawn
                break;
            }
            out_.used(static_cast<size_t>(p - start));
            if (k == to || n[k].attr != attr || k == corner || k + 1 == corner) break;
            // A grapheme of several code points, a half left alone, or a terminal that shows
            // no UTF-8: the slow way.
            char* const q = out_.room(kMostCellBytes);
            out_.used(static_cast<size_t>(add_unicode(q, n, k) - q));
            ++k;
        }
        x = k;
        // Past the last column the cursor's place depends on the terminal.
        cx_ = x < cols_ ? x : -1;
    }
    // A terminal may give a character another width than the Unicode data does: after
    // one that is not code page 437's, the next move goes by the screen's coordinates.
    if (unusual_) cx_ = -1;
}

void ScreenWriter::repeat_lines(const std::string& many, const std::string& one, std::string (&cache)[kScreenH + 1],
                                int n) {
    if (!many.empty() && (n > 1 || one.empty())) {
        // Expanding a parameterised string costs more than the rest of a slide's update.
        if (n < 0 || n > kScreenH) {
            out_.add(param(many, n));
            return;
        }
        std::string& cached = cache[n];
        if (cached.empty()) cached = param(many, n);
        out_.add(cached);
    } else {
        for (int i = 0; i < n; ++i) out_.add(one);
    }
}

// Rows from..to-1 were just inserted. Where erasing fills with the current background, they
// are blank in the pen in use, and only what differs from that is drawn; otherwise they
// are drawn whole.
void ScreenWriter::inserted(int from, int to, bool stale[]) {
    const bool known = caps_.bce && pen_valid_ && !pens_[pen_].rev;
    for (int y = from; y < to; ++y) {
        if (known)
            for (Cell& c : shown_.cells[y]) c = Cell{' ', pen_};
        else
            stale[y] = true;
    }
}

// A band of rows that shows what it showed, moved up or down by whole rows, is moved on
// the terminal by deleting and inserting lines, which leave the rows outside it (the
// status row) where they are; only the rows brought in are then drawn.
[[gnu::hot]] bool ScreenWriter::scroll_band(const Screen& now, bool stale[]) {
    if ((caps_.dl.empty() && caps_.dl1.empty()) || (caps_.il.empty() && caps_.il1.empty())) return false;
    const int top = band_.top, rows = band_.rows;
    if (rows < 2) return false;
    constexpr size_t kRow = sizeof now.cells[0];
    // Compared inline, eight cells at a time, up to the first difference: rows that
    // differ mostly do so early, and a call to memcmp would cost more than the compare.
    auto same = [&](int new_row, int old_row) { return same_row(now.cells[new_row], shown_.cells[old_row]); };
    if (same(top, top)) return false;
    for (int k = 1; k <= rows / 2; ++k) {
        for (int dir : {1, -1}) {
            const int from = dir > 0 ? top : top + k;
            bool match = true;
            for (int y = from; y < from + rows - k && match; ++y) match = same(y, y + dir * k);
            if (!match) continue;
            // Inserted lines are as wide as the terminal and take the current background:
            // on a wider terminal they are inserted in the default colours.
            if (cols_ > kScreenW) {
                out_.add(caps_.sgr0);
                out_.add(caps_.op);
                pen_valid_ = false;
            }
            if (dir > 0) {
                move_to(0, top);
                repeat_lines(caps_.dl, caps_.dl1, expanded_->dl, k);
                move_to(0, top + rows - k);
                repeat_lines(caps_.il, caps_.il1, expanded_->il, k);
                std::memmove(shown_.cells[top], shown_.cells[top + k], kRow * static_cast<size_t>(rows - k));
                inserted(top + rows - k, top + rows, stale);
            } else {
                move_to(0, top + rows - k);
                repeat_lines(caps_.dl, caps_.dl1, expanded_->dl, k);
                move_to(0, top);
                repeat_lines(caps_.il, caps_.il1, expanded_->il, k);
                std::memmove(shown_.cells[top + k], shown_.cells[top], kRow * static_cast<size_t>(rows - k));
                inserted(top, top + k, stale);
            }
            cx_ = -1;  // where inserting leaves the cursor's column differs between terminals
            return true;
        }
    }
    return false;
}

[[gnu::hot]] void ScreenWriter::draw_row(const Screen& now, int y, RowMask changed) {
    const Cell* n = now.cells[y];
    // The row's blank end, erased in one go where erasing gives the right colours. On a
    // wider terminal the end of the line lies beyond the screen: only as many characters
    // as the screen has left are erased, or the line's end in the default colours.
    const uint8_t tail_attr = n[kScreenW - 1].attr;
    const Erase erase = (cols_ > kScreenW ? erase_wide_ : erase_narrow_)[tail_attr];
    const bool count_erase = erase == Erase::kCount;
    int tail = kScreenW;
    // The last changed cell written, not blank: every changed cell lies before the blank
    // end, which needs no look then.
    const int last = highest_bit(changed);
    const Cell& c = n[last];
    const bool last_written = (c.ch != ' ' && c.ch != 0) || c.attr != tail_attr;
    if (erase != Erase::kNone && !last_written) {
        const RowMask written = ~blanks_in(n, tail_attr) & kWholeRow;
        tail = written == 0 ? 0 : highest_bit(written) + 1;
    } else if (erase != Erase::kNone) {
        tail = last + 1;  // far enough for the runs; the blank end did not change
    }
    // Runs of changed cells before the tail; a gap of a few unchanged ones is cheaper to
    // write again than to jump over.
    constexpr int kLongestGap = 4;
    const RowMask before_tail = tail == 0 ? 0 : (RowMask{1} << tail) - 1;
    RowMask left = changed & before_tail;
    while (left != 0) {
        const int x = lowest_bit(left);
        int end = x;
        for (;;) {
            const RowMask from_end = ~changed & before_tail & ~((RowMask{1} << end) - 1);
            end = from_end == 0 ? tail : lowest_bit(from_end);  // the first unchanged cell
            const RowMask rest = changed & before_tail & ~((RowMask{1} << end) - 1);
            if (rest == 0) break;
            const int next = lowest_bit(rest);
            if (next - end > kLongestGap) break;
            end = next;
        }
        put_run(n, x, end, y);
        left &= ~((RowMask{1} << end) - 1);
    }
    if (tail < kScreenW && (changed >> tail) != 0) {
        move_to(tail, y);
        use(tail_attr);
        if (count_erase)
            add_ech(kScreenW - tail);
        else
            out_.add(caps_.el);
    }
}

void ScreenWriter::add_ech(int n) {
    std::string& cached = expanded_->ech[n];
    if (cached.empty()) cached = param(caps_.ech, n);
    out_.add(cached);
}

void OutBytes::grow(size_t k) {
    if (!on_heap_ && heap_cap_ >= n_ + k) {
        std::memcpy(heap_.get(), inline_, n_);  // the heap buffer of an earlier update will do
        on_heap_ = true;
        return;
    }
    const size_t cap = std::max(std::max(capacity(), heap_cap_) * 2, std::max<size_t>(n_ + k, 4096));
    std::unique_ptr<char[]> more(new char[cap]);
    if (n_ > 0) std::memcpy(more.get(), data(), n_);
    heap_ = std::move(more);
    heap_cap_ = cap;
    on_heap_ = true;
}

[[gnu::hot]] std::string_view ScreenWriter::update(const Screen& now, int cols, int rows) {
    out_.clear();
    cols_ = cols;
    rows_ = rows;
    if (now.bright_backgrounds != bright_) [[unlikely]]
        take_pens(now.bright_backgrounds);
    bool stale[kScreenH] = {};
    const bool whole = !valid_;
    if (whole) {
        out_.add(caps_.sgr0);
        out_.add(caps_.op);
        out_.add(caps_.clear);
        pen_valid_ = false;
        cx_ = cy_ = 0;
    } else {
        scroll_band(now, stale);
    }
    // Only the rows drawn are taken over: the others already show what they should.
    for (int y = 0; y < kScreenH; ++y) {
        RowMask changed = whole || stale[y] ? kWholeRow : differing(now.cells[y], shown_.cells[y]);
        if (changed == 0) continue;
        // Writing either half of a wide character changes its other half on the terminal:
        // a changed cell beside a half, or a grapheme that may be wide, that is or was there
        // draws that one too.
        if (const RowMask other = halves_or_clusters(now.cells[y]) | halves_or_clusters(shown_.cells[y]); other != 0)
            changed |= ((changed >> 1) & other) | ((changed << 1) & other & kWholeRow);
        draw_row(now, y, changed);
        copy_row(shown_.cells[y], now.cells[y]);
    }
    move_to(now.cursor_x, now.cursor_y);
    shown_.cursor_x = now.cursor_x;
    shown_.cursor_y = now.cursor_y;
    shown_.bright_backgrounds = now.bright_backgrounds;
    valid_ = true;
    return out_.view();
}

}  // namespace platform
