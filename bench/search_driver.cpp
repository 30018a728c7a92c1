// Times the viewer's search and print on a real chapter file without a terminal: the
// bench's headless device opens the publication in a directory, chooses a chapter,
// searches for a text and then prints the chapter.
//
//   search_driver DIR CHAPTER TEXT
//
// TEXT is typed as a terminal in a UTF-8 locale sends it, through the key decoder.
// Prints "search ms=... status=..." for the time from the Enter that ends the search text
// to the next wait for a key, and what the status line then says; then
// "print ms=... bytes=... writes=..." for a confirmed print of the whole chapter.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "platform/key_decoder.h"

namespace {

using bench::BenchDevice;
using bench::CountingPrinter;
using platform::Key;

Key plain(char c) { return Key{static_cast<uint8_t>(c), 0}; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DIR CHAPTER TEXT\n", argv[0]);
        return 2;
    }
    BenchDevice dev;
    CountingPrinter counter;
    dev.dir = argv[1];
    dev.printer_in_use = &counter;
    dev.report = [&counter](const std::string& name, double took) {
        if (name == "print") {
            std::printf("print ms=%.1f bytes=%llu writes=%llu\n", took, static_cast<unsigned long long>(counter.bytes),
                        static_cast<unsigned long long>(counter.writes));
        } else {
            std::string status;
            for (const auto& c : platform::CRT.screen.cells[24]) status.push_back(static_cast<char>(c.ch));
            status.erase(0, status.find_first_not_of(' '));
            status.erase(status.find_last_not_of(' ') + 1);
            std::printf("%s ms=%.1f status=%s\n", name.c_str(), took, status.c_str());
        }
        std::fflush(stdout);
    };
    dev.choose_chapter(std::atoi(argv[2]));
    dev.script.push_back({"", {plain('S')}});
    std::vector<Key> text;
    platform::KeyDecoder decoder(true);
    std::vector<platform::KeyEvent> typed;
    decoder.feed(std::string(argv[3]) + "\r", 0, typed);
    for (const auto& e : typed)
        if (e.kind == platform::KeyEvent::KEY) text.push_back(e.key);
    dev.script.push_back({"search", text});
    // Any key ends the search (at a match or at its end message), then the print.
    dev.script.push_back({"", {plain('x')}});
    dev.script.push_back({"", {plain('P')}});
    dev.script.push_back({"print", {plain('Y')}});
    dev.run();
    return 0;
}
