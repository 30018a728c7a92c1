// Every way of the byte primitives against the way a byte at a time, on random blocks at
// every alignment and at lengths about the vector widths, where a vector loop hands over
// to its tail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/byte_scan.h"

using namespace platform;

namespace {

// Bytes drawn mostly from those the primitives tell apart: line ends, Ctrl-Z, the tab,
// the control codes, letters in both cases, bytes of 128 and above.
class Bytes {
public:
    explicit Bytes(uint32_t seed) : rng_(seed) {}
    // n random bytes; `rare` in 1000 of them one of the special ones, the rest letters
    // and blanks (0 to 1000).
    std::string make(size_t n, int rare) {
        static const char kSpecial[] = {'\r',   '\n',   '\x1a', '\t',   '\0',   '\x07', '\x0d', '\x1f', ' ',
                                        '\x80', '\xbf', '\xc0', '\xc3', '\xe2', '\xff', 'e',    'E',    'z'};
        std::string s(n, ' ');
        for (char& c : s) {
            if (static_cast<int>(rng_() % 1000) < rare)
                c = kSpecial[rng_() % sizeof kSpecial];
            else
                c = static_cast<char>("abcdeABCDE xyz."[rng_() % 15]);
        }
        return s;
    }
    uint32_t next() { return rng_(); }

private:
    std::mt19937 rng_;
};

// The lengths where a vector way's last step changes: about 16, 32 and 64, and a few more.
std::vector<size_t> lengths() {
    std::vector<size_t> n;
    for (size_t k = 0; k <= 70; ++k) n.push_back(k);
    for (size_t k : {95, 96, 97, 127, 128, 129, 200, 255, 256, 257}) n.push_back(k);
    return n;
}

const ByteScanWay& reference() { return byte_scan_ways().front(); }

// Runs check(way, p, n) for every way but the reference, at each alignment of p within 64
// bytes and each length, over a few random blocks of each density of special bytes.
template <class Check>
void every_way(Check&& check) {
    ASSERT_STREQ(reference().name, "bytewise");
    Bytes bytes(7);
    for (int rare : {0, 20, 200, 1000}) {
        // A buffer aligned to 64, with room after every block for the bytes a primitive
        // may read past it.
        alignas(64) char buf[64 + 257 + 2048 + 64];
        const std::string fill = bytes.make(sizeof buf, rare);
        std::memcpy(buf, fill.data(), sizeof buf);
        for (const ByteScanWay& way : byte_scan_ways().subspan(1))
            for (size_t at = 0; at < 64; ++at)
                for (size_t n : lengths()) check(way, buf + at, n);
    }
}

TEST(BytePrimitives, EveryWayFindsWhatTheBytewiseWayFinds) {
    ByteSet set;
    for (int b : {0x0d, 0x41, 0x80, 0xc3, 0xff}) set.add(static_cast<uint8_t>(b));
    ByteClass cls;
    make_class(cls, set);
    const BytePair pair{{'E', 'e'}, {'Z', 'z'}, 3, nullptr, nullptr};
    // The same, but only where a vowel follows the first letter: most places found are
    // refused, and the search goes on past them within a vector's step.
    const BytePair choosy{{'E', 'e'},
                          {'Z', 'z'},
                          3,
                          [](const char* at, const void*) { return at[1] == 'a' || at[1] == 'e' || at[1] == 'A'; },
                          nullptr};
    every_way([&](const ByteScanWay& way, const char* p, size_t n) {
        const ByteScanWay& ref = reference();
        ASSERT_EQ(way.find_byte(p, n, '\n'), ref.find_byte(p, n, '\n')) << way.name << " n=" << n;
        ASSERT_EQ(way.find_byte(p, n, '\xe2'), ref.find_byte(p, n, '\xe2')) << way.name << " n=" << n;
        ASSERT_EQ(way.find_stop(p, n), ref.find_stop(p, n)) << way.name << " n=" << n;
        ASSERT_EQ(way.find_in_class(p, n, cls), ref.find_in_class(p, n, cls)) << way.name << " n=" << n;
        ASSERT_EQ(way.find_pair(p, n, pair), ref.find_pair(p, n, pair)) << way.name << " n=" << n;
        ASSERT_EQ(way.find_pair(p, n, choosy), ref.find_pair(p, n, choosy)) << way.name << " n=" << n;
        ASSERT_EQ(way.plain_run(p, n), ref.plain_run(p, n)) << way.name << " n=" << n;
    });
}

// Every byte value is in or out of a class by its own bit of the lookup table.
TEST(BytePrimitives, AClassOfEachSingleByteIsFoundWhereItStands) {
    for (const ByteScanWay& way : byte_scan_ways()) {
        for (int b = 0; b < 256; ++b) {
            ByteSet set;
            set.add(static_cast<uint8_t>(b));
            ByteClass cls;
            make_class(cls, set);
            std::string block(64, static_cast<char>(b == 'q' ? 'r' : 'q'));
            const size_t at = static_cast<size_t>(b) % 64;
            block[at] = static_cast<char>(b);
            ASSERT_EQ(way.find_in_class(block.data(), 64, cls), at) << way.name << " byte " << b;
        }
    }
}

TEST(BytePrimitives, EveryWayMasksSixtyFourBytesAsTheBytewiseWay) {
    every_way([&](const ByteScanWay& way, const char* p, size_t n) {
        if (n != 0) return;  // the masks look at 64 bytes, whatever the length
        const ByteScanWay& ref = reference();
        const LowCodes a = way.low_codes(p), b = ref.low_codes(p);
        ASSERT_EQ(a.low, b.low) << way.name;
        ASSERT_EQ(a.lf, b.lf) << way.name;
        ASSERT_EQ(a.cr, b.cr) << way.name;
        for (uint8_t top : {0, 13, 26, 31, 127, 128, 255})
            ASSERT_EQ(way.at_most(p, top), ref.at_most(p, top)) << way.name;
        ASSERT_EQ(way.high_bytes(p), ref.high_bytes(p)) << way.name;
        ASSERT_EQ(way.continuation_bytes(p), ref.continuation_bytes(p)) << way.name;
        ASSERT_EQ(way.lead_bytes(p), ref.lead_bytes(p)) << way.name;
    });
}

// The counters on groups with few line ends, many, CR LF pairs across every boundary of
// the vector steps, and a Ctrl-Z; after_end at each of a group's line ends.
TEST(BytePrimitives, EveryWayCountsLineEndsAsTheBytewiseWay) {
    Bytes bytes(11);
    const ByteScanWay& ref = reference();
    for (int round = 0; round < 200; ++round) {
        const int rare = std::vector<int>{0, 5, 50, 300}[static_cast<size_t>(round) % 4];
        alignas(64) char buf[64 + kLfRun + 64];
        std::string fill = bytes.make(sizeof buf, rare);
        // Ctrl-Z only now and then, so that most groups count.
        for (char& c : fill)
            if (c == '\x1a' && bytes.next() % 8 != 0) c = '\n';
        // LF alone in half the rounds, so that count_lf and the run count too.
        if (round % 2 == 0)
            for (char& c : fill)
                if (c == '\r' || c == '\x1a') c = '\n';
        std::memcpy(buf, fill.data(), sizeof buf);
        const char* p = buf + static_cast<size_t>(round) % 64;
        for (const ByteScanWay& way : byte_scan_ways().subspan(1)) {
            ASSERT_EQ(way.count_ends(p), ref.count_ends(p)) << way.name << " round " << round;
            ASSERT_EQ(way.count_lf(p), ref.count_lf(p)) << way.name << " round " << round;
            ASSERT_EQ(way.count_lf_run(p), ref.count_lf_run(p)) << way.name << " round " << round;
            const int64_t ends = ref.count_ends(p);
            for (int64_t k = 1; k <= ends; ++k)
                ASSERT_EQ(way.after_end(p, k), ref.after_end(p, k)) << way.name << " round " << round << " k=" << k;
        }
    }
}

// Rows of cells: fills, copies, the bytes that become cells up to a stop, and the masks of
// differing and of blank cells, for every row length up to 128.
TEST(BytePrimitives, EveryWayTreatsCellsAsTheBytewiseWay) {
    Bytes bytes(13);
    const ByteScanWay& ref = reference();
    constexpr uint16_t kStops = 1u << 7 | 1u << 8 | 1u << 10 | 1u << 13;
    for (int round = 0; round < 20; ++round) {
        const std::string text = bytes.make(130, round % 2 == 0 ? 0 : 30);
        Cell a[130], b[130];
        for (size_t x = 0; x < 130; ++x) {
            a[x] = Cell{static_cast<uint8_t>(text[x]), static_cast<uint8_t>(bytes.next() % 3)};
            b[x] = a[x];
            if (bytes.next() % 16 == 0) b[x].attr ^= 1;  // a few cells differ in their pen,
            if (bytes.next() % 16 == 0) b[x].ch ^= 1;    // a few in their character
        }
        for (const ByteScanWay& way : byte_scan_ways().subspan(1)) {
            for (size_t n = 0; n <= 128; ++n) {
                const Cell x{' ', 1}, y{0, 1};
                ASSERT_TRUE(way.differing_cells(a, b, n) == ref.differing_cells(a, b, n)) << way.name << " n=" << n;
                ASSERT_TRUE(way.cells_either(a, n, x, y) == ref.cells_either(a, n, x, y)) << way.name << " n=" << n;
                ASSERT_EQ(way.same_cells(a, b, n), ref.same_cells(a, b, n)) << way.name << " n=" << n;
                ASSERT_TRUE(way.same_cells(a, a, n)) << way.name << " n=" << n;

                Cell got[130], want[130];
                std::memcpy(got, b, sizeof got);
                std::memcpy(want, b, sizeof want);
                way.fill_cells(got, n, x);
                ref.fill_cells(want, n, x);
                ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << way.name << " fill n=" << n;
                way.copy_cells(got, a, n);
                ref.copy_cells(want, a, n);
                ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << way.name << " copy n=" << n;
                // Only the cells written count: past them a way may leave what it likes.
                const size_t k = way.cells_of_bytes(got, text.data(), n, 0x1e, kStops);
                ASSERT_EQ(k, ref.cells_of_bytes(want, text.data(), n, 0x1e, kStops)) << way.name << " n=" << n;
                ASSERT_EQ(std::memcmp(got, want, k * sizeof(Cell)), 0) << way.name << " cells n=" << n;
            }
        }
    }
}

}  // namespace

namespace {

// Lines of plain text across chunks, with their ends (LF, CR LF, a lone CR) anywhere in a
// chunk and now and then a byte that ends a run: a tab, a byte of 128 or above, a CR as a
// chunk's last byte. Every way counts as a byte-by-byte model of the run says.
TEST(BytePrimitives, EveryWayCountsPlainLinesAsAModelOfThem) {
    std::mt19937 rng(5);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const bool cr_lf = round % 3 == 1, odd = round % 4 == 3;
        while (text.size() < 64 * 40) {
            const size_t len = rng() % 3 == 0 ? 60 + rng() % 100 : rng() % 60;
            text += std::string(len, 'a');
            text += round % 5 == 4 && rng() % 4 == 0 ? "\r" : cr_lf ? "\r\n" : "\n";
        }
        if (odd) text[rng() % text.size()] = "\t\xc3\x80\x1a"[rng() % 4];
        if (round % 7 == 6) text[64 * (1 + rng() % 30) - 1] = '\r';
        alignas(64) char buf[64 * 40];
        std::memcpy(buf, text.data(), sizeof buf);
        const bool high_stops = round % 2 == 0;
        const int64_t width = round % 8 < 4 ? 80 : 64;
        const PlainLines start{static_cast<int64_t>(rng() % 100), 7, round % 3 == 0 ? 2 : 0, 3, 5};

        // The model: chunk by chunk while plain, then the lines of the bytes passed.
        size_t passed = 0;
        for (; passed + 64 <= sizeof buf; passed += 64) {
            bool plain = buf[passed + 63] != '\r';
            for (size_t i = passed; i < passed + 64; ++i) {
                const auto c = static_cast<uint8_t>(buf[i]);
                plain &= c >= 32 ? c < 128 || !high_stops : c == '\n' || c == '\r';
            }
            if (!plain) break;
        }
        PlainLines want = start;
        for (size_t i = 0; i < passed; ++i) {
            const char c = buf[i];
            if (c != '\n' && c != '\r') {
                ++want.cells;
                continue;
            }
            if (c == '\r' && buf[i + 1] == '\n') continue;  // the LF ends the line
            ++want.lines;
            if (want.cells > width) {
                if (want.long_lines++ == 0) want.first_long = want.lines;
                want.last_long = want.lines;
            }
            want.cells = 0;
        }
        for (const ByteScanWay& way : byte_scan_ways()) {
            PlainLines got = start;
            const std::string what = std::string(way.name) + " round " + std::to_string(round);
            ASSERT_EQ(way.plain_lines(buf, sizeof buf, width, high_stops, got), passed) << what;
            EXPECT_EQ(got.cells, want.cells) << what;
            EXPECT_EQ(got.lines, want.lines) << what;
            EXPECT_EQ(got.long_lines, want.long_lines) << what;
            EXPECT_EQ(got.first_long, want.first_long) << what;
            EXPECT_EQ(got.last_long, want.last_long) << what;
        }
    }
}

// The way chosen is the widest unless the environment names another the processor has
// (as a bench run does to measure a narrower way here): a name it lacks changes nothing.
TEST(BytePrimitives, TheEnvironmentMayNameTheWayChosen) {
    const char* kName = "QUORVANE_BYTE_SCAN";
    const char* old = std::getenv(kName);
    const std::string kept = old ? old : "";
    const auto ways = byte_scan_ways();
    for (const ByteScanWay& way : ways) {
        setenv(kName, way.name, 1);
        EXPECT_EQ(&chosen_way(), &way) << way.name;
    }
    for (const char* name : {"", "avx1024", "AVX2"}) {
        setenv(kName, name, 1);
        EXPECT_EQ(&chosen_way(), &ways.back()) << name;
    }
    unsetenv(kName);
    EXPECT_EQ(&chosen_way(), &ways.back());
    if (old) setenv(kName, kept.c_str(), 1);
}

}  // namespace
