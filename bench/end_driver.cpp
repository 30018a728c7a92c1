// Times the viewer's keys on a real chapter file without a terminal: the bench's headless
// device opens the publication in a directory, chooses a chapter and types the keys.
//
//   end_driver DIR CHAPTER KEY...     KEY: end, home, pgdn, pgup, down, up, esc, print
//
// Prints one line per key: its name, the milliseconds from its arrival to the next wait,
// and where the viewer stood then (DC, LIMIT, the chapter line on the bottom row). "print"
// is P and the Y that confirms it, timed from the Y, into a printer that counts bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "viewer/window/main_state.h"

namespace {

using bench::BenchDevice;
using bench::CountingPrinter;
using platform::Key;

CountingPrinter printer;

// A key's time and where the viewer stood then.
void report_key(const std::string& name, double took) {
    const auto& M = viewer::MAIN;
    const int64_t start = (M.MORE || M.LESS) ? M.FILECOUNT - 399 : 1;
    std::printf("%s ms=%.3f DC=%lld LIMIT=%lld line=%lld bytes=%llu writes=%llu\n", name.c_str(), took,
                static_cast<long long>(M.DC), static_cast<long long>(M.LIMIT), static_cast<long long>(start + M.DC - 1),
                static_cast<unsigned long long>(printer.bytes), static_cast<unsigned long long>(printer.writes));
    std::fflush(stdout);
}

Key ext(uint8_t scan) { return Key{0, scan}; }

bool key_named(const char* name, Key& k) {
    namespace scan = platform::scan;
    struct Named {
        const char* name;
        Key key;
    };
    static const Named keys[] = {{"end", ext(scan::END)},   {"home", ext(scan::HOME)}, {"pgdn", ext(scan::PGDN)},
                                 {"pgup", ext(scan::PGUP)}, {"down", ext(scan::DOWN)}, {"up", ext(scan::UP)},
                                 {"esc", Key{27, 0}}};
    for (const auto& n : keys)
        if (std::strcmp(n.name, name) == 0) {
            k = n.key;
            return true;
        }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR CHAPTER KEY...\n", argv[0]);
        return 2;
    }
    BenchDevice dev;
    dev.dir = argv[1];
    dev.printer_in_use = &printer;
    dev.report = report_key;
    dev.choose_chapter(std::atoi(argv[2]));
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "print") == 0) {
            dev.script.push_back({"", {Key{'P', 0}}});
            dev.script.push_back({"print", {Key{'Y', 0}}});
            continue;
        }
        Key k;
        if (!key_named(argv[i], k)) {
            std::fprintf(stderr, "unknown key %s\n", argv[i]);
            return 2;
        }
        dev.script.push_back({argv[i], {k}});
    }
    dev.run();
    return 0;
}
