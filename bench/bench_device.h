// The bench drivers' headless device: it opens a publication in a directory, types a
// script of keys one wait at a time and tells how long the program took from each timed
// step's keys to its next wait for a key, and, when asked, to the first screen it showed
// whose viewing area differs from the one shown when the keys came and to its first look
// for a key after that screen.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "shell/main_program.h"

namespace bench {

using platform::Key;

struct Ended {};

// A printer that takes every job and only counts its bytes and writes.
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

inline double wall_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

class BenchDevice : public platform::Device {
public:
    struct Step {
        std::string name;  // what is timed until the next wait; empty: nothing
        std::vector<Key> keys;
    };
    std::string dir;
    std::vector<Step> script;
    platform::Printer* printer_in_use = nullptr;
    // Called with a timed step's name and its milliseconds, at the wait that ends it.
    std::function<void(const std::string&, double)> report;
    // Also tells each timed step's first screen whose viewing area changed ("NAME screen"),
    // and the program's first look for a key after it, waiting or not ("NAME look").
    bool report_screens = false;

    // The menu's keys that open chapter n: Down to it, Enter.
    void choose_chapter(int n) {
        std::vector<Key> keys(static_cast<size_t>(n > 1 ? n - 1 : 0), Key{0, platform::scan::DOWN});
        keys.push_back(Key{13, 0});
        script.push_back({"", keys});
    }

    // Runs the program until its script is typed or it ends.
    void run() {
        platform::set_device(this);
        try {
            shell::main_program();
        } catch (const Ended&) {
        }
    }

    void present(const platform::Screen& screen) override {
        const bool viewing_area_changed =
            !std::equal(&screen.cells[0][0], &screen.cells[kViewingRows][0], &shown_.cells[0][0]);
        if (report_screens && !pending_.empty() && !screen_reported_ && viewing_area_changed) {
            screen_reported_ = true;
            if (report) report(pending_ + " screen", wall_ms() - started_);
        }
        shown_ = screen;
    }
    bool poll_keys(std::vector<Key>& out, int timeout_ms) override {
        if (report_screens && screen_reported_ && !look_reported_) {
            look_reported_ = true;
            if (report) report(pending_ + " look", wall_ms() - started_);
        }
        if (timeout_ms == 0) return false;
        report_previous();
        if (next_ >= script.size()) throw Ended{};
        auto& step = script[next_++];
        out.insert(out.end(), step.keys.begin(), step.keys.end());
        pending_ = step.name;
        screen_reported_ = look_reported_ = false;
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
    platform::Printer& printer() override { return *printer_in_use; }
    [[noreturn]] void end_program(int, const std::string&) override {
        report_previous();
        throw Ended{};
    }

private:
    static constexpr int kViewingRows = 24;
    size_t next_ = 0;
    std::string pending_;
    bool screen_reported_ = false;  // the step's first changed screen has been told
    bool look_reported_ = false;    // and the first look for a key after it
    platform::Screen shown_{};      // the screen presented last
    double started_ = 0;
    uint64_t clock_ = 0;

    void report_previous() {
        if (pending_.empty()) return;
        const double took = wall_ms() - started_;
        if (report) report(pending_, took);
        pending_.clear();
    }
};

}  // namespace bench
