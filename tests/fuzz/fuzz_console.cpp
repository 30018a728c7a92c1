// Fuzz target: the console under any sequence of window, cursor, colour, write and
// line-input calls with time passing between them, against a small model of the 80x25
// rules written here cell by cell; the whole screen, the cursor, the window and the
// colours agree after every call, and so do the screens presented and the bells rung.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/unicode.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_device.h"

namespace {

using namespace platform;
using namespace text;

constexpr int kW = 80, kH = 25;
constexpr size_t kLineMax = 126;  // characters of a typed line, and cells of its echo

// The C library's width of a character, in a UTF-8 locale.
int c_width(char32_t u) {
    static const bool locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)locale;
    return wcwidth(static_cast<wchar_t>(u));
}

// The console rules: a window, a cursor in screen coordinates from 1, an attribute; and
// when the screen is shown: at a wait, and at the first call once it has been changed and
// left unshown for longer than kPresentAfterMs, but never before anything is drawn. Code 7
// rings the bell with the next screen shown, once however many came.
struct Model {
    Cell cells[kH][kW];
    bool wide[kH][kW] = {};  // the cell holds a character of two cells, the next its right half
    int x1 = 1, y1 = 1, x2 = kW, y2 = kH;
    int x = 1, y = 1;
    uint8_t attr = 0x07;
    std::u32string previous_line;

    int scrolled = 0;  // rows the window scrolled up
    uint64_t now = 0;
    bool drawn = false, changed = false, bell = false;
    uint64_t changed_at = 0;
    unsigned presents = 0, bells = 0;
    Cell shown[kH][kW];
    int shown_x = 0, shown_y = 0;

    Model() {
        for (auto& row : cells)
            for (auto& c : row) c = Cell{' ', 0x07};
    }
    void note() {
        if (!changed) changed = true, changed_at = now;
    }
    void present() {
        if (!drawn) return;
        ++presents;
        bells += bell;
        bell = changed = false;
        std::memcpy(shown, cells, sizeof cells);
        shown_x = x - 1, shown_y = y - 1;
    }
    void catch_up() {
        if (changed && now - changed_at > kPresentAfterMs) present();
    }
    Cell& at(int cx, int cy) { return cells[cy - 1][cx - 1]; }
    void set(int cx, int cy, Cell c, bool two = false) {
        at(cx, cy) = c;
        wide[cy - 1][cx - 1] = two;
    }
    // The two cells of a wide character stay together: a half left alone is blanked.
    void mend(int cy) {
        Cell* row = cells[cy - 1];
        bool* w = wide[cy - 1];
        for (int c = 0; c < kW; ++c) {
            if (w[c] && (c + 1 == kW || row[c + 1].ch != kCellRightHalf)) w[c] = false, row[c].ch = ' ';
            if (row[c].ch == kCellRightHalf && (c == 0 || !w[c - 1])) row[c].ch = ' ';
        }
    }
    void window(int a, int b, int c, int d) {
        if (a < 1 || b < 1 || a > c || b > d || c > kW || d > kH) return;
        x1 = a, y1 = b, x2 = c, y2 = d;
        x = a, y = b;
    }
    void clear() {
        for (int r = y1; r <= y2; ++r)
            for (int c = x1; c <= x2; ++c) set(c, r, Cell{' ', attr});
        for (int r = y1; r <= y2; ++r) mend(r);
        x = x1, y = y1;
        drawn = true;
        note();
    }
    void go(int cx, int cy) {
        if (cx < 1 || cy < 1 || x1 + cx - 1 > x2 || y1 + cy - 1 > y2) return;
        x = x1 + cx - 1, y = y1 + cy - 1;
    }
    void colour(int c) {
        c &= 0xff;
        attr = static_cast<uint8_t>((attr & 0x70) | (c % 16) | (c > 15 ? 0x80 : 0));
    }
    void background(int c) { attr = static_cast<uint8_t>((attr & 0x8f) | ((c % 8) << 4)); }
    void down() {
        if (y < y2) {
            ++y;
            return;
        }
        for (int r = y1; r < y2; ++r)
            for (int c = x1; c <= x2; ++c) set(c, r, at(c, r + 1), wide[r][c - 1]);
        for (int c = x1; c <= x2; ++c) set(c, y2, Cell{' ', attr});
        for (int r = y1; r <= y2; ++r) mend(r);
        ++scrolled;
        note();
    }
    void put(uint8_t ch) {
        if (ch == 7) {
            bell = true;
            note();
            return;
        }
        if (ch == 8) {
            if (x > x1) --x;
            return;
        }
        if (ch == 10) return down();
        if (ch == 13) {
            x = x1;
            return;
        }
        set(x, y, Cell{ch, attr});
        mend(y);
        drawn = true;
        note();
        if (++x > x2) {
            x = x1;
            down();
        }
    }
    // A character of one cell or two by its cell code; one of two at the window's last
    // column leaves it blank and goes to the next row.
    void put_cells(uint32_t code, int n) {
        if (n == 2 && x == x2) {
            if (x1 == x2) {
                code = ' ', n = 1;
            } else {
                put(' ');
            }
        }
        set(x, y, Cell{code, attr}, n == 2);
        if (n == 2) set(x + 1, y, Cell{kCellRightHalf, attr});
        mend(y);
        drawn = true;
        note();
        x += n;
        if (x > x2) {
            x = x1;
            down();
        }
    }
    static bool is_mark(char32_t u) { return u >= 0x300 && u <= 0x36f; }
    // The echo of a typed grapheme: a lone character CP437 has is its code; another lone
    // character is itself, in the cells wcwidth gives; a character with marks is their
    // cluster, in the cells of the character; marks with none before them stand on a
    // dotted circle.
    static std::pair<uint32_t, int> echo_of(std::u32string g) {
        if (g.size() == 1 && !is_mark(g[0])) {
            const int code = g[0] < 128 ? static_cast<int>(g[0]) : unicode_to_cp437(g[0]);
            if (code >= 32) return {static_cast<uint32_t>(code), 1};
            const int w = c_width(g[0]);
            return {kCellUnicode | g[0] | (w == 2 ? kCellWide : 0), w};
        }
        if (is_mark(g[0])) g.insert(g.begin(), char32_t{0x25CC});
        const std::string bytes = utf8(g);
        return {cell_code(bytes.data(), bytes.size(), g[0], false), g[0] < 0x80 ? 1 : c_width(g[0])};
    }
    // Line input over keys that come in batches, the last ending with Enter; the text
    // typed, in UTF-8. A CP437 code is typed as its glyph; a combining mark (U+0300 to
    // U+036F, the only ones typed here) belongs to the character before it, so the echo of
    // that character is written again with it, and Backspace takes it off with that
    // character; every other character is echoed in the cells of echo_of, and the echo of a
    // line takes at most kLineMax cells. A batch is typed keys, of which the key buffer
    // keeps the first 15, or a paste, of which the characters from a space up are typed
    // while the line has room. Each key read and each echo is a console call of its own;
    // the screen is shown at the wait for each batch, the first one's shown by the caller.
    struct Batch {
        std::vector<Key> keys;
        bool pasted;
    };
    // Backspace leaves the screen as it was before the grapheme's echo, but for the cells
    // written since, which are blanks.
    struct Echo {
        Cell cells[kH][kW];
        bool wide[kH][kW];
        int x, y, scrolled;
        int reached;  // how far echoes went since, in cells from the window's start as it stood
    };
    int reach(const Echo& e) const { return (y + scrolled - e.scrolled - y1) * (x2 - x1 + 1) + (x - x1); }
    void echo_begins(std::vector<Echo>& echoes) {
        echoes.emplace_back();
        Echo& e = echoes.back();
        std::memcpy(e.cells, cells, sizeof cells);
        std::memcpy(e.wide, wide, sizeof wide);
        e.x = x, e.y = y, e.scrolled = scrolled;
        e.reached = reach(e);
    }
    void echo_ended(std::vector<Echo>& echoes) {
        for (Echo& e : echoes) e.reached = std::max(e.reached, reach(e));
    }
    void take_back(std::vector<Echo>& echoes) {
        catch_up();
        const Echo& e = echoes.back();
        std::memcpy(cells, e.cells, sizeof cells);
        std::memcpy(wide, e.wide, sizeof wide);
        const int width = x2 - x1 + 1;
        for (int k = (e.y - y1) * width + (e.x - x1); k < e.reached && y1 + k / width <= y2; ++k)
            set(x1 + k % width, y1 + k / width, Cell{' ', attr});
        for (int r = y1; r <= y2; ++r) mend(r);
        x = e.x, y = e.y, scrolled = e.scrolled;
        drawn = true;
        note();
        echoes.pop_back();
    }

    std::string line_input(const std::vector<Batch>& batches) {
        std::u32string line;
        std::vector<std::pair<size_t, int>> graphemes;  // where each begins in the line, its cells
        std::vector<Echo> echoes;                       // of each grapheme
        int used = 0;
        auto echo_char = [&](char32_t u) {
            if (line.size() >= kLineMax) return false;
            // A mark belongs to the grapheme before it, whose cells are written again.
            const bool joins = is_mark(u) && !line.empty();
            const size_t start = joins ? graphemes.back().first : line.size();
            const int before = joins ? graphemes.back().second : 0;
            const auto [code, n] = echo_of(line.substr(start) + u);
            if (used - before + n > static_cast<int>(kLineMax)) return false;
            line.push_back(u);
            used += n - before;
            if (joins) {
                graphemes.back().second = n;
                take_back(echoes);  // written again with the mark
            } else {
                graphemes.emplace_back(start, n);
            }
            catch_up();
            echo_begins(echoes);
            if (code < 0x100) {
                put(static_cast<uint8_t>(code));
            } else {
                put_cells(code, n);
            }
            echo_ended(echoes);
            return true;
        };
        auto erase = [&] {
            if (line.empty()) return;
            const auto [start, n] = graphemes.back();
            graphemes.pop_back();
            line.resize(start);
            used -= n;
            take_back(echoes);
        };
        bool first = true;
        for (const Batch& b : batches) {
            std::vector<Key> keys;
            if (b.pasted) {
                size_t room = kLineMax - line.size();
                for (Key k : b.keys)
                    if (k.ch >= 32 && room > 0) keys.push_back(k), --room;
            } else {
                keys.assign(b.keys.begin(), b.keys.begin() + static_cast<long>(std::min<size_t>(b.keys.size(), 15)));
            }
            // A batch that brings no key leaves the program in the same wait.
            for (size_t i = 0; i < keys.size(); ++i) {
                const Key k = keys[i];
                if (!first) catch_up();           // the first key's reading began the call
                if (!first && i == 0) present();  // the key buffer ran empty: the wait for this batch
                first = false;
                if (k.ch == 0) continue;
                if (k.u != 0) {
                    echo_char(k.u);
                    continue;
                }
                if (k.ch == 13) {
                    previous_line = line;
                    catch_up();
                    put(13), put(10);
                    return utf8(line);
                }
                if (k.ch == 8 || k.ch == 19)
                    erase();
                else if (k.ch == 27 || k.ch == 1)
                    while (!line.empty()) erase();
                else if (k.ch == 4) {
                    if (line.size() < previous_line.size()) echo_char(previous_line[line.size()]);
                } else if (k.ch == 6) {
                    while (line.size() < previous_line.size() && echo_char(previous_line[line.size()])) {
                    }
                } else if (k.ch >= 32) {
                    echo_char(k.ch < 127 ? k.ch : cp437_to_unicode(k.ch));
                }
            }
        }
        return utf8(line);
    }

    static std::string utf8(const std::u32string& line) {
        std::string out;
        for (char32_t u : line) {
            if (u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x800) {
                out += static_cast<char>(0xC0 | u >> 6);
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | u >> 12);
                out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        return out;
    }
};

std::string describe(int step, uint8_t op) { return "step " + std::to_string(step) + " op " + std::to_string(op); }

void compare(const Model& m, const testing_platform::TestDevice& dev, const std::string& at) {
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
            const Cell got = CRT.screen.cells[r][c], want = m.cells[r][c];
            FUZZ_CHECK(got == want, at + ": cell " + std::to_string(c + 1) + "," + std::to_string(r + 1) + " is " +
                                        std::to_string(got.ch) + "/" + std::to_string(got.attr) + ", model " +
                                        std::to_string(want.ch) + "/" + std::to_string(want.attr));
        }
    FUZZ_CHECK(CRT.cx == m.x && CRT.cy == m.y, at + ": cursor " + std::to_string(CRT.cx) + "," +
                                                   std::to_string(CRT.cy) + " model " + std::to_string(m.x) + "," +
                                                   std::to_string(m.y));
    FUZZ_CHECK(where_x() == m.x - m.x1 + 1 && WHEREY() == m.y - m.y1 + 1, at + ": where_x/WHEREY");
    FUZZ_CHECK(WINDMIN().x == m.x1 - 1 && WINDMIN().y == m.y1 - 1 && WINDMAX().x == m.x2 - 1 && WINDMAX().y == m.y2 - 1,
               at + ": window");
    FUZZ_CHECK(CRT.attr == m.attr, at + ": attribute " + std::to_string(CRT.attr) + " model " + std::to_string(m.attr));
    FUZZ_CHECK(dev.presents == m.presents && dev.bells == m.bells,
               at + ": shown " + std::to_string(dev.presents) + " times with " + std::to_string(dev.bells) +
                   " bells, model " + std::to_string(m.presents) + " with " + std::to_string(m.bells));
    if (m.presents == 0) return;
    FUZZ_CHECK(std::memcmp(dev.shown.cells, m.shown, sizeof m.shown) == 0, at + ": the screen shown differs");
    FUZZ_CHECK(dev.shown.cursor_x == m.shown_x && dev.shown.cursor_y == m.shown_y, at + ": the cursor shown differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices in(data, size);
    testing_platform::TestDevice dev;
    testing_platform::reset_system(dev);
    Model m;
    for (int step = 0; step < 400 && in.left() > 0; ++step) {
        const uint8_t op = in.byte() % 11;
        // Every call but the passing of time begins by showing a screen left unshown too long.
        if (op != 10) m.catch_up();
        switch (op) {
            case 0: {
                // Mostly windows that exist, sometimes ones that do not.
                const bool any = in.byte() < 32;
                int a = any ? in.byte() % 90 : in.range(1, kW), b = any ? in.byte() % 30 : in.range(1, kH);
                int c = any ? in.byte() % 90 : in.range(a, kW), d = any ? in.byte() % 30 : in.range(b, kH);
                WINDOW(a, b, c, d);
                m.window(a, b, c, d);
                break;
            }
            case 1: {
                const int cx = in.byte() % 90, cy = in.byte() % 30;
                GOTOXY(cx, cy);
                m.go(cx, cy);
                break;
            }
            case 2: {
                const int c = in.byte();
                TEXTCOLOR(c);
                m.colour(c);
                break;
            }
            case 3: {
                const int c = in.byte() % 16;
                TEXTBACKGROUND(c);
                m.background(c);
                break;
            }
            case 4:
                CLRSCR();
                m.clear();
                break;
            case 5: {
                const uint8_t c = in.byte();
                write_text(c);
                m.put(c);
                break;
            }
            case 6:
            case 7: {
                const std::string s = in.take(in.range(0, 200));
                if (op == 6) {
                    write_text(s);
                } else {
                    write_line(s);
                }
                for (char c : s) m.put(static_cast<uint8_t>(c));
                if (op == 7) m.put(13), m.put(10);
                break;
            }
            case 8: {
                // As in the program, the bottom-right cell is filled only on a screen drawn.
                const uint8_t c = in.byte();
                if (!m.drawn) break;
                write_last_cell(c);
                m.set(m.x, m.y, Cell{c, m.attr});
                m.mend(m.y);
                m.note();
                break;
            }
            case 10:
                dev.clock_ms += static_cast<uint64_t>(in.range(0, 2 * kPresentAfterMs));
                m.now = dev.clock_ms;
                break;
            default: {
                // Batches of keys up to the first Enter, which is added when none comes;
                // some are pastes, which hold no Enter.
                std::vector<Model::Batch> batches;
                const int n = in.range(0, 180);
                bool entered = false;
                for (int i = 0; i < n && !entered;) {
                    Model::Batch b{{}, in.range(0, 3) == 0};
                    const int len = in.range(1, b.pasted ? 140 : 20);
                    for (int j = 0; j < len && i < n; ++j, ++i) {
                        const uint8_t c = in.byte();
                        // Now and then a character CP437 has not: Cyrillic, a mark, Chinese.
                        static constexpr char32_t kOthers[] = {0x0434, 0x0301, 0x0308, 0x4E2D, 0x0416, 0x03C2};
                        if (c == 0xFF && in.flag()) {
                            b.keys.push_back(Key{254, 0, kOthers[in.byte() % std::size(kOthers)]});
                            continue;
                        }
                        if (b.pasted) {
                            if (c != 0) b.keys.push_back(Key{c, 0});
                            continue;
                        }
                        // The codes of the paste marks are no keys a keyboard sends.
                        uint8_t scan = c == 0 ? in.byte() : 0;
                        if (Key{0, scan} == kPasteBegin || Key{0, scan} == kPasteEnd) scan = 1;
                        b.keys.push_back(c == 0 ? Key{0, scan} : Key{c, 0});
                        // A typed batch ends with an Enter the buffer keeps; no batch follows.
                        if (c == 13 && b.keys.size() <= 15) {
                            entered = true;
                            break;
                        }
                    }
                    // An empty batch would be a wait of its own; an empty paste types nothing.
                    if (!b.keys.empty()) batches.push_back(std::move(b));
                }
                if (!entered) batches.push_back(Model::Batch{{Key{13, 0}}, false});
                for (const Model::Batch& b : batches) {
                    if (!b.pasted) {
                        dev.type(b.keys);
                        continue;
                    }
                    std::vector<Key> marked{kPasteBegin};
                    marked.insert(marked.end(), b.keys.begin(), b.keys.end());
                    marked.push_back(kPasteEnd);
                    dev.type(marked);
                }
                m.present();  // the wait for the first key
                const std::string got = read_typed_line();
                const std::string want = m.line_input(batches);
                FUZZ_CHECK(got == want,
                           describe(step, op) + ": typed " + fuzz::shown(got) + " model " + fuzz::shown(want));
                break;
            }
        }
        compare(m, dev, describe(step, op));
    }
    return 0;
}
