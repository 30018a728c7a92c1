// The search as it walked the chapter before it scanned blocks: every line of every
// window, one at a time, through the ordinary slides. Tests compare the search with it.
#pragma once

#include "commands/commands.h"
#include "text/textfile.h"
#include "viewer/window/main_state.h"
#include "viewer/window/window.h"

namespace line_search_oracle {

inline void check_for_match_line_by_line() {
    auto& M = viewer::MAIN;
    const int len = M.SEARCHSTR.length();
    M.DC = 1;
    while (M.DC <= M.LIMIT) {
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
