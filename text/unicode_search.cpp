// UTF-8 search: folding by utf8proc, matches at grapheme boundaries, and the block filter
// built from the characters that fold to pieces of the search text.
#include "text/unicode_search.h"

#include <utf8proc.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/unicode.h"

namespace text {

namespace {

constexpr char32_t kSubstitute = 0x25A0;  // what the screen shows for a character it cannot
constexpr int kFoldMax = 18;              // characters one character folds to, at most

constexpr auto kFoldOptions = static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD);

int fold_char(char32_t u, char32_t* out) {
    utf8proc_int32_t buf[kFoldMax];
    const utf8proc_ssize_t n =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(u), buf, kFoldMax, kFoldOptions, nullptr);
    if (n <= 0 || n > kFoldMax) {
        out[0] = u;
        return 1;
    }
    for (utf8proc_ssize_t k = 0; k < n; ++k) out[k] = static_cast<char32_t>(buf[k]);
    return static_cast<int>(n);
}

int combining_class(char32_t u) {
    if (u == kNotUtf8) return 0;
    return utf8proc_get_property(static_cast<utf8proc_int32_t>(u))->combining_class;
}

// Format characters the screen does not show, which a line's shown text therefore leaves
// out (the screen's own rule).
bool dropped_format(char32_t u) { return u >= 0xAD && platform::shows(u) == platform::Shows::kNothing; }

}  // namespace

char32_t utf8_char_at(std::string_view s, size_t i, size_t& len) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) {
        len = 1;
        return c;
    }
    utf8proc_int32_t u;
    const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                                static_cast<utf8proc_ssize_t>(s.size() - i), &u);
    if (n <= 0) {
        len = 1;
        return kNotUtf8;
    }
    len = static_cast<size_t>(n);
    return static_cast<char32_t>(u);
}

void append_utf8(std::string& out, char32_t u) { platform::append_utf8(out, u); }

namespace {

// Marks in canonical order: each run of characters of a combining class above 0 sorted
// by class, stably.
void reorder(FoldedText& t) {
    auto& c = t.chars;
    for (size_t i = 1; i < c.size(); ++i) {
        const int cc = combining_class(c[i]);
        if (cc == 0) continue;
        for (size_t k = i; k > 0; --k) {
            const int before = combining_class(c[k - 1]);
            if (before <= cc) break;
            std::swap(c[k], c[k - 1]);
            std::swap(t.from[k], t.from[k - 1]);
        }
    }
}

void mark_boundaries(const std::u32string& c, std::vector<bool>& out) {
    out.assign(c.size() + 1, true);
    utf8proc_int32_t state = 0;
    for (size_t i = 1; i < c.size(); ++i) {
        if (c[i - 1] == kNotUtf8 || c[i] == kNotUtf8) continue;
        // Between two ASCII characters a grapheme ends, but inside CR LF; the rules' state
        // starts afresh there.
        if (c[i - 1] < 0x80 && c[i] < 0x80) {
            out[i] = c[i - 1] != '\r' || c[i] != '\n';
            state = 0;
            continue;
        }
        out[i] = utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(c[i - 1]),
                                                  static_cast<utf8proc_int32_t>(c[i]), &state);
    }
}

// A character whose folded form is not itself, with that form.
struct Piece {
    char32_t u;
    std::u32string folded;
};

// Every such character of the planes that have any, once; and, for each character of a
// folded form, the pieces that hold it.
struct Pieces {
    std::vector<Piece> all;
    std::multimap<char32_t, uint32_t> holding;
};

const Pieces& pieces() {
    static const Pieces p = [] {
        Pieces out;
        auto scan = [&out](char32_t from, char32_t to) {
            char32_t f[kFoldMax];
            for (char32_t u = from; u < to; ++u) {
                if (u >= 0xD800 && u < 0xE000) continue;
                const int n = fold_char(u, f);
                if (n == 1 && f[0] == u) continue;
                const auto at = static_cast<uint32_t>(out.all.size());
                out.all.push_back({u, std::u32string(f, static_cast<size_t>(n))});
                for (int k = 0; k < n; ++k) out.holding.emplace(f[k], at);
            }
        };
        // Past the second plane only the compatibility ideographs fold to other characters.
        scan(0, 0x20000);
        scan(0x2F800, 0x2FA20);
        return out;
    }();
    return p;
}

const std::vector<char32_t>& dropped_formats() {
    static const std::vector<char32_t> all = [] {
        std::vector<char32_t> out;
        for (char32_t u = 0xAD; u < 0xE1000; ++u) {
            if (u == 0x20000) u = 0xE0000;  // no format characters between
            if (dropped_format(u)) out.push_back(u);
        }
        return out;
    }();
    return all;
}

std::string utf8_of(char32_t u) {
    std::string b;
    append_utf8(b, u);
    return b;
}

using Units = std::vector<std::u32string>;

// The graphemes of a folded text.
Units units_of(const std::u32string& chars) {
    std::vector<bool> brk;
    mark_boundaries(chars, brk);
    Units out;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (brk[i]) out.emplace_back();
        out.back().push_back(chars[i]);
    }
    return out;
}

// Whether piece is part of unit as another character may leave it: a run of it, or its
// first character with some of its marks, or some of its marks alone.
bool part_of(const std::u32string& piece, const std::u32string& unit) {
    if (unit.find(piece) != std::u32string::npos) return true;
    size_t k = 0;
    if (combining_class(piece[0]) == 0) {
        if (piece[0] != unit[0]) return false;
        k = 1;
    }
    std::u32string marks = unit.substr(1);
    for (; k < piece.size(); ++k) {
        const size_t at = marks.find(piece[k]);
        if (at == std::u32string::npos) return false;
        marks.erase(at, 1);
    }
    return true;
}

// How a character's folded form may lie in the text's graphemes: within one of them (full
// when it is the whole grapheme), or across several, its inner graphemes whole and the
// text's first and last graphemes possibly shared with characters outside the match.
enum class Fit { kNone, kPart, kFull };
Fit fit(const Units& piece, const Units& text) {
    const int k = static_cast<int>(piece.size()), n = static_cast<int>(text.size());
    Fit best = Fit::kNone;
    for (int j = -(k - 1); j < n; ++j) {
        bool ok = true;
        for (int t = 0; t < k && ok; ++t) {
            const int g = j + t;
            if (g < 0 || g >= n) continue;
            if (k == 1) {
                if (piece[0] == text[g]) return Fit::kFull;
                ok = part_of(piece[0], text[g]);
            } else if (t == k - 1) {
                ok = piece[t] == text[g] || part_of(piece[t], text[g]);
            } else {
                ok = piece[t] == text[g];
            }
        }
        if (ok) best = Fit::kPart;
    }
    return best;
}

// The places of a piece among the text's graphemes where all of them that it covers are
// whole ones; decode, where it covers a part of one.
Utf8Needle::OddPlaces places_of(const Units& piece, const Units& text) {
    Utf8Needle::OddPlaces o;
    const int k = static_cast<int>(piece.size()), n = static_cast<int>(text.size());
    for (int j = -(k - 1); j < n; ++j) {
        bool whole = true, part = true;
        for (int t = 0; t < k; ++t) {
            const int g = j + t;
            if (g < 0 || g >= n) continue;
            const bool same = piece[t] == text[g];
            whole = whole && same;
            part = part && (same || ((k == 1 || t == k - 1) && part_of(piece[t], text[g])));
        }
        if (whole)
            o.at.emplace_back(j, k);
        else if (part)
            o.decode = true;
    }
    return o;
}

// Odd characters, gathered by make_needle before they are sorted.
using OddList = std::vector<std::pair<char32_t, Utf8Needle::OddPlaces>>;

void add_odd(OddList& odd, char32_t u, Utf8Needle::OddPlaces places) {
    if (u < 0x80) return;  // a form with a plain byte of its own holds another, rarer one
    odd.emplace_back(u, std::move(places));
}

void add_bytes(std::vector<ByteSet>& at, size_t pos, const std::string& b) {
    for (size_t k = 0; k < b.size(); ++k) at[pos + k].add(static_cast<uint8_t>(b[k]));
}

}  // namespace

void fold_text(std::string_view text, FoldedText& out) {
    out.chars.clear();
    out.from.clear();
    char32_t f[kFoldMax];
    bool marks = false;  // a mark, or a character that folds to several, was met
    for (size_t i = 0; i < text.size();) {
        size_t len;
        char32_t u = utf8_char_at(text, i, len);
        if (u < 0x80) {
            // ASCII folds to itself, but its capitals and the tab.
            out.chars.push_back(u == '\t' ? U' ' : (u >= 'A' && u <= 'Z') ? u + 32 : u);
            out.from.push_back(static_cast<uint32_t>(i));
            i += len;
            continue;
        }
        if (u == kNotUtf8) {
            out.chars.push_back(u);
            out.from.push_back(static_cast<uint32_t>(i));
            i += len;
            continue;
        }
        const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(u));
        const bool dropped = dropped_format(u);
        if (!dropped) {
            // Most characters neither decompose nor fold, and need no more of the library.
            const bool same = p->decomp_seqindex == UINT16_MAX && p->casefold_seqindex == UINT16_MAX &&
                              !(u >= 0xAC00 && u < 0xAC00 + 11172);
            const int n = same ? (f[0] = u, 1) : fold_char(u, f);
            for (int k = 0; k < n; ++k) {
                out.chars.push_back(f[k]);
                out.from.push_back(static_cast<uint32_t>(i));
            }
            marks = marks || p->combining_class != 0 || n > 1;
        }
        i += len;
    }
    // Only marks may stand out of their canonical order.
    if (marks) reorder(out);
    mark_boundaries(out.chars, out.boundary);
}

bool make_needle(Utf8Needle& n, std::string_view typed) {
    n = Utf8Needle{};
    for (char c : typed)
        if (c == '\r' || c == '\n' || c == 26) return false;
    fold_text(typed, n.folded);
    const std::u32string& g = n.folded.chars;
    if (g.empty()) return false;
    const Units units = units_of(g);
    n.filtered = combining_class(g[0]) == 0 && g.find(U"  ") == std::u32string::npos &&
                 g.find(kSubstitute) == std::u32string::npos && g.find(kNotUtf8) == std::u32string::npos;
    if (!n.filtered) return true;

    // Each grapheme's characters, whole (the grapheme is all of its folded form) or part.
    const Pieces& p = pieces();
    OddList odd;
    std::vector<std::vector<std::string>> whole(units.size());
    for (size_t j = 0; j < units.size(); ++j)
        if (units[j].size() == 1) whole[j].push_back(utf8_of(units[j][0]));  // the character itself
    std::vector<char32_t> seen;
    for (char32_t c : g) {
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        // The text's own characters on their own: a mark alone, a letter without its mark.
        bool is_whole = false;
        for (const auto& u : units) is_whole = is_whole || (u.size() == 1 && u[0] == c);
        if (!is_whole) add_odd(odd, c, Utf8Needle::OddPlaces{{}, true});
        const auto [lo, hi] = p.holding.equal_range(c);
        for (auto it = lo; it != hi; ++it) {
            const Piece& piece = p.all[it->second];
            const Units pu = units_of(piece.folded);
            const Fit f = fit(pu, units);
            if (f == Fit::kNone) continue;
            bool placed = false;
            if (f == Fit::kFull)
                for (size_t j = 0; j < units.size(); ++j)
                    if (units[j] == pu[0]) {
                        const std::string b = utf8_of(piece.u);
                        if (std::find(whole[j].begin(), whole[j].end(), b) == whole[j].end()) whole[j].push_back(b);
                        placed = true;
                    }
            if (!placed) add_odd(odd, piece.u, places_of(pu, units));
        }
    }
    // The main form takes, for each grapheme, the characters of its most common length;
    // the others are odd. A grapheme no one character gives leaves no main form.
    std::vector<size_t> len(units.size());
    bool main = true;
    for (size_t j = 0; j < units.size(); ++j) {
        if (whole[j].empty()) {
            main = false;
            continue;
        }
        std::map<size_t, int> count;
        for (const auto& b : whole[j]) ++count[b.size()];
        len[j] = whole[j][0].size();
        for (const auto& [l, k] : count)
            if (k > count[len[j]]) len[j] = l;
        for (const auto& b : whole[j])
            if (b.size() != len[j]) {
                char32_t u;
                utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(b.data()),
                                 static_cast<utf8proc_ssize_t>(b.size()), reinterpret_cast<utf8proc_int32_t*>(&u));
                add_odd(odd, u, places_of(Units{units[j]}, units));
            }
    }
    if (main) {
        size_t total = 0;
        for (size_t l : len) total += l;
        n.main_len = static_cast<int>(total);
        n.unit_at.assign(1, 0);
        for (size_t l : len) n.unit_at.push_back(n.unit_at.back() + static_cast<int>(l));
        n.main_at.assign(total, ByteSet{});
        size_t pos = 0;
        for (size_t j = 0; j < units.size(); ++j) {
            for (const auto& b : whole[j])
                if (b.size() == len[j]) add_bytes(n.main_at, pos, b);
            if (units[j] == U" ") n.main_at[pos].add('\t');
            pos += len[j];
        }
        // The rarest places within the first and within the last character: a lead byte,
        // which a whole alphabet shares, counts as many others.
        auto fewest = [&n](size_t from, size_t to) {
            size_t best = from, least = SIZE_MAX;
            for (size_t k = from; k < to; ++k) {
                size_t weight = 0;
                for (int v = 0; v < 256; ++v)
                    if (n.main_at[k].has(static_cast<uint8_t>(v))) weight += v >= 0xC0 ? 16 : 1;
                if (weight <= least) best = k, least = weight;
            }
            return static_cast<int>(best);
        };
        n.first_at = fewest(0, len.front());
        n.last_at = fewest(total - len.back(), total);
        if (n.last_at < n.first_at) n.last_at = n.first_at;  // one character: one place
        make_class(n.first, n.main_at[static_cast<size_t>(n.first_at)]);
        make_class(n.last, n.main_at[static_cast<size_t>(n.last_at)]);
    }
    // The format characters a line's cells pass over may stand anywhere in a match.
    Utf8Needle::OddPlaces between;
    for (int j = 1; j < static_cast<int>(units.size()); ++j) between.at.emplace_back(j, 0);
    for (char32_t u : dropped_formats()) add_odd(odd, u, between);
    // Sorted, each character once with all its places.
    std::sort(odd.begin(), odd.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [u, places] : odd) {
        if (!n.odd_chars.empty() && n.odd_chars.back() == u) {
            auto& o = n.odd_places.back();
            o.decode = o.decode || places.decode;
            o.at.insert(o.at.end(), places.at.begin(), places.at.end());
            continue;
        }
        n.odd_chars.push_back(u);
        n.odd_places.push_back(std::move(places));
        const std::string b = utf8_of(u);
        n.odd_pairs.set(static_cast<uint8_t>(b[0]) << 8 | static_cast<uint8_t>(b[1]));
    }
    ByteSet lead, next;
    for (char32_t u : n.odd_chars) {
        const std::string b = utf8_of(u);
        lead.add(static_cast<uint8_t>(b[0]));
        next.add(static_cast<uint8_t>(b[1]));
    }
    make_class(n.odd_lead, lead);
    make_class(n.odd_next, next);
    // Four bytes a character and one format character beside each, and a little more:
    // 7 bytes each of the text's folded characters (a character that folds to several
    // takes fewer bytes a piece).
    n.reach = 7 * g.size() + 8;
    return true;
}

std::vector<size_t> find_all(const Utf8Needle& n, std::string_view line) {
    std::vector<size_t> out;
    // Kept from call to call, so that the search of a chapter allocates once.
    static thread_local FoldedText t;
    fold_text(line, t);
    const std::u32string& g = n.folded.chars;
    if (g.empty() || t.chars.size() < g.size()) return out;
    for (size_t i = 0; i + g.size() <= t.chars.size(); ++i)
        if (t.boundary[i] && t.boundary[i + g.size()] && t.chars.compare(i, g.size(), g) == 0) out.push_back(t.from[i]);
    return out;
}

namespace {

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Whether the line around b[at] holds a match within the needle's reach of it.
bool match_near(const char* b, size_t from, size_t end, size_t at, size_t len, const Utf8Needle& n) {
    size_t lo = at > from + n.reach ? at - n.reach : from;
    size_t hi = std::min(end, at + len + n.reach);
    for (size_t k = at; k > lo; --k)
        if (is_line_end(b[k - 1])) {
            lo = k;
            break;
        }
    for (size_t k = at; k < hi; ++k)
        if (is_line_end(b[k])) {
            hi = k;
            break;
        }
    // From the start of a character.
    for (int k = 0; k < 3 && lo < at && (static_cast<uint8_t>(b[lo]) & 0xC0) == 0x80; ++k) ++lo;
    return !find_all(n, std::string_view(b + lo, hi - lo)).empty();
}

// The odd character at b[at] (its index in odd_chars) and its length, or -1.
int odd_at(const char* b, size_t at, size_t end, const Utf8Needle& n, size_t& len) {
    if (at + 1 >= end || !n.odd_pairs.test(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1])))
        return -1;
    const char32_t u = utf8_char_at(std::string_view(b + at, end - at), 0, len);
    const auto it = std::lower_bound(n.odd_chars.begin(), n.odd_chars.end(), u);
    return it != n.odd_chars.end() && *it == u ? static_cast<int>(it - n.odd_chars.begin()) : -1;
}

// Whether the main form's bytes of the graphemes before j end at b[at] and those from
// j + k on begin at b[at + len], within b[from, end).
bool main_around(const char* b, size_t from, size_t end, size_t at, size_t len, int j, int k, const Utf8Needle& n) {
    const int units = static_cast<int>(n.unit_at.size()) - 1;
    if (j > 0) {
        const auto before = static_cast<size_t>(n.unit_at[static_cast<size_t>(j)]);
        if (at < from + before) return false;
        for (size_t t = 0; t < before; ++t)
            if (!n.main_at[t].has(static_cast<uint8_t>(b[at - before + t]))) return false;
    }
    if (j + k < units) {
        const auto first = static_cast<size_t>(n.unit_at[static_cast<size_t>(std::max(j + k, 0))]);
        const size_t after = static_cast<size_t>(n.main_len) - first;
        if (at + len + after > end) return false;
        for (size_t t = 0; t < after; ++t)
            if (!n.main_at[first + t].has(static_cast<uint8_t>(b[at + len + t]))) return false;
    }
    return true;
}

// Whether another odd character stands after b[at] within the needle's reach. Of a match
// with several odd characters, the first is the one that finds the others so.
bool odd_after(const char* b, size_t end, size_t at, size_t len, const Utf8Needle& n) {
    const size_t hi = std::min(end, at + n.reach);
    size_t k;
    for (size_t p = at + len; p < hi; ++p) {
        if (b[p] == '\n' || b[p] == '\r') return false;
        if ((static_cast<uint8_t>(b[p]) & 0xC0) == 0xC0 && odd_at(b, p, end, n, k) >= 0) return true;
    }
    return false;
}

// An odd character at b[at] with a match near it: where the rest of the match is in the
// main form, its bytes tell at once; only a match of several odd characters, or one that
// is part of a grapheme, needs the line decoded.
bool odd_match(const char* b, size_t from, size_t end, size_t at, const Utf8Needle& n) {
    size_t len;
    const int k = odd_at(b, at, end, n, len);
    if (k < 0) return false;
    const Utf8Needle::OddPlaces& o = n.odd_places[static_cast<size_t>(k)];
    bool near = o.decode || n.main_len == 0;
    for (size_t i = 0; i < o.at.size() && !near; ++i)
        near = main_around(b, from, end, at, len, o.at[i].first, o.at[i].second, n);
    if (!near) near = odd_after(b, end, at, len, n);
    return near && match_near(b, from, end, at, len, n);
}

bool main_at(const char* b, size_t at, size_t end, const Utf8Needle& n) {
    if (n.main_len == 0 || at + static_cast<size_t>(n.main_len) > end) return false;
    for (int k = 0; k < n.main_len; ++k)
        if (!n.main_at[static_cast<size_t>(k)].has(static_cast<uint8_t>(b[at + static_cast<size_t>(k)]))) return false;
    return true;
}

}  // namespace

namespace {

struct Scan {
    const char* b;
    size_t from, end;
    const Utf8Needle* n;
};

// A place where the scan's pairs stand: the main form's place first_at, or an odd
// character's first byte, with a match near it.
bool accept_place(const void* context, size_t place) {
    const Scan& s = *static_cast<const Scan*>(context);
    const size_t at = s.from + place;
    const Utf8Needle& n = *s.n;
    const auto first = static_cast<size_t>(n.first_at);
    if (n.main_len > 0 && at >= s.from + first && main_at(s.b, at - first, s.end, n) &&
        match_near(s.b, s.from, s.end, at - first, static_cast<size_t>(n.main_len), n))
        return true;
    return odd_match(s.b, s.from, s.end, at, n);
}

}  // namespace

size_t find_candidate(const char* b, size_t from, size_t end, const Utf8Needle& n) {
    platform::ClassPairs q;
    if (n.main_len > 0) {
        q.a = &n.first;
        q.b = &n.last;
        q.gap = static_cast<size_t>(n.last_at - n.first_at);
    }
    if (!n.odd_chars.empty()) {
        q.c = &n.odd_lead;
        q.d = &n.odd_next;
        q.gap2 = 1;
    }
    const Scan scan{b, from, end, &n};
    q.accept = accept_place;
    q.context = &scan;
    if (from >= end) return kNoPlace;
    const size_t at = platform::byte_scan().find_class_pairs(b + from, end - from, q);
    return at < end - from ? from + at : kNoPlace;
}

}  // namespace text
