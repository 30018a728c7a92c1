// The console model: every rule of windows, colours, writing and keys, on cells in memory.
#include "platform/console.h"

#include "platform/unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/cp437.h"

#include "platform/byte_scan.h"
#include "platform/utf8.h"

namespace platform {

Crt CRT;

namespace {

Device* current_device = nullptr;

Cell& at(int x, int y) { return CRT.screen.cells[y - 1][x - 1]; }

// A wide character takes two cells, and the two stay together: once cells x1..x2 of row y
// were written, a character that lost one of its halves there is blanked.
[[gnu::hot]] void mend_pairs(int x1, int x2, int y) {
    Cell* const row = CRT.screen.cells[y - 1];
    // Cells copied whole (a window scrolled) may begin with a right half, or end with a
    // left half, whose other half they left behind.
    if (row[x1 - 1].ch == kCellRightHalf && !(x1 > 1 && row[x1 - 2].ch >= 0x100 && is_wide_code(row[x1 - 2].ch)))
        row[x1 - 1].ch = ' ';
    if (row[x2 - 1].ch >= 0x100 && is_wide_code(row[x2 - 1].ch) && (x2 == kScreenW || row[x2].ch != kCellRightHalf))
        row[x2 - 1].ch = ' ';
    if (x1 > 1 && row[x1 - 2].ch >= 0x100 && row[x1 - 1].ch != kCellRightHalf && is_wide_code(row[x1 - 2].ch))
        row[x1 - 2].ch = ' ';
    if (x2 < kScreenW && row[x2].ch == kCellRightHalf && !(row[x2 - 1].ch >= 0x100 && is_wide_code(row[x2 - 1].ch)))
        row[x2].ch = ' ';
}

void sync_cursor() {
    CRT.screen.cursor_x = CRT.cx - 1;
    CRT.screen.cursor_y = CRT.cy - 1;
}

[[gnu::hot]] void present() {
    // Until the program first draws, the terminal keeps showing what it showed before.
    if (!CRT.drawn) return;
    sync_cursor();
    device().present(CRT.screen);
    CRT.screen.bell = false;
    CRT.changed = false;
}

[[gnu::hot]] void note_change() {
    if (CRT.changed) return;
    CRT.changed = true;
    CRT.changed_at_ms = device().coarse_now_ms();
}

// Every console operation begins here: a screen left unshown for long is shown before
// the operation changes it further. A repaint makes a hundred calls, so the clock read is
// the cheap one, and inside a stretch of drawing from memory there is none.
[[gnu::hot]] void catch_up() {
    if (CRT.drawing_from_memory == 0 && CRT.changed && device().coarse_now_ms() - CRT.changed_at_ms > kPresentAfterMs)
        present();
}

// A paste's characters are typed into a line input up to its room; a paste anywhere else,
// and whatever does not fit, is dropped. [[gnu::cold]]: pastes are rare.
[[gnu::cold]] bool take_pasted(Key k) {
    if (k == kPasteBegin || k == kPasteEnd) {
        CRT.pasting = k == kPasteBegin;
        return true;
    }
    if (!CRT.pasting) return false;
    if (CRT.paste_room > 0 && k.ch >= 32) {
        CRT.keys.push_back(k.u != 0 ? kTypedChar | k.u : k.ch);
        ++CRT.held_keys;
        --CRT.paste_room;
    }
    return true;
}

[[gnu::hot]] void take(std::vector<Key>& ks) {
    for (Key k : ks) {
        if ((CRT.pasting || k.scan >= kPasteBegin.scan) && take_pasted(k)) continue;
        if (CRT.held_keys >= kKeyBufferKeys) continue;  // the buffer is full: the key is lost
        ++CRT.held_keys;
        if (k.u != 0) {
            CRT.keys.push_back(kTypedChar | k.u);
        } else if (k.ch != 0) {
            CRT.keys.push_back(k.ch);
        } else {
            CRT.keys.push_back(0);
            CRT.keys.push_back(k.scan);
        }
    }
    ks.clear();
}

// The keys in a run of codes, which begins with a half-read key's scan code when scan_next.
size_t keys_in(const std::deque<char32_t>& codes, bool scan_next) {
    size_t n = 0;
    for (size_t i = scan_next ? 1 : 0; i < codes.size(); ++i, ++n)
        if (codes[i] == key::EXTENDED) ++i;
    return n;
}

bool poll_now() {
    std::vector<Key>& ks = CRT.polled;
    device().poll_keys(ks, 0);
    take(ks);
    return !CRT.keys.empty();
}

void scroll_up() {
    for (int y = CRT.wy1; y < CRT.wy2; ++y)
        for (int x = CRT.wx1; x <= CRT.wx2; ++x) at(x, y) = at(x, y + 1);
    for (int x = CRT.wx1; x <= CRT.wx2; ++x) at(x, CRT.wy2) = Cell{' ', CRT.attr};
    for (int y = CRT.wy1; y <= CRT.wy2; ++y) mend_pairs(CRT.wx1, CRT.wx2, y);
    ++CRT.scrolls;
    note_change();
}

[[gnu::hot]] void line_feed() {
    if (CRT.cy < CRT.wy2) {
        ++CRT.cy;
    } else {
        scroll_up();
    }
}

[[gnu::hot]] void write_code(uint8_t c) {
    switch (c) {
        case 7:
            // The bell has no cell; it rings with the next presentation, once however many
            // were written, so a chapter full of bells rings once per screen.
            CRT.screen.bell = true;
            note_change();
            return;
        case 8:
            if (CRT.cx > CRT.wx1) --CRT.cx;
            return;
        case 10: line_feed(); return;
        case 13: CRT.cx = CRT.wx1; return;
        default:
            CRT.drawn = true;
            at(CRT.cx, CRT.cy) = Cell{c, CRT.attr};
            mend_pairs(CRT.cx, CRT.cx, CRT.cy);
            note_change();
            // The cursor wraps at once, so writing a window's bottom-right cell scrolls it.
            if (++CRT.cx > CRT.wx2) {
                CRT.cx = CRT.wx1;
                line_feed();
            }
    }
}

}  // namespace

[[gnu::hot]] DrawingFromMemory::DrawingFromMemory() {
    catch_up();
    ++CRT.drawing_from_memory;
}

[[gnu::hot]] DrawingFromMemory::~DrawingFromMemory() { --CRT.drawing_from_memory; }

Device& device() { return *current_device; }
void set_device(Device* d) { current_device = d; }

void console_start() {
    CRT.wx1 = 1;
    CRT.wy1 = 1;
    CRT.wx2 = kScreenW;
    CRT.wy2 = kScreenH;
    CRT.cx = CRT.cy = 1;
    CRT.attr = 0x07;
    for (auto& row : CRT.screen.cells)
        for (auto& c : row) c = Cell{' ', 0x07};
    CRT.screen.bright_backgrounds = false;
    CRT.drawn = false;
    sync_cursor();
}

void WINDOW(int x1, int y1, int x2, int y2) {
    catch_up();
    if (x1 > x2 || y1 > y2 || x1 < 1 || y1 < 1 || x2 > kScreenW || y2 > kScreenH) return;
    CRT.wx1 = x1;
    CRT.wy1 = y1;
    CRT.wx2 = x2;
    CRT.wy2 = y2;
    CRT.cx = x1;
    CRT.cy = y1;
}

[[gnu::hot]] WindPos WINDMIN() { return WindPos{static_cast<uint8_t>(CRT.wx1 - 1), static_cast<uint8_t>(CRT.wy1 - 1)}; }
[[gnu::hot]] WindPos WINDMAX() { return WindPos{static_cast<uint8_t>(CRT.wx2 - 1), static_cast<uint8_t>(CRT.wy2 - 1)}; }

[[gnu::hot]] void CLRSCR() {
    catch_up();
    CRT.drawn = true;
    const int width = CRT.wx2 - CRT.wx1 + 1;
    const Cell blank{' ', CRT.attr};
    // Filled in place, eight cells a store: a call to memcpy a row costs more than the
    // fill, and its code lies on a page of its own.
    // A window as wide as the screen has no neighbour whose half the fill could have cut.
    const bool mend = width < kScreenW;
    for (int y = CRT.wy1; y <= CRT.wy2; ++y) {
        bytes::base::fill_cells(&at(CRT.wx1, y), static_cast<size_t>(width), blank);
        if (mend) mend_pairs(CRT.wx1, CRT.wx2, y);
    }
    note_change();
    CRT.cx = CRT.wx1;
    CRT.cy = CRT.wy1;
}

void GOTOXY(int x, int y) {
    catch_up();
    int nx = CRT.wx1 + x - 1, ny = CRT.wy1 + y - 1;
    if (x < 1 || y < 1 || nx > CRT.wx2 || ny > CRT.wy2) return;
    CRT.cx = nx;
    CRT.cy = ny;
}

[[gnu::hot]] int where_x() { return CRT.cx - CRT.wx1 + 1; }
int WHEREY() { return CRT.cy - CRT.wy1 + 1; }

[[gnu::hot]] void TEXTCOLOR(int c) {
    catch_up();
    c &= 0xff;
    // A colour above 15 blinks: the system makes text blink by adding 128.
    uint8_t blink = c > 15 ? 0x80 : 0;
    CRT.attr = static_cast<uint8_t>((CRT.attr & 0x70) | (c & 0x0f) | blink);
}

[[gnu::hot]] void TEXTBACKGROUND(int c) {
    catch_up();
    CRT.attr = static_cast<uint8_t>((CRT.attr & 0x8f) | ((c & 0x07) << 4));
}

[[gnu::hot]] void write_text(uint8_t c) {
    catch_up();
    write_code(c);
}

[[gnu::hot]] void write_text(std::string_view s) {
    catch_up();
    size_t i = 0;
    while (i < s.size()) {
        // A run of characters that stays inside the row needs no wrap or control test each.
        // Stored as they are tested, in one pass.
        const size_t room =
            std::min(static_cast<size_t>(CRT.wx2 - CRT.cx), s.size() - i);  // cells before the last column
        constexpr uint16_t kControls = 1u << 7 | 1u << 8 | 1u << 10 | 1u << 13;
        Cell* const row = &at(CRT.cx, CRT.cy);
        const uint8_t attr = CRT.attr;
        const size_t n = bytes::base::cells_of_bytes(row, s.data() + i, room, attr, kControls);
        if (n > 0) {
            CRT.drawn = true;
            note_change();
            mend_pairs(CRT.cx, CRT.cx + static_cast<int>(n) - 1, CRT.cy);
            CRT.cx += static_cast<int>(n);
            i += n;
        }
        if (i < s.size()) write_code(static_cast<uint8_t>(s[i++]));  // the last column, or a control code
    }
}

[[gnu::hot]] void write_line(std::string_view s) {
    write_text(s);
    write_code(13);
    write_code(10);
}

void write_last_cell(uint8_t c) {
    catch_up();
    at(CRT.cx, CRT.cy) = Cell{c, CRT.attr};
    mend_pairs(CRT.cx, CRT.cx, CRT.cy);
    note_change();
}

void write_cells(const uint8_t* chars, const uint8_t* attrs, int n) {
    catch_up();
    CRT.drawn = true;
    const int k = std::min(n, CRT.wx2 - CRT.cx + 1);
    Cell* const row = &at(CRT.cx, CRT.cy);
    for (int i = 0; i < k; ++i) row[i] = Cell{chars[i], attrs ? attrs[i] : CRT.attr};
    if (k > 0) mend_pairs(CRT.cx, CRT.cx + k - 1, CRT.cy);
    note_change();
    CRT.cx = CRT.wx1;
    if (CRT.cy < CRT.wy2) ++CRT.cy;
}

void set_bright_backgrounds(bool on) {
    catch_up();
    if (CRT.screen.bright_backgrounds == on) return;
    CRT.screen.bright_backgrounds = on;
    note_change();
}

namespace {

// A character of one cell or two at the cursor. One of two cells that finds room for only
// one before the window's edge leaves that cell blank and goes to the next row.
void put_char_cell(uint32_t code, int cells) {
    CRT.drawn = true;
    if (cells == 2 && CRT.cx == CRT.wx2) {
        if (CRT.wx1 == CRT.wx2) {
            code = ' ';  // a window one cell wide has no room for it at all
            cells = 1;
        } else {
            write_code(' ');
        }
    }
    at(CRT.cx, CRT.cy) = Cell{code, CRT.attr};
    if (cells == 2) at(CRT.cx + 1, CRT.cy) = Cell{kCellRightHalf, CRT.attr};
    mend_pairs(CRT.cx, CRT.cx + cells - 1, CRT.cy);
    note_change();
    CRT.cx += cells;
    if (CRT.cx > CRT.wx2) {
        CRT.cx = CRT.wx1;
        line_feed();
    }
}

// Whether the text from p on begins with what no character joins: its end, a plain byte,
// a bad byte or a character shown as itself that breaks graphemes against its kind.
[[gnu::hot]] bool ends_grapheme(const uint8_t* p, const uint8_t* end) {
    if (p == end || *p < 0x80) return true;
    char32_t v;
    const int n = decode_utf8(p, static_cast<size_t>(end - p), v);
    return n <= 0 || unicode_data::plain_shown(unicode_data::props(v));
}

// Writes the graphemes of a UTF-8 text as they are found.
struct ConsoleGraphemes {
    void grapheme(const char* bytes, size_t n, char32_t first, int cells, bool single) {
        if (single && first < 0x80) {
            write_code(static_cast<uint8_t>(first));  // as write_text: the console's control codes act
            return;
        }
        put_char_cell(cell_code(bytes, n, first, single), cells);
    }
};

}  // namespace

void write_utf8_in_place(std::string_view s) {
    catch_up();
    struct First {
        uint32_t code = 0;
        int cells = 0;
        void grapheme(const char* bytes, size_t n, char32_t first, int c, bool single) {
            if (cells == 0) {
                code = cell_code(bytes, n, first, single);
                cells = c;
            }
        }
    } first;
    ShownGraphemes<First> g(first);
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    for (size_t i = 0; i < s.size() && first.cells == 0;) {
        char32_t u;
        const int n = decode_utf8(p + i, s.size() - i, u);
        if (n <= 0) {
            g.put_substitute();
            ++i;
        } else {
            g.put(u, p + i, n);
            i += static_cast<size_t>(n);
        }
    }
    g.flush();
    if (first.cells == 0) return;
    if (first.cells == 2 && CRT.cx == CRT.wx2) first = {' ', 1};
    CRT.drawn = true;
    at(CRT.cx, CRT.cy) = Cell{first.code, CRT.attr};
    if (first.cells == 2) at(CRT.cx + 1, CRT.cy) = Cell{kCellRightHalf, CRT.attr};
    mend_pairs(CRT.cx, CRT.cx + first.cells - 1, CRT.cy);
    note_change();
}

namespace {

// The last character write_plain_cells wrote: its bytes in the text and its cells.
struct Written {
    const uint8_t* at = nullptr;
    int bytes = 0, cells = 0;
    char32_t u = 0;
};

// Writes from p on, the quick way, printable bytes and characters shown as themselves that
// break graphemes against each other, while they stay before the window's last column (the
// wrap is the general way's); returns where it stopped.
[[gnu::hot]] const uint8_t* write_plain_cells(const uint8_t* p, const uint8_t* end, Written& last) {
    const uint8_t* const plane = unicode_data::first_plane();
    const uint64_t* const two = unicode_data::two_byte_plain();
    Cell* const row = &at(CRT.cx, CRT.cy);
    const int room = CRT.wx2 - CRT.cx;  // cells before the last column
    const uint8_t attr = CRT.attr;
    int x = 0;
    while (p < end) {
        const uint8_t b = *p;
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F || x >= room) break;
            row[x] = Cell{b, attr};
            last = {p, 1, 1, b};
            ++x;
            ++p;
            continue;
        }
        // The usual character of two bytes, of one cell: told by one bit.
        if (utf8::two_byte_char(p, static_cast<size_t>(end - p)) && (two[b - 0xC0] >> (p[1] & 0x3F) & 1) != 0) {
            if (x >= room) break;
            const auto u = static_cast<char32_t>((b & 0x1F) << 6 | (p[1] & 0x3F));
            row[x] = Cell{kCellUnicode | u, attr};
            last = {p, 2, 1, u};
            ++x;
            p += 2;
            continue;
        }
        // Characters of the first plane: the usual three bytes told at once, the others
        // through the one validator.
        char32_t u;
        int k = 3;
        if (!utf8::usual_three(p, static_cast<size_t>(end - p), u)) {
            const utf8::Step step = utf8::decode(p, static_cast<size_t>(end - p));
            if (step.kind != utf8::Step::kChar || step.u >= 0x10000) break;
            u = step.u;
            k = step.len;
        }
        const uint8_t props = plane[u];
        const int w = props & unicode_data::kCellsMask;
        if (!unicode_data::plain_shown(props) || x + w > room) break;
        row[x] = Cell{single_code(u, props), attr};
        if (w == 2) row[x + 1] = Cell{kCellRightHalf, attr};
        last = {p, k, w, u};
        x += w;
        p += k;
    }
    if (x > 0) {
        CRT.drawn = true;
        mend_pairs(CRT.cx, CRT.cx + x - 1, CRT.cy);
        note_change();
        CRT.cx += x;
    }
    return p;
}

}  // namespace

[[gnu::hot]] void write_utf8(std::string_view s) {
    catch_up();
    ConsoleGraphemes sink;
    ShownGraphemes<ConsoleGraphemes> g(sink);
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const uint8_t* const end = p + s.size();
    while (p < end) {
        if (!g.gathering()) {
            Written last;
            p = write_plain_cells(p, end, last);
            if (p == end) break;
            // A character that may join the last one written takes it back to be gathered
            // with it, in the same cells.
            if (last.cells > 0 && *p >= 0x80) {
                CRT.cx -= last.cells;
                g.put(last.u, last.at, last.bytes);
            }
        }
        char32_t u;
        const int n = decode_utf8(p, static_cast<size_t>(end - p), u);
        if (n <= 0) {
            g.put_substitute();
            ++p;
            continue;
        }
        g.put(u, p, n);
        p += n;
        // A character of its kind that a plain byte or another such follows is whole: the
        // quick way goes on after it.
        if (g.gathering_plain() && ends_grapheme(p, end)) g.flush();
    }
    g.flush();
}

namespace {

[[gnu::hot]] char32_t next_code() {
    catch_up();
    // Keys already typed are no wait: the screen is shown only when the reader must type.
    if (CRT.keys.empty() && !poll_now()) {
        present();
        std::vector<Key>& ks = CRT.polled;
        while (CRT.keys.empty()) {
            device().poll_keys(ks, -1);
            take(ks);
        }
    }
    const char32_t k = CRT.keys.front();
    CRT.keys.pop_front();
    // The key leaves the buffer with its first code; an extended key's scan code follows.
    if (CRT.scan_next) {
        CRT.scan_next = false;
    } else {
        --CRT.held_keys;
        CRT.scan_next = k == key::EXTENDED;
    }
    return k;
}

}  // namespace

[[gnu::hot]] uint8_t READKEY() {
    const char32_t k = next_code();
    return k & kTypedChar ? key::NOT_CP437 : static_cast<uint8_t>(k);
}

char32_t read_key_char() {
    const char32_t k = next_code();
    if (k & kTypedChar) return k & ~kTypedChar;
    return k < 127 ? k : cp437_to_unicode(static_cast<uint8_t>(k));
}

bool KEYPRESSED() {
    catch_up();
    if (!CRT.keys.empty()) return true;
    if (poll_now()) return true;
    present();
    return false;
}

bool key_waiting() {
    catch_up();
    return !CRT.keys.empty() || poll_now();
}

namespace {

// The characters of a typed line, where each of its graphemes begins.
std::vector<size_t> grapheme_starts(const std::u32string& line) {
    std::vector<size_t> starts;
    GraphemeBreaks breaks;
    for (size_t i = 0; i < line.size(); ++i)
        if (breaks.starts_new(line[i])) starts.push_back(i);
    return starts;
}

// A typed character CP437 has a glyph for, echoed as that one cell as ever; 0 for another.
uint8_t cp437_echo(char32_t u) {
    const int code = u < 128 ? static_cast<int>(u) : unicode_to_cp437(u);
    return code >= 32 ? static_cast<uint8_t>(code) : 0;
}

std::string utf8_of(std::u32string_view line) {
    std::string out;
    for (char32_t u : line) append_utf8(out, u);
    return out;
}

// The cells a typed grapheme's echo takes.
int echo_cells(std::u32string_view g) {
    if (g.size() == 1 && cp437_echo(g[0]) != 0) return 1;
    return text_cells(utf8_of(g));
}

// Echoes a typed grapheme at the cursor: a lone character CP437 has by its code, any other
// grapheme as itself.
void write_echo(std::u32string_view g) {
    if (g.size() == 1 && cp437_echo(g[0]) != 0) {
        write_text(cp437_echo(g[0]));
    } else {
        write_utf8(utf8_of(g));
    }
}

}  // namespace

// The typed line's echo, grapheme by grapheme, so that each can be taken back wherever
// the window's wrap and scroll put it: where each began, and the rows its echo scrolled
// out of the window, which come back when it is erased.
class TypedEcho {
public:
    // Echoes g at the cursor as the grapheme after the others.
    void place(std::u32string_view g) {
        catch_up();
        const int rows = std::min(kSavedRows, CRT.wy2 - CRT.wy1 + 1);
        Start start{CRT.cx, CRT.cy, gone_.size()};
        std::array<Row, kSavedRows> top;
        for (int r = 0; r < rows; ++r) top[static_cast<size_t>(r)] = row(CRT.wy1 + r);
        const uint64_t scrolls = CRT.scrolls;
        write_echo(g);
        const uint64_t scrolled = CRT.scrolls - scrolls;
        for (uint64_t r = 0; r < scrolled; ++r) gone_.push_back(r < static_cast<uint64_t>(rows) ? top[r] : blank_row());
        starts_.push_back(start);
    }
    // Takes the last grapheme's echo back: the rows it scrolled away return, its cells are
    // blanked and the cursor stands where it began, as before it was typed.
    void take_back() {
        catch_up();
        const Start start = starts_.back();
        starts_.pop_back();
        int below = 0;  // rows the cursor went down with the window's rows
        while (gone_.size() > start.gone) {
            scroll_down(gone_.back());
            gone_.pop_back();
            ++below;
        }
        const int width = CRT.wx2 - CRT.wx1 + 1;
        const int end = (CRT.cy + below - CRT.wy1) * width + (CRT.cx - CRT.wx1);
        for (int k = (start.y - CRT.wy1) * width + (start.x - CRT.wx1); k < end; ++k) {
            const int y = CRT.wy1 + k / width;
            if (y > CRT.wy2) break;
            at(CRT.wx1 + k % width, y) = Cell{' ', CRT.attr};
        }
        for (int y = start.y; y <= std::min(CRT.wy2, CRT.cy + below); ++y) mend_pairs(CRT.wx1, CRT.wx2, y);
        CRT.drawn = true;
        note_change();
        CRT.cx = start.x;
        CRT.cy = start.y;
    }

private:
    // A wide grapheme at a row's last cell wraps twice in a window two cells wide.
    static constexpr int kSavedRows = 2;
    using Row = std::array<Cell, kScreenW>;  // a window's row, from its first column
    struct Start {
        int x, y;     // where the echo began
        size_t gone;  // rows scrolled away before it
    };
    std::vector<Start> starts_;
    std::vector<Row> gone_;

    static Row blank_row() {
        Row r;
        r.fill(Cell{' ', CRT.attr});
        return r;
    }
    static Row row(int y) {
        Row r{};
        for (int x = CRT.wx1; x <= CRT.wx2; ++x) r[static_cast<size_t>(x - CRT.wx1)] = at(x, y);
        return r;
    }
    // The window's rows go down one, the bottom one off, and r comes back on top.
    static void scroll_down(const Row& r) {
        for (int y = CRT.wy2; y > CRT.wy1; --y)
            for (int x = CRT.wx1; x <= CRT.wx2; ++x) at(x, y) = at(x, y - 1);
        for (int x = CRT.wx1; x <= CRT.wx2; ++x) at(x, CRT.wy1) = r[static_cast<size_t>(x - CRT.wx1)];
        for (int y = CRT.wy1; y <= CRT.wy2; ++y) mend_pairs(CRT.wx1, CRT.wx2, y);
        --CRT.scrolls;
    }
};

std::string read_typed_line() {
    constexpr size_t kMax = 126;  // characters, and cells of their echo
    std::u32string line;
    std::vector<int> cells;  // the cells of each grapheme's echo
    int used = 0;            // their sum
    TypedEcho shown;
    auto last_grapheme = [&] { return std::u32string_view(line).substr(grapheme_starts(line).back()); };
    // Whether the character found room.
    auto echo = [&](char32_t u) {
        if (line.size() >= kMax) return false;
        line.push_back(u);
        const std::u32string_view g = last_grapheme();
        const int now = echo_cells(g);
        const int before = g.size() == 1 ? 0 : cells.back();
        if (used - before + now > static_cast<int>(kMax)) {
            line.pop_back();
            return false;
        }
        if (g.size() == 1) {
            cells.push_back(now);
        } else {
            // A character joined to the grapheme before it: the grapheme is written again.
            shown.take_back();
            cells.back() = now;
        }
        used += now - before;
        shown.place(g);
        return true;
    };
    auto erase_last = [&] {
        if (line.empty()) return;
        line.resize(grapheme_starts(line).back());
        used -= cells.back();
        cells.pop_back();
        shown.take_back();
    };
    for (;;) {
        // Text pasted while the line waits is typed into it, up to its room.
        CRT.paste_room = kMax - line.size();
        const char32_t k = read_key_char();
        CRT.paste_room = 0;
        if (k == key::EXTENDED) {
            READKEY();  // an extended key does nothing here, its scan code included
            continue;
        }
        switch (k) {
            case key::ENTER:
                CRT.last_line = line;
                write_line();
                return utf8_of(line);
            case key::BACKSPACE:
            case key::CTRL_S: erase_last(); break;
            case key::ESC:
            case key::CTRL_A:
                while (!line.empty()) erase_last();
                break;
            case key::CTRL_D:  // brings back one character of the line typed before
                if (line.size() < CRT.last_line.size()) echo(CRT.last_line[line.size()]);
                break;
            case key::CTRL_F:  // brings back all of the rest
                while (line.size() < CRT.last_line.size() && echo(CRT.last_line[line.size()])) {
                }
                break;
            default:
                if (k >= 32) echo(k);
                break;
        }
    }
}

std::deque<char32_t> take_typed_keys() {
    catch_up();
    poll_now();
    std::deque<char32_t> typed;
    typed.swap(CRT.keys);
    CRT.held_keys = 0;
    return typed;
}

void put_back_keys(const std::deque<char32_t>& keys) {
    CRT.keys.insert(CRT.keys.begin(), keys.begin(), keys.end());
    CRT.held_keys = keys_in(CRT.keys, CRT.scan_next);
}

void show_screen() { present(); }

void show_before_work() {
    if (CRT.changed) present();
}

void SOUND(unsigned hz) {
    catch_up();
    device().tone(hz);
}
void NOSOUND() {
    catch_up();
    device().tone(0);
}

void DELAY(unsigned ms) {
    present();
    device().sleep_ms(ms);
}

}  // namespace platform
