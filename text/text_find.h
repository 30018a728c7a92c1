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

// What is looked for: a search text already upper-cased (a to z only). In a CP437 file it
// stands at a place where every byte, upper-cased the same way, equals the text's. In a
// UTF-8 file (decoded) the cells are not the bytes: a line may hold the text only where
// one of the bytes that may give its first cell stands with one of those that may give its
// last cell at or after it in the same line (of a text of one cell, the same byte).
struct Utf8Needle;

struct TextFilter {
    uint8_t text[80];  // upper-cased
    int len;           // 1 to 80
    bool decoded;      // for a UTF-8 file: first and last are what is looked for
    bool tab_blank;    // for Unix text and a text with a blank: a line with a tab may hold it too
    ByteClass first;   // the bytes that may give a cell equal to text[0], letter case aside
    ByteClass last;    // the same for text[len - 1]
    // For a UTF-8 file searched in any script: the forms of a needle looked for instead
    // (text/unicode_search.h).
    const Utf8Needle* needle = nullptr;
};
// A filter that looks for the needle, which must outlive it; false when the needle's
// blocks cannot be filtered.
bool make_filter(TextFilter& t, const Utf8Needle& needle);
// False when the text holds a byte that the filter cannot look for (a line end, Ctrl-Z) or
// a lower-case letter, or is empty or too long. In Unix text a tab gives blanks, which the
// bytes do not show: a text with a blank may stand in any line with a tab.
bool make_filter(TextFilter& t, const uint8_t* text, int len, Encoding encoding = Encoding::kCp437);

constexpr size_t kNoPlace = static_cast<size_t>(-1);

// The first place in b[from, end) where the whole text stands, or kNoPlace. For a CP437
// filter; the byte primitives' way is `way`, the widest by default (tests pass each).
size_t find_text(const char* b, size_t from, size_t end, const TextFilter& t);
size_t find_text(const char* b, size_t from, size_t end, const TextFilter& t, const platform::ByteScanWay& way);
// Whether text[0, len) stands at p.
bool text_stands_at(const char* p, const uint8_t* text, int len);
// The first place in b[from, end) of a byte of the class, or kNoPlace; 32 bytes at a time
// where the processor can.
size_t find_byte_of(const char* b, size_t from, size_t end, const ByteClass& c);
// The same, a byte at a time: the reference the wide way is tested against.
size_t find_byte_of_bytewise(const char* b, size_t from, size_t end, const ByteClass& c);

}  // namespace text
