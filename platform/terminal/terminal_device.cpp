// The terminal device: the session, input and output put together, and the order in
// which a resize, a stop, the break and the program's end reach each of them.
#include "platform/terminal/terminal_device.h"

#include <unistd.h>

#include <cstdio>

#include "platform/files.h"

namespace platform {

bool TerminalDevice::open(std::string& reason) {
    if (!session_.open(reason)) return false;
    input_.start(session_.utf8(), session_.news_fd(), session_.key_fd());
    output_.set_up(session_.utf8());
    return true;
}

void TerminalDevice::attach(std::unique_ptr<Speaker> speaker, std::unique_ptr<Printer> printer) {
    speaker_ = std::move(speaker);
    printer_ = std::move(printer);
}

[[gnu::hot]] void TerminalDevice::present(const Screen& screen) {
    output_.keep(screen);
    if (!session_.shown()) session_.enter_screen();
    service_signals();  // a resize shows this screen at the new size
    output_.draw();
    output_.let_go();
}

std::unique_ptr<Reader> TerminalDevice::open_file(const std::string& name, int& error) {
    return open_in_directory(".", name, error);
}

[[gnu::hot]] void TerminalDevice::service_signals() {
    const TtySession::News news = session_.take_news();
    if (news.resumed) session_.resume();
    if (news.resized || news.resumed) after_resize();
    if (news.resumed) session_.keypad_transmit();
}

void TerminalDevice::after_resize() {
    session_.fit_window();
    output_.forget();
    if (!session_.shown()) return;
    session_.retake_screen();
    if (output_.has_screen()) output_.draw();
}

void TerminalDevice::break_now() {
    if (speaker_) speaker_->shutdown();
    session_.give_back();
    _exit(255);
}

void TerminalDevice::suspend() {
    session_.stop();
    session_.resume();
    after_resize();
    session_.keypad_transmit();
}

void TerminalDevice::end_program(int code, const std::string& text) {
    if (speaker_) speaker_->shutdown();
    session_.give_back();
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    _exit(code);  // the sound thread may still be ending: no destructors may run under it
}

std::unique_ptr<TerminalDevice> open_terminal_device(RowBand scrolling, std::string& reason) {
    auto dev = std::make_unique<TerminalDevice>(scrolling);
    if (!dev->open(reason)) return nullptr;
    return dev;
}

}  // namespace platform
