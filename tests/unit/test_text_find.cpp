// Finding the bytes of a set in a block: the wide way against the byte-by-byte one on
// random sets and blocks, at every start and end around the 32-byte steps.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/text_find.h"

namespace {

using namespace text;

TEST(ByteSets, TheWideWayFindsWhatTheBytewiseOneFinds) {
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        ByteSet set;
        for (int k = static_cast<int>(rng() % 6); k > 0; --k) set.add(static_cast<uint8_t>(rng()));
        if (round % 10 == 0)
            for (int b = 0x80; b < 0x100; ++b) set.add(static_cast<uint8_t>(b));
        ByteClass c;
        make_class(c, set);
        std::string block(200, 'a');
        for (char& ch : block) ch = static_cast<char>(rng() % 3 ? 'a' + rng() % 26 : rng());
        for (size_t from = 0; from < 70; ++from)
            for (size_t end = from; end <= block.size(); end += 1 + rng() % 9)
                ASSERT_EQ(find_byte_of(block.data(), from, end, c), find_byte_of_bytewise(block.data(), from, end, c))
                    << round << " " << from << " " << end;
    }
    // Every byte value, alone in a set, at every place in 64 bytes.
    for (int b = 0; b < 256; ++b) {
        ByteSet set;
        set.add(static_cast<uint8_t>(b));
        ByteClass c;
        make_class(c, set);
        for (size_t at = 0; at < 64; ++at) {
            std::string block(64, static_cast<char>(b ^ 1));
            block[at] = static_cast<char>(b);
            ASSERT_EQ(find_byte_of(block.data(), 0, 64, c), at) << b;
        }
    }
}

}  // namespace
