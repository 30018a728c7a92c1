// Fuzz target: the key decoder on any bytes a terminal may send. The same bytes fed whole,
// in chunks and in chunks with pauses below the Esc wait decode alike; after the wait
// nothing is held back; without Esc the keys follow a table of their own here, and keys
// as each kind of terminal sends them, bracketed pastes among them, follow the PC's
// tables of scan codes written here.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/utf8_model.h"

namespace {

using fuzz::Mix;
using platform::Key;
using platform::KeyDecoder;
using platform::KeyEvent;
using Events = std::vector<KeyEvent>;

constexpr uint64_t kWait = KeyDecoder::kEscWaitMs;
constexpr uint64_t kLong = 4 * KeyDecoder::kStringWaitMs;  // surely past every wait
constexpr KeyEvent kDown{KeyEvent::KEY, Key{0, 80}};

std::string show(const Events& ev) {
    std::string s;
    for (const auto& e : ev) {
        if (e.kind == KeyEvent::BREAK)
            s += "[break]";
        else if (e.kind == KeyEvent::SUSPEND)
            s += "[suspend]";
        else
            s += "[" + std::to_string(e.key.ch) + "," + std::to_string(e.key.scan) +
                 (e.key.u ? "," + std::to_string(static_cast<uint32_t>(e.key.u)) : "") + "]";
    }
    return s;
}

// Feeds the bytes in chunks whose sizes come from mix, each pause shorter than the Esc
// wait when pauses is set; then lets the wait pass. Returns the events and the end time.
Events decode(bool utf8, const std::string& bytes, Mix mix, bool chunked, bool pauses, uint64_t& end) {
    KeyDecoder d(utf8);
    Events out;
    uint64_t now = 1000;
    if (!chunked) {
        d.feed(bytes, now, out);
    } else {
        for (size_t i = 0; i < bytes.size();) {
            const size_t k = std::min<size_t>(1 + mix.below(4), bytes.size() - i);
            d.feed(bytes.substr(i, k), now, out);
            i += k;
            if (pauses) now += mix.below(kWait);
        }
    }
    now += kLong;
    d.tick(now, out);
    FUZZ_CHECK(d.deadline() == UINT64_MAX, "bytes held back after the Esc wait: " + fuzz::shown(bytes));
    // What follows the wait starts afresh.
    Events down;
    d.feed("\x1b[B", now + 1, down);
    FUZZ_CHECK(down == Events{kDown}, "Down after " + fuzz::shown(bytes) + " gave " + show(down));
    end = now;
    return out;
}

// The keys of bytes that hold no Esc, one by one: control bytes by the keyboard's rules,
// UTF-8 characters or Latin-1 ones.
Events by_table(bool utf8, const std::string& bytes) {
    Events out;
    auto key = [&](int code) { out.push_back(KeyEvent{KeyEvent::KEY, Key{static_cast<uint8_t>(code), 0}}); };
    // A character with a printable CP437 code is that code; any other is itself (a
    // C1 control is no key).
    auto glyph = [&](char32_t u) {
        if (u < 0xa0) return;
        const int code = platform::unicode_to_cp437(u);
        if (code >= 32 && code != 127)
            key(code);
        else
            out.push_back(KeyEvent{KeyEvent::KEY, Key{254, 0, u}});
    };
    for (const fuzz::Utf8Piece& p : fuzz::utf8_pieces(bytes)) {
        const uint8_t c = static_cast<uint8_t>(bytes[p.at]);
        if (c < 0x80) {
            if (c == 0x1c)
                out.push_back(KeyEvent{KeyEvent::BREAK, Key{}});
            else if (c == 0x1a)
                out.push_back(KeyEvent{KeyEvent::SUSPEND, Key{}});
            else if (c == 0x7f || c == 0x08)
                key(8);
            else if (c == 0x0d)
                key(13);  // Enter; Ctrl+J is 10 as any Ctrl+letter
            else if (c != 0)
                key(c);
        } else if (!utf8) {
            // Latin-1: a byte is its own code point; 0x80 to 0x9f are controls of no key.
            for (size_t k = 0; k < p.len; ++k) {
                const uint8_t b = static_cast<uint8_t>(bytes[p.at + k]);
                if (b >= 0xa0) glyph(b);
            }
        } else if (p.kind == fuzz::Utf8Piece::kChar) {
            glyph(p.u);  // a broken sequence is dropped up to the byte that broke it
        }
    }
    return out;
}

std::string without_esc(std::string s) {
    for (char& c : s)
        if (c == '\x1b') c = '[';
    return s;
}

// What a terminal sends unasked or in reply, which is never a key: an OSC, DCS, SOS, PM or
// APC string ended by BEL or ST, or a CSI sequence with a private leader (device
// attributes, mode, mouse and focus reports and the like).
std::string draw_reply(fuzz::Choices& in) {
    const uint8_t kind = in.byte() % 7;
    if (kind < 5) {
        static const char kIntroducers[] = "]PX^_";
        std::string r = std::string("\x1b") + kIntroducers[kind];
        for (char c : in.take(in.range(0, 120)))
            if (c != '\x1b' && c != '\x07') r += c;
        return r + (in.flag() ? "\x07" : "\x1b\\");
    }
    static const char kLeaders[] = "<=>?";
    static const char kParams[] = "0123456789;:";
    std::string r = "\x1b[";
    r += kLeaders[in.byte() % 4];
    for (char c : in.take(in.range(0, 12))) r += kParams[static_cast<uint8_t>(c) % 12];
    if (kind == 6) r += '$';  // a mode report: CSI ? mode ; value $ y
    r += static_cast<char>(0x40 + in.byte() % 63);
    return r;
}

// The sequences each kind of terminal sends for the keys the program knows, and the PC
// scan code each stands for, as the PC's keyboard tables give them (not the decoder's).
struct Sent {
    const char* bytes;
    uint8_t scan;
};
// xterm and its kin, in normal and in application cursor mode, with the modifier forms.
const Sent kXterm[] = {
    {"\x1b[A", 72},     {"\x1b[B", 80},     {"\x1b[C", 77},     {"\x1b[D", 75},     {"\x1bOA", 72},
    {"\x1bOB", 80},     {"\x1bOC", 77},     {"\x1bOD", 75},     {"\x1b[H", 71},     {"\x1b[F", 79},
    {"\x1bOH", 71},     {"\x1bOF", 79},     {"\x1b[5~", 73},    {"\x1b[6~", 81},    {"\x1b[2~", 82},
    {"\x1b[3~", 83},    {"\x1bOP", 59},     {"\x1bOQ", 60},     {"\x1bOR", 61},     {"\x1bOS", 62},
    {"\x1b[15~", 63},   {"\x1b[17~", 64},   {"\x1b[18~", 65},   {"\x1b[19~", 66},   {"\x1b[20~", 67},
    {"\x1b[21~", 68},   {"\x1b[23~", 133},  {"\x1b[24~", 134},  {"\x1b[Z", 15},     {"\x1b[1;5A", 141},
    {"\x1b[1;5B", 145}, {"\x1b[1;5C", 116}, {"\x1b[1;5D", 115}, {"\x1b[1;5H", 119}, {"\x1b[1;5F", 117},
    {"\x1b[5;5~", 132}, {"\x1b[6;5~", 118}, {"\x1b[1;3A", 152}, {"\x1b[1;3B", 160}, {"\x1b[1;3C", 157},
    {"\x1b[1;3D", 155}, {"\x1b[1;3H", 151}, {"\x1b[1;3F", 159}, {"\x1b[5;3~", 153}, {"\x1b[6;3~", 161},
    {"\x1b[1;2P", 84},  {"\x1b[1;5P", 94},  {"\x1b[1;3P", 104}, {"\x1b[15;2~", 88}, {"\x1b[21;5~", 103},
    {"\x1b[1;2A", 72},  {"\x1b[2;5~", 146}, {"\x1b[3;5~", 147}, {"\x1b[2;3~", 162}, {"\x1b[3;3~", 163},
};
// The VT220 and screen: Home and End as editing keys.
const Sent kVt220[] = {{"\x1b[1~", 71}, {"\x1b[4~", 79}, {"\x1b[5~", 73}, {"\x1b[6~", 81},
                       {"\x1b[A", 72},  {"\x1bOP", 59},  {"\x1b[2~", 82}, {"\x1b[3~", 83}};
// The Linux console: F1 to F5 of its own, Shift+F3 and on as codes of their own.
const Sent kLinux[] = {{"\x1b[[A", 59},  {"\x1b[[B", 60},  {"\x1b[[C", 61},  {"\x1b[[D", 62},
                       {"\x1b[[E", 63},  {"\x1b[1~", 71},  {"\x1b[4~", 79},  {"\x1b[25~", 86},
                       {"\x1b[26~", 87}, {"\x1b[28~", 88}, {"\x1b[34~", 93}, {"\x1b[17~", 64}};
// rxvt: Home and End of its own, modifiers as final bytes.
const Sent kRxvt[] = {{"\x1b[7~", 71},  {"\x1b[8~", 79},  {"\x1b[11~", 59}, {"\x1b[a", 72},  {"\x1b[b", 80},
                      {"\x1bOa", 141},  {"\x1bOb", 145},  {"\x1bOc", 116},  {"\x1bOd", 115}, {"\x1b[5^", 132},
                      {"\x1b[6^", 118}, {"\x1b[7^", 119}, {"\x1b[8^", 117}, {"\x1b[2$", 82}, {"\x1b\x1b[A", 152}};
struct TerminalClass {
    const Sent* sent;
    size_t n;
};
const TerminalClass kClasses[] = {
    {kXterm, std::size(kXterm)}, {kVt220, std::size(kVt220)}, {kLinux, std::size(kLinux)}, {kRxvt, std::size(kRxvt)}};
// Alt with a letter: the PC's scan codes of the letter keys, row by row.
const char kAltLetters[] = "qwertyuiopasdfghjklzxcvbnm";
const uint8_t kAltScans[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                             33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};

// Keys one terminal class sends, Alt letters, typed characters and bracketed pastes, one
// after another, with the events each must give.
void draw_keys(fuzz::Choices& in, std::string& bytes, Events& want) {
    const TerminalClass& tc = kClasses[in.byte() % std::size(kClasses)];
    auto scan_key = [&](uint8_t scan) {
        if (scan != 0) want.push_back({KeyEvent::KEY, Key{0, scan}});
    };
    for (int items = in.range(1, 24); items > 0 && in.left() > 0; --items) {
        const uint8_t kind = in.byte() % 8;
        if (kind < 4) {
            const Sent& s = tc.sent[in.byte() % tc.n];
            bytes += s.bytes;
            scan_key(s.scan);
        } else if (kind == 4) {
            const size_t k = in.byte() % (sizeof kAltLetters - 1);
            bytes += std::string("\x1b") + kAltLetters[k];
            scan_key(kAltScans[k]);
        } else if (kind == 5) {
            // A pasted text: only its printable characters, between the two marks.
            bytes += "\x1b[200~";
            want.push_back({KeyEvent::KEY, platform::kPasteBegin});
            for (char c : in.take(in.range(0, 40))) {
                const auto b = static_cast<uint8_t>(c);
                if (b == 0x1b || b >= 0x80) continue;
                bytes += c;
                if (b >= 0x20 && b < 0x7f) want.push_back({KeyEvent::KEY, Key{b, 0}});
            }
            bytes += "\x1b[201~";
            want.push_back({KeyEvent::KEY, platform::kPasteEnd});
        } else {
            const char c = static_cast<char>('a' + in.byte() % 26);
            bytes += c;
            want.push_back({KeyEvent::KEY, Key{static_cast<uint8_t>(c), 0}});
        }
    }
}

bool plausible(const KeyEvent& e) {
    if (e.kind != KeyEvent::KEY) return true;
    return (e.key.ch != 0) != (e.key.scan != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices in(data, size);
    const uint8_t how = in.byte();
    const bool utf8 = !(how & 1);
    const uint8_t seed = in.byte();
    std::string bytes;
    if (how & 4) {
        // Keys as terminals send them: each decodes to the PC key the tables say.
        Events want;
        draw_keys(in, bytes, want);
        uint64_t end = 0;
        for (const bool chunked : {false, true}) {
            const Events got = decode(utf8, bytes, Mix(seed), chunked, chunked, end);
            FUZZ_CHECK(got == want, fuzz::shown(bytes) + " gave " + show(got) + ", the tables " + show(want));
        }
        return 0;
    }
    if (how & 2) {
        // Keys, a terminal's report, keys: the report adds none.
        const std::string before = without_esc(in.take(in.range(0, 16)));
        const std::string reply = draw_reply(in);
        const std::string after = without_esc(in.rest());
        bytes = before + reply + after;
        uint64_t end = 0;
        Events want = by_table(utf8, before);
        const Events tail = by_table(utf8, after);
        want.insert(want.end(), tail.begin(), tail.end());
        const Events got = decode(utf8, bytes, Mix(seed), true, true, end);
        FUZZ_CHECK(got == want, "the report " + fuzz::shown(reply) + " between " + fuzz::shown(before) + " and " +
                                    fuzz::shown(after) + " gave " + show(got) + ", the keys alone " + show(want));
    } else {
        bytes = in.rest();
    }

    uint64_t end = 0;
    const Events whole = decode(utf8, bytes, Mix(seed), false, false, end);
    for (const auto& e : whole) FUZZ_CHECK(plausible(e), "a key that is neither character nor scan code: " + show({e}));
    const Events chunks = decode(utf8, bytes, Mix(seed), true, false, end);
    FUZZ_CHECK(chunks == whole, fuzz::shown(bytes) + ": whole " + show(whole) + " chunked " + show(chunks));
    const Events paused = decode(utf8, bytes, Mix(seed), true, true, end);
    FUZZ_CHECK(paused == whole, fuzz::shown(bytes) + ": whole " + show(whole) + " with pauses " + show(paused));

    if (bytes.find('\x1b') == std::string::npos) {
        const Events want = by_table(utf8, bytes);
        FUZZ_CHECK(whole == want, fuzz::shown(bytes) + ": decoded " + show(whole) + " table " + show(want));
    }
    return 0;
}
