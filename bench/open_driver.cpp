// Times the opening of a chapter without a terminal: from the menu's Enter to the first
// wait in the viewer ("open ms=..."), to the first screen that shows the chapter ("open
// screen ms=...") and to the first look for a key after it ("open look ms=..."), then Esc
// back to the menu, as many times as asked.
//
//   open_driver DIR CHAPTER TIMES
//
// Prints three lines per opening.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_device.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DIR CHAPTER TIMES\n", argv[0]);
        return 2;
    }
    bench::BenchDevice dev;
    bench::CountingPrinter printer;
    dev.dir = argv[1];
    dev.printer_in_use = &printer;
    dev.report_screens = true;
    dev.report = [](const std::string& name, double took) {
        std::printf("%s ms=%.3f\n", name.c_str(), took);
        std::fflush(stdout);
    };
    const int chapter = std::atoi(argv[2]);
    for (int i = std::atoi(argv[3]); i > 0; --i) {
        // Down to the chapter in batches the keyboard buffer holds (15 keys), then Enter.
        for (int down = chapter - 1; down > 0; down -= 10)
            dev.script.push_back({"", std::vector<platform::Key>(static_cast<size_t>(std::min(down, 10)),
                                                                 platform::Key{0, platform::scan::DOWN})});
        dev.script.push_back({"open", {platform::Key{13, 0}}});
        dev.script.push_back({"", {platform::Key{27, 0}}});
    }
    dev.run();
    return 0;
}
