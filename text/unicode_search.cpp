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

// Whether a character's folded form may be other than itself: it decomposes, folds, or is
// a Hangul syllable (which decomposes by rule, not by the table).
bool folds(const utf8proc_property_t* p, char32_t u) {
    return p->decomp_seqindex != UINT16_MAX || p->casefold_seqindex != UINT16_MAX ||
           (u >= 0xAC00 && u < 0xAC00 + 11172);
}
bool folds(char32_t u) { return folds(utf8proc_get_property(static_cast<utf8proc_int32_t>(u)), u); }

int combining_class(char32_t u) {
    if (u == kNotUtf8) return 0;
    return utf8proc_get_property(static_cast<utf8proc_int32_t>(u))->combining_class;
}

// Format characters the screen never shows, which a line's shown text therefore leaves
// out (the screen's own rule).
bool dropped_format(char32_t u) { return platform::never_shown(u); }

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
// folded form, the pieces that hold it, in order (sorted once: a tree of them took the
// first search a millisecond and more to build).
struct Pieces {
    std::vector<Piece> all;
    std::vector<std::pair<char32_t, uint32_t>> holding;
};

const Pieces& pieces() {
    static const Pieces p = [] {
        Pieces out;
        auto scan = [&out](char32_t from, char32_t to) {
            char32_t f[kFoldMax];
            for (char32_t u = from; u < to; ++u) {
                if (u >= 0xD800 && u < 0xE000) continue;
                // Most characters neither decompose nor fold: the first search's making of
                // this table takes a few milliseconds less for asking the library no more.
                if (!folds(u)) continue;
                const int n = fold_char(u, f);
                if (n == 1 && f[0] == u) continue;
                const auto at = static_cast<uint32_t>(out.all.size());
                out.all.push_back({u, std::u32string(f, static_cast<size_t>(n))});
                for (int k = 0; k < n; ++k) out.holding.emplace_back(f[k], at);
            }
        };
        // Past the second plane only the compatibility ideographs fold to other characters.
        scan(0, 0x20000);
        scan(0x2F800, 0x2FA20);
        std::sort(out.holding.begin(), out.holding.end());
        out.holding.erase(std::unique(out.holding.begin(), out.holding.end()), out.holding.end());
        return out;
    }();
    return p;
}

const std::vector<char32_t>& dropped_formats() {
    static const std::vector<char32_t> all = [] {
        std::vector<char32_t> out;
        for (char32_t u = 0xAD; u < 0xE1000; ++u) {
            if (u == 0x20000) u = 0xE0000;  // no format characters between
            // Only format characters are left out; the others' category is asked alone.
            if (utf8proc_get_property(static_cast<utf8proc_int32_t>(u))->category != UTF8PROC_CATEGORY_CF) continue;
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

// Takes an odd character's bytes into the main form where, at graphemes [j, j + k) of the
// text, they take the place of exactly the main form's bytes there, or, reaching beyond
// the text's first or last grapheme, where its last or first bytes take the place of the
// main form's bytes up to or from there. The first and last characters' bytes are where
// the scan looks: there a character takes no place that would cost the scan a table
// lookup, nor, a compatibility character (a ligature, the long s), which text seldom holds,
// another comparison.
bool take_into_main(Utf8Needle& n, char32_t u, int j, int k) {
    const std::string b = utf8_of(u);
    const int units = static_cast<int>(n.unit_at.size()) - 1;
    if (j < 0 && j + k > units) return false;
    const auto lo = static_cast<size_t>(n.unit_at[static_cast<size_t>(std::max(j, 0))]);
    const auto hi = static_cast<size_t>(n.unit_at[static_cast<size_t>(std::min(j + k, units))]);
    const size_t span = hi - lo;
    if (j >= 0 && j + k <= units ? b.size() != span : b.size() < span) return false;
    const size_t skip = j < 0 ? b.size() - span : 0;  // reaching before: its last bytes
    const bool compat = utf8proc_get_property(static_cast<utf8proc_int32_t>(u))->decomp_type != 0;
    const auto first_end = static_cast<size_t>(n.unit_at[1]);
    const auto last_start = static_cast<size_t>(n.unit_at[static_cast<size_t>(units) - 1]);
    for (size_t t = lo; t < hi; ++t) {
        if (t >= first_end && t < last_start) continue;
        ByteSet with = n.main_at[t];
        with.add(static_cast<uint8_t>(b[skip + t - lo]));
        ByteClass before, after;
        make_class(before, n.main_at[t]);
        make_class(after, with);
        if (before.groups != 0 && (after.groups == 0 || (compat && after.groups > before.groups))) return false;
    }
    for (size_t t = lo; t < hi; ++t) n.main_at[t].add(static_cast<uint8_t>(b[skip + t - lo]));
    return true;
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
            const int n = !folds(p, u) ? (f[0] = u, 1) : fold_char(u, f);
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
        const auto [lo, hi] = std::equal_range(p.holding.begin(), p.holding.end(), std::pair<char32_t, uint32_t>{c, 0},
                                               [](const auto& x, const auto& y) { return x.first < y.first; });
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
    }
    // The format characters a line's cells pass over may stand anywhere in a match.
    Utf8Needle::OddPlaces between;
    for (int j = 1; j < static_cast<int>(units.size()); ++j) between.at.emplace_back(j, 0);
    for (char32_t u : dropped_formats()) add_odd(odd, u, between);
    // Sorted, each character once with all its places, each place once.
    std::sort(odd.begin(), odd.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (size_t i = 0; i < odd.size();) {
        const char32_t u = odd[i].first;
        Utf8Needle::OddPlaces o;
        for (; i < odd.size() && odd[i].first == u; ++i) {
            o.decode = o.decode || odd[i].second.decode;
            o.at.insert(o.at.end(), odd[i].second.at.begin(), odd[i].second.at.end());
        }
        std::sort(o.at.begin(), o.at.end());
        o.at.erase(std::unique(o.at.begin(), o.at.end()), o.at.end());
        // Where its bytes take the place of the main form's, the main form takes them.
        if (n.main_len > 0 && !o.decode) {
            std::erase_if(o.at, [&](const auto& place) { return take_into_main(n, u, place.first, place.second); });
            if (o.at.empty()) continue;
        }
        n.odd_chars.push_back(u);
        n.odd_places.push_back(std::move(o));
        const std::string b = utf8_of(u);
        n.odd_pairs.set(static_cast<uint8_t>(b[0]) << 8 | static_cast<uint8_t>(b[1]));
    }
    if (n.main_len > 0) {
        // The rarest places within the first and within the last character: a lead byte,
        // which a whole alphabet shares, counts as many others.
        auto weight = [](const ByteSet& s) {
            size_t w = 0;
            for (int v = 0; v < 256; ++v)
                if (s.has(static_cast<uint8_t>(v))) w += v >= 0xC0 ? 16 : 1;
            return w;
        };
        auto fewest = [&n, &weight](size_t from, size_t to) {
            size_t best = from, least = SIZE_MAX;
            for (size_t k = from; k < to; ++k)
                if (weight(n.main_at[k]) <= least) best = k, least = weight(n.main_at[k]);
            return static_cast<int>(best);
        };
        const auto total = static_cast<size_t>(n.main_len);
        n.first_at = fewest(0, static_cast<size_t>(n.unit_at[1]));
        n.last_at = fewest(static_cast<size_t>(n.unit_at[n.unit_at.size() - 2]), total);
        if (n.last_at < n.first_at) n.last_at = n.first_at;  // one character: one place
        make_class(n.first, n.main_at[static_cast<size_t>(n.first_at)]);
        make_class(n.last, n.main_at[static_cast<size_t>(n.last_at)]);
        size_t least = SIZE_MAX;
        for (int k = n.first_at + 1; k < n.last_at; ++k) {
            ByteClass c;
            make_class(c, n.main_at[static_cast<size_t>(k)]);
            const size_t w = weight(n.main_at[static_cast<size_t>(k)]);
            if (c.groups != 0 && w <= least) n.third_at = k, n.third = c, least = w;
        }
    }
    ByteSet lead, next;
    for (char32_t u : n.odd_chars) {
        const std::string b = utf8_of(u);
        lead.add(static_cast<uint8_t>(b[0]));
        next.add(static_cast<uint8_t>(b[1]));
    }
    make_class(n.odd_lead, lead);
    make_class(n.odd_next, next);
    // Eight groups: beyond eight lead bytes, some share one.
    int groups = 0;
    for (int x = 0xC0; x < 0x100; ++x)
        if (lead.has(static_cast<uint8_t>(x))) n.odd_groups.lead[x - 0xC0] = static_cast<uint8_t>(1 << (groups++ % 8));
    for (char32_t u : n.odd_chars) {
        const std::string b = utf8_of(u);
        n.odd_groups.next[static_cast<uint8_t>(b[1]) - 0x80] |= n.odd_groups.lead[static_cast<uint8_t>(b[0]) - 0xC0];
    }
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

// The dropped format character that ends at b[to] and begins after b[from], its first
// byte; or to.
size_t dropped_before(const char* b, size_t from, size_t to) {
    size_t q = to - 1;
    while (q > from && to - q < 4 && (static_cast<uint8_t>(b[q]) & 0xC0) == 0x80) --q;
    if (static_cast<uint8_t>(b[q]) < 0xC2) return to;
    size_t len;
    const char32_t u = utf8_char_at(std::string_view(b + q, to - q), 0, len);
    return u != kNotUtf8 && len == to - q && dropped_format(u) ? q : to;
}

// Whether the line around b[at, at + len) holds a match within the needle's reach of it:
// so many bytes of the line before and after, the format characters the screen drops
// not counted, as a match may hold any number of them.
bool match_near(const char* b, size_t from, size_t end, size_t at, size_t len, const Utf8Needle& n) {
    size_t lo = at;
    for (size_t left = n.reach; lo > from && left > 0 && !is_line_end(b[lo - 1]);) {
        const size_t q = dropped_before(b, from, lo);
        if (q < lo) {
            lo = q;
        } else {
            --lo;
            --left;
        }
    }
    size_t hi = at;
    for (size_t left = len + n.reach; hi < end && left > 0 && !is_line_end(b[hi]);) {
        if (static_cast<uint8_t>(b[hi]) >= 0xC2) {
            size_t l;
            const char32_t u = utf8_char_at(std::string_view(b + hi, end - hi), 0, l);
            if (u != kNotUtf8 && dropped_format(u)) {
                hi += l;
                continue;
            }
        }
        ++hi;
        --left;
    }
    // From the start of a character; compared as the line's cells hold it, so that what
    // the screen leaves out or shows otherwise is left out or shown so here.
    for (int k = 0; k < 3 && lo < at && (static_cast<uint8_t>(b[lo]) & 0xC0) == 0x80; ++k) ++lo;
    static thread_local std::string shown;
    platform::shown_form(std::string_view(b + lo, hi - lo), shown);
    return !find_all(n, shown).empty();
}

// The odd character at b[at] (its index in odd_chars) and its length, or -1.
int odd_at(const char* b, size_t at, size_t end, const Utf8Needle& n, size_t& len) {
    if (at + 1 >= end || !n.odd_pairs.test(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1])))
        return -1;
    const char32_t u = utf8_char_at(std::string_view(b + at, end - at), 0, len);
    const auto it = std::lower_bound(n.odd_chars.begin(), n.odd_chars.end(), u);
    return it != n.odd_chars.end() && *it == u ? static_cast<int>(it - n.odd_chars.begin()) : -1;
}

// Whether the main form's bytes of graphemes [j, k) stand from b[at] on, within end.
bool main_stands(const char* b, size_t at, size_t end, int j, int k, const Utf8Needle& n) {
    const auto lo = static_cast<size_t>(n.unit_at[static_cast<size_t>(j)]);
    const auto hi = static_cast<size_t>(n.unit_at[static_cast<size_t>(k)]);
    if (at + (hi - lo) > end) return false;
    for (size_t t = lo; t < hi; ++t)
        if (!n.main_at[t].has(static_cast<uint8_t>(b[at + t - lo]))) return false;
    return true;
}

// The graphemes a walk can keep apart: a needle of more goes to the decoder.
constexpr int kWalkUnits = 256;

// The graphemes of the needle a walk may be at, at one byte of the line.
struct UnitSet {
    uint64_t w[kWalkUnits / 64] = {};
    void add(int j) { w[j >> 6] |= uint64_t{1} << (j & 63); }
    bool has(int j) const { return (w[j >> 6] >> (j & 63) & 1) != 0; }
    bool empty() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
};

// Where a walk along a line ends: no match, the bytes of a whole match up to b[end], or
// an odd character that is part of a grapheme, which only the decoder can tell.
struct WalkEnd {
    enum { kNone, kMatch, kDecode } kind = kNone;
    size_t at = 0;
};

// Walks the line from an odd character at b[at], taken as the first of a match: before it
// the main form of the graphemes its places leave there, after it each grapheme in the
// main form's bytes or as another odd character its places allow there. Every step takes
// a byte at least, so the walk goes along the line once, with the graphemes it may be at.
WalkEnd walk_from(const char* b, size_t from, size_t end, size_t at, size_t len, const Utf8Needle::OddPlaces& o,
                  const Utf8Needle& n) {
    const int units = static_cast<int>(n.unit_at.size()) - 1;
    // A step takes four bytes at most: the sets of the next eight bytes are kept.
    constexpr size_t kAhead = 8;
    UnitSet ahead[kAhead];
    size_t last = 0;  // the last byte with a set
    WalkEnd found;
    auto reach = [&](size_t p, int j) {
        if (j >= units) {
            found = {WalkEnd::kMatch, p};
            return;
        }
        ahead[p % kAhead].add(j);
        last = std::max(last, p);
    };
    for (const auto& [j, k] : o.at) {
        if (j > 0) {
            const auto before = static_cast<size_t>(n.unit_at[static_cast<size_t>(j)]);
            if (at < from + before || !main_stands(b, at - before, at, 0, j, n)) continue;
        }
        reach(at + len, j + k);
        if (found.kind != WalkEnd::kNone) return found;
    }
    for (size_t p = at + len; p <= last && p < end && !is_line_end(b[p]); ++p) {
        UnitSet& here = ahead[p % kAhead];
        if (here.empty()) continue;
        const UnitSet now = here;
        here = UnitSet{};
        for (int w = 0; w < kWalkUnits / 64; ++w)
            for (uint64_t m = now.w[w]; m; m &= m - 1) {
                const int j = w * 64 + __builtin_ctzll(m);
                const int l = n.unit_at[static_cast<size_t>(j) + 1] - n.unit_at[static_cast<size_t>(j)];
                if (main_stands(b, p, end, j, j + 1, n)) reach(p + static_cast<size_t>(l), j + 1);
            }
        size_t odd_len;
        const int k = static_cast<uint8_t>(b[p]) >= 0xC2 ? odd_at(b, p, end, n, odd_len) : -1;
        if (k >= 0) {
            const Utf8Needle::OddPlaces& other = n.odd_places[static_cast<size_t>(k)];
            if (other.decode) return {WalkEnd::kDecode, p + odd_len};
            for (const auto& [j, span] : other.at)
                if (j >= 0 && j < units && now.has(j)) reach(p + odd_len, j + span);
        }
        if (found.kind != WalkEnd::kNone) return found;
    }
    return found;
}

// An odd character at b[at] with a match near it: its bytes and those of the characters
// after it tell, but where a character is part of a grapheme, which the line's decoding
// tells.
bool odd_match(const char* b, size_t from, size_t end, size_t at, const Utf8Needle& n) {
    size_t len;
    const int k = odd_at(b, at, end, n, len);
    if (k < 0) return false;
    const Utf8Needle::OddPlaces& o = n.odd_places[static_cast<size_t>(k)];
    if (o.decode || n.main_len == 0 || n.unit_at.size() > kWalkUnits) return match_near(b, from, end, at, len, n);
    const WalkEnd w = walk_from(b, from, end, at, len, o, n);
    // The decoding takes the line from the needle's reach before the odd character to its
    // reach after the walk's end.
    return w.kind != WalkEnd::kNone && match_near(b, from, end, at, w.at - at, n);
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
        if (n.third_at >= 0) {
            q.e = &n.third;
            q.gap3 = static_cast<size_t>(n.third_at - n.first_at);
        }
    }
    if (!n.odd_chars.empty()) {
        q.c = &n.odd_lead;
        q.d = &n.odd_next;
        q.gap2 = 1;
        q.pairs = &n.odd_groups;
    }
    const Scan scan{b, from, end, &n};
    q.accept = accept_place;
    q.context = &scan;
    if (from >= end) return kNoPlace;
    const size_t at = platform::byte_scan().find_class_pairs(b + from, end - from, q);
    return at < end - from ? from + at : kNoPlace;
}

}  // namespace text
