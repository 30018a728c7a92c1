// The emulated terminal's cells: written, moved and erased as libvterm's state asks.
#include "tests/devices/emulated_terminal.h"

namespace testing_platform {

namespace {

bool on(const VTermState* s, VTermAttr attr) {
    VTermValue v;
    vterm_state_get_penattr(s, attr, &v);
    return v.boolean != 0;
}

VTermColor colour(const VTermState* s, VTermAttr attr) {
    VTermValue v;
    vterm_state_get_penattr(s, attr, &v);
    return v.color;
}

}  // namespace

EmulatedTerminal::EmulatedTerminal(int rows, int cols, Kind kind)
    : rows_(rows), cols_(cols), kind_(kind), cells_(static_cast<size_t>(rows * cols)) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    state_ = vterm_obtain_state(vt_);
    static const VTermStateCallbacks callbacks = {
        .putglyph = put_glyph, .moverect = move_rect, .erase = erase,  // scrolls move and erase
    };
    vterm_state_set_callbacks(state_, &callbacks, this);
    vterm_state_reset(state_, 1);
    for (Shown& c : cells_) c = pen();
}

EmulatedTerminal::~EmulatedTerminal() { vterm_free(vt_); }

// Written a sequence at a time, so that the margins' mode is known at each character.
void EmulatedTerminal::write(std::string_view bytes) {
    if (!kind_.csi_cup) check_sequences(bytes);
    while (!bytes.empty()) {
        const size_t next = bytes.find('\x1b', 1);
        const std::string_view piece = bytes.substr(0, next);
        if (piece.starts_with("\x1b[?7l")) margins_ = false;
        if (piece.starts_with("\x1b[?7h")) margins_ = true;
        vterm_input_write(vt_, piece.data(), piece.size());
        bytes.remove_prefix(piece.size());
    }
}

// The control sequences among the bytes (ESC [, parameters, intermediates, a final byte),
// each whole within one write: a cursor move by ESC [ ... H with a place in it is one this
// terminal does not know (its home, ESC [ H, it knows).
void EmulatedTerminal::check_sequences(std::string_view b) {
    for (size_t i = 0; i + 1 < b.size(); ++i) {
        if (b[i] != '\x1b' || b[i + 1] != '[') continue;
        size_t k = i + 2;
        while (k < b.size() && b[k] >= 0x20 && b[k] <= 0x3f) ++k;
        if (k < b.size() && b[k] == 'H' && k > i + 2 && fault_.empty())
            fault_ = "a cursor move this terminal does not know: ESC " + std::string(b.substr(i + 1, k - i));
        i = k;
    }
}

VTermPos EmulatedTerminal::cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(state_, &p);
    return p;
}

EmulatedTerminal::Shown EmulatedTerminal::pen() const {
    Shown s;
    s.fg = colour(state_, VTERM_ATTR_FOREGROUND);
    s.bg = colour(state_, VTERM_ATTR_BACKGROUND);
    s.bold = on(state_, VTERM_ATTR_BOLD);
    s.blink = on(state_, VTERM_ATTR_BLINK);
    s.reverse = on(state_, VTERM_ATTR_REVERSE);
    return s;
}

int EmulatedTerminal::put_glyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto& t = *static_cast<EmulatedTerminal*>(user);
    if (pos.row < 0 || pos.row >= t.rows_ || pos.col < 0 || pos.col >= t.cols_) return 1;
    if (t.margins_ && pos.row == t.rows_ - 1 && pos.col == t.cols_ - 1 && t.fault_.empty())
        t.fault_ = "a character written in the last cell with automatic margins on";
    Shown s = t.pen();
    s.ch = info->chars[0];
    t.cell(pos.row, pos.col) = s;
    return 1;
}

int EmulatedTerminal::move_rect(VTermRect dest, VTermRect src, void* user) {
    auto& t = *static_cast<EmulatedTerminal*>(user);
    const std::vector<Shown> before = t.cells_;
    for (int r = 0; r < dest.end_row - dest.start_row; ++r)
        for (int c = 0; c < dest.end_col - dest.start_col; ++c)
            t.cell(dest.start_row + r, dest.start_col + c) =
                before[static_cast<size_t>((src.start_row + r) * t.cols_ + src.start_col + c)];
    return 1;
}

int EmulatedTerminal::erase(VTermRect rect, int, void* user) {
    auto& t = *static_cast<EmulatedTerminal*>(user);
    // An erased cell takes the pen's colours, or the default ones, and nothing else of it.
    Shown blank;
    if (t.kind_.bce) {
        const Shown p = t.pen();
        blank.fg = p.fg;
        blank.bg = p.bg;
    } else {
        vterm_state_get_default_colors(t.state_, &blank.fg, &blank.bg);
    }
    for (int r = rect.start_row; r < rect.end_row; ++r)
        for (int c = rect.start_col; c < rect.end_col; ++c) t.cell(r, c) = blank;
    return 1;
}

platform::TerminalCaps xterm_caps() {
    platform::TerminalCaps c;
    c.cup = "\x1b[%i%p1%d;%p2%dH";
    c.home = "\x1b[H";
    c.cr = "\r";
    c.clear = "\x1b[H\x1b[2J";
    c.el = "\x1b[K";
    c.sgr0 = "\x1b[m";
    c.op = "\x1b[39;49m";
    c.bold = "\x1b[1m";
    c.blink = "\x1b[5m";
    c.rev = "\x1b[7m";
    c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
    c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
    c.dl = "\x1b[%p1%dM";
    c.il = "\x1b[%p1%dL";
    c.dl1 = "\x1b[M";
    c.il1 = "\x1b[L";
    c.ech = "\x1b[%p1%dX";
    c.rmam = "\x1b[?7l";
    c.smam = "\x1b[?7h";
    c.bce = true;
    return c;
}

}  // namespace testing_platform
