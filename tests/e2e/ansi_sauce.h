// The SAUCE record end-to-end tests put behind their ANSI art.
#pragma once

#include <cstdint>
#include <string>

namespace e2e {

// A SAUCE record of ANSi character art, its width and the iCE flag (bright backgrounds
// for bit 7) given.
inline std::string ansi_sauce(uint16_t width, bool ice) {
    std::string r = "SAUCE00" + std::string(35 + 20 + 20, ' ') + "20240101" + std::string(4, '\0');
    r += '\x01', r += '\x01';
    r += static_cast<char>(width & 0xff), r += static_cast<char>(width >> 8);
    r += std::string(6, '\0');
    r += '\0', r += static_cast<char>(ice ? 1 : 0);
    return r + std::string(22, '\0');
}

}  // namespace e2e
