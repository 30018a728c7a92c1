// Characters in cells from utf8proc's data: the first plane's properties read once into a
// table of a byte each (a key's repaint looks up every character it shows), the others
// asked of the library; graphemes gathered and handed on whole; the cluster table.
#include "platform/unicode.h"

#include <utf8proc.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace platform {

namespace unicode_data {

uint8_t properties_of(char32_t u) {
    const auto cp = static_cast<utf8proc_int32_t>(u);
    const utf8proc_property_t* p = utf8proc_get_property(cp);
    Shows s = Shows::kItself;
    switch (p->category) {
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP: s = Shows::kSubstitute; break;
        case UTF8PROC_CATEGORY_CF:
            // Format characters that stand alone (bidi controls, the soft hyphen, the
            // byte-order mark) show nothing or reorder the text; the joiners and tags that
            // belong to a grapheme stay in it.
            if (p->boundclass == UTF8PROC_BOUNDCLASS_CONTROL) s = Shows::kNothing;
            break;
        default: break;
    }
    int cells = utf8proc_charwidth(cp);
    // A Hangul vowel or final jamo joins the syllable before it and takes no cell of its
    // own, as terminals count it.
    const bool jamo = p->boundclass == UTF8PROC_BOUNDCLASS_V || p->boundclass == UTF8PROC_BOUNDCLASS_T;
    if (jamo) cells = 0;
    if (cells < 0) cells = 0;
    if (cells > 2) cells = 2;
    if (s == Shows::kSubstitute) cells = 1;
    uint8_t b = static_cast<uint8_t>(cells | static_cast<int>(s) << kShowsShift);
    if (p->boundclass == UTF8PROC_BOUNDCLASS_OTHER) b |= kPlain;
    if (p->category == UTF8PROC_CATEGORY_CF) b |= kFormat;
    if (jamo) b |= kJoiningJamo;
    // A spacing mark (the vowel signs of Indic scripts) takes a cell of its own on a
    // terminal, which counts widths character by character, though utf8proc gives the
    // marks among them none: it starts a cell, and so a grapheme, of its own here too.
    if (p->boundclass == UTF8PROC_BOUNDCLASS_SPACINGMARK && s == Shows::kItself) {
        if (cells == 0) b = static_cast<uint8_t>((b & ~kCellsMask) | 1);
        b |= kSpacingMark;
    }
    return b;
}

const uint8_t* first_plane() {
    static const std::unique_ptr<uint8_t[]> table = [] {
        auto t = std::make_unique<uint8_t[]>(0x10000);
        for (char32_t u = 0; u < 0x10000; ++u) t[u] = properties_of(u);
        return t;
    }();
    return table.get();
}

const uint64_t* two_byte_plain() {
    static const std::array<uint64_t, 32> bits = [] {
        std::array<uint64_t, 32> b{};
        const uint8_t* const plane = first_plane();
        for (char32_t u = 0x80; u < 0x800; ++u)
            if (plain_shown(plane[u]) && (plane[u] & kCellsMask) == 1) b[u >> 6] |= uint64_t{1} << (u & 0x3F);
        return b;
    }();
    return bits.data();
}

bool breaks_between(char32_t a, char32_t b, int32_t* state) {
    return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(a), static_cast<utf8proc_int32_t>(b), state);
}

}  // namespace unicode_data

using namespace unicode_data;

namespace {

// The grapheme of several code points each cluster code stands for.
struct Cluster {
    std::string text;
    uint8_t cells;
};
// At most this many: a chapter of endless new combinations cannot grow it without bound;
// once it is full, a new one shows by its first code point.
constexpr size_t kMaxClusters = 1 << 16;

struct ClusterTable {
    std::vector<Cluster> entries;
    std::unordered_map<std::string, uint32_t> codes;
};

ClusterTable& clusters() {
    static ClusterTable table;
    return table;
}

}  // namespace

int decode_utf8(const uint8_t* p, size_t n, char32_t& u) {
    const utf8::Step s = utf8::decode(p, n);
    u = s.u;
    return s.kind == utf8::Step::kChar ? s.len : s.kind == utf8::Step::kBad ? 0 : -1;
}

int put_utf8(char* p, char32_t u) {
    if (u < 0x80) {
        p[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        p[0] = static_cast<char>(0xC0 | (u >> 6));
        p[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        p[0] = static_cast<char>(0xE0 | (u >> 12));
        p[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        p[2] = static_cast<char>(0x80 | (u & 0x3F));
        return 3;
    }
    p[0] = static_cast<char>(0xF0 | (u >> 18));
    p[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    p[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    p[3] = static_cast<char>(0x80 | (u & 0x3F));
    return 4;
}

void append_utf8(std::string& out, char32_t u) {
    char b[4];
    out.append(b, static_cast<size_t>(put_utf8(b, u)));
}

Shows shows(char32_t u) { return static_cast<Shows>(props(u) >> kShowsShift & 3); }

int char_cells(char32_t u) { return props(u) & kCellsMask; }

namespace {

// Calls step(u, bytes, n) for each character of a text, a bad byte as the substitute.
template <class Step>
void each_char(std::string_view text, Step&& step) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + text.size();
    while (p < end) {
        char32_t u;
        const int n = decode_utf8(p, static_cast<size_t>(end - p), u);
        if (n <= 0) {
            step(kSubstituteChar, reinterpret_cast<const uint8_t*>(kSubstituteUtf8), 3, 1);
            ++p;
            continue;
        }
        step(u, p, n, n);
        p += n;
    }
}

}  // namespace

int text_cells(std::string_view utf8) {
    struct Count {
        int cells = 0;
        void grapheme(const char*, size_t, char32_t, int c, bool) { cells += c; }
    } count;
    ShownGraphemes<Count> g(count);
    each_char(utf8, [&](char32_t u, const uint8_t* b, int n, int) { g.put(u, b, n); });
    g.flush();
    return count.cells;
}

void shown_form(std::string_view utf8, std::string& out) {
    struct Text {
        std::string* out;
        void grapheme(const char* b, size_t n, char32_t, int, bool) { out->append(b, n); }
    } text{&out};
    out.clear();
    ShownGraphemes<Text> g(text);
    each_char(utf8, [&](char32_t u, const uint8_t* b, int n, int) { g.put(u, b, n); });
    g.flush();
}

bool never_shown(char32_t u) {
    if (u < 0x80) return false;
    const uint8_t p = props(u);
    if (static_cast<Shows>(p >> kShowsShift & 3) == Shows::kNothing) return true;
    return (p & kFormat) != 0 && (p & kCellsMask) == 0 &&
           utf8proc_get_property(static_cast<utf8proc_int32_t>(u))->boundclass == UTF8PROC_BOUNDCLASS_PREPEND;
}

size_t cut_to_cells(std::string_view utf8, int cells) {
    GraphemeBreaks breaks;
    int used = 0;
    size_t at = 0, cut = 0;
    bool stop = false;
    each_char(utf8, [&](char32_t u, const uint8_t*, int, int consumed) {
        if (stop) return;
        if (breaks.starts_new(u)) {
            cut = at;  // everything before this grapheme fits
            int c = u < 0x80 ? 1 : char_cells(u);
            if (c == 0) c = 1;
            if (used + c > cells) {
                stop = true;
                return;
            }
            used += c;
        }
        at += static_cast<size_t>(consumed);
    });
    return stop ? cut : utf8.size();
}

std::string composed(std::string_view utf8) {
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()), static_cast<utf8proc_ssize_t>(utf8.size()),
                     &out, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (n < 0) return std::string(utf8);
    std::string s(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    std::free(out);
    return s;
}

uint32_t cell_code(const char* bytes, size_t n, char32_t first, bool single) {
    if (single) return first < 0x80 ? first : single_code(first, props(first));
    ClusterTable& t = clusters();
    std::string key(bytes, n);
    if (const auto it = t.codes.find(key); it != t.codes.end()) return it->second;
    if (t.entries.size() >= kMaxClusters) return first < 0x80 ? first : single_code(first, props(first));
    const auto code = kCellCluster | static_cast<uint32_t>(t.entries.size());
    int cells = first < 0x80 ? 1 : char_cells(first);
    if (cells == 0) cells = 1;
    t.entries.push_back(Cluster{key, static_cast<uint8_t>(cells)});
    t.codes.emplace(std::move(key), code);
    return code;
}

std::string_view cluster_text(uint32_t code) {
    if ((code & kCellCluster) == 0 || (code & kCellUnicode) != 0) return {};
    const ClusterTable& t = clusters();
    const size_t i = code & kCellPayload;
    return i < t.entries.size() ? std::string_view(t.entries[i].text) : std::string_view();
}

bool is_wide_code(uint32_t code) {
    if (code & kCellUnicode) return (code & kCellWide) != 0;
    if (code & kCellCluster) {
        const ClusterTable& t = clusters();
        const size_t i = code & kCellPayload;
        return i < t.entries.size() && t.entries[i].cells == 2;
    }
    return false;
}

std::string cell_utf8(uint32_t code) {
    std::string s;
    if (code < 0x100)
        append_utf8(s, cp437_to_unicode(static_cast<uint8_t>(code)));
    else if (code & kCellUnicode)
        append_utf8(s, code & kCellPayload);
    else if (code & kCellCluster)
        s = cluster_text(code);
    return s;
}

char32_t cell_char(uint32_t code) {
    if (code < 0x100) return cp437_to_unicode(static_cast<uint8_t>(code));
    if (code & kCellUnicode) return code & kCellPayload;
    const std::string_view t = cluster_text(code);
    if (t.empty()) return 0;
    char32_t u = 0;
    return decode_utf8(reinterpret_cast<const uint8_t*>(t.data()), t.size(), u) > 0 ? u : 0;
}

}  // namespace platform
