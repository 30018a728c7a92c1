// Escaping outside text for messages: one \xNN per byte that may not be shown as it is.
#include "platform/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

void append_escaped(std::string& out, uint8_t b) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
}

// The length of the printable UTF-8 character at s[i], 0 if none starts there.
size_t printable_utf8_at(std::string_view s, size_t i) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t len = b >= 0x20 && b < 0x7F    ? 1
                 : b >= 0xC2 && b <= 0xDF ? 2
                 : b >= 0xE0 && b <= 0xEF ? 3
                 : b >= 0xF0 && b <= 0xF4 ? 4
                                          : 0;
    if (len <= 1) return len;
    if (i + len > s.size()) return 0;
    uint32_t u = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<uint8_t>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        u = u << 6 | (c & 0x3F);
    }
    // Overlong forms, surrogates, C1 controls and code points past U+10FFFF are escaped.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < least[len] || u < 0xA0 || (u >= 0xD800 && u < 0xE000) || u > 0x10FFFF) return 0;
    return len;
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
