// Times a search that the reader follows through many matches, without a terminal: opens a
// chapter, searches for a text, answers Enter at each of the first N - 1 match screens and
// cancels at the N-th. Built against this tree and against the tree the bench compares
// with, so it uses only what both have.
//
//   search_many_driver DIR CHAPTER TEXT N
//
// Prints "many ms=... waits=... screen=HASH" : the milliseconds from the Enter that ends
// the search text to the wait after the cancelling key, the waits for a key on the way,
// and a hash of the screen left then (the viewer's, at the position after cancelling).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_device.h"

namespace {

using bench::BenchDevice;
using platform::Key;

Key plain(char c) { return Key{static_cast<uint8_t>(c), 0}; }

uint64_t screen_hash() {
    uint64_t h = 1469598103934665603ull;
    for (const auto& row : platform::CRT.screen.cells)
        for (const auto& c : row) {
            h = (h ^ c.ch) * 1099511628211ull;
            h = (h ^ c.attr) * 1099511628211ull;
        }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s DIR CHAPTER TEXT N\n", argv[0]);
        return 2;
    }
    BenchDevice dev;
    dev.dir = argv[1];
    const int n = std::atoi(argv[4]);
    double total = 0;
    int waits = 0;
    uint64_t hash = 0;
    dev.report = [&](const std::string&, double took) {
        total += took;
        ++waits;
        hash = screen_hash();
    };
    dev.choose_chapter(std::atoi(argv[2]));
    dev.script.push_back({"", {plain('S')}});
    // The text in batches the keyboard buffer holds (15 keys), then the Enter that starts
    // the timing.
    std::vector<Key> text;
    for (const char* p = argv[3]; *p; ++p) {
        text.push_back(plain(*p));
        if (text.size() == 8 || !p[1]) {
            dev.script.push_back({"", text});
            text.clear();
        }
    }
    dev.script.push_back({"many", {Key{13, 0}}});
    for (int i = 1; i < n; ++i) dev.script.push_back({"many", {Key{13, 0}}});
    dev.script.push_back({"many", {plain('x')}});
    // The wait after the cancelling key ends the last timed step; the next one ends the run.
    dev.script.push_back({"", {Key{27, 0}}});
    dev.run();
    std::printf("many ms=%.1f waits=%d screen=%016llx\n", total, waits, static_cast<unsigned long long>(hash));
    return 0;
}
