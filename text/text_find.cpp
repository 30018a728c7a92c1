// Finding a search text in a block of bytes: the places where its first and last letters
// stand, in either case, are found by the byte primitives, and only they are compared
// whole; and the bytes of a set, by table lookups.
#include "text/text_find.h"

#include <cstring>

#include "platform/ascii.h"
#include "text/unicode_search.h"

namespace text {

using namespace platform::line_end;
using platform::other_case;
using platform::upcase;

bool make_filter(TextFilter& t, const uint8_t* text, int len, Encoding encoding) {
    if (len < 1 || len > static_cast<int>(sizeof t.text) || encoding == Encoding::kUtf8) return false;
    for (int k = 0; k < len; ++k) {
        if (is_stop(static_cast<char>(text[k])) || upcase(text[k]) != text[k]) return false;
        t.text[k] = text[k];
    }
    t.len = len;
    // In a Unix text file a blank may come from a tab, which the bytes do not show.
    t.tab_blank = encoding == Encoding::kUnixText && std::memchr(text, ' ', static_cast<size_t>(len)) != nullptr;
    return true;
}

bool make_filter(TextFilter& t, const Utf8Needle& needle) {
    t = TextFilter{};
    if (!needle.filtered) return false;
    t.len = 1;
    t.needle = &needle;
    return true;
}

bool text_stands_at(const char* p, const uint8_t* text, int len) {
    for (int k = 0; k < len; ++k)
        if (upcase(static_cast<uint8_t>(p[k])) != text[k]) return false;
    return true;
}

size_t find_text(const char* b, size_t from, size_t end, const TextFilter& t) {
    return find_text(b, from, end, t, platform::byte_scan());
}

size_t find_text(const char* b, size_t from, size_t end, const TextFilter& t, const platform::ByteScanWay& way) {
    const size_t len = static_cast<size_t>(t.len);
    if (end < from + len) return kNoPlace;
    const platform::BytePair pair{{t.text[0], other_case(t.text[0])},
                                  {t.text[len - 1], other_case(t.text[len - 1])},
                                  len - 1,
                                  [](const char* at, const void* filter) {
                                      const auto& f = *static_cast<const TextFilter*>(filter);
                                      return text_stands_at(at, f.text, f.len);
                                  },
                                  &t};
    // The places the text may start at are [from, places), its last letter gap bytes on.
    const size_t places = end - len + 1;
    const size_t at = from + way.find_pair(b + from, places - from, pair);
    return at < places ? at : kNoPlace;
}

}  // namespace text
