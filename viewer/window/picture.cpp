// The picture of the line window in the viewing area: the repaint that ends with the
// current line on the bottom row, and the writing of chapter lines that fill their rows.
#include <algorithm>

#include "platform/console.h"
#include "platform/unicode.h"
#include "viewer/window/main_state.h"
#include "viewer/window/window.h"

namespace viewer {

using namespace platform;
using namespace text;
using viewer::MAIN;

namespace {

// The codes the console acts on instead of placing them in a cell.
bool moves_cursor_only(uint8_t c) { return c == 7 || c == 8 || c == 10 || c == 13; }

}  // namespace

[[gnu::hot]] bool slots_hold_utf8() { return MAIN.INFILE.encoding_known && MAIN.INFILE.encoding == Encoding::kUtf8; }

[[gnu::hot]] void put_line(const Slot& line) {
    if (slots_hold_utf8())
        write_utf8(line.view());
    else
        write_text(line.view());
    // A character placed in the last column has already taken the cursor to the next row.
    const bool filled_row =
        !line.empty() && !moves_cursor_only(static_cast<uint8_t>(line.at(line.length()))) && where_x() == 1;
    if (!filled_row) write_line();
}

namespace {

// A UTF-8 line on the bottom row: one that fills the row has its last grapheme placed
// without moving the cursor, as the CP437 line's last cell is.
void put_last_utf8(std::string_view line) {
    const int width = WINDMAX().x - WINDMIN().x + 1;
    const int cells = text_cells(line);
    if (cells < width || where_x() != 1) {
        write_utf8(line);
        return;
    }
    const size_t head = cut_to_cells(line, cells - 1);
    write_utf8(line.substr(0, head));
    write_utf8_in_place(line.substr(head));
}

}  // namespace

[[gnu::hot]] void put_last_line(const Slot& line) {
    if (line.empty()) return;
    if (slots_hold_utf8()) {
        put_last_utf8(line.view());
        return;
    }
    const int n = line.length();
    write_text(line.view().substr(0, static_cast<size_t>(n - 1)));
    const uint8_t last = static_cast<uint8_t>(line.at(n));
    const bool bottom_right = where_x() == WINDMAX().x - WINDMIN().x + 1 && WHEREY() == WINDMAX().y - WINDMIN().y + 1;
    // Writing the bottom-right cell would scroll the picture up and leave row 24 empty.
    if (bottom_right && !moves_cursor_only(last)) {
        write_last_cell(last);
    } else {
        write_text(last);
    }
}

namespace {

// Slot k's row of the picture, or a blank row where the picture has none.
void put_art_row(int64_t k, bool plain) {
    const text::ArtCanvas& art = *line_window.art;
    const int64_t row = line_of_slot(k) - 1;
    if (row < 0 || row >= art.rows) {
        static constexpr uint8_t kBlank[text::kArtColumns] = {};
        uint8_t attrs[text::kArtColumns];
        std::fill(std::begin(attrs), std::end(attrs), text::kArtDefaultAttr);
        write_cells(kBlank, plain ? nullptr : attrs, plain ? 0 : text::kArtColumns);
        return;
    }
    // The match is the row's characters alone, as a text line's; the picture is the whole row.
    write_cells(art.row_chars(row), plain ? nullptr : art.row_attrs(row),
                plain ? MAIN.THING[k].length() : text::kArtColumns);
}

}  // namespace

[[gnu::hot]] void put_slot(int64_t k) {
    if (line_window.art) {
        put_art_row(k, false);
    } else {
        put_line(MAIN.THING[k]);
    }
}

[[gnu::hot]] void put_last_slot(int64_t k) {
    if (line_window.art) {
        put_art_row(k, false);
    } else {
        put_last_line(MAIN.THING[k]);
    }
}

void put_slot_alone(int64_t k) {
    if (line_window.art) {
        put_art_row(k, false);
    } else if (slots_hold_utf8()) {
        write_utf8(MAIN.THING[k].view());
    } else {
        write_text(MAIN.THING[k].view());
    }
}

void put_slot_plain(int64_t k) {
    if (line_window.art) {
        put_art_row(k, true);
    } else {
        put_line(MAIN.THING[k]);
    }
}

[[gnu::hot]] void DOSOMETHING() {
    const DrawingFromMemory repaint;
    CLRSCR();
    if (MAIN.DC > MAIN.LIMIT) MAIN.DC = MAIN.LIMIT;
    // The last slot is the last there is, whatever a caller left in DC.
    const int64_t bottom = std::min<int64_t>(MAIN.DC, kSlots);
    if (bottom < 1) return;
    for (int64_t k = std::max<int64_t>(bottom - 23, 1); k < bottom; ++k) put_slot(k);
    put_last_slot(bottom);
}

}  // namespace viewer
