// Finding a search text in a block of bytes, letter case aside, for the search's skip over
// lines that cannot hold it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// What is looked for: a search text already upper-cased (a to z only). It stands at a
// place where every byte, upper-cased the same way, equals the text's.
struct TextFilter {
    uint8_t text[80];  // upper-cased
    int len;           // 1 to 80
};
// False when the text holds a byte that the filter cannot look for (a line end, Ctrl-Z) or
// a lower-case letter, or is empty or too long.
bool make_filter(TextFilter& t, const uint8_t* text, int len);

constexpr size_t kNoPlace = static_cast<size_t>(-1);

// The first place in b[from, end) where the whole text stands, or kNoPlace.
size_t find_text(const char* b, size_t from, size_t end, const TextFilter& t);
// Whether text[0, len) stands at p.
bool text_stands_at(const char* p, const uint8_t* text, int len);

}  // namespace platform
