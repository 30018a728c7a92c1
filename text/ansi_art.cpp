// The ANSI art interpreter: SAUCE records, the verdict on a chapter file, and the drawing of
// CP437 bytes, CR, LF, Ctrl-Z and ESC [ colour and cursor sequences into a canvas.
#include "text/ansi_art.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ascii.h"
#include "platform/line_end.h"

namespace text {

namespace {

using namespace platform::line_end;
constexpr uint8_t kEsc = 27;
// Counts larger than any canvas: a bigger number is as good as this one.
constexpr int kMaxCount = 1 << 20;

uint16_t le16(const char* p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

// The bytes the driver acts on instead of drawing them.
constexpr auto kActsOn = [] {
    std::array<bool, 256> t{};
    t[kEsc] = t[kSub] = t[kCr] = t[kLf] = true;
    return t;
}();

// The drawing state of the console's ANSI driver over the canvas.
class Painter {
public:
    Painter(ArtCanvas& canvas, int width) : c_(canvas), width_(width) {}

    // Draws s[i, n) from position i and returns where it stopped: at n, at a Ctrl-Z (which
    // sets ended), once the cursor stands on row stop_row or below, or, unless the bytes
    // are the file's last (last), before a sequence that n cuts short, to be drawn whole
    // when more bytes have come.
    size_t draw(const uint8_t* s, size_t n, size_t i, bool last, int64_t stop_row);
    void finish();
    bool ended() const { return ended_; }
    int64_t rows_drawn() const { return lowest_ + 1; }
    int64_t cursor_row() const { return y_; }

private:
    ArtCanvas& c_;
    int width_;
    int x_ = 0;
    int64_t y_ = 0;
    int saved_x_ = 0;
    int64_t saved_y_ = 0;
    int64_t lowest_ = -1;  // the lowest row a character was drawn on
    bool ended_ = false;   // a Ctrl-Z ended the art
    int fg_ = 7, bg_ = 0;
    bool bold_ = false, blink_ = false, reverse_ = false;
    uint8_t attr_ = kArtDefaultAttr;

    void make_attr() {
        const int fg = reverse_ ? bg_ : fg_, bg = reverse_ ? fg_ : bg_;
        attr_ = static_cast<uint8_t>(fg | (bold_ ? 8 : 0) | bg << 4 | (blink_ ? 0x80 : 0));
    }
    // Rows up to `row` exist, in the default colours.
    void reach(int64_t row) {
        const int64_t have = static_cast<int64_t>(c_.chars.size()) / kArtColumns;
        if (row < have) return;
        const size_t cells = static_cast<size_t>(row + 1) * kArtColumns;
        c_.chars.resize(cells, ' ');
        c_.attrs.resize(cells, kArtDefaultAttr);
    }
    void down(int64_t n) { y_ = std::min<int64_t>(y_ + n, kMaxArtRows - 1); }
    void put_run(const uint8_t* s, size_t n);
    void erase(int64_t row, int from, int to);  // cells [from, to) of a row
    static constexpr int kMaxParams = 16;
    void sequence(int* p, int count, uint8_t final);
    void sgr(const int* p, int count);
};

// Characters from the cursor on, wrapping at the art's width; cells past the canvas are cut.
void Painter::put_run(const uint8_t* s, size_t n) {
    while (n > 0) {
        const size_t room = static_cast<size_t>(width_ - x_);
        const size_t k = std::min(n, room);
        if (x_ < kArtColumns) {
            const size_t shown = std::min(k, static_cast<size_t>(kArtColumns - x_));
            reach(y_);
            const size_t at = static_cast<size_t>(y_) * kArtColumns + static_cast<size_t>(x_);
            uint8_t* const chars = c_.chars.data() + at;
            uint8_t* const attrs = c_.attrs.data() + at;
            // Art's runs are short: a loop beats a call.
            for (size_t q = 0; q < shown; ++q) {
                chars[q] = s[q];
                attrs[q] = attr_;
            }
            lowest_ = std::max(lowest_, y_);
        }
        x_ += static_cast<int>(k);
        s += k;
        n -= k;
        // The cursor wraps as soon as the last column is written, as the console's does.
        if (x_ >= width_) {
            x_ = 0;
            down(1);
        }
    }
}

void Painter::erase(int64_t row, int from, int to) {
    to = std::min(to, kArtColumns);
    if (from >= to || row >= static_cast<int64_t>(c_.chars.size()) / kArtColumns) return;
    const size_t at = static_cast<size_t>(row) * kArtColumns;
    std::memset(c_.chars.data() + at + from, ' ', static_cast<size_t>(to - from));
    std::memset(c_.attrs.data() + at + from, attr_, static_cast<size_t>(to - from));
}

void Painter::sgr(const int* p, int count) {
    // ANSI's colour order (red = 1, blue = 4) to the PC's (blue = 1, red = 4).
    constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < count; ++i) {
        const int v = p[i];
        switch (v) {
            case 0:
                fg_ = 7, bg_ = 0;
                bold_ = blink_ = reverse_ = false;
                break;
            case 1: bold_ = true; break;
            case 5: blink_ = true; break;
            case 7: reverse_ = true; break;
            case 22: bold_ = false; break;
            case 25: blink_ = false; break;
            case 27: reverse_ = false; break;
            case 39: fg_ = 7; break;
            case 49: bg_ = 0; break;
            case 38:
            case 48: i = count; break;  // a colour of more than 16 follows: its numbers are no codes of their own
            default:
                if (v >= 30 && v <= 37) fg_ = kPc[v - 30];
                if (v >= 40 && v <= 47) bg_ = kPc[v - 40];
                break;
        }
    }
    make_attr();
}

// p holds count numbers, -1 where one was left out.
void Painter::sequence(int* p, int count, uint8_t final) {
    // A count of 0 or none moves by one.
    auto arg = [&](int i, int dflt) { return i < count && p[i] > 0 ? p[i] : dflt; };
    switch (final) {
        case 'm':
            if (count == 0) {
                const int reset = 0;
                sgr(&reset, 1);
            } else {
                for (int i = 0; i < count; ++i)
                    if (p[i] < 0) p[i] = 0;
                sgr(p, count);
            }
            return;
        case 'A': y_ = std::max<int64_t>(y_ - arg(0, 1), 0); return;
        case 'B': down(arg(0, 1)); return;
        case 'C': x_ = std::min(x_ + arg(0, 1), width_ - 1); return;
        case 'D': x_ = std::max(x_ - arg(0, 1), 0); return;
        case 'H':
        case 'f':
            y_ = std::min<int64_t>(arg(0, 1) - 1, kMaxArtRows - 1);
            x_ = std::min(arg(1, 1) - 1, width_ - 1);
            return;
        case 's': saved_x_ = x_, saved_y_ = y_; return;
        case 'u': x_ = saved_x_, y_ = saved_y_; return;
        case 'J': {
            const int how = count > 0 && p[0] > 0 ? p[0] : 0;
            const int64_t rows = static_cast<int64_t>(c_.chars.size()) / kArtColumns;
            if (how == 0) {
                erase(y_, x_, kArtColumns);
                for (int64_t r = y_ + 1; r < rows; ++r) erase(r, 0, kArtColumns);
            } else if (how == 1) {
                for (int64_t r = 0; r < y_; ++r) erase(r, 0, kArtColumns);
                erase(y_, 0, x_ + 1);
            } else if (how == 2) {
                for (int64_t r = 0; r < rows; ++r) erase(r, 0, kArtColumns);
                x_ = 0, y_ = 0;  // the console's clear also takes the cursor home
            }
            return;
        }
        case 'K': {
            const int how = count > 0 && p[0] > 0 ? p[0] : 0;
            if (how == 0) erase(y_, x_, kArtColumns);
            if (how == 1) erase(y_, 0, x_ + 1);
            if (how == 2) erase(y_, 0, kArtColumns);
            return;
        }
        default: return;  // a sequence this driver does not know
    }
}

size_t Painter::draw(const uint8_t* s, size_t n, size_t i, bool last, int64_t stop_row) {
    while (i < n && y_ < stop_row) {
        // A run of characters to draw: everything up to the next code the driver acts on.
        size_t j = i;
        while (j < n && !kActsOn[s[j]]) ++j;
        if (j > i) put_run(s + i, j - i);
        if (j >= n) return n;
        i = j;
        const size_t esc_at = i;
        const uint8_t c = s[i++];
        if (ends_file(static_cast<char>(c))) {
            ended_ = true;
            return n;
        }
        if (c == kCr) {
            x_ = 0;
            continue;
        }
        if (c == kLf) {
            // Art saved with bare line feeds means new rows, as with CR LF.
            x_ = 0;
            down(1);
            continue;
        }
        // ESC: a control sequence ESC [ parameters intermediates final, or another escape,
        // ESC intermediates final. A byte that cannot stand in a sequence ends it unfinished:
        // the sequence is dropped and the byte is taken as it stands.
        if (i >= n) return last ? n : esc_at;
        if (s[i] != '[') {
            while (i < n && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
            if (i >= n && !last) return esc_at;
            if (i < n && s[i] >= 0x30 && s[i] <= 0x7E) ++i;
            continue;
        }
        ++i;
        // Numbers separated by ';'; another parameter byte (a private marker, a
        // sub-parameter) makes a sequence this driver does not know, skipped whole.
        int p[kMaxParams];
        int count = 0, value = -1;
        bool known = true, any = false;
        for (; i < n && s[i] >= 0x30 && s[i] <= 0x3F; ++i) {
            const uint8_t b = s[i];
            any = true;
            if (b <= '9') {
                value = std::min((value < 0 ? 0 : value) * 10 + (b - '0'), kMaxCount);
            } else if (b == ';') {
                if (count < kMaxParams) p[count++] = value;
                value = -1;
            } else {
                known = false;
            }
        }
        if (any && count < kMaxParams) p[count++] = value;
        const size_t intermediates = i;
        while (i < n && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
        if (i >= n) return last ? n : esc_at;
        if (s[i] < 0x40 || s[i] > 0x7E) continue;
        const uint8_t final = s[i++];
        if (known && intermediates == i - 1) sequence(p, count, final);
    }
    return i;
}

void Painter::finish() {
    c_.rows = lowest_ + 1;
    c_.chars.resize(static_cast<size_t>(c_.rows) * kArtColumns);
    c_.attrs.resize(static_cast<size_t>(c_.rows) * kArtColumns);
    c_.text.clear();
    c_.text.reserve(static_cast<size_t>(c_.rows) * 16);
    for (int64_t r = 0; r < c_.rows; ++r) {
        const uint8_t* row = c_.row_chars(r);
        int len = kArtColumns;
        while (len > 0 && (row[len - 1] == ' ' || row[len - 1] == 0)) --len;
        c_.text.append(reinterpret_cast<const char*>(row), static_cast<size_t>(len));
        c_.text.push_back('\n');
    }
}

}  // namespace

Sauce parse_sauce(std::string_view tail, uint64_t file_size) {
    Sauce s{};
    s.data_size = file_size;
    if (tail.size() < kSauceSize || file_size < kSauceSize) return s;
    const char* r = tail.data() + tail.size() - kSauceSize;
    if (std::memcmp(r, "SAUCE00", 7) != 0) return s;
    s.present = true;
    s.data_type = static_cast<uint8_t>(r[94]);
    s.file_type = static_cast<uint8_t>(r[95]);
    s.width = le16(r + 96);
    s.height = le16(r + 98);
    const int comments = static_cast<uint8_t>(r[104]);
    s.comments = static_cast<uint8_t>(comments);
    s.ice_colours = (static_cast<uint8_t>(r[105]) & 1) != 0;
    s.data_size = file_size - kSauceSize;
    // The comment block stands before the record when its lines are there and it says so.
    const size_t block = comments > 0 ? 5 + 64 * static_cast<size_t>(comments) : 0;
    if (block > 0 && tail.size() >= kSauceSize + block && s.data_size >= block &&
        std::memcmp(r - block, "COMNT", 5) == 0)
        s.data_size -= block;
    return s;
}

bool has_art_name(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view end = name.substr(name.size() - 4);
    auto letter = [&](size_t i, char c) { return platform::downcase(static_cast<uint8_t>(end[i])) == c; };
    return end[0] == '.' && letter(1, 'a') && letter(2, 'n') && letter(3, 's');
}

bool says_ansi_art(const Sauce& sauce) {
    return sauce.present && sauce.data_type == 1 && (sauce.file_type == 1 || sauce.file_type == 2);
}

ArtVerdict art_verdict(std::string_view name, const Sauce& sauce, uint64_t file_size) {
    if (!has_art_name(name) && !says_ansi_art(sauce)) return ArtVerdict::kText;
    return file_size > kMaxArtBytes ? ArtVerdict::kArtTooLarge : ArtVerdict::kArt;
}

namespace {

// The canvas's width and colours from the record, and room for the rows a piece of this
// size is likely to draw (what is not used is never touched); returns the width.
int prepare(ArtCanvas& canvas, const Sauce& sauce, uint64_t size) {
    const bool character_art = sauce.present && sauce.data_type == 1;
    if (character_art && sauce.width > 0) canvas.width = std::min<int>(sauce.width, kMaxArtWidth);
    canvas.ice_colours = character_art && sauce.ice_colours;
    const size_t rows = static_cast<size_t>(std::min<uint64_t>(size / 32 + 25, kMaxArtRows));
    canvas.chars.reserve(rows * kArtColumns);
    canvas.attrs.reserve(rows * kArtColumns);
    return canvas.width;
}

}  // namespace

ArtCanvas draw_ansi_art(std::string_view file) {
    const Sauce sauce = parse_sauce(file, file.size());
    ArtCanvas canvas;
    Painter painter(canvas, prepare(canvas, sauce, file.size()));
    // The record is never drawn, even when no Ctrl-Z stands before it.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sauce.data_size, file.size()));
    painter.draw(reinterpret_cast<const uint8_t*>(file.data()), n, 0, true, kMaxArtRows);
    painter.finish();
    return canvas;
}

struct ArtDrawing::State {
    ArtCanvas canvas;
    Painter painter;
    std::string bytes;   // the file's bytes given so far
    uint64_t file_size;  // the whole file's
    // Where the art's bytes end at the earliest: before the record and the comment block
    // it counts, which only the whole file shows to be there or not.
    uint64_t earliest_end;
    size_t drawn = 0;  // bytes drawn so far

    State(const Sauce& sauce, uint64_t size) : painter(canvas, prepare(canvas, sauce, size)), file_size(size) {
        earliest_end = UINT64_MAX;
        if (sauce.present) {
            const uint64_t block = sauce.comments > 0 ? 5 + 64 * static_cast<uint64_t>(sauce.comments) : 0;
            earliest_end = sauce.data_size >= block ? sauce.data_size - block : 0;
        }
        bytes.reserve(static_cast<size_t>(std::min<uint64_t>(size, kMaxArtBytes)));
    }
    // The record is never drawn, even when no Ctrl-Z stands before it.
    void draw(uint64_t end, bool last, int64_t stop_row) {
        if (painter.ended()) return;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes.size(), end));
        if (n <= drawn) return;
        drawn = painter.draw(reinterpret_cast<const uint8_t*>(bytes.data()), n, drawn, last, stop_row);
    }
};

ArtDrawing::ArtDrawing(const Sauce& sauce, uint64_t file_size) : state_(std::make_unique<State>(sauce, file_size)) {}
ArtDrawing::~ArtDrawing() = default;

void ArtDrawing::add(std::string_view more) { state_->bytes.append(more); }

bool ArtDrawing::read_piece(platform::Reader& reader, size_t most) {
    std::string& bytes = state_->bytes;
    if (bytes.size() >= kMaxArtBytes) return false;
    const size_t have = bytes.size();
    const size_t left = state_->file_size > have ? static_cast<size_t>(state_->file_size - have) : 0;
    long n;
    if (left > 0) {
        // Read in place, into the room kept for the file's size.
        const size_t want = std::min({most, left, kMaxArtBytes - have});
        bytes.resize(have + want);
        n = reader.read(bytes.data() + have, want);
        bytes.resize(have + (n > 0 ? static_cast<size_t>(n) : 0));
    } else {
        // The end, unless the file has grown since its size was taken.
        char more[4096];
        n = reader.read(more, std::min(sizeof more, kMaxArtBytes - have));
        if (n > 0) bytes.append(more, static_cast<size_t>(n));
    }
    return n > 0;
}

bool ArtDrawing::draw_rows(int64_t rows) {
    state_->draw(state_->earliest_end, false, rows);
    return state_->painter.cursor_row() >= rows;
}

const ArtCanvas& ArtDrawing::so_far() {
    state_->canvas.rows = state_->painter.rows_drawn();
    return state_->canvas;
}

ArtCanvas ArtDrawing::finish() {
    State& st = *state_;
    // The whole file shows where the art ends: its record read anew, with its comment block.
    uint64_t end = st.earliest_end;
    if (st.bytes.size() == st.file_size) end = parse_sauce(st.bytes, st.file_size).data_size;
    st.draw(end, true, kMaxArtRows);
    st.painter.finish();
    return std::move(st.canvas);
}

ArtVerdict judge_art_file(platform::Reader& reader, std::string_view name, bool with_large, Sauce& sauce) {
    sauce = Sauce{};
    const uint64_t size = reader.size();
    if (size >= kSauceSize && (with_large || size <= kMaxArtBytes)) {
        char record[kSauceSize];
        if (reader.read_at(size - kSauceSize, record, kSauceSize) == static_cast<long>(kSauceSize))
            sauce = parse_sauce(std::string_view(record, kSauceSize), size);
    }
    return art_verdict(name, sauce, size);
}

bool read_art_file(platform::Reader& reader, std::string& out) {
    out.clear();
    if (!reader.seek(0)) return false;
    out.reserve(static_cast<size_t>(std::min<uint64_t>(reader.size(), kMaxArtBytes)));
    std::string chunk(64 * 1024, '\0');
    while (out.size() < kMaxArtBytes) {
        const size_t want = std::min<size_t>(chunk.size(), kMaxArtBytes - out.size());
        const long n = reader.read(chunk.data(), want);
        if (n < 0) return false;
        if (n == 0) break;
        out.append(chunk.data(), static_cast<size_t>(n));
    }
    return true;
}

}  // namespace text
