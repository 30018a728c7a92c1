// The program's entry and the one place that chooses the machine's devices: the command line
// first, then the terminal, the speaker and the printer backends are built here, and the
// main program runs on them and never returns. A new backend is its own file and a line here.
#include <cstdio>
#include <string>

#include "platform/device.h"
#include "platform/printer/cups_printer.h"
#include "platform/shown_text.h"
#include "platform/sound/alsa_speaker.h"
#include "platform/terminal/terminal_device.h"
#include "shell/command_line.h"
#include "shell/main_program.h"

namespace {

// The viewer's text rows move as one; the status row below them stays where it is.
constexpr platform::RowBand kViewingArea{0, platform::kScreenH - 1};

}  // namespace

int main(int argc, char** argv) {
    if (const auto code = shell::handle_command_line(argc, argv)) return *code;
    std::string reason;
    std::unique_ptr<platform::TerminalDevice> dev = platform::open_terminal_device(kViewingArea, reason);
    if (!dev) {
        std::fprintf(stderr, "quorvane: %s\n", platform::shown_text(reason).c_str());  // it may quote TERM
        return 1;
    }
    dev->attach(platform::open_alsa_speaker(), platform::make_cups_printer());
    platform::set_device(dev.release());  // lives until the program ends through it
    shell::main_program();
}
