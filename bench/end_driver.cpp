// Times the viewer's keys on a real chapter file without a terminal: a headless device of
// its own opens the publication in a directory, chooses a chapter and types the keys.
//
//   end_driver DIR CHAPTER KEY...     KEY: end, home, pgdn, pgup, down, up, esc
//
// Prints one line per key: its name, the milliseconds from its arrival to the next wait,
// and where the viewer stood then (DC, LIMIT, the chapter line on the bottom row).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "shell/main_program.h"
#include "shell/state.h"

namespace {

using platform::Key;

struct Ended {};

class NullPrinter : public platform::Printer {
public:
    std::string begin_job() override { return "no printer in the bench"; }
    void write(const char*, size_t) override {}
    std::string finish_job() override { return "no printer in the bench"; }
};

double wall_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

class BenchDevice : public platform::Device {
public:
    std::string dir;
    std::vector<std::pair<std::string, std::vector<Key>>> script;  // name, keys of one wait

    void present(const platform::Screen&) override {}
    bool poll_keys(std::vector<Key>& out, int timeout_ms) override {
        if (timeout_ms == 0) return false;
        report_previous();
        if (next_ >= script.size()) throw Ended{};
        auto& step = script[next_++];
        out.insert(out.end(), step.second.begin(), step.second.end());
        pending_ = step.first;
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
    platform::Printer& printer() override { return printer_; }
    [[noreturn]] void end_program(int, const std::string&) override {
        report_previous();
        throw Ended{};
    }

private:
    size_t next_ = 0;
    std::string pending_;
    double started_ = 0;
    uint64_t clock_ = 0;
    NullPrinter printer_;

    void report_previous() {
        if (pending_.empty()) return;
        const double took = wall_ms() - started_;
        const auto& M = shell::MAIN;
        const int64_t start = (M.MORE || M.LESS) ? M.FILECOUNT - 399 : 1;
        std::printf("%s ms=%.3f DC=%lld LIMIT=%lld line=%lld\n", pending_.c_str(), took,
                    static_cast<long long>(M.DC), static_cast<long long>(M.LIMIT),
                    static_cast<long long>(start + M.DC - 1));
        std::fflush(stdout);
        pending_.clear();
    }
};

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
    const int chapter = std::atoi(argv[2]);
    // The menu: Down to the chapter, Enter.
    std::vector<Key> choose(static_cast<size_t>(chapter > 1 ? chapter - 1 : 0), ext(platform::scan::DOWN));
    choose.push_back(Key{13, 0});
    dev.script.push_back({"", choose});
    for (int i = 3; i < argc; ++i) {
        Key k;
        if (!key_named(argv[i], k)) {
            std::fprintf(stderr, "unknown key %s\n", argv[i]);
            return 2;
        }
        dev.script.push_back({argv[i], {k}});
    }
    platform::set_device(&dev);
    try {
        shell::main_program();
    } catch (const Ended&) {
    }
    return 0;
}
