// The program's entry: the terminal device, then the main program, which never returns.
#include <cstdio>
#include <string>

#include "platform/device.h"
#include "platform/terminal/terminal_device.h"
#include "shell/main_program.h"

int main() {
    std::string reason;
    std::unique_ptr<platform::Device> dev = platform::open_terminal_device(reason);
    if (!dev) {
        std::fprintf(stderr, "quorvane: %s\n", reason.c_str());
        return 1;
    }
    platform::set_device(dev.release());  // lives until the program ends through it
    shell::main_program();
}
