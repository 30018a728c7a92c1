// Key decoding for xterm, vt100/vt220, the Linux console, screen and rxvt: CSI and SS3
// sequences with their modifier forms, Esc-prefixed Alt keys, UTF-8 characters; reports
// and strings a terminal sends that are no keys are swallowed whole.
#include "platform/key_decoder.h"

#include <algorithm>
#include <cstdint>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/utf8.h"

namespace platform {

namespace {

// The parameter that opens xterm's modifyOtherKeys form, CSI 27;mods;code ~.
constexpr long kModifyOtherKeys = 27;
// Bracketed paste: the terminal sends CSI 200 ~ before pasted text and CSI 201 ~ after it.
constexpr long kPasteOpens = 200;
constexpr char kPasteCloses[] = "\x1b[201~";

enum Mod : unsigned { SHIFT = 1, ALT = 2, CTRL = 4 };

// The keys that have scan codes, each with its code plain, with Shift, Ctrl and Alt.
enum Named {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    HOME,
    UP,
    PGUP,
    LEFT,
    CENTER,
    RIGHT,
    END,
    DOWN,
    PGDN,
    INS,
    DEL,
    NONE
};

struct Codes {
    uint8_t plain, shift, ctrl, alt;
};
constexpr Codes kCodes[] = {
    {59, 84, 94, 104},    {60, 85, 95, 105},    {61, 86, 96, 106},  {62, 87, 97, 107},  {63, 88, 98, 108},
    {64, 89, 99, 109},    {65, 90, 100, 110},   {66, 91, 101, 111}, {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140}, {71, 71, 119, 151}, {72, 72, 141, 152}, {73, 73, 132, 153},
    {75, 75, 115, 155},   {76, 76, 143, 0},     {77, 77, 116, 157}, {79, 79, 117, 159}, {80, 80, 145, 160},
    {81, 81, 118, 161},   {82, 82, 146, 162},   {83, 83, 147, 163},
};

// Alt held down decides over Ctrl, Ctrl over Shift, as the PC keyboard does.
[[gnu::hot]] void emit_named(Named k, unsigned mods, std::vector<KeyEvent>& out) {
    if (k == NONE) return;
    const Codes& c = kCodes[k];
    uint8_t scan = (mods & ALT) ? c.alt : (mods & CTRL) ? c.ctrl : (mods & SHIFT) ? c.shift : c.plain;
    if (scan != 0) out.push_back({KeyEvent::KEY, Key{0, scan}});
}

void emit_char(uint8_t ch, std::vector<KeyEvent>& out) { out.push_back({KeyEvent::KEY, Key{ch, 0}}); }

// A typed character beyond ASCII: its CP437 code where it has one, else the character
// itself. The glyphs of the codes below 32 and of 127 (a smiley, a house) come as the
// character too, so that typing one is never taken for a control key. C1 controls,
// surrogates and characters of no code point are no keys.
[[gnu::cold]] void emit_unicode(char32_t u, std::vector<KeyEvent>& out) {
    if (u < 0xa0 || (u >= 0xd800 && u < 0xe000) || u > 0x10ffff) return;
    const int cp = unicode_to_cp437(u);
    if (cp >= 32 && cp != 127)
        emit_char(static_cast<uint8_t>(cp), out);
    else
        out.push_back({KeyEvent::KEY, Key{key::NOT_CP437, 0, u}});
}

// Alt with a letter or digit is an extended key on the PC; Alt with anything else is none.
// [[gnu::cold]]: the keys seldom typed are decoded away from the road of every key.
[[gnu::cold]] void emit_alt_char(uint8_t c, std::vector<KeyEvent>& out) {
    static constexpr char kRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    c = downcase(c);
    if (is_lower(c)) {
        for (size_t i = 0; i < sizeof kRows - 1; ++i)
            if (static_cast<uint8_t>(kRows[i]) == c) {
                out.push_back({KeyEvent::KEY, Key{0, static_cast<uint8_t>(scan::ALT_Q + i)}});
                return;
            }
    }
    if (c >= '1' && c <= '9') out.push_back({KeyEvent::KEY, Key{0, static_cast<uint8_t>(scan::ALT_1 + c - '1')}});
    if (c == '0') out.push_back({KeyEvent::KEY, Key{0, scan::ALT_0}});
}

// A single byte that is not the start of a sequence.
void emit_byte(uint8_t c, std::vector<KeyEvent>& out) {
    switch (c) {
        case 0x1c: out.push_back({KeyEvent::BREAK, Key{}}); return;
        case 0x1a: out.push_back({KeyEvent::SUSPEND, Key{}}); return;
        case 0x7f:
        case 0x08: emit_char(8, out); return;   // Backspace, whichever the terminal sends
        case 0x0d: emit_char(13, out); return;  // Enter; Ctrl+J (10) is a key of its own
        case 0x00: return;                      // Ctrl+Space has no character
        default: emit_char(c, out); return;
    }
}

// The terminal's bell byte, which ends a string as ST does.
constexpr uint8_t kBel = 0x07;

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
unsigned xterm_mods(long param) {
    if (param < 2) return 0;
    unsigned bits = static_cast<unsigned>(param - 1);
    unsigned mods = bits & (SHIFT | ALT | CTRL);
    if (bits & 8) mods |= ALT;
    return mods;
}

Named tilde_key(long n) {
    switch (n) {
        case 1:
        case 7: return HOME;  // 7: rxvt
        case 2: return INS;
        case 3: return DEL;
        case 4:
        case 8: return END;  // 8: rxvt
        case 5: return PGUP;
        case 6: return PGDN;
        case 11: return F1;
        case 12: return F2;
        case 13: return F3;
        case 14: return F4;
        case 15: return F5;
        case 17: return F6;
        case 18: return F7;
        case 19: return F8;
        case 20: return F9;
        case 21: return F10;
        case 23: return F11;
        case 24: return F12;
        default: return NONE;
    }
}

// rxvt and the Linux console send Shift+F3 to Shift+F10 as codes of their own.
Named shifted_tilde_key(long n) {
    switch (n) {
        case 25: return F3;
        case 26: return F4;
        case 28: return F5;
        case 29: return F6;
        case 31: return F7;
        case 32: return F8;
        case 33: return F9;
        case 34: return F10;
        default: return NONE;
    }
}

Named letter_key(uint8_t final) {
    switch (final) {
        case 'A': return UP;
        case 'B': return DOWN;
        case 'C': return RIGHT;
        case 'D': return LEFT;
        case 'E':
        case 'G': return CENTER;
        case 'F': return END;
        case 'H': return HOME;
        case 'P': return F1;
        case 'Q': return F2;
        case 'R': return F3;
        case 'S': return F4;
        default: return NONE;
    }
}

// A character reported with modifiers (CSI code;mods u, or CSI 27;mods;code ~).
[[gnu::cold]] void emit_modified_char(long code, unsigned mods, std::vector<KeyEvent>& out) {
    if (code <= 0 || code > 0x10ffff) return;
    if (code == key::ESC || code == key::ENTER || code == key::TAB || code == key::DEL || code == key::BACKSPACE) {
        emit_byte(static_cast<uint8_t>(code), out);
        return;
    }
    if (mods & ALT) {
        if (code < 128) emit_alt_char(static_cast<uint8_t>(code), out);
        return;
    }
    if ((mods & CTRL) && code < 128) {
        uint8_t c = static_cast<uint8_t>(code);
        if ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z')) emit_byte(static_cast<uint8_t>(c & 0x1f), out);
        return;
    }
    if (code < 128) {
        if (code >= 32) emit_char(static_cast<uint8_t>(code), out);
        return;
    }
    emit_unicode(static_cast<char32_t>(code), out);
}

struct Parsed {
    bool complete = false;
    bool valid = false;
    size_t used = 0;  // bytes of the sequence, its introducer included
    bool leader = false;
    bool digit_seen = false;
    long params[4] = {0, 0, 0, 0};
    int nparams = 0;
    uint8_t final = 0;
};

// Takes one byte of a CSI or SS3 body into p; false when it ends the body (complete, and
// valid with its final byte unless the byte broke the sequence off).
// rxvt's '$' (Shift) ends a sequence of one number although it is an intermediate byte
// elsewhere (a mode report, CSI ? 1 ; 2 $ y, goes on to its final byte).
[[gnu::hot]] inline bool body_byte(Parsed& p, uint8_t c) {
    if (c >= '0' && c <= '9') {
        if (p.nparams == 0) p.nparams = 1;
        long& v = p.params[p.nparams - 1];
        if (v < 100000) v = v * 10 + (c - '0');
        p.digit_seen = true;
    } else if (c == ';' || c == ':') {
        if (p.nparams == 0) p.nparams = 1;
        if (p.nparams < 4)
            ++p.nparams;
        else
            p.leader = true;  // too many parameters: no key of ours
    } else if (c >= 0x3c && c <= 0x3f) {
        p.leader = true;  // private reports (mouse, focus) are not keys
    } else if ((c == '$' && p.digit_seen && p.nparams <= 1 && !p.leader) || (c >= 0x40 && c <= 0x7e)) {
        p.complete = p.valid = true;
        p.final = c;
        return false;
    } else if (c >= 0x20 && c <= 0x2f) {
        p.leader = true;  // intermediates: no key of ours
    } else {
        // A control byte or a non-ASCII byte breaks the sequence off: drop what came
        // before it and let the byte be read on its own.
        p.complete = true;
        return false;
    }
    return true;
}

// Reads parameters and the final byte of a CSI or SS3 body starting at b[i].
[[gnu::hot]] Parsed parse_body(const std::string& b, size_t start, size_t i) {
    Parsed p;
    for (; i < b.size(); ++i) {
        if (!body_byte(p, static_cast<uint8_t>(b[i]))) {
            p.used = (p.valid ? i + 1 : i) - start;
            return p;
        }
    }
    return p;  // not complete yet
}

void emit_csi(const Parsed& p, unsigned extra_mods, std::vector<KeyEvent>& out) {
    if (!p.valid || p.leader) return;
    long first = p.nparams >= 1 ? p.params[0] : 0;
    unsigned mods = extra_mods | (p.nparams >= 2 ? xterm_mods(p.params[1]) : 0);
    switch (p.final) {
        case '~': {
            if (first == kPasteOpens && p.nparams == 1 && extra_mods == 0) {
                out.push_back({KeyEvent::KEY, kPasteBegin});
                return;
            }
            if (first == kModifyOtherKeys && p.nparams >= 3) {
                emit_modified_char(p.params[2], xterm_mods(p.params[1]) | extra_mods, out);
                return;
            }
            Named k = tilde_key(first);
            if (k == NONE) {
                k = shifted_tilde_key(first);
                mods |= SHIFT;
            }
            emit_named(k, mods, out);
            return;
        }
        case '^': emit_named(tilde_key(first), mods | CTRL, out); return;          // rxvt Ctrl
        case '$': emit_named(tilde_key(first), mods | SHIFT, out); return;         // rxvt Shift
        case '@': emit_named(tilde_key(first), mods | CTRL | SHIFT, out); return;  // rxvt both
        case 'u': emit_modified_char(first, mods, out); return;
        case 'Z': out.push_back({KeyEvent::KEY, Key{0, scan::SHIFT_TAB}}); return;
        case 'a': emit_named(UP, mods | SHIFT, out); return;  // rxvt Shift+arrows
        case 'b': emit_named(DOWN, mods | SHIFT, out); return;
        case 'c': emit_named(RIGHT, mods | SHIFT, out); return;
        case 'd': emit_named(LEFT, mods | SHIFT, out); return;
        default:
            // Only the plain or the "1;mods" forms are keys; "row;col R" is a cursor report.
            if (p.nparams >= 2 && first != 1) return;
            if (p.nparams == 1 && first > 1) mods |= xterm_mods(first);  // old form: CSI 5 A
            emit_named(letter_key(p.final), mods, out);
            return;
    }
}

void emit_ss3(const Parsed& p, unsigned extra_mods, std::vector<KeyEvent>& out) {
    if (!p.valid || p.leader) return;
    unsigned mods = extra_mods;
    if (p.nparams >= 2)
        mods |= xterm_mods(p.params[1]);
    else if (p.nparams == 1)
        mods |= xterm_mods(p.params[0]);  // old xterm: Esc O 5 P
    uint8_t f = p.final;
    if (f >= 'a' && f <= 'd') {  // rxvt Ctrl+arrows
        static constexpr Named kArrows[] = {UP, DOWN, RIGHT, LEFT};
        emit_named(kArrows[f - 'a'], mods | CTRL, out);
        return;
    }
    // The keypad in application mode.
    if (f == 'M') return emit_char(13, out);
    if (f >= 'p' && f <= 'y') return emit_char(static_cast<uint8_t>('0' + (f - 'p')), out);
    switch (f) {
        case 'j': return emit_char('*', out);
        case 'k': return emit_char('+', out);
        case 'l': return emit_char(',', out);
        case 'm': return emit_char('-', out);
        case 'n': return emit_char('.', out);
        case 'o': return emit_char('/', out);
        case 'X': return emit_char('=', out);
        default: break;
    }
    emit_named(letter_key(f), mods, out);
}

// A byte of 128 or more: a character of the locale's encoding, UTF-8 or Latin-1.
[[gnu::cold]] size_t step_high(const std::string& b, size_t i, bool utf8, bool timed_out, std::vector<KeyEvent>& out) {
    const size_t n = b.size();
    const uint8_t c = static_cast<uint8_t>(b[i]);
    if (!utf8) {
        emit_unicode(c, out);  // Latin-1 is the first 256 code points
        return 1;
    }
    const platform::utf8::Step s = platform::utf8::decode(reinterpret_cast<const uint8_t*>(b.data()) + i, n - i);
    // A stray continuation, an invalid lead or a broken sequence: its first byte is
    // dropped, and the bytes after it are taken in turn.
    if (s.kind == platform::utf8::Step::kBad) return 1;
    if (s.kind == platform::utf8::Step::kCut) return timed_out ? n - i : 0;
    emit_unicode(s.u, out);
    return static_cast<size_t>(s.len);
}

// Decodes one key at b[i]. Returns the bytes used, or 0 when the key is not complete and
// more bytes may still come (with timed_out, nothing more will: settle it now).
size_t step(const std::string& b, size_t i, bool utf8, bool timed_out, std::vector<KeyEvent>& out) {
    const size_t n = b.size();
    uint8_t c = static_cast<uint8_t>(b[i]);

    if (c >= 0x80) return step_high(b, i, utf8, timed_out, out);

    if (c != key::ESC) {
        emit_byte(c, out);
        return 1;
    }

    // Esc: alone, the start of a sequence, or Alt with the key that follows.
    if (i + 1 >= n) {
        if (!timed_out) return 0;
        emit_char(27, out);
        return 1;
    }
    uint8_t c2 = static_cast<uint8_t>(b[i + 1]);
    unsigned alt = 0;
    size_t intro = i + 1;  // position of '[' or 'O'
    if (c2 == key::ESC) {
        // rxvt sends Alt+key as Esc before the key's own sequence.
        if (i + 2 >= n) {
            if (!timed_out) return 0;
            emit_char(27, out);
            emit_char(27, out);
            return 2;
        }
        uint8_t c3 = static_cast<uint8_t>(b[i + 2]);
        if (c3 != '[' && c3 != 'O') {
            emit_char(27, out);  // Esc typed twice; the second starts afresh
            return 1;
        }
        alt = ALT;
        intro = i + 2;
        c2 = c3;
    }

    if (c2 == '[') {
        // The Linux console's F1-F5: Esc [ [ A .. Esc [ [ E.
        if (intro + 1 < n && b[intro + 1] == '[') {
            if (intro + 2 >= n) return timed_out ? n - i : 0;
            uint8_t f = static_cast<uint8_t>(b[intro + 2]);
            if (f >= 'A' && f <= 'E') emit_named(static_cast<Named>(F1 + (f - 'A')), alt, out);
            if (f < 0x20) return intro + 2 - i;  // a control byte is read on its own
            return intro + 3 - i;
        }
        Parsed p = parse_body(b, intro + 1, intro + 1);
        if (!p.complete) return timed_out ? n - i : 0;
        const size_t used = intro + 1 + p.used - i;
        if (used <= KeyDecoder::kMaxSequenceBytes) emit_csi(p, alt, out);
        return used;
    }
    if (c2 == 'O') {
        if (intro + 1 >= n) {
            if (!timed_out) return 0;
            if (!alt) emit_alt_char('O', out);  // Alt+Shift+O, typed
            return n - i;
        }
        Parsed p = parse_body(b, intro + 1, intro + 1);
        if (!p.complete) return timed_out ? n - i : 0;
        const size_t used = intro + 1 + p.used - i;
        if (used <= KeyDecoder::kMaxSequenceBytes) emit_ss3(p, alt, out);
        return used;
    }
    if (c2 >= 0x20 && c2 < 0x7f) {
        emit_alt_char(c2, out);
        return 2;
    }
    // Esc before a control or non-ASCII byte: the Esc key, then that byte on its own.
    emit_char(27, out);
    return 1;
}

}  // namespace

[[gnu::hot]] void KeyDecoder::feed(const uint8_t* bytes, size_t n, uint64_t now_ms, std::vector<KeyEvent>& out) {
    // Bytes held back so long that these cannot belong to them are settled first.
    tick(now_ms, out);
    held_.append(reinterpret_cast<const char*>(bytes), n);
    last_ms_ = now_ms;
    drain(false, out);
}

[[gnu::hot]] void KeyDecoder::tick(uint64_t now_ms, std::vector<KeyEvent>& out) {
    if (deadline() <= now_ms) drain(true, out);
}

[[gnu::hot]] uint64_t KeyDecoder::deadline() const {
    if (in_string_ || in_paste_) return last_ms_ + kStringWaitMs;
    return held_.empty() && !in_long_ ? UINT64_MAX : last_ms_ + kEscWaitMs;
}

// Passes over the rest of a sequence too long for a key from held_[i], up to where the
// sequence would end whole: its final byte, or a control or non-ASCII byte, which is then
// read on its own. Returns the bytes passed over.
[[gnu::cold]] size_t KeyDecoder::pass_long_sequence(size_t i, bool timed_out) {
    Parsed p;
    p.leader = long_.leader;
    p.digit_seen = long_.digit_seen;
    p.nparams = long_.nparams;
    for (size_t k = i; k < held_.size(); ++k) {
        if (!body_byte(p, static_cast<uint8_t>(held_[k]))) {
            in_long_ = false;
            return (p.valid ? k + 1 : k) - i;
        }
    }
    long_ = {p.leader, p.digit_seen, p.nparams};
    if (timed_out) in_long_ = false;  // its end lost: what comes next is keys again
    return held_.size() - i;
}

// Swallows string bytes from held_[i]; returns how many. in_string_ stays set while its
// end has not come: BEL, or Esc and a backslash (ST). An Esc before anything else ends the
// string too, and starts a sequence that is read on its own.
[[gnu::cold]] size_t KeyDecoder::swallow_string(size_t i, bool timed_out) {
    const size_t n = held_.size();
    size_t k = i;
    for (; k < n; ++k) {
        const uint8_t c = static_cast<uint8_t>(held_[k]);
        if (c == kBel) {
            in_string_ = false;
            return k + 1 - i;
        }
        if (c == key::ESC) {
            if (k + 1 >= n) {
                if (!timed_out) break;  // the backslash may be on its way
                in_string_ = false;
                return k + 1 - i;
            }
            in_string_ = false;
            return (held_[k + 1] == '\\' ? k + 2 : k) - i;
        }
        if (++string_len_ > kMaxStringBytes) {
            in_string_ = false;
            return k + 1 - i;
        }
    }
    return k - i;
}

// Pasted bytes from held_[i] as text: printable characters (UTF-8 or Latin-1 as typed
// ones), no control code and no sequence but the closing one, which ends the paste.
// Returns the bytes taken; in_paste_ stays set while its end has not come.
[[gnu::cold]] size_t KeyDecoder::paste_text(size_t i, bool timed_out, std::vector<KeyEvent>& out) {
    const size_t n = held_.size();
    constexpr size_t kCloseLen = sizeof kPasteCloses - 1;
    size_t k = i;
    while (k < n) {
        const uint8_t c = static_cast<uint8_t>(held_[k]);
        if (c == key::ESC) {
            const size_t have = std::min(n - k, kCloseLen);
            if (held_.compare(k, have, kPasteCloses, have) == 0) {
                if (have < kCloseLen) {
                    if (!timed_out) break;  // the rest of the end may be on its way
                    k = n;
                    break;
                }
                in_paste_ = false;
                out.push_back({KeyEvent::KEY, kPasteEnd});
                return k + kCloseLen - i;
            }
            ++k;
            continue;
        }
        if (c >= 0x80) {
            const size_t used = step_high(held_, k, utf8_, timed_out, out);
            if (used == 0) break;
            k += used;
            continue;
        }
        if (c >= 0x20 && c < 0x7f) emit_char(c, out);
        ++k;
    }
    if (timed_out && in_paste_) {
        // Its end lost: the paste ends with what came.
        in_paste_ = false;
        out.push_back({KeyEvent::KEY, kPasteEnd});
    }
    return k - i;
}

[[gnu::hot]] void KeyDecoder::drain(bool timed_out, std::vector<KeyEvent>& out) {
    size_t i = 0;
    while (i < held_.size() || in_string_ || in_paste_ || in_long_) {
        if (in_paste_) {
            i += paste_text(i, timed_out, out);
            if (in_paste_) break;
            continue;
        }
        if (in_long_) {
            i += pass_long_sequence(i, timed_out);
            if (in_long_) break;
            continue;
        }
        if (in_string_) {
            i += swallow_string(i, timed_out);
            if (!in_string_) continue;
            if (!timed_out) break;
            // Given up. Only an introducer with nothing after it was typed: Alt and a key.
            in_string_ = false;
            if (string_len_ == 0) emit_alt_char(string_intro_, out);
            continue;
        }
        const uint8_t c = static_cast<uint8_t>(held_[i]);
        if (c == key::ESC && i + 1 < held_.size()) {
            const uint8_t intro = static_cast<uint8_t>(held_[i + 1]);
            if (intro == ']' || intro == 'P' || intro == 'X' || intro == '^' || intro == '_') {
                in_string_ = true;
                string_intro_ = intro;
                string_len_ = 0;
                i += 2;
                continue;
            }
        }
        const size_t before = out.size();
        size_t used = step(held_, i, utf8_, timed_out, out);
        if (used == 0) {
            // Only a sequence's body can be held this long, and a sequence this long is no
            // key whole or in pieces (step drops it whole).
            if (held_.size() - i <= kMaxSequenceBytes) break;
            // Where it would end depends on its body so far (Alt's second Esc, then [ or O).
            const size_t body = i + (held_[i + 1] == '\x1b' ? 3 : 2);
            const Parsed p = parse_body(held_, body, body);
            long_ = {p.leader, p.digit_seen, p.nparams};
            in_long_ = true;
            i = held_.size();
            continue;
        }
        i += used;
        if (out.size() > before && out.back().key == kPasteBegin && out.back().kind == KeyEvent::KEY) in_paste_ = true;
    }
    held_.erase(0, i);
}

}  // namespace platform
