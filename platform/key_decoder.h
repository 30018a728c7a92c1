// Turns the bytes a terminal sends for keys into PC keys: characters, extended keys with
// their scan codes, the break and the suspend request. Pure: the result depends only on
// the bytes and the times they arrived, so it is tested without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device.h"

namespace platform {

struct KeyEvent {
    enum Kind : uint8_t {
        KEY,      // key holds the key
        BREAK,    // Ctrl+\ : the program ends at once
        SUSPEND,  // Ctrl+Z : the program is stopped like any full-screen program
    };
    Kind kind;
    Key key;
    bool operator==(const KeyEvent&) const = default;
};

class KeyDecoder {
public:
    // How long a lone Esc waits for the rest of a sequence before it counts as the Esc key.
    static constexpr uint64_t kEscWaitMs = 25;
    // A terminal's string (OSC, DCS, APC, PM, SOS: a reply or a paste, never a key) is
    // swallowed to its end, BEL or ST. One that stops coming this long without its end, or
    // runs past kMaxStringBytes, is given up, so a lost end cannot swallow the keyboard.
    static constexpr uint64_t kStringWaitMs = 250;
    static constexpr size_t kMaxStringBytes = 64 * 1024;
    // A key's sequence is short: one longer than this is no key, and once so much of it is
    // held back its rest is passed over up to its final byte without being held.
    static constexpr size_t kMaxSequenceBytes = 128;
    // A bracketed paste (CSI 200 ~ ... CSI 201 ~) is text, not keys: it comes as
    // kPasteBegin, its printable characters, kPasteEnd. Its end lost, it ends when no byte
    // has come for kStringWaitMs.

    // utf8: bytes from 128 up are UTF-8; otherwise each is a Latin-1 character.
    explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

    // Bytes that arrived at now_ms; the events they complete are appended to out.
    void feed(const uint8_t* bytes, size_t n, uint64_t now_ms, std::vector<KeyEvent>& out);
    void feed(const std::string& bytes, uint64_t now_ms, std::vector<KeyEvent>& out) {
        feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now_ms, out);
    }

    // Time has passed with no bytes: a sequence held back since deadline() is settled
    // (a lone Esc becomes the Esc key, an unfinished sequence is dropped).
    void tick(uint64_t now_ms, std::vector<KeyEvent>& out);

    // When tick must next be called, or UINT64_MAX when nothing is held back.
    uint64_t deadline() const;
    // The bytes held back for the rest of a sequence: never more than kMaxSequenceBytes.
    size_t held_bytes() const { return held_.size(); }

private:
    bool utf8_;
    std::string held_;          // the start of a sequence, waiting for its rest
    uint64_t last_ms_ = 0;      // when the last byte arrived
    bool in_string_ = false;    // inside a terminal's string, swallowing it
    uint8_t string_intro_ = 0;  // the byte after its Esc: ] P X ^ or _
    size_t string_len_ = 0;     // bytes of it swallowed so far
    bool in_paste_ = false;     // inside a bracketed paste, taking its bytes as text
    bool in_long_ = false;      // inside a sequence too long for a key, passing over its rest
    struct LongBody {           // ... and what of its body decides where it ends
        bool leader = false;
        bool digit_seen = false;
        int nparams = 0;
    } long_;

    void drain(bool timed_out, std::vector<KeyEvent>& out);
    size_t swallow_string(size_t i, bool timed_out);
    size_t paste_text(size_t i, bool timed_out, std::vector<KeyEvent>& out);
    size_t pass_long_sequence(size_t i, bool timed_out);
};

}  // namespace platform
