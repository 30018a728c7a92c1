// The terminal device: the program's Device on a real terminal, composed of the tty
// session, terminal input and terminal output, with the speaker and printer it is given.
#pragma once

#include <memory>
#include <string>

#include "platform/device.h"
#include "platform/speaker.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/tty_session.h"

namespace platform {

class TerminalDevice final : public Device, private TerminalInput::Owner {
public:
    explicit TerminalDevice(RowBand scrolling) : input_(*this), output_(scrolling) {}
    // Takes the terminal; false, with a one-line reason, when it cannot.
    bool open(std::string& reason);
    // The backends that sound tones and print, built by the program's entry.
    void attach(std::unique_ptr<Speaker> speaker, std::unique_ptr<Printer> printer);

    void present(const Screen& screen) override;
    [[gnu::hot]] bool poll_keys(std::vector<Key>& out, int timeout_ms) override {
        return input_.poll_keys(out, timeout_ms);
    }
    uint64_t now_ms() override { return monotonic_ms(); }
    [[gnu::hot]] uint64_t coarse_now_ms() override { return coarse_monotonic_ms(); }
    void sleep_ms(unsigned ms) override { input_.sleep_ms(ms); }
    [[gnu::hot]] void tone(unsigned hz) override {
        if (speaker_) speaker_->tone(hz);
    }
    std::unique_ptr<Reader> open_file(const std::string& name, int& error) override;
    Printer& printer() override { return *printer_; }
    [[noreturn]] void end_program(int code, const std::string& text) override;

private:
    TtySession session_;
    TerminalInput input_;
    std::unique_ptr<Speaker> speaker_;  // null: tones are not sounded
    std::unique_ptr<Printer> printer_;
    TerminalOutput output_;  // last: it is large, and a key reads only its start

    void service_signals() override;
    [[noreturn]] void break_now() override;
    void suspend() override;
    [[gnu::hot]] bool screen_hidden() override { return output_.notice_shown(); }
    bool take_key_fd_back() override { return session_.take_key_fd_back(); }
    void after_resize();
};

// A terminal device on standard input and output, or null with a one-line reason (not a
// terminal, no terminfo entry that can place the cursor). scrolling: the rows the
// program moves as one.
std::unique_ptr<TerminalDevice> open_terminal_device(RowBand scrolling, std::string& reason);

}  // namespace platform
