// The publication checker (quorvane --check): what the program would do with a publication
// that its author may not intend, found without a terminal and without writing a file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device.h"

namespace shell {

struct CheckReport {
    int code;  // 0 nothing found, 1 findings, 2 the publication cannot be checked
    // The findings, "PATH:LINE: message", "PATH:FIRST-LAST: message" or "PATH: message",
    // by file in the index's order, then by line.
    std::vector<std::string> lines;
    // How the reader takes some chapters (ANSI art), which is no finding: "PATH: message".
    std::vector<std::string> notes;
    std::string summary;  // "DIR: 6 chapters, 12,345 lines, UTF-8 and CP437, no findings"
    std::string error;    // why the publication cannot be checked, when code is 2
};

// Reads the index in dir as the program does, and each chapter file it names once. The
// report names the files as dir_shown joined with their names, as a compiler names them:
// the folder as the user gave it, or "" for the current one given by default. With
// draw_art, ANSI-art chapters are judged as the reader draws them (--ansi auto).
CheckReport check_publication(const std::string& dir, const std::string& dir_shown, bool draw_art = true);
inline CheckReport check_publication(const std::string& dir) { return check_publication(dir, dir); }

// How the checker opens a file of the folder: platform::open_in_directory, or a test's own.
using CheckOpener =
    std::function<std::unique_ptr<platform::Reader>(const std::string& dir, const std::string& name, int& error)>;
// A file whose read has not answered after this long is given up: "does not answer". Only
// files off a local disk (/proc, /sys, network and FUSE mounts) can fail to answer, so only
// they are read with the limit; with a test's opener every file is.
constexpr unsigned kAnswerMs = 3000;
CheckReport check_publication(const std::string& dir, const std::string& dir_shown, bool draw_art,
                              const CheckOpener& open, unsigned answer_ms);

}  // namespace shell
