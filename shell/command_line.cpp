// Parsing the command line with getopt_long (options and DIR in any order, "--" ends the
// options, long options may be abbreviated) and acting on it.
#include "shell/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ascii.h"
#include "platform/shown_text.h"
#include "shell/publication_check.h"
#include "viewer/window/window.h"

#ifndef QUORVANE_VERSION
#error "QUORVANE_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace shell {

namespace {

// Turns the arguments into a CommandLine value and then acts on it, in two separate steps.
// parse_command_line only reads argv and prints nothing: a mistake comes back as kUsageError with
// its message, so the printing and the exit codes sit in handle_command_line. That function stores
// the chosen encoding and ANSI setting in state shared with the reader, and answers with an exit
// code, or with nothing once the current folder is the publication's and the screen may open.
constexpr char kProgram[] = "quorvane";

// Codes start at 256, past any single character, so a long-only option can't collide with a short
// option's letter in the switch or in the optopt tests.
enum OptionCode : int { kOptCheck = 256, kOptAnsi, kOptEncoding };

// Entries that carry a letter land in the same case as the short option. The initials all differ,
// so one letter is enough to abbreviate: --e=cp437 is --encoding=cp437. A new option sharing an
// initial would make that shortest form ambiguous. The null entry ends the table for getopt_long.
const option kLongOptions[] = {
    {"check", no_argument, nullptr, kOptCheck},
    {"ansi", required_argument, nullptr, kOptAnsi},
    {"encoding", required_argument, nullptr, kOptEncoding},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The fields are filled by position, in CommandLine's order. Whatever was parsed before the
// mistake is dropped, and encoding falls back to its default, kAuto.
CommandLine usage_error(std::string what) {
    return CommandLine{Action::kUsageError, ".", {}, false, std::move(what), false};
}

// The value of --encoding, letter case aside; false for one it does not know.
bool encoding_named(std::string name, text::EncodingChoice& out) {
    // Works on its own copy of the name, so the caller's argument keeps its case for the error
    // message. The byte is made unsigned first, since a plain char may be negative.
    for (char& c : name) c = static_cast<char>(platform::downcase(static_cast<uint8_t>(c)));
    if (name == "auto")
        out = text::EncodingChoice::kAuto;
    else if (name == "cp437")
        out = text::EncodingChoice::kCp437;
    else if (name == "utf-8" || name == "utf8")
        out = text::EncodingChoice::kUtf8;
    else
        return false;
    return true;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine cl{Action::kRead, ".", {}, false, "", false};
    bool help = false, version = false, check = false;
    opterr = 0;  // the messages are ours, in the form below
    optind = 0;  // 0 also resets getopt's own state, so the parse can run again
    for (;;) {
        const int c = getopt_long(argc, argv, "hqV", kLongOptions, nullptr);
        // GNU getopt_long moves the operands behind the options as it goes, so at -1 the folders
        // are argv[optind] up to argv[argc - 1].
        if (c == -1) break;
        switch (c) {
            case 'h': help = true; break;
            case 'V': version = true; break;
            case 'q': cl.quiet = true; break;
            case kOptEncoding:
                if (!encoding_named(optarg, cl.encoding))
                    return usage_error(std::string("invalid argument '") + optarg +
                                       "' for '--encoding'; valid arguments are 'auto', 'cp437' and 'utf-8'");
                break;
            case kOptCheck: check = true; break;
            case kOptAnsi: {
                const std::string_view when = optarg;
                if (when != "auto" && when != "never")
                    return usage_error("invalid argument '" + std::string(when) +
                                       "' for '--ansi'; valid arguments are 'auto' and 'never'");
                // Assigned on each occurrence, so the last --ansi wins; --ansi=never --ansi=auto
                // draws the art.
                cl.ansi_as_text = when == "never";
                break;
            }
            default: {
                // optopt tells the cases apart: 0 for an unknown long option, an option's own
                // code for a long option given a value, the letter for an unknown short one.
                const std::string arg = argv[optind - 1];
                if (optopt == 0) return usage_error("unrecognized option '" + arg + "'");
                if (optopt == kOptAnsi)
                    return usage_error("option '--ansi' needs a value: --ansi=auto or --ansi=never");
                if (optopt == kOptEncoding)
                    return usage_error(
                        "option '--encoding' needs a value: --encoding=auto, --encoding=cp437 or --encoding=utf-8");
                // These options are all known, so they only get here through a long form with a
                // value attached. The message drops the value: --quiet=1 is reported as '--quiet'.
                if (optopt == 'h' || optopt == 'q' || optopt == 'V' || optopt == kOptCheck)
                    return usage_error("option '" + arg.substr(0, arg.find('=')) + "' takes no value");
                return usage_error(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
            }
        }
    }
    // Several folders pass only for a plain --check: "--check a b" is accepted, while "a b" and
    // "--check --help a b" are usage errors.
    const int operands = argc - optind;
    // The reader opens one publication; the checker checks any number in turn.
    if (operands > 1 && (!check || help || version))
        return usage_error(std::string("too many arguments: give one publication folder, not ") +
                           std::to_string(operands));
    for (int k = optind; k < argc; ++k) {
        cl.dirs.emplace_back(argv[k]);
        // An empty name has to stop here, because handle_command_line uses "" itself to mean the
        // current folder and would check that instead.
        if (cl.dirs.back().empty()) return usage_error("the publication folder is an empty name");
    }
    if (!cl.dirs.empty()) cl.dir = cl.dirs.front();
    // Tested after the loop, since -q may come before --check. Together with --help or --version
    // it is accepted and has no effect.
    if (cl.quiet && !check && !help && !version) return usage_error("option '-q' goes with '--check'");
    // The order of these tests sets the precedence, not the order of the arguments: "--check
    // --version --help" shows the help.
    if (help)
        cl.action = Action::kHelp;
    else if (version)
        cl.action = Action::kVersion;
    else if (check)
        cl.action = Action::kCheck;
    return cl;
}

// Nothing ties this text to kLongOptions or ExitCode, so a change to either must be repeated here
// by hand.
std::string usage_text() {
    return "Usage: quorvane [--ansi=WHEN] [--encoding=ENC] [DIR]\n"
           "       quorvane --check [-q] [--ansi=WHEN] [--encoding=ENC] [DIR...]\n"
           "Read the publication in DIR (the current directory if none is given): its index\n"
           "zorp.loc and the chapter files it names, in a full-screen reader of 80x25 cells.\n"
           "\n"
           "      --check    check each publication DIR for what a reader would see amiss:\n"
           "                 one line per finding, FILE:LINE: message, then notes (the\n"
           "                 encoding of each chapter) and a summary; needs no terminal\n"
           "  -q, --quiet    with --check, the findings only, no notes or summaries\n"
           "      --ansi=WHEN  draw ANSI-art chapters (a SAUCE record or a name ending\n"
           "                 .ans) in their own colours: auto (the default), or never,\n"
           "                 which shows them as text, their codes as symbols\n"
           "      --encoding=ENC  read the index and every chapter as ENC: auto (the\n"
           "                 default: each file told apart by its bytes), cp437 or utf-8\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "\n"
           "Exit status: 0 success; 1 no zorp.loc in DIR, or --check reported something;\n"
           "2 wrong usage, a DIR that is not a folder, or --check could not read a DIR\n"
           "or its zorp.loc;\n"
           "255 ended at once by Ctrl+\\ or a signal.\n"
           "\n"
           "In a chapter, F1 shows the keys. The manual: man quorvane\n";
}

// kProgram becomes a std::string first, because two C strings can't be joined with +.
std::string version_text() { return std::string(kProgram) + " " + QUORVANE_VERSION + "\n"; }

std::optional<int> handle_command_line(int argc, char** argv) {
    const CommandLine cl = parse_command_line(argc, argv);
    // Set before the switch because check_publication isn't passed the encoding.
    text::TEXT.encoding = cl.encoding;
    switch (cl.action) {
        case Action::kHelp: std::fputs(usage_text().c_str(), stdout); return kExitOk;
        case Action::kVersion: std::fputs(version_text().c_str(), stdout); return kExitOk;
        case Action::kUsageError:
            // The message quotes the arguments, which may hold any byte.
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                         platform::shown_text(cl.error).c_str(), kProgram);
            return kExitUsage;
        case Action::kCheck: {
            // With no DIR the current folder is checked, its files named without a folder.
            const std::vector<std::string> dirs = cl.dirs.empty() ? std::vector<std::string>{""} : cl.dirs;
            int code = kExitOk;
            for (const std::string& dir : dirs) {
                // The first argument is the folder to open, the second the name as given, which
                // stays empty for the current folder. The flag is turned round: here true means
                // art is treated as art.
                const CheckReport r = check_publication(dir.empty() ? "." : dir, dir, !cl.ansi_as_text);
                for (const std::string& line : r.lines) std::printf("%s\n", line.c_str());
                if (!r.error.empty()) {
                    std::fflush(stdout);  // the message stands after the findings before it
                    std::fprintf(stderr, "%s: %s\n", kProgram, r.error.c_str());
                } else if (!cl.quiet) {
                    for (const std::string& line : r.notes) std::printf("%s\n", line.c_str());
                    std::printf("%s\n", r.summary.c_str());
                }
                // The exit codes rise with severity, so the largest stands for the whole run:
                // folders giving 0, 2 and 1 end in 2. A folder that fails doesn't stop the ones
                // after it.
                code = std::max(code, r.code);
            }
            return code;
        }
        case Action::kRead:
            // open_art_chapter reads this flag when a chapter is opened and leaves the chapter as
            // text if it is set.
            viewer::line_window.ansi_as_text = cl.ansi_as_text;
            // Every file, the chapters and the printed ones, is then found in DIR.
            if (cl.dir != "." && ::chdir(cl.dir.c_str()) != 0) {
                std::fprintf(stderr, "%s: cannot open the folder %s: %s\n", kProgram,
                             platform::shown_text(cl.dir).c_str(), std::strerror(errno));
                return kExitUsage;
            }
            return std::nullopt;
    }
    return kExitUsage;
}

}  // namespace shell
