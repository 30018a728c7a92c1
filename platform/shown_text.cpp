// Escaping outside text for messages: one \xNN per byte that may not be shown as it is.
#include "platform/shown_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/utf8.h"

namespace platform {

namespace {

void append_escaped(std::string& out, uint8_t b) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
}

// The length of the printable UTF-8 character at s[i], 0 if none starts there: control
// codes, C1 controls and bytes that are no valid UTF-8 are escaped.
size_t printable_utf8_at(std::string_view s, size_t i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) return b >= 0x20 && b < 0x7F ? 1 : 0;
    const utf8::Step step = utf8::decode(reinterpret_cast<const uint8_t*>(s.data()) + i, s.size() - i);
    return step.kind == utf8::Step::kChar && step.u >= 0xA0 ? static_cast<size_t>(step.len) : 0;
}

}  // namespace

std::string shown_text(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const size_t len = printable_utf8_at(s, i);
        if (len == 0) {
            append_escaped(out, static_cast<uint8_t>(s[i]));
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string shown_cells(std::string_view s) {
    std::string out;
    for (const char c : s) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b == 0x7F)
            append_escaped(out, b);
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace platform
