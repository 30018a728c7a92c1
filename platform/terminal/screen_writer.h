// Turns the difference between the screen the terminal shows and the one to show into the
// terminal's own control strings, in one buffer: only changed cells are sent, a band of
// rows that moved by whole rows is scrolled, and blank row ends are erased. On a terminal
// larger than the screen, nothing outside the screen's 80x25 cells is ever painted.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/device.h"

namespace platform {

// The terminal's control strings, from its terminfo entry; an empty one is missing.
struct TerminalCaps {
    std::string cup;  // cursor to row, column (parameterised)
    std::string home, clear, el, sgr0, op, bold, blink, rev;
    std::string cr;            // cursor to the start of its row
    std::string setaf, setab;  // colours (parameterised)
    std::string dl, il;        // delete, insert lines (parameterised)
    std::string ech;           // erase characters from the cursor on (parameterised)
    std::string dl1, il1;
    std::string rmam, smam;  // automatic margins off, on
    std::string ich1, ich;   // insert one character, a count of them (parameterised)
    bool bce = false;        // erasing fills with the current background
};

// The rows that scroll as one (0-based, within the screen); the rows outside it stay put.
struct RowBand {
    int top;
    int rows;
};

// How one attribute byte is drawn.
struct Pen {
    int fg = -1, bg = -1;  // terminal colour numbers (or 0xRRGGBB values); -1: the default colours
    bool bold = false, blink = false, rev = false;
};

// The bytes of an update: appended without the checks and terminator of a string's
// appends, and written in place where their length is known beforehand. A key's update
// fits in the bytes kept inline, beside the rest of what an update reads; a larger one
// moves to the heap.
class OutBytes {
public:
    void clear() {
        n_ = 0;
        on_heap_ = false;
    }
    // Room for k more bytes at the end; used(k) then counts those written there.
    char* room(size_t k) {
        if (capacity() - n_ < k) grow(k);
        return data() + n_;
    }
    void used(size_t k) { n_ += k; }
    void add(const char* s, size_t k) {
        std::memcpy(room(k), s, k);
        n_ += k;
    }
    void add(const std::string& s) { add(s.data(), s.size()); }
    void add(char c) {
        *room(1) = c;
        ++n_;
    }
    std::string_view view() const { return {data(), n_}; }

private:
    static constexpr size_t kInline = 512;
    char inline_[kInline];          // the bytes, until they outgrow it
    std::unique_ptr<char[]> heap_;  // the bytes, once they have; kept for the next large update
    size_t n_ = 0, heap_cap_ = 0;   // bytes held; the heap buffer's size
    bool on_heap_ = false;          // this update's bytes are in heap_
    char* data() { return on_heap_ ? heap_.get() : inline_; }
    const char* data() const { return on_heap_ ? heap_.get() : inline_; }
    size_t capacity() const { return on_heap_ ? heap_cap_ : kInline; }
    void grow(size_t k);
};

class ScreenWriter {
public:
    // One bit per cell of a row, cell x at bit x.
    __extension__ typedef unsigned __int128 RowMask;

    ScreenWriter() = default;
    // unicode: the terminal shows UTF-8, so a character of any script is sent as itself.
    void set_up(const TerminalCaps& caps, const Pen pens[256], const wchar_t glyphs[256], RowBand scrolling,
                bool unicode = true);

    // The bytes that change what the terminal shows into `now`, once set_up has been called.
    // After forget() (or at first) the whole screen is cleared and drawn.
    // The bytes stay valid until the next update.
    std::string_view update(const Screen& now, int cols, int rows);
    // The screen last drawn (its cells and cursor), whatever became of the terminal since.
    const Screen& shown() const { return shown_; }
    // What the terminal shows is unknown from now on (a resize, a stop, a notice).
    void forget() { valid_ = false; }
    // The terminal's attributes were reset by someone else (ncurses, the shell).
    void attributes_reset() { pen_valid_ = false; }
    // The pens of a screen whose attribute bit 7 is a bright background (after set_up; until
    // given, such a screen is drawn with the pens of set_up).
    void set_bright_background_pens(const Pen pens[256]);

private:
    // What an update reads comes first and lies together, so that a key's update touches
    // few cache lines and pages; the caches of expanded strings, large and seldom read,
    // live apart.
    bool valid_ = false;
    bool pen_valid_ = false;
    uint8_t pen_ = 0;                        // the attribute byte the terminal is drawing in
    bool ansi_cup_ = false;                  // cup is ESC [ row ; column H, counted from 1: written without terminfo
    bool unicode_ = true;                    // the terminal shows UTF-8
    bool unusual_ = false;                   // the run being drawn holds a character not of code page 437
    int cx_ = -1, cy_ = -1;                  // the terminal's cursor; -1 when not known
    int cols_ = kScreenW, rows_ = kScreenH;  // the terminal's size
    RowBand band_{0, 0};                     // what scroll_band may move by deleting and inserting lines
    OutBytes out_;
    TerminalCaps caps_;
    // How a row's blank end is erased: not at all, to the line's end (el), or by a count (ech).
    enum class Erase : uint8_t { kNone, kToEnd, kCount };
    Erase erase_narrow_[256], erase_wide_[256];  // by its attribute, on a terminal of 80 columns, wider
    // Each character's bytes in UTF-8, appended without a string of their own.
    struct Glyph {
        char bytes[3];
        uint8_t len;
    };
    Glyph glyphs_[256];
    alignas(64) Screen shown_{};
    Pen pens_[256];        // read only when the attribute changes
    bool bright_ = false;  // pens_ are the bright-background ones: shown_ was drawn with them
    // The two sets of pens, blink and bright backgrounds, from which pens_ is taken.
    Pen blink_pens_[256], bright_pens_[256];
    // Parameterised strings, each expanded once: expanding one is slow beside the rest of
    // an update.
    struct Expanded {
        std::string setaf[256], setab[256];              // colour strings
        std::string dl[kScreenH + 1], il[kScreenH + 1];  // dl and il by their count
        std::string ech[kScreenW + 1];                   // ech by its count
        // Colours past 255 (a direct-colour terminal's red, green and blue), as they come.
        struct Direct {
            int colour;
            std::string setaf, setab;
        };
        Direct direct[16];
        int directs = 0;
        std::string cup[kScreenH][kScreenW];  // cursor moves, on a terminal whose cup is not ANSI's
    };
    std::unique_ptr<Expanded> expanded_;  // made afresh by set_up, for the terminal it is given

    void move_to(int x, int y);
    void write_ansi_cup(int x, int y);
    // Out of line, away from the code of every key: today's terminals move the cursor by
    // ANSI's cup, and only one wider than the screen erases by a count.
    [[gnu::cold]] void add_cup(int x, int y);
    [[gnu::noinline]] void add_ech(int n);
    void use(uint8_t attr);
    [[gnu::cold]] void take_pens(bool bright);
    void set_erase(const Pen pens[256]);
    void add_colour(std::string (&cache)[256], const std::string& cap, int colour);
    [[gnu::cold]] void add_direct_colour(bool fg, const std::string& cap, int colour);
    // The most bytes one cell's character takes (a grapheme of several code points).
    static constexpr size_t kMostCellBytes = 32;
    // Draws cell x alone; returns the cells it took (2 for a wide character).
    int put(const Cell* row, int x, int y);
    [[gnu::cold]] void put_corner_by_insert(const Cell* row, int x, int y);
    char* add_unicode(char* p, const Cell* row, int x);
    void put_run(const Cell* row, int from, int to, int y);
    bool scroll_band(const Screen& now, bool stale[]);
    // Draws the cells of row y marked changed, and its blank end if any of those changed.
    void draw_row(const Screen& now, int y, RowMask changed);
    void repeat_lines(const std::string& many, const std::string& one, std::string (&cache)[kScreenH + 1], int n);
    void inserted(int from, int to, bool stale[]);
};

}  // namespace platform
