// Fuzz target: the publication index, any bytes in zorp.loc read through a reader with
// faults. The menu's titles, entries, file names and switches equal a reading of the
// index format done here; a read that fails halts with the run-time error; the entry
// chosen opens its own file or reports it cannot.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/utf8_model.h"
#include "tests/support/test_device.h"
#include "text/text_encoding.h"
#include "text/textfile.h"
#include "viewer/window/main_state.h"

namespace {

using namespace testing_platform;

constexpr size_t kTitle = 34, kSwitch = 70, kName = 35, kFileName = 12;
constexpr int kNameLines = 20;

// zorp.loc comes through the faulty reader; every other file as the headless device has it.
class IndexDevice : public TestDevice {
public:
    std::string index;
    fuzz::Faults faults;
    std::unique_ptr<platform::Reader> open_file(const std::string& name, int& error) override {
        std::string upper;
        for (char c : name) upper.push_back(static_cast<char>(text::upcase(static_cast<uint8_t>(c))));
        if (upper != "ZORP.LOC") return TestDevice::open_file(name, error);
        error = 0;
        return std::make_unique<fuzz::FaultReader>(index, faults);
    }
};

// The cells a text takes: its bytes, or in UTF-8 by the C library's widths (a character it
// cannot print takes one).
bool utf8_index = false;
int c_width(char32_t u) {
    static const bool locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)locale;
    const int w = wcwidth(static_cast<wchar_t>(u));
    return w < 0 ? 1 : w;
}
size_t width(const std::string& s) {
    if (!utf8_index) return s.size();
    size_t n = 0;
    for (const auto& p : fuzz::utf8_pieces(s))
        n += p.kind == fuzz::Utf8Piece::kChar ? static_cast<size_t>(c_width(p.u)) : 1;
    return n;
}
// The start of a text that takes at most cells cells; characters of no width stay with
// the one before them.
std::string cut(const std::string& s, size_t cells) {
    if (!utf8_index) return s.substr(0, cells);
    size_t used = 0, end = 0;
    for (const auto& p : fuzz::utf8_pieces(s)) {
        const size_t w = p.kind == fuzz::Utf8Piece::kChar ? static_cast<size_t>(c_width(p.u)) : 1;
        if (used + w > cells) break;
        used += w;
        end = p.at + p.len;
    }
    return s.substr(0, end);
}

// Pads to w cells: one blank behind, then (centring) one in front, while short.
std::string pad(std::string s, size_t w, bool centre) {
    while (width(s) < w) {
        s.push_back(' ');
        if (centre && width(s) < w) s.insert(s.begin(), ' ');
    }
    return s;
}

// Whether the C library knows the width of every character of s that the program shows
// as itself; a character of a later Unicode version than its own it cannot judge, nor one
// it takes for wide outside the blocks that are wide in every version (the Yijing
// hexagrams, one cell in the Unicode data the program has, are two in the C library's).
bool widths_known(const std::string& s) {
    if (!utf8_index) return true;
    // Blocks whose characters are wide in every Unicode version (East Asian Width W or F
    // since their first): ideographs, kana, Hangul, the full-width forms, pictographs.
    static constexpr char32_t kWide[][2] = {
        {0x3041, 0x3096}, {0x30A1, 0x30FA},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xAC00, 0xD7A3},
        {0xFF01, 0xFF60}, {0x1F600, 0x1F64F}, {0x20000, 0x2A6DF}, {0x2A700, 0x2EBE0}, {0x30000, 0x3134A},
    };
    auto wide_always = [](char32_t u) {
        for (const auto& r : kWide)
            if (u >= r[0] && u <= r[1]) return true;
        return false;
    };
    c_width(U' ');  // in the locale whose widths it asks
    for (const auto& p : fuzz::utf8_pieces(s)) {
        if (p.kind != fuzz::Utf8Piece::kChar || p.u < 0xA0) continue;
        const int w = wcwidth(static_cast<wchar_t>(p.u));
        if (w < 0 || (w == 2 && !wide_always(p.u))) return false;
    }
    return true;
}

struct Reading {
    std::vector<std::string> titles, names, files;
    bool sound_off = false, centre = false;
    bool halts = false;  // a read failed on the way
    bool judged = true;  // every title and name, before its cuts, has widths the C library knows
};

// The index in UTF-8 has its lines decoded into their shown text, except the file names,
// which are matched as the bytes they are; the cuts count cells.
Reading read_index(const std::string& bytes, const fuzz::Faults& faults) {
    const std::string r = fuzz::readable(bytes, faults.fail_at);
    const bool failing = faults.fail_at == r.size();
    const fuzz::FileReading reading =
        fuzz::reading_of(bytes.substr(0, std::min<uint64_t>(text::kDetectionBlock, faults.fail_at)),
                         fuzz::block_is_file(bytes, faults.fail_at, text::kDetectionBlock));
    const bool utf8 = reading == fuzz::FileReading::kUtf8;
    Reading out;
    size_t p = utf8 && r.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    utf8_index = utf8;
    // Each line is read as its first 255 cells, in at most 255 bytes, then cut.
    auto next = [&](size_t cap, bool as_bytes = false, bool shown = true) {
        const fuzz::ModelLine m = fuzz::model_line(r, p);
        p = m.next;
        if (failing && m.asked_past) out.halts = true;
        if (reading == fuzz::FileReading::kUnixText && !as_bytes) return fuzz::tabs_expanded(m.text, cap);
        if (!utf8 || as_bytes) return m.text.substr(0, as_bytes ? cap : 255).substr(0, cap);
        std::string cells(255, '\0');
        text::Utf8Line decode;
        decode.start_cells(cells.data(), 255, 255);
        decode.feed(m.text.data(), m.text.size());
        cells.resize(static_cast<size_t>(decode.finish()));
        // A character past a cut counts too: the program's cut may keep it (a mark of a
        // later Unicode version than the C library's takes no cell).
        if (shown && !widths_known(cells)) out.judged = false;
        return cut(cells, cap);
    };
    for (int k = 0; k < 5 && !out.halts; ++k) out.titles.push_back(next(kTitle));
    if (!out.halts) out.sound_off = next(kSwitch, false, false) == "no sound";
    if (!out.halts) out.centre = next(kSwitch, false, false) == "center";
    for (int k = 0; k < kNameLines && !out.halts; ++k) {
        const std::string name = next(kSwitch);
        if (!name.empty()) out.names.push_back(cut(name, kName));
    }
    for (size_t k = 0; k < out.names.size() && !out.halts; ++k) out.files.push_back(next(kFileName, true));
    return out;
}

std::string upper_case(const std::string& s) {
    std::string u;
    for (char c : s) u.push_back(static_cast<char>(text::upcase(static_cast<uint8_t>(c))));
    return u;
}

void check_menu(const Reading& want, const std::string& what) {
    if (!want.judged) return;
    const auto& M = viewer::MAIN;
    const auto& K = menumake::MENUMAKE;
    size_t title_width = 4;
    for (const auto& t : want.titles) title_width = std::max(title_width, width(t));
    FUZZ_CHECK(M.TITLELENGTH == title_width, what + ": title width " + std::to_string(M.TITLELENGTH));
    for (int k = 1; k <= 5; ++k)
        FUZZ_CHECK(M.TITLESTR[k].view() == pad(want.titles[static_cast<size_t>(k - 1)], title_width, true),
                   what + ": title " + std::to_string(k) + " " + fuzz::shown(M.TITLESTR[k].str()));
    FUZZ_CHECK(music::MUSIC.MUSICON == !want.sound_off, what + ": the sound switch");
    FUZZ_CHECK(M.CENTER == want.centre, what + ": the centring switch");
    size_t name_width = 4;
    for (const auto& n : want.names) name_width = std::max(name_width, width(n));
    FUZZ_CHECK(M.MAXLENGTH == name_width, what + ": name width " + std::to_string(M.MAXLENGTH));
    FUZZ_CHECK(M.TOTAL == want.names.size() + 1, what + ": " + std::to_string(M.TOTAL) + " menu entries");
    for (size_t k = 1; k <= want.names.size() + 1; ++k) {
        const std::string name = k <= want.names.size() ? want.names[k - 1] : "QUIT";
        FUZZ_CHECK(K.MENUSTR[k].view() == pad(" " + name + " ", name_width + 2, want.centre),
                   what + ": entry " + std::to_string(k) + " " + fuzz::shown(K.MENUSTR[k].str()));
    }
    for (size_t k = 1; k <= want.files.size(); ++k)
        FUZZ_CHECK(M.FILENAME[k].view() == want.files[k - 1],
                   what + ": file name " + std::to_string(k) + " " + fuzz::shown(M.FILENAME[k].str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices in(data, size);
    IndexDevice dev;
    dev.faults = fuzz::draw_faults(in, size);
    const uint8_t choose = in.byte();
    const uint8_t present = in.byte();  // which chapter files exist, and in which spelling
    dev.index = in.rest();
    const Reading want = read_index(dev.index, dev.faults);
    const std::string what = "index " + fuzz::shown(dev.index, 120);

    for (size_t k = 0; k < want.files.size(); ++k) {
        const int how = (present >> (k % 4 * 2)) & 3;
        if (how == 1) dev.add_file(want.files[k], "A chapter\r\n");
        if (how == 2) dev.add_file(upper_case(want.files[k]), "A chapter\r\n");
    }
    auto exists = [&](const std::string& name) {
        for (const auto& [f, bytes] : dev.files)
            if (upper_case(f) == upper_case(name) && !name.empty()) return true;
        return upper_case(name) == "ZORP.LOC";
    };

    const size_t entry = want.names.size() + 1 > 0 ? choose % (want.names.size() + 1) + 1 : 1;
    size_t waits = 0;
    // Down to the entry, then Enter, in batches the key buffer holds whole.
    std::vector<platform::Key> keys(entry - 1, ext(80));
    keys.push_back(ENTER);
    const size_t batches = (keys.size() + platform::kKeyBufferKeys - 1) / platform::kKeyBufferKeys;
    dev.on_wait = [&](TestDevice& d) {
        ++waits;
        if (waits == 1) {
            check_menu(want, what);
            for (size_t at = 0; at < keys.size(); at += platform::kKeyBufferKeys)
                d.type(std::vector<platform::Key>(
                    keys.begin() + static_cast<long>(at),
                    keys.begin() + static_cast<long>(std::min(keys.size(), at + platform::kKeyBufferKeys))));
            return;
        }
        if (waits != 1 + batches || entry > want.files.size()) return;
        const std::string& name = want.files[entry - 1];
        if (name == "zorp.loc") return;  // the index itself is no chapter: the menu comes back
        if (exists(name)) {
            FUZZ_CHECK(row_text(d.shown, 25).find("Use arrows & Page keys.") != std::string::npos,
                       what + ": entry " + std::to_string(entry) + " did not open " + fuzz::shown(name));
        } else {
            // The name's control codes (C0 and DEL) are shown as \xNN, each one.
            std::string row = "CANNOT READ FILE: ";
            for (const char c : name) {
                const auto b = static_cast<unsigned char>(c);
                if (b >= 0x20 && b != 0x7F) {
                    row += c;
                    continue;
                }
                static const char kHex[] = "0123456789ABCDEF";
                row += "\\x";
                row += kHex[b >> 4];
                row += kHex[b & 15];
            }
            row.resize(platform::kScreenW, ' ');
            FUZZ_CHECK(row_text(d.shown, 1).compare(0, row.size(), row) == 0,
                       what + ": entry " + std::to_string(entry) + " shows " + fuzz::shown(row_text(d.shown, 1)));
        }
    };
    const int code = run_program(dev);
    if (want.halts) {
        FUZZ_CHECK(code == text::kErrReadFault && waits == 0,
                   what + ": a failed read of the index ended with " + std::to_string(code));
        return 0;
    }
    FUZZ_CHECK(waits >= 1, what + ": no menu; the program ended with " + std::to_string(code));
    if (entry == want.names.size() + 1) FUZZ_CHECK(code == 0, what + ": QUIT ended with " + std::to_string(code));
    return 0;
}
