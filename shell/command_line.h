// The command line: quorvane [DIR], --check [-q] [DIR...], --encoding, --help and --version,
// parsed the GNU
// way, and what each asks for before the reader's screen opens.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "text/text_encoding.h"

namespace shell {

// Exit codes of the program, as the README and the man page list them.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,  // no index in DIR, or the checker reported something
    kExitUsage = 2,    // a wrong command line, a DIR that is not a folder, an unreadable index
};

enum class Action { kRead, kCheck, kHelp, kVersion, kUsageError };

struct CommandLine {
    Action action;
    std::string dir;                // the publication's folder; "." when none is given
    std::vector<std::string> dirs;  // the folders to check, as given; none: the current one
    bool quiet;                     // --check tells its findings only, no summaries
    std::string error;              // what is wrong, for kUsageError
    bool ansi_as_text;              // --ansi never: ANSI-art chapters are shown as text
    text::EncodingChoice encoding = text::EncodingChoice::kAuto;  // --encoding
};

CommandLine parse_command_line(int argc, char** argv);

// The text of --help, and of --version.
std::string usage_text();
std::string version_text();

// Does what the command line asks short of reading: prints help, version or a usage error,
// runs the checker, or enters DIR. Returns the exit code when the program is done, nothing
// when the reader is to open in the current directory.
std::optional<int> handle_command_line(int argc, char** argv);

}  // namespace shell
