// The headless platform's device: scripted keys, a virtual clock, recorders.
#include "tests/support/test_device.h"

#include "platform/key_decoder.h"

#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "platform/files.h"
#include "shell/main_program.h"
#include "text/textfile.h"
#include "viewer/window/main_state.h"
#include "viewer/window/window.h"

namespace testing_platform {

std::string RecordingPrinter::begin_job() {
    // A refused job leaves open_ as it was, so with no job open the bytes written next are
    // dropped.
    if (!fail_begin.empty()) return fail_begin;
    current_.clear();
    open_ = true;
    return std::string();
}

void RecordingPrinter::write(const char* bytes, size_t n) {
    if (open_) current_.append(bytes, n);
}

std::string RecordingPrinter::finish_job() {
    if (!fail_begin.empty()) return fail_begin;
    open_ = false;
    // The job is closed by now but not added to jobs, so a failed finish leaves no record there.
    if (!fail_finish.empty()) return fail_finish;
    jobs.push_back(current_);
    return std::string();
}

void TestDevice::type(std::vector<Key> batch) { batches_.push_back(std::move(batch)); }

void TestDevice::type_text(const std::string& text) {
    std::vector<Key> batch;
    for (char c : text) batch.push_back(ch(c));
    type(batch);
}

void TestDevice::paste(const std::string& text) {
    std::vector<Key> batch{platform::kPasteBegin};
    for (char c : text) batch.push_back(ch(c));
    batch.push_back(platform::kPasteEnd);
    type(batch);
}

void TestDevice::type_utf8(const std::string& text) {
    platform::KeyDecoder decoder(true);
    std::vector<platform::KeyEvent> events;
    decoder.feed(text, 0, events);
    // A tick far in the future lets any wait inside the decoder run out, so keys it still holds
    // back join this batch.
    decoder.tick(UINT64_MAX / 2, events);
    std::vector<Key> batch;
    for (const auto& e : events)
        if (e.kind == platform::KeyEvent::KEY) batch.push_back(e.key);
    type(batch);
}

// Batches given the same time are delivered in the order they were added, as a multimap keeps
// equal keys in insertion order.
void TestDevice::type_at(uint64_t at_ms, std::vector<Key> batch) { timed_.emplace(at_ms, std::move(batch)); }

void TestDevice::add_file(const std::string& name, std::string bytes) {
    // Adding a name again swaps the pointer; a reader already open keeps the old bytes.
    files[name] = std::make_shared<const std::string>(std::move(bytes));
}

void TestDevice::present(const platform::Screen& screen) {
    ++presents;
    if (screen.bell) ++bells;
    // Stored before the hook runs, so on_present finds the same screen in shown.
    shown = screen;
    if (on_present) on_present(*this, screen);
}

void TestDevice::deliver_due(std::vector<Key>& out) {
    // The map is sorted by time: at clock 500, batches set for 200 and 500 are delivered in that
    // order and one for 501 stays.
    while (!timed_.empty() && timed_.begin()->first <= clock_ms) {
        auto& ks = timed_.begin()->second;
        out.insert(out.end(), ks.begin(), ks.end());
        timed_.erase(timed_.begin());
    }
}

bool TestDevice::poll_keys(std::vector<Key>& out, int timeout_ms) {
    size_t before = out.size();
    deliver_due(out);
    // A poll with timeout 0 ends here: it records no wait and uses up no batch. Any other timeout
    // counts as a wait for a key, whatever its length.
    if (out.size() > before || timeout_ms == 0) return out.size() > before;
    // Recorded before on_wait, so the hook finds this wait at waits.back().
    waits.push_back(shown);
    if (on_wait) on_wait(*this);
    // Looked up after on_wait, so a batch the hook types can be delivered at this very wait.
    // Untimed batches go before timed ones that are not yet due.
    if (next_batch_ < batches_.size()) {
        auto& ks = batches_[next_batch_++];
        out.insert(out.end(), ks.begin(), ks.end());
    } else if (!timed_.empty()) {
        // Waiting for a key lets time pass until the next one arrives.
        clock_ms = timed_.begin()->first;
        // With the clock at 100 and the next batch set for 500, the clock has just jumped to 500,
        // which makes that batch due.
        deliver_due(out);
    } else {
        // Reached only when both kinds of script are used up; run_to_end turns it into code -1.
        throw ScriptEnd{};
    }
    return out.size() > before;
}

void TestDevice::sleep_ms(unsigned ms) { clock_ms += ms; }

void TestDevice::tone(unsigned hz) { tones.push_back(Tone{clock_ms, hz}); }

std::unique_ptr<platform::Reader> TestDevice::open_file(const std::string& name, int& error) {
    return disk.open(name, error, [this](const std::string& n, int& e) { return open_unfaulted(n, e); });
}

std::unique_ptr<platform::Reader> TestDevice::open_unfaulted(const std::string& name, int& error) {
    // With dir set the files map is not consulted, so add_file has no effect on what opens.
    if (!dir.empty()) return platform::open_in_directory(dir, name, error);
    // Set in advance for both null returns below; cleared once a file is found.
    error = platform::kErrFileNotFound;
    if (name.empty()) return nullptr;
    auto exact = files.find(name);
    if (exact == files.end()) {
        // Without an exact match the first name in map order that differs only in case wins: asked
        // for "A.txt", "A.TXT" is taken before "a.txt".
        for (auto it = files.begin(); it != files.end(); ++it) {
            const std::string& k = it->first;
            if (k.size() != name.size()) continue;
            bool same = true;
            for (size_t i = 0; i < k.size() && same; ++i)
                same = text::upcase(static_cast<uint8_t>(k[i])) == text::upcase(static_cast<uint8_t>(name[i]));
            if (same) {
                exact = it;
                break;
            }
        }
    }
    if (exact == files.end()) return nullptr;
    error = 0;
    return memory_reader(exact->second);
}

void TestDevice::end_program(int code, const std::string& text) {
    // Copied from the console itself, so shown also holds what was written after the last
    // presentation.
    shown = platform::CRT.screen;
    throw ProgramEnd{code, text};
}

// The device keeps its clock, recordings and place in the script, so a second run on it goes on
// with the next batch. Its encoding is read here and must be set before the run.
void reset_system(TestDevice& dev) {
    viewer::MAIN = {};
    shell::shell_state = {};
    viewer::line_window = {};
    menumake::MENUMAKE = {};
    music::MUSIC = {};
    platform::CRT = {};
    text::IO = {};
    text::TEXT = {dev.encoding};
    platform::set_device(&dev);
    platform::console_start();
}

ProgramEnd run_to_end(TestDevice& dev) {
    reset_system(dev);
    try {
        // end_program and an exhausted script both leave this call by an exception. A plain return
        // would also give -1.
        shell::main_program();
    } catch (const ProgramEnd& e) {
        return e;
    } catch (const ScriptEnd&) {
    }
    return ProgramEnd{-1, ""};
}

int run_program(TestDevice& dev) { return run_to_end(dev).code; }

}  // namespace testing_platform
