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

// In a UTF-8 chapter each line's matches are those the search's own comparison finds:
// what is compared with the slower search here is the walk over windows, not the
// comparison (tested against tables of its own).
inline void check_for_match_line_by_line() {
    auto& M = viewer::MAIN;
    const int len = M.SEARCHSTR.length();
    const bool utf8 = text::encoding_of(M.INFILE) == text::Encoding::kUtf8;
    if (utf8) text::make_needle(M.needle, M.search_text);
    M.DC = 1;
    while (M.DC <= M.LIMIT) {
        const auto& line = M.THING[M.DC];
        if (utf8) {
            for (int col : commands::utf8_match_columns(line)) {
                M.HOLD = static_cast<int16_t>(col);
                M.FOUND = true;
                if (!commands::match_screen()) return;
            }
            ++M.DC;
            if (M.DC > 375) viewer::GETMORE();
            continue;
        }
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
