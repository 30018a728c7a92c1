// Fuzz target: the ANSI art interpreter on any bytes, sometimes ended by a SAUCE record of
// any width, flags and comment count. A plain model of the canvas, a map of the cells drawn,
// fed one byte at a time through the states of the console's ANSI driver, must give the
// same rows, cells, width, iCE colours and text; and the same file given in pieces of any
// size, some of its rows drawn between them as for a first screen, the same picture.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "text/ansi_art.h"

namespace {

constexpr int kCols = 80;
constexpr int64_t kRows = 100000;  // the canvas's last row is row kRows - 1
constexpr long kBig = 1 << 20;     // counts above it act as it does

struct ModelCell {
    uint8_t ch = ' ', attr = 0x07;
};

class Model {
public:
    int width = kCols;
    bool ice = false;
    int64_t lowest = -1;
    // The rows that hold a cell drawn or erased; every other cell is a grey blank.
    std::map<int64_t, std::array<ModelCell, kCols>> rows;

    void run(const std::string& data) {
        enum { kGround, kEsc, kEscMore, kCsi, kCsiMore } state = kGround;
        std::string params;
        for (size_t i = 0; i < data.size(); ++i) {
            const uint8_t b = static_cast<uint8_t>(data[i]);
            switch (state) {
                case kGround:
                    if (b == 26) return;
                    if (b == 13) {
                        x = 0;
                    } else if (b == 10) {
                        x = 0;
                        y = std::min(y + 1, kRows - 1);
                    } else if (b == 27) {
                        state = kEsc;
                    } else {
                        put(b);
                    }
                    break;
                case kEsc:
                    if (b == '[') {
                        state = kCsi;
                        params.clear();
                    } else if (b >= 0x20 && b <= 0x2F) {
                        state = kEscMore;
                    } else {
                        state = kGround;
                        if (b < 0x30 || b > 0x7E) --i;  // not part of it: taken again
                    }
                    break;
                case kEscMore:
                    if (b >= 0x20 && b <= 0x2F) break;
                    state = kGround;
                    if (b < 0x30 || b > 0x7E) --i;
                    break;
                case kCsi:
                    if (b >= 0x30 && b <= 0x3F) {
                        params.push_back(static_cast<char>(b));
                    } else if (b >= 0x20 && b <= 0x2F) {
                        state = kCsiMore;
                    } else if (b >= 0x40 && b <= 0x7E) {
                        act(params, b);
                        state = kGround;
                    } else {
                        state = kGround;
                        --i;
                    }
                    break;
                case kCsiMore:
                    if (b >= 0x20 && b <= 0x2F) break;
                    state = kGround;
                    if (b < 0x40 || b > 0x7E) --i;  // a sequence with intermediates is never acted on
                    break;
            }
        }
    }

    const std::array<ModelCell, kCols>* row(int64_t r) const {
        const auto it = rows.find(r);
        return it == rows.end() ? nullptr : &it->second;
    }

private:
    int x = 0, sx = 0;
    int64_t y = 0, sy = 0;
    int fg = 7, bg = 0;
    bool bold = false, blink = false, rev = false;

    uint8_t attr() const {
        const int f = rev ? bg : fg, k = rev ? fg : bg;
        return static_cast<uint8_t>(f + (bold ? 8 : 0) + 16 * k + (blink ? 128 : 0));
    }
    void put(uint8_t b) {
        if (x < kCols) {
            rows[y][static_cast<size_t>(x)] = ModelCell{b, attr()};
            lowest = std::max(lowest, y);
        }
        if (++x == width) {
            x = 0;
            y = std::min(y + 1, kRows - 1);
        }
    }
    void blank(int64_t row, int from, int to) {
        if (row > lowest) return;
        for (int c = from; c < std::min(to, kCols); ++c) rows[row][static_cast<size_t>(c)] = ModelCell{' ', attr()};
    }
    // ANSI's colour numbers: red 1, green 2, blue 4; the PC's: blue 1, green 2, red 4.
    static int pc(int ansi) { return (ansi & 1) * 4 + (ansi & 2) + (ansi & 4) / 4; }

    void act(const std::string& params, uint8_t final) {
        for (char c : params)
            if (c != ';' && (c < '0' || c > '9')) return;  // a private or unknown form
        std::vector<long> p;
        if (!params.empty()) {
            size_t from = 0;
            for (;;) {
                const size_t end = params.find(';', from);
                const std::string piece =
                    params.substr(from, end == std::string::npos ? std::string::npos : end - from);
                long v = piece.empty() ? -1 : 0;
                for (char c : piece) v = std::min(v * 10 + (c - '0'), kBig);
                if (p.size() < 16) p.push_back(v);
                if (end == std::string::npos) break;
                from = end + 1;
            }
        }
        const auto n = [&](size_t i) { return i < p.size() && p[i] > 0 ? p[i] : 1; };
        const long how = !p.empty() && p[0] > 0 ? p[0] : 0;
        switch (final) {
            case 'm':
                if (p.empty()) p.push_back(0);
                for (long v : p) {
                    if (v < 0) v = 0;
                    if (v == 38 || v == 48) break;
                    if (v == 0) fg = 7, bg = 0, bold = blink = rev = false;
                    if (v == 1) bold = true;
                    if (v == 5) blink = true;
                    if (v == 7) rev = true;
                    if (v == 22) bold = false;
                    if (v == 25) blink = false;
                    if (v == 27) rev = false;
                    if (v >= 30 && v <= 37) fg = pc(static_cast<int>(v - 30));
                    if (v == 39) fg = 7;
                    if (v >= 40 && v <= 47) bg = pc(static_cast<int>(v - 40));
                    if (v == 49) bg = 0;
                }
                break;
            case 'A': y = std::max<int64_t>(0, y - n(0)); break;
            case 'B': y = std::min<int64_t>(kRows - 1, y + n(0)); break;
            case 'C': x = static_cast<int>(std::min<long>(width - 1, x + n(0))); break;
            case 'D': x = static_cast<int>(std::max<long>(0, x - n(0))); break;
            case 'H':
            case 'f':
                y = std::min<int64_t>(kRows - 1, n(0) - 1);
                x = static_cast<int>(std::min<long>(width - 1, n(1) - 1));
                break;
            case 's': sx = x, sy = y; break;
            case 'u': x = sx, y = sy; break;
            case 'J':
                if (how == 0) {
                    blank(y, x, kCols);
                    for (int64_t r = y + 1; r <= lowest; ++r) blank(r, 0, kCols);
                } else if (how == 1) {
                    for (int64_t r = 0; r < y; ++r) blank(r, 0, kCols);
                    blank(y, 0, x + 1);
                } else if (how == 2) {
                    for (int64_t r = 0; r <= lowest; ++r) blank(r, 0, kCols);
                    x = 0, y = 0;
                }
                break;
            case 'K':
                if (how == 0) blank(y, x, kCols);
                if (how == 1) blank(y, 0, x + 1);
                if (how == 2) blank(y, 0, kCols);
                break;
            default: break;
        }
    }
};

// The file's art and what a SAUCE record at its end says, read anew from the format.
struct Split {
    std::string data;
    int width = kCols;
    bool ice = false;
};
Split split(const std::string& file) {
    Split s{file};
    if (file.size() < 128 || file.compare(file.size() - 128, 7, "SAUCE00") != 0) return s;
    const char* r = file.data() + file.size() - 128;
    const auto u8 = [&](int at) { return static_cast<uint8_t>(r[at]); };
    s.data = file.substr(0, file.size() - 128);
    const size_t block = u8(104) ? 5 + 64 * size_t{u8(104)} : 0;
    if (block && s.data.size() >= block && s.data.compare(s.data.size() - block, 5, "COMNT") == 0)
        s.data.resize(s.data.size() - block);
    if (u8(94) == 1) {
        const int w = u8(96) | u8(97) << 8;
        if (w > 0) s.width = std::min(w, 4096);
        s.ice = (u8(105) & 1) != 0;
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices in(data, size);
    const uint8_t how = in.byte();
    std::string file;
    if (how & 1) {
        // A record after the art: its type, width, flags and comment block drawn too.
        const uint8_t data_type = (how & 2) ? 1 : in.byte();
        const int width = (how & 4) ? in.range(1, 100) : static_cast<int>(in.u16());
        const uint8_t flags = in.byte();
        const uint8_t comments = (how & 8) ? static_cast<uint8_t>(in.range(0, 2)) : 0;
        file = in.take(in.range(0, 3000));
        // A comment count with its block, or (how bit 5) a count whose block is missing.
        if (comments && !(how & 32)) file += "COMNT" + std::string(64 * comments, 'c');
        std::string r = "SAUCE00" + std::string(87, ' ');
        r += static_cast<char>(data_type);
        r += static_cast<char>(how & 16 ? 2 : 1);
        r += static_cast<char>(width & 0xff), r += static_cast<char>(width >> 8);
        r += std::string(6, '\0');
        r += static_cast<char>(comments);
        r += static_cast<char>(flags);
        r += std::string(22, '\0');
        file += r;
    } else {
        file = in.rest();
    }

    const text::ArtCanvas got = text::draw_ansi_art(file);
    const Split want = split(file);
    Model model;
    model.width = want.width;
    model.ice = want.ice;
    model.run(want.data);

    const std::string what = fuzz::shown(file);
    FUZZ_CHECK(got.width == want.width, what);
    FUZZ_CHECK(got.ice_colours == want.ice, what);
    FUZZ_CHECK(got.rows == model.lowest + 1, what + ": " + std::to_string(got.rows) + " rows");
    FUZZ_CHECK(got.chars.size() == static_cast<size_t>(got.rows) * kCols, what);
    FUZZ_CHECK(got.attrs.size() == got.chars.size(), what);
    std::string text;
    for (int64_t r = 0; r < got.rows; ++r) {
        const std::array<ModelCell, kCols>* m = model.row(r);
        if (!m) {
            // A row the model never touched: grey blanks, compared at once.
            static const std::string grey_blanks(kCols, ' '), grey(kCols, '\x07');
            FUZZ_CHECK(std::memcmp(got.row_chars(r), grey_blanks.data(), kCols) == 0 &&
                           std::memcmp(got.row_attrs(r), grey.data(), kCols) == 0,
                       what + ": row " + std::to_string(r) + " is not blank");
            text += "\n";
            continue;
        }
        std::string row;
        for (int c = 0; c < kCols; ++c) {
            const ModelCell& cell = (*m)[static_cast<size_t>(c)];
            if (got.row_chars(r)[c] != cell.ch || got.row_attrs(r)[c] != cell.attr)
                fuzz::fail(__FILE__, __LINE__, what + ": row " + std::to_string(r) + ", column " + std::to_string(c));
            row.push_back(static_cast<char>(cell.ch));
        }
        while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
        text += row + "\n";
    }
    FUZZ_CHECK(got.text == text, what);
    // Nothing in the text ends a line but each row's own end.
    FUZZ_CHECK(std::count(got.text.begin(), got.text.end(), '\n') == got.rows, what);
    FUZZ_CHECK(got.text.find_first_of(std::string("\r\x1a\x1b", 3)) == std::string::npos, what);

    // In pieces: their sizes and the rows drawn after each come from the input's bytes, so
    // a cut falls inside sequences, numbers and runs.
    text::ArtDrawing drawing(text::parse_sauce(file, file.size()), file.size());
    uint32_t seed = how * 2654435761u + static_cast<uint32_t>(file.size());
    int64_t rows_so_far = 0;
    for (size_t at = 0; at < file.size();) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece = std::min<size_t>(file.size() - at, 1 + (seed >> 16) % 97);
        drawing.add(std::string_view(file).substr(at, piece));
        at += piece;
        drawing.draw_rows((seed >> 8) % 40);
        rows_so_far = drawing.so_far().rows;
    }
    const text::ArtCanvas pieces = drawing.finish();
    FUZZ_CHECK(rows_so_far <= pieces.rows, what + ": rows drawn so far that the picture lost");
    FUZZ_CHECK(pieces.rows == got.rows && pieces.chars == got.chars && pieces.attrs == got.attrs &&
                   pieces.text == got.text && pieces.width == got.width && pieces.ice_colours == got.ice_colours,
               what + ": drawn in pieces, another picture");
    return 0;
}
