// Telling a UTF-8 text file from a CP437 one, and decoding UTF-8 lines into the text they
// show on the screen and on paper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_scan.h"
#include "platform/unicode.h"

namespace text {

// How a file's bytes become cells. kUnixText: plain ASCII with LF line ends, its bytes
// cells as in a CP437 file but its tabs blanks up to the next multiple of 8, as in UTF-8.
enum class Encoding : uint8_t { kCp437, kUtf8, kUnixText };

// How much of the start of a file decides its encoding.
constexpr size_t kDetectionBlock = 64 * 1024;

// A tab fills blanks up to the next multiple of this many columns (UTF-8 and Unix text).
constexpr int kTabStop = 8;

// The cell shown for a character CP437 has no glyph for and for each byte that is not
// UTF-8: the black square, 254.
constexpr uint8_t kSubstituteCell = 254;

// Whether the bytes begin with the UTF-8 byte-order mark EF BB BF.
bool starts_with_bom(const char* p, size_t n);
constexpr size_t kBomSize = 3;

// What is known of the bytes handed to detect_encoding besides themselves.
struct DetectionBytes {
    bool at_file_start = true;  // they are the file's start: a byte-order mark counts
    bool at_file_end = false;   // the file ends where they end (before kDetectionBlock)
    bool cr_before = false;     // the plain ASCII before them (when not at the start) held a CR
    bool lf_before = false;     // ... and an LF
    int byte_before = -1;       // ... and ended in this byte (-1: not known, or at the start)
};

// The encoding of a file whose first bytes are p[0, n), n at most kDetectionBlock; only
// the bytes before the first Ctrl-Z count, as the file ends there:
// - UTF-8 when they start with the byte-order mark, or when they are valid UTF-8 (a
//   sequence cut by their end counts as valid only where the file goes on) and hold a
//   character that CP437 text and box art do not make: one of three or four bytes, unless
//   every byte after its first is a CP437 box or shade (B0-BF) or it is a private-use or
//   non-character; or a letter of two bytes inside a word, next to a letter of its own
//   script (ASCII letters are Latin), on both sides when its second byte is a CP437 box or
//   shade (the pairs box art makes: CD BB is ═╗, DB B1 █▒, C4 BF ─┐), and then not both of
//   them such two-byte letters (┌┐┌┐┌┐); or a combining mark of two bytes right after a
//   letter; or a sign from U+00A0 to ¯ (C2 A0 to C2 AF: no-break space, ©, ®, «, £) with an ASCII character
//   on both sides. C1 controls (C2 80 on), other signs and digits tell nothing.
// - Unix text when every byte is ASCII and they hold an LF and no CR.
// - Otherwise CP437, byte for byte.
// When not at_file_start, every byte before p was plain ASCII (no tab, no Ctrl-Z), which
// changes nothing but that no byte-order mark is looked for and that line ends before p
// and the letter just before it count.
Encoding detect_encoding(const char* p, size_t n, const DetectionBytes& known = {});

// How files are read: told apart by their bytes, or every file in one encoding.
enum class EncodingChoice : uint8_t { kAuto, kCp437, kUtf8 };
struct TextState {
    EncodingChoice encoding;  // the command line's --encoding; kAuto unless given
};
extern TextState TEXT;

// Tabs in the first n cells of a line (cap room) turned into blanks up to the next
// multiple of kTabStop, cut at cap; returns the cells.
int expand_tabs(char* cells, int n, int cap);

// The cell that shows a decoded character of U+0080 or above: its CP437 code, or the
// substitute. Never a code the console acts on (7, 8, 10, 13): the glyphs of those codes
// are shown by look-alikes.
uint8_t cell_of(char32_t u);

using platform::ByteSet;

// One line of a UTF-8 file decoded as its pieces arrive (a line may span blocks) into its
// shown text: UTF-8 again, graphemes whole (platform/unicode.h), a tab as blanks to the
// next multiple of 8 cells, characters that show nothing left out, those that cannot be
// shown and bad bytes as the substitute's UTF-8, cut before the first grapheme that does
// not fit in its cells (a wide character with one cell left included).
class Utf8Line {
public:
    // Starts a line whose first `cells` cells are stored at out, at most `bytes` bytes.
    void start_cells(char* out, int cells, int bytes);
    // Starts a line whose first `cells` cells are appended to text.
    void start_text(std::string* text, int cells);
    // Starts a line as start_cells does whose first `filled` cells, one byte each, are
    // taken as stored: where a caller has measured a line's plain start itself, the line
    // goes on from there (nothing in those cells joins what follows).
    void start_after(char* out, int cells, int bytes, int filled);
    // Decodes the next n bytes of the line. False once the line is full: the rest of it
    // need not be fed. Where the caller knows that more bytes after them can be read
    // (readable from p, if more than n), they may be looked at.
    bool feed(const char* p, size_t n, size_t readable = 0);
    // Stores the bytes as cells, as a CP437 line is read (for a file found to be CP437
    // in mid-line, whose bytes so far were ASCII). False once the line is full.
    bool copy(const char* p, size_t n);
    // Ends the line (a sequence cut by its end is one substitute per byte); returns the
    // bytes stored (start_cells) or the cells filled (start_text).
    int finish();
    // The cells filled so far.
    int cells() const { return sink_.cells; }
    // Whether the line is cut: a grapheme did not fit, or a tab's blanks did not all fit
    // (after finish, of the whole line).
    bool cut() const { return sink_.full || tab_cut_; }

private:
    // Where the graphemes go: the stored bytes, or the text.
    struct Out {
        char* bytes = nullptr;        // the line's bytes, or null for text
        std::string* text = nullptr;  // the text, or null
        int cap_cells = 0, cap_bytes = 0;
        int cells = 0, used = 0;  // cells filled, bytes stored
        bool full = false;        // a grapheme did not fit: the line ends before it
        // The last character the quick way stored (its bytes are the line's last), 0 bytes
        // when none, when nothing can join it (a control code) or when more came after it.
        int last_bytes = 0, last_cells = 0;
        void grapheme(const char* b, size_t n, char32_t first, int c, bool single);
        void plain(const char* b, size_t n);
    };
    // Every start: nothing pending, the sink as given.
    void start(const Out& sink);
    void put_tab();
    void drain_pending();
    // Stores what it can from p on the quick way: plain bytes and characters shown as
    // themselves that break graphemes against each other; returns where it stopped.
    const uint8_t* store_plain(const uint8_t* p, const uint8_t* end);
    // The character the quick way stored last goes back to be gathered, as a mark or
    // joiner may follow it.
    void take_back_last();

    Out sink_;
    platform::ShownGraphemes<Out> graphemes_{sink_};
    uint8_t pending_[4] = {};  // the start of a sequence cut by the end of a block
    int npending_ = 0;
    bool tab_cut_ = false;  // a tab reached past the line's cells
};

}  // namespace text
