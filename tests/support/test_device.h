// The headless platform: the console's screen is kept in memory, keys come from a script,
// the clock moves only on a delay or a key wait, tones and printer bytes are recorded.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/device.h"
#include "tests/support/screen_rows.h"
#include "tests/support/test_files.h"
#include "text/text_encoding.h"

namespace testing_platform {

using platform::Key;

// Thrown when the program waits for a key and the script has none left.
struct ScriptEnd {};
// Thrown when the program ends.
struct ProgramEnd {
    int code;
    std::string text;
};

struct Tone {
    uint64_t at_ms;
    unsigned hz;
};

class RecordingPrinter : public platform::Printer {
public:
    std::vector<std::string> jobs;  // the bytes of each finished job
    std::string fail_begin;         // when set, begin_job fails with this message
    std::string fail_finish;        // when set, finish_job fails with this message
    std::string begin_job() override;
    void write(const char* bytes, size_t n) override;
    std::string finish_job() override;

private:
    std::string current_;
    bool open_ = false;
};

class TestDevice : public platform::Device {
public:
    // Files: in memory by default; with dir set, the real files of that directory.
    std::map<std::string, std::shared_ptr<const std::string>> files;
    std::string dir;
    // Every file opened passes through here: faults to inject, and the log of its reads.
    FaultyFiles disk;

    // How the program is told to read files, as --encoding tells it.
    text::EncodingChoice encoding = text::EncodingChoice::kAuto;

    uint64_t clock_ms = 0;
    std::vector<Tone> tones;
    RecordingPrinter print;

    // The screen at each wait for a key that found the buffer empty, in order.
    std::vector<platform::Screen> waits;
    // Called at each such wait, before the next batch of keys is delivered.
    std::function<void(TestDevice&)> on_wait;
    unsigned presents = 0;
    // Called at each presentation with the screen presented.
    std::function<void(TestDevice&, const platform::Screen&)> on_present;
    unsigned bells = 0;        // presentations that rang the bell
    platform::Screen shown{};  // the screen as last presented

    // Keys that arrive together the next time the program waits for one.
    void type(std::vector<Key> batch);
    // Plain characters, one batch.
    void type_text(const std::string& text);
    // Text pasted in the terminal: its characters between the paste marks, one batch.
    void paste(const std::string& text);
    // What a terminal in a UTF-8 locale sends when the text is typed, turned into keys by
    // the program's key decoder, as one batch.
    void type_utf8(const std::string& text);
    // Keys that arrive when the clock reaches at_ms.
    void type_at(uint64_t at_ms, std::vector<Key> batch);
    void add_file(const std::string& name, std::string bytes);

    void present(const platform::Screen& screen) override;
    bool poll_keys(std::vector<Key>& out, int timeout_ms) override;
    uint64_t now_ms() override { return clock_ms; }
    void sleep_ms(unsigned ms) override;
    void tone(unsigned hz) override;
    std::unique_ptr<platform::Reader> open_file(const std::string& name, int& error) override;
    platform::Printer& printer() override { return print; }
    [[noreturn]] void end_program(int code, const std::string& text) override;

private:
    std::unique_ptr<platform::Reader> open_unfaulted(const std::string& name, int& error);
    std::vector<std::vector<Key>> batches_;
    size_t next_batch_ = 0;
    std::multimap<uint64_t, std::vector<Key>> timed_;
    void deliver_due(std::vector<Key>& out);
};

// Key helpers for scripts.
inline Key ch(char c) { return Key{static_cast<uint8_t>(c), 0}; }
inline Key ext(uint8_t scan) { return Key{0, scan}; }
inline const Key ESC{27, 0};
inline const Key ENTER{13, 0};
inline Key ctrl(char letter) { return Key{static_cast<uint8_t>(letter & 0x1f), 0}; }

// Resets every module's state and the console, and installs the device.
void reset_system(TestDevice& dev);
// Runs the whole program until it ends (returns its exit code) or the script runs out
// (returns -1).
int run_program(TestDevice& dev);
// The same, with the text the program ended with ({-1, ""} when the script ran out).
ProgramEnd run_to_end(TestDevice& dev);

}  // namespace testing_platform
