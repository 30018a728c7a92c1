// Fuzz target: the key decoder on any bytes a terminal may send. The same bytes fed whole,
// in chunks and in chunks with pauses below the Esc wait decode alike; after the wait
// nothing is held back; without Esc the keys follow a table of their own here.
#include <cstdint>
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
            s += "[" + std::to_string(e.key.ch) + "," + std::to_string(e.key.scan) + "]";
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
    auto glyph = [&](char32_t u) {
        const int code = platform::unicode_to_cp437(u);
        if (code > 0) key(code);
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
