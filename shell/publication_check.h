// The publication checker (quorvane --check): what the program would do with a publication
// that its author may not intend, found without a terminal and without writing a file.
#pragma once

#include <string>
#include <vector>

namespace shell {

struct CheckReport {
    int code;                        // 0 nothing found, 1 findings, 2 the index cannot be read
    std::vector<std::string> lines;  // "zorp.loc:LINE: message" or "FILE:LINE: message"
    std::string error;               // why the index cannot be read, when code is 2
};

// Reads the index in dir as the program does, and each chapter file it names once.
CheckReport check_publication(const std::string& dir);

}  // namespace shell
