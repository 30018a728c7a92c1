// ANSI art: telling an art chapter by its name or its SAUCE record, and drawing its bytes
// into a canvas of rows, each cell a code page 437 character and a DOS attribute, as a DOS
// console with an ANSI driver draws them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"

namespace text {

// The canvas is this wide; wider art is cut, narrower art leaves the rest blank.
constexpr int kArtColumns = 80;
// Light grey on black: the colours a cell the art leaves alone is drawn in.
constexpr uint8_t kArtDefaultAttr = 0x07;
// The largest art drawn whole at open; a larger file is shown as text.
constexpr uint64_t kMaxArtBytes = 4u << 20;
// Rows of the canvas; the cursor stops at its last row, so no count builds a huge canvas.
constexpr int64_t kMaxArtRows = 100000;
// The widest art a SAUCE record may give; counts above it are bounded to it.
constexpr int kMaxArtWidth = 4096;

// The SAUCE record of a file, as far as drawing it needs.
struct Sauce {
    bool present;
    uint8_t data_type;   // 1: character art
    uint8_t file_type;   // with character art, 1: ANSi, 2: ANSiMation
    uint16_t width;      // character art's columns, 0 when not given
    uint16_t height;     // its rows, 0 when not given
    bool ice_colours;    // bright backgrounds instead of blink
    uint8_t comments;    // the lines of the comment block it says stand before it
    uint64_t data_size;  // the bytes before the record and its comment block
};

constexpr size_t kSauceSize = 128;
// The record from a file's last bytes: `tail` ends where the file ends (the whole file, or
// its last kSauceSize bytes), and file_size is the whole file's size. The comment block
// before the record is known only when `tail` holds it.
Sauce parse_sauce(std::string_view tail, uint64_t file_size);

enum class ArtVerdict : uint8_t {
    kText,        // not ANSI art
    kArt,         // drawn as art
    kArtTooLarge  // ANSI art, but larger than kMaxArtBytes: shown as text
};

// A name ending in .ans, in any letter case.
bool has_art_name(std::string_view name);
// A record that says character art of type ANSi or ANSiMation.
bool says_ansi_art(const Sauce& sauce);
ArtVerdict art_verdict(std::string_view name, const Sauce& sauce, uint64_t file_size);

// The picture: rows of kArtColumns cells.
struct ArtCanvas {
    int width = kArtColumns;     // where the art wraps: SAUCE's width, else 80
    bool ice_colours = false;    // attribute bit 7 is a bright background, not blink
    int64_t rows = 0;            // down to the lowest row a character was drawn on
    std::vector<uint8_t> chars;  // rows * kArtColumns characters, row after row
    std::vector<uint8_t> attrs;  // their attributes
    // The rows' characters, each row without its blank end and ended by LF: the text the
    // line window, the search and the print read. No row holds CR, LF or Ctrl-Z.
    std::string text;
    const uint8_t* row_chars(int64_t row) const { return chars.data() + row * kArtColumns; }
    const uint8_t* row_attrs(int64_t row) const { return attrs.data() + row * kArtColumns; }
};

// Draws the art's bytes (the whole file; a SAUCE record at its end is never drawn).
ArtCanvas draw_ansi_art(std::string_view file);

// A picture drawn as its file is read, a piece at a time: the rows of a large piece's first
// screen can be shown before the rest of it is read and drawn.
class ArtDrawing {
public:
    // The record (read from the file's last bytes) gives the width and iCE colours;
    // file_size is the whole file's.
    ArtDrawing(const Sauce& sauce, uint64_t file_size);
    ~ArtDrawing();
    ArtDrawing(const ArtDrawing&) = delete;
    ArtDrawing& operator=(const ArtDrawing&) = delete;

    // The file's next bytes, in order from its start; the record's and its comment
    // block's are never drawn.
    void add(std::string_view more);
    // Reads the next piece of the file from the reader's place on (at most `most` bytes,
    // never past kMaxArtBytes in all): false when nothing more came, at the end or at a
    // read that failed.
    bool read_piece(platform::Reader& reader, size_t most);
    // Draws the bytes given so far until the cursor stands on row `rows` (from 0) or
    // below: true once it does.
    bool draw_rows(int64_t rows);
    // The picture drawn so far, down to the lowest row drawn. A later code may still move
    // back and change its rows: the picture is the file's only once finished.
    const ArtCanvas& so_far();
    // Draws the rest of the bytes given, as the file's end, and gives the picture. When
    // they are the whole file the record is read anew from them, its comment block known.
    ArtCanvas finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The verdict on an open file of a given name: SAUCE is looked for by one read at its end
// (read_at), which moves no read position, and only in a file small enough to be drawn
// unless with_large is set. A reader that cannot read at offsets is judged by its name.
ArtVerdict judge_art_file(platform::Reader& reader, std::string_view name, bool with_large, Sauce& sauce);
// Reads the whole of an art file from its start (at most kMaxArtBytes); false when a read
// failed, with what was read before it in out.
bool read_art_file(platform::Reader& reader, std::string& out);

}  // namespace text
