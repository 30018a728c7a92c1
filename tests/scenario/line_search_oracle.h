// The search as it walked the chapter before it scanned blocks: every line of every
// window, one at a time, through the ordinary slides. Tests compare the search with it.
#pragma once

#include <string>

#include "commands/commands.h"
#include "platform/cp437.h"
#include "platform/unicode.h"
#include "text/textfile.h"
#include "viewer/window/main_state.h"
#include "viewer/window/window.h"

namespace line_search_oracle {

// A UTF-8 chapter's line holds text: the typed characters are looked for in it, composed,
// at every byte where they stand.
inline bool utf8_line_matches() {
    auto& M = viewer::MAIN;
    std::string typed;
    for (char c : M.SEARCHSTR.view()) platform::append_utf8(typed, platform::cp437_to_unicode(static_cast<uint8_t>(c)));
    std::string line = platform::composed(M.THING[M.DC].view());
    for (char& c : line) c = static_cast<char>(text::upcase(static_cast<uint8_t>(c)));
    for (size_t at = typed.empty() ? std::string::npos : line.find(typed); at != std::string::npos;
         at = line.find(typed, at + 1)) {
        M.HOLD = static_cast<int16_t>(at + 1);
        M.FOUND = true;
        if (!commands::match_screen()) return false;
    }
    return true;
}

inline void check_for_match_line_by_line() {
    auto& M = viewer::MAIN;
    const int len = M.SEARCHSTR.length();
    M.DC = 1;
    while (M.DC <= M.LIMIT) {
        if (viewer::slots_hold_utf8()) {
            if (!utf8_line_matches()) return;
            ++M.DC;
            if (M.DC > 375) viewer::GETMORE();
            continue;
        }
        const auto& line = M.THING[M.DC];
        for (M.HOLD = 1; len > 0 && M.HOLD <= line.length(); ++M.HOLD) {
            if (text::upcase(static_cast<uint8_t>(line.at(M.HOLD))) != static_cast<uint8_t>(M.SEARCHSTR.at(1)))
                continue;
            commands::SUBSEARCH();
            if (!M.FOUND) continue;
            if (!commands::match_screen()) return;
        }
        ++M.DC;
        if (M.DC > 375) viewer::GETMORE();
    }
    commands::end_message();
}

}  // namespace line_search_oracle
