// Finding in a block: a search text, and the bytes of a set, every way against a plain
// search.
#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/byte_scan.h"
#include "text/text_find.h"

namespace {

using namespace text;

// The search text found in a block by each way of finding it, against a plain search
// written here: at every place, in any mix of letter case, among bytes that a careless
// fold would take for letters ('@', '[', '`', '{' and the same with the high bit set),
// for texts as long as the vector widths and around them, with starts and ends at every
// alignment. The block ends where its allocation does, so a way that reads past it is
// caught under the address sanitizer.
struct FindWay {
    std::string name;
    // Each finds in b[from, end), or gives kNoPlace.
    std::function<size_t(const char* b, size_t from, size_t end, const TextFilter& t)> text;
    std::function<size_t(const char* b, size_t from, size_t end, const ByteClass& c)> in_class;
};

// Every way the search can take: each of the byte primitives' ways this processor runs,
// and the one the program calls, which the processor chose.
std::vector<FindWay> find_ways() {
    std::vector<FindWay> ways;
    for (const platform::ByteScanWay& way : platform::byte_scan_ways())
        ways.push_back({way.name,
                        [&way](const char* b, size_t from, size_t end, const TextFilter& t) {
                            return find_text(b, from, end, t, way);
                        },
                        [&way](const char* b, size_t from, size_t end, const ByteClass& c) {
                            if (from >= end) return kNoPlace;
                            const size_t at = from + way.find_in_class(b + from, end - from, c);
                            return at < end ? at : kNoPlace;
                        }});
    ways.push_back(
        {"chosen",
         [](const char* b, size_t from, size_t end, const TextFilter& t) { return find_text(b, from, end, t); },
         [](const char* b, size_t from, size_t end, const ByteClass& c) {
             if (from >= end) return kNoPlace;
             const size_t at = from + platform::byte_scan().find_in_class(b + from, end - from, c);
             return at < end ? at : kNoPlace;
         }});
    return ways;
}

uint8_t plain_upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

size_t plain_find(const std::string& b, size_t from, size_t end, const std::string& text) {
    for (size_t i = from; i + text.size() <= end; ++i) {
        size_t k = 0;
        while (k < text.size() && plain_upper(static_cast<uint8_t>(b[i + k])) == static_cast<uint8_t>(text[k])) ++k;
        if (k == text.size()) return i;
    }
    return kNoPlace;
}

TEST(TextSearch, EveryWayFindsThePlaceAPlainSearchFinds) {
    const std::vector<FindWay> ways = find_ways();
    std::mt19937 rng(18);
    // Letters in either case, the bytes beside the letters' ranges, and line ends.
    const std::string block_bytes = "aAbBzZ@[`{\xC1\xE1\xC2\xE2\x80\xFF \r\n\x1a";
    const std::string text_bytes = "ABZ@[`{\xC1\xE1 ";
    for (const size_t len : {1, 2, 3, 7, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 80}) {
        for (int round = 0; round < 30; ++round) {
            // Texts of few distinct letters, so that near misses abound.
            std::string text;
            for (size_t k = 0; k < len; ++k) text += text_bytes[rng() % (round % 3 == 0 ? 2 : text_bytes.size())];
            TextFilter t;
            ASSERT_TRUE(make_filter(t, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(len)));
            std::string block(len + rng() % 150, ' ');
            for (char& c : block) c = block_bytes[rng() % (round % 3 == 0 ? 4 : block_bytes.size())];
            // The text itself, in a random mix of case, at a few places: the first, the last.
            for (int copies = static_cast<int>(rng() % 4); copies >= 0; --copies) {
                const size_t at = copies == 0 ? block.size() - len : copies == 1 ? 0 : rng() % (block.size() - len + 1);
                for (size_t k = 0; k < len; ++k) {
                    const char c = text[k];
                    block[at + k] = c >= 'A' && c <= 'Z' && rng() % 2 ? static_cast<char>(c + 32) : c;
                }
                if (copies == 0 && rng() % 2) block[at + len - 1] ^= 1;  // or a miss by its last byte
            }
            for (size_t end = block.size(); end + 40 >= block.size() && end >= len; --end) {
                std::unique_ptr<char[]> bytes(new char[end]);  // nothing readable past end
                std::memcpy(bytes.get(), block.data(), end);
                for (size_t from = 0; from <= std::min<size_t>(end, 70); ++from) {
                    const size_t want = plain_find(block, from, end, text);
                    for (const FindWay& way : ways)
                        ASSERT_EQ(way.text(bytes.get(), from, end, t), want)
                            << way.name << ": text of " << len << ", from " << from << " to " << end << " of "
                            << block.size() << ", round " << round;
                }
            }
        }
    }
}

// The bytes of a set found by each way, against a plain look at a table of the set kept
// here: sets of one byte, of a few, of every byte from 128 on (a UTF-8 text's lead and
// continuation bytes), of all bytes but one; at every start and end near the block's ends
// and the vector widths.
TEST(TextSearch, EveryWayFindsTheBytesOfASetAPlainLookFinds) {
    const std::vector<FindWay> ways = find_ways();
    std::mt19937 rng(1808);
    for (int round = 0; round < 200; ++round) {
        std::bitset<256> members;
        switch (round % 4) {
            case 0: members.set(rng() % 256); break;
            case 1:
                for (int k = 0; k < 5; ++k) members.set(rng() % 256);
                break;
            case 2:
                for (int b = 128; b < 256; ++b) members.set(static_cast<size_t>(b));
                break;
            default: members.set().reset(rng() % 256);
        }
        ByteSet set;
        for (int b = 0; b < 256; ++b)
            if (members[static_cast<size_t>(b)]) set.add(static_cast<uint8_t>(b));
        ByteClass c;
        make_class(c, set);
        // Mostly bytes outside the set, so that the first inside may stand anywhere.
        std::string block(1 + rng() % 140, ' ');
        for (char& ch : block) {
            do ch = static_cast<char>(rng());
            while (members[static_cast<uint8_t>(ch)] && rng() % 16);
        }
        for (size_t end = block.size(); end + 40 >= block.size() && end > 0; --end) {
            std::unique_ptr<char[]> bytes(new char[end]);  // nothing readable past end
            std::memcpy(bytes.get(), block.data(), end);
            for (size_t from = 0; from <= std::min<size_t>(end, 70); ++from) {
                size_t want = kNoPlace;
                for (size_t i = from; i < end && want == kNoPlace; ++i)
                    if (members[static_cast<uint8_t>(block[i])]) want = i;
                for (const FindWay& way : ways)
                    ASSERT_EQ(way.in_class(bytes.get(), from, end, c), want)
                        << way.name << ": round " << round << ", from " << from << " to " << end;
            }
        }
    }
}

}  // namespace
