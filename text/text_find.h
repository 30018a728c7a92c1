// Finding a search text in a block of bytes, letter case aside, for the search's skip over
// lines that cannot hold it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_scan.h"
#include "text/text_encoding.h"

namespace text {

using platform::ByteClass;
using platform::make_class;

// What is looked for: a search text already upper-cased (a to z only), which in a CP437
// file stands at a place where every byte, upper-cased the same way, equals the text's; or,
// in a UTF-8 file, the forms of a needle.
struct Utf8Needle;

struct TextFilter {
    uint8_t text[80];  // upper-cased
    int len;           // 1 to 80
    bool tab_blank;    // for Unix text and a text with a blank: a line with a tab may hold it too
    // For a UTF-8 file searched in any script: the forms of a needle looked for instead
    // (text/unicode_search.h).
    const Utf8Needle* needle = nullptr;
};
// A filter that looks for the needle, which must outlive it; false when the needle's
// blocks cannot be filtered.
bool make_filter(TextFilter& t, const Utf8Needle& needle);
// False when the text holds a byte that the filter cannot look for (a line end, Ctrl-Z) or
// a lower-case letter, or is empty or too long, and for a UTF-8 file, whose bytes are not
// its cells (its filter is the needle's). In Unix text a tab gives blanks, which the bytes
// do not show: a text with a blank may stand in any line with a tab.
bool make_filter(TextFilter& t, const uint8_t* text, int len, Encoding encoding = Encoding::kCp437);

constexpr size_t kNoPlace = static_cast<size_t>(-1);

// The first place in b[from, end) where the whole text stands, or kNoPlace. For a CP437
// filter; the byte primitives' way is `way`, the widest by default (tests pass each).
size_t find_text(const char* b, size_t from, size_t end, const TextFilter& t);
size_t find_text(const char* b, size_t from, size_t end, const TextFilter& t, const platform::ByteScanWay& way);
// Whether text[0, len) stands at p.
bool text_stands_at(const char* p, const uint8_t* text, int len);

}  // namespace text
