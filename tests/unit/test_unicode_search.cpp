// The search in UTF-8 text: the comparison against expectations worked out with Python's
// str.casefold and unicodedata.normalize (full case folding, canonical decomposition, a
// match from one grapheme boundary to another); and the block filter, which must never
// pass over a line the comparison finds the text in, against that comparison on random
// lines of letters in every case and composition.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/unicode.h"
#include "text/unicode_search.h"

namespace {

using namespace text;

struct Case {
    const char* what;
    const char* typed;
    const char* line;
    std::vector<size_t> at;  // byte offsets of the matches
};

// Expectations from Python 3.11 (Unicode 14): NFD(NFD(c).casefold()) of each character,
// marks in canonical order, a match neither starting nor ending before a mark.
const Case kCases[] = {
    {"Cyrillic, either case",
     "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
     "\xD0\x9E\xD0\xBD \xD1\x81\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD0\xBB: "
     "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2, \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82!",
     {19, 33}},
    {"Bulgarian",
     "\xD1\x89\xD1\x8A\xD1\x80\xD0\xBA\xD0\xB5\xD0\xBB",
     "\xD0\xA9\xD0\xAA\xD0\xA0\xD0\x9A\xD0\x95\xD0\x9B\xD0\xAA\xD0\xA2 \xD0\xBB\xD0\xB5\xD1\x82\xD0\xB8",
     {0}},
    {"Greek, final sigma",
     "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82",
     "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3 \xCF\x83\xCE\xBF\xCF\x86\xCF\x8C\xCF\x82 "
     "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82",
     {0, 22}},
    {"Greek tonos, composed or not",
     "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1",
     "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91 \xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCC\x81\xCE\xB1",
     {0, 11}},
    {"Polish",
     "\xC5\xBA"
     "d\xC5\xBA"
     "b\xC5\x82o",
     "\xC5\xB9"
     "D\xC5\xB9"
     "B\xC5\x81O i \xC5\xB9"
     "d\xC5\xBA"
     "b\xC5\x82o",
     {0, 12}},
    {"Polish l with stroke is a letter of its own",
     "l",
     "\xC5\x81\xC3\xB3"
     "d\xC5\xBA",
     {}},
    {"Turkish dotted capital I", "i\xCC\x87stanbul", "\xC4\xB0STANBUL", {0}},
    {"e acute typed finds e and a mark", "caf\xC3\xA9", "cafe\xCC\x81 CAF\xC3\x89 CAFE\xCC\x81", {0, 7, 13}},
    {"e and a mark typed finds e acute", "cafe\xCC\x81", "caf\xC3\xA9", {0}},
    {"plain e does not find e acute", "cafe", "caf\xC3\xA9 cafe\xCC\x81 cafe", {13}},
    {"marks in another order",
     "\xE1\xBA\xB9\xCC\x81",
     "e\xCC\x81\xCC\xA3 e\xCC\xA3\xCC\x81 \xE1\xBA\xB9\xCC\x81 \xC3\xA9\xCC\xA3",
     {0, 6, 12, 18}},
    {"sharp s is ss",
     "strasse",
     "Stra\xC3\x9F"
     "e STRASSE strasse",
     {0, 8, 16}},
    {"ss typed finds the capital sharp s", "ss", "\xE1\xBA\x9E", {0}},
    {"ligature", "file", "\xEF\xAC\x81le FILE", {0, 6}},
    {"Kelvin sign", "k", "\xE2\x84\xAA", {0}},
    {"Chinese",
     "\xE4\xB8\xAD\xE6\x96\x87",
     "\xE5\xAD\xA6\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C\xE8\xAF\xB4\xE4\xB8\xAD\xE6\x96\x87",
     {3, 15}},
    {"a tab is a blank", "a b", "a\tb", {0}},
    {"an invisible format character is passed over",
     "ab",
     "a\xE2\x80\x8B"
     "b a\xE2\x80\xAE"
     "b",
     {0, 6}},
    {"overlapping matches", "aa", "aaaa", {0, 1, 2}},
    {"a letter with its mark stays one letter", "o", "o\xCC\xB2 o", {4}},
    {"Armenian, a ligature of two letters",
     "\xD5\xA2\xD5\xA1\xD6\x80\xD6\x87",
     "\xD4\xB2\xD4\xB1\xD5\x90\xD6\x87",
     {0}},
};

TEST(Utf8Search, FindsWhatPythonsFoldingFinds) {
    for (const Case& c : kCases) {
        Utf8Needle n;
        ASSERT_TRUE(make_needle(n, c.typed)) << c.what;
        EXPECT_EQ(find_all(n, c.line), c.at) << c.what;
    }
}

TEST(Utf8Search, TextsThatCannotBeLookedForOrFiltered) {
    Utf8Needle n;
    EXPECT_FALSE(make_needle(n, ""));
    EXPECT_FALSE(make_needle(n, "a\nb"));
    EXPECT_FALSE(make_needle(n, "a\x1a"));
    // Blanks in a row may be one tab; the substitute may be any bad byte: every line may
    // hold such a text, which is still compared.
    for (const char* t : {"a  b", "x\xE2\x96\xA0"}) {
        ASSERT_TRUE(make_needle(n, t)) << t;
        EXPECT_FALSE(n.filtered) << t;
    }
    ASSERT_TRUE(make_needle(n, "a  b"));
    EXPECT_EQ(find_all(n, "xa  b"), std::vector<size_t>{1});
}

// Letters of several scripts in the forms text may take: either case, composed or with
// the mark apart, a ligature, the sharp s, an invisible format character between.
const char* const kForms[] = {
    "e",
    "E",
    "\xC3\xA9",
    "\xC3\x89",
    "e\xCC\x81",
    "E\xCC\x81",
    "s",
    "S",
    "ss",
    "SS",
    "\xC3\x9F",
    "\xE1\xBA\x9E",
    "\xC5\xBF",
    "f",
    "i",
    "\xEF\xAC\x81",
    "k",
    "K",
    "\xE2\x84\xAA",
    "\xD0\xB4",
    "\xD0\x94",
    "\xD0\xB5",
    "\xD0\x95",
    "\xD1\x91",
    "\xCF\x83",
    "\xCE\xA3",
    "\xCF\x82",
    "\xCE\xAC",
    "\xCE\x86",
    "\xCE\xB1\xCC\x81",
    "\xE4\xB8\xAD",
    " ",
    "\t",
    "\xE2\x80\x8B",
    "\xE2\x80\x8F",
    "\xC2\xAD",
    "\xEF\xBB\xBF",
    "\xD8\x82",
    "\xEF\xAC\x85",
    "\xEF\xAC\x86",
    "\xE1\xBA\x9A",
    "a",
    "\xC3\x9F\xC3\x9F",
    "\xCC\xA3",
    "\xE2\x94\x80",
    "t",
    "h",
    "x",
};

// A line as its cells hold it, where the viewer compares the text.
std::string shown(const std::string& line) {
    std::string out;
    platform::shown_form(line, out);
    return out;
}

std::string random_text(std::mt19937& rng, int pieces) {
    std::string s;
    for (int k = 0; k < pieces; ++k) s += kForms[rng() % std::size(kForms)];
    return s;
}

TEST(Utf8Search, TheFilterPassesOverNoLineTheComparisonFindsTheTextIn) {
    std::mt19937 rng(21);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string typed = random_text(rng, 1 + static_cast<int>(rng() % 3));
        Utf8Needle n;
        if (!make_needle(n, typed) || !n.filtered) continue;
        // A few lines, the middle one with text around a form of the typed text or not.
        const std::string middle = random_text(rng, static_cast<int>(rng() % 4)) +
                                   random_text(rng, 1 + static_cast<int>(rng() % 3)) +
                                   random_text(rng, static_cast<int>(rng() % 4));
        const std::string block = "the line before\n" + middle + "\r\nthe line after";
        const bool has = !find_all(n, shown(middle)).empty();
        found += has;
        const size_t at = find_candidate(block.data(), 0, block.size(), n);
        if (has) {
            ASSERT_NE(at, kNoPlace) << testing::PrintToString(typed) << " in " << testing::PrintToString(middle);
        }
        // Where the whole line lies within the text's reach of the place it stops at, the
        // line holds the text (farther off, a place may pass that the whole line refutes).
        if (at != kNoPlace) {
            const size_t start = block.rfind('\n', at) + 1, end = block.find_first_of("\r\n", at);
            if (at - start <= n.reach && end - at <= n.reach) {
                EXPECT_FALSE(find_all(n, shown(block.substr(start, end - start))).empty())
                    << testing::PrintToString(typed) << " in " << testing::PrintToString(block);
            }
        }
    }
    EXPECT_GT(found, 1000) << "the random lines hold the text often enough to try the filter";
}

// The forms one piece of a text may take in a line, each folding as the others do: the
// sharp s and its capital for two letters, the long s for one, ligatures, a letter with
// its mark composed or apart, a sign that is a letter.
const std::vector<std::vector<const char*>> kEquivalent = {
    {"s", "S", "\xC5\xBF"},
    {"ss", "SS", "\xC3\x9F", "\xE1\xBA\x9E", "s\xC5\xBF", "\xC3\x9F"},
    {"st", "ST", "\xEF\xAC\x85", "\xEF\xAC\x86", "\xC5\xBFt"},
    {"fi", "FI", "\xEF\xAC\x81"},
    {"\xC3\xA9", "\xC3\x89", "e\xCC\x81", "E\xCC\x81"},
    {"a\xCA\xBE", "A\xCA\xBE", "\xE1\xBA\x9A"},
    {"k", "K", "\xE2\x84\xAA"},
    {"\xCF\x83", "\xCE\xA3"},
    {"\xD0\xB5", "\xD0\x95"},
    {"t", "T"},
    {"r", "R"},
    {"a", "A"},
    {"e", "E"},
    {"x", "X"},
    {"\xE4\xB8\xAD"},
};
// Format characters the screen drops: soft hyphen, zero width space, right-to-left mark,
// word joiner, byte order mark, a prepended concatenation mark (which would join what
// follows it, but takes no cell and shows nothing).
const char* const kDropped[] = {"\xC2\xAD", "\xE2\x80\x8B", "\xE2\x80\x8F", "\xE2\x81\xA0", "\xEF\xBB\xBF", "\xD8\x82"};

// A line holding the text in other forms, often several odd ones at once, with format
// characters between its pieces (now and then a long run of them): the filter stops in it.
TEST(Utf8Search, TheFilterFindsTheTextInEveryMixOfItsForms) {
    std::mt19937 rng(437);
    for (int round = 0; round < 20000; ++round) {
        std::vector<size_t> pieces(1 + rng() % 6);
        for (size_t& g : pieces) g = rng() % kEquivalent.size();
        auto form = [&rng](size_t g) { return std::string(kEquivalent[g][rng() % kEquivalent[g].size()]); };
        std::string typed, line = random_text(rng, static_cast<int>(rng() % 3));
        for (size_t k = 0; k < pieces.size(); ++k) {
            typed += form(pieces[k]);
            if (k > 0 && rng() % 4 == 0) {
                const size_t run = rng() % 8 == 0 ? 20 + rng() % 40 : 1 + rng() % 2;
                for (size_t r = 0; r < run; ++r) line += kDropped[rng() % std::size(kDropped)];
            }
            line += form(pieces[k]);
        }
        line += random_text(rng, static_cast<int>(rng() % 3));
        Utf8Needle n;
        ASSERT_TRUE(make_needle(n, typed));
        if (!n.filtered || find_all(n, shown(line)).empty()) continue;
        const std::string block = "before\n" + line + "\nafter";
        ASSERT_NE(find_candidate(block.data(), 0, block.size(), n), kNoPlace)
            << testing::PrintToString(typed) << " in " << testing::PrintToString(line);
    }
}

TEST(Utf8Search, TheFilterDecodesOnlyNearItsForms) {
    // Prose of the letters of "thxe" and "zebra" apart, and of a Cyrillic text's: no place
    // passes, however common the letters.
    const std::string prose =
        "the ex-tax thee three; ZEBUS? no: a zebu, bra. \xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82 \xD0\xA2\xD0\x95\n";
    std::string block;
    for (int k = 0; k < 200; ++k) block += prose;
    for (const char* t : {"thxe", "zebra", "\xD1\x82\xD0\xB5\xD1\x82"}) {
        Utf8Needle n;
        ASSERT_TRUE(make_needle(n, t));
        EXPECT_EQ(find_candidate(block.data(), 0, block.size(), n), kNoPlace) << t;
    }
}

// The byte primitives' pair scan, every way of it against the one a byte at a time: pairs
// of letters and bytes from 128 up, now and then with a third class, and a second pair of
// classes or of lead pairs.
TEST(ClassPairs, EveryWayFindsWhatTheBytewiseOneFinds) {
    using platform::ClassPairs;
    using platform::LeadPairs;
    std::mt19937 rng(7);
    for (int round = 0; round < 600; ++round) {
        ByteSet s[5];
        ByteClass c[5];
        // Letters, continuation bytes and lead bytes, eight of each a round (the bytes from
        // 128 up drawn from all of their range, so that a way that looks them up by their
        // halves meets pairs that share one half and not the other); the second pair's
        // first class takes bytes from 128 up only.
        uint8_t pool[3][8];
        for (int j = 0; j < 8; ++j) {
            pool[0][j] = static_cast<uint8_t>('a' + j);
            pool[1][j] = static_cast<uint8_t>(0x80 + rng() % 64);
            pool[2][j] = static_cast<uint8_t>(0xC0 + rng() % 64);
        }
        auto value = [&rng, &pool](int kind) { return pool[kind][rng() % 8]; };
        for (int k = 0; k < 5; ++k) {
            if (k != 2 && rng() % 2) {
                // A value and one a bit apart, as a letter's two cases are.
                const uint8_t x = value(static_cast<int>(rng() % 3));
                s[k].add(x);
                s[k].add(static_cast<uint8_t>(x ^ (1 << (rng() % 3))));
            }
            for (int j = static_cast<int>(rng() % 5); j > 0; --j) s[k].add(value(k == 2 ? 1 + rng() % 2 : rng() % 3));
            make_class(c[k], s[k]);
        }
        ClassPairs q;
        if (rng() % 4) {
            q.a = &c[0];
            q.b = &c[1];
            q.gap = rng() % 9;
            if (rng() % 2) {
                q.e = &c[4];
                q.gap3 = q.gap == 0 ? 0 : rng() % (q.gap + 1);
            }
        }
        LeadPairs pairs;
        ByteSet leads, nexts;
        ByteClass lead_class, next_class;
        if (rng() % 3) {
            q.c = &c[2];
            q.d = &c[3];
            q.gap2 = rng() % 3;
            if (rng() % 2) {
                // Lead pairs, and the classes of their bytes.
                for (int j = 1 + static_cast<int>(rng() % 6); j > 0; --j) {
                    const uint8_t x = value(2), y = value(1), g = static_cast<uint8_t>(1 << (rng() % 8));
                    pairs.lead[x - 0xC0] |= g;
                    pairs.next[y - 0x80] |= g;
                    leads.add(x);
                    nexts.add(y);
                }
                make_class(lead_class, leads);
                make_class(next_class, nexts);
                q.c = &lead_class;
                q.d = &next_class;
                q.gap2 = 1;
                q.pairs = &pairs;
            }
        }
        std::string block(200, 'a');
        for (char& ch : block) ch = static_cast<char>(value(static_cast<int>(rng() % 3)));
        // Now and then only places of a third of the values are taken; the second pair may
        // be offered by its first byte alone, so accept tests the pairs itself.
        struct Context {
            const char* p;
            const ClassPairs* q;
            size_t n;
        };
        Context context{nullptr, &q, 0};
        if (round % 2 == 0) {
            q.accept = [](const void* x, size_t at) {
                const Context& k = *static_cast<const Context*>(x);
                return platform::pair_stands(k.p, at, k.n, *k.q) && static_cast<uint8_t>(k.p[at]) % 3 == 0;
            };
            q.context = &context;
        }
        const auto ways = platform::byte_scan_ways();
        for (size_t from = 0; from < 40; ++from)
            for (size_t end = from; end <= block.size(); end += 1 + rng() % 7) {
                context = {block.data() + from, &q, end - from};
                const size_t want = ways.front().find_class_pairs(block.data() + from, end - from, q);
                for (const auto& way : ways)
                    ASSERT_EQ(way.find_class_pairs(block.data() + from, end - from, q), want)
                        << way.name << " " << round << " " << from << " " << end;
            }
    }
}

}  // namespace
