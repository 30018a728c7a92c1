// Times the viewer's search and print on a real chapter file without a terminal: a
// headless device of its own opens the publication in a directory, chooses a chapter,
// searches for a text and then prints the chapter.
//
//   search_driver DIR CHAPTER TEXT
//
// Prints "search ms=... status=..." for the time from the Enter that ends the search text
// to the next wait for a key, and what the status line then says; then
// "print ms=... bytes=... writes=..." for a confirmed print of the whole chapter.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "shell/main_program.h"

namespace {

using platform::Key;

struct Ended {};

double wall_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

class CountingPrinter : public platform::Printer {
public:
    uint64_t bytes = 0, writes = 0;
    std::string begin_job() override { return std::string(); }
    void write(const char*, size_t n) override {
        bytes += n;
        ++writes;
    }
    std::string finish_job() override { return std::string(); }
};

class BenchDevice : public platform::Device {
public:
    std::string dir;
    struct Step {
        std::string name;  // what is timed until the next wait; empty: nothing
        std::vector<Key> keys;
    };
    std::vector<Step> script;
    CountingPrinter counter;

    void present(const platform::Screen&) override {}
    bool poll_keys(std::vector<Key>& out, int timeout_ms) override {
        if (timeout_ms == 0) return false;
        report_previous();
        if (next_ >= script.size()) throw Ended{};
        auto& step = script[next_++];
        out.insert(out.end(), step.keys.begin(), step.keys.end());
        pending_ = step.name;
        started_ = wall_ms();
        return true;
    }
    uint64_t now_ms() override { return clock_; }
    // The sound cues' waits are not what is measured.
    void sleep_ms(unsigned ms) override { clock_ += ms; }
    void tone(unsigned) override {}
    std::unique_ptr<platform::Reader> open_file(const std::string& name, int& error) override {
        return platform::open_in_directory(dir, name, error);
    }
    platform::Printer& printer() override { return counter; }
    [[noreturn]] void end_program(int, const std::string&) override {
        report_previous();
        throw Ended{};
    }

private:
    size_t next_ = 0;
    std::string pending_;
    double started_ = 0;
    uint64_t clock_ = 0;

    void report_previous() {
        if (pending_.empty()) return;
        const double took = wall_ms() - started_;
        if (pending_ == "print") {
            std::printf("print ms=%.1f bytes=%llu writes=%llu\n", took, static_cast<unsigned long long>(counter.bytes),
                        static_cast<unsigned long long>(counter.writes));
        } else {
            std::string status;
            for (const auto& c : platform::CRT.screen.cells[24]) status.push_back(static_cast<char>(c.ch));
            status.erase(0, status.find_first_not_of(' '));
            status.erase(status.find_last_not_of(' ') + 1);
            std::printf("%s ms=%.1f status=%s\n", pending_.c_str(), took, status.c_str());
        }
        std::fflush(stdout);
        pending_.clear();
    }
};

Key plain(char c) { return Key{static_cast<uint8_t>(c), 0}; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DIR CHAPTER TEXT\n", argv[0]);
        return 2;
    }
    BenchDevice dev;
    dev.dir = argv[1];
    const int chapter = std::atoi(argv[2]);
    // The menu: Down to the chapter, Enter.
    std::vector<Key> choose(static_cast<size_t>(chapter > 1 ? chapter - 1 : 0), Key{0, platform::scan::DOWN});
    choose.push_back(Key{13, 0});
    dev.script.push_back({"", choose});
    dev.script.push_back({"", {plain('S')}});
    std::vector<Key> text;
    for (const char* p = argv[3]; *p; ++p) text.push_back(plain(*p));
    text.push_back(Key{13, 0});
    dev.script.push_back({"search", text});
    // Any key ends the search (at a match or at its end message), then the print.
    dev.script.push_back({"", {plain('x')}});
    dev.script.push_back({"", {plain('P')}});
    dev.script.push_back({"print", {plain('Y')}});
    platform::set_device(&dev);
    try {
        shell::main_program();
    } catch (const Ended&) {
    }
    return 0;
}
