// Reading rows and cells of the headless screen.
#include "tests/support/screen_rows.h"

#include "platform/unicode.h"

namespace testing_platform {

// Reads the whole width, so the result has kScreenW characters, blanks included.
std::string row_text(const platform::Screen& s, int row) { return row_text(s, row, 1, platform::kScreenW); }

std::string row_text(const platform::Screen& s, int row, int col, int len) {
    std::string out;
    // Rows and columns count from 1 and the cells from 0, hence the two subtractions. A len that
    // runs past the right edge gives a shorter string, not blanks.
    for (int x = col; x < col + len && x <= platform::kScreenW; ++x)
        out.push_back(s.cells[row - 1][x - 1].ch < 0x100 ? static_cast<char>(s.cells[row - 1][x - 1].ch) : '\xFF');
    return out;
}

std::string row_utf8(const platform::Screen& s, int row, int col, int len) {
    std::string out;
    // One cell may add several bytes, so a byte offset in the result is not a column.
    for (int x = col; x < col + len && x <= platform::kScreenW; ++x)
        out += platform::cell_utf8(s.cells[row - 1][x - 1].ch);
    return out;
}

platform::Cell cell(const platform::Screen& s, int col, int row) { return s.cells[row - 1][col - 1]; }

std::vector<std::string> rows(const platform::Screen& s) {
    std::vector<std::string> out;
    for (int r = 1; r <= 24; ++r) {
        std::string t = row_text(s, r);
        // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
        // string is erased.
        t.erase(t.find_last_not_of(' ') + 1);
        out.push_back(t);
    }
    return out;
}

std::vector<std::string> showing(const std::vector<std::string>& chapter, int first, int last) {
    std::vector<std::string> out;
    // Line numbers start at 1: first 3 and last 5 take chapter[2] to chapter[4]. A last beyond the
    // chapter makes at() throw.
    for (int n = first; n <= last; ++n)
        out.push_back(chapter.at(static_cast<size_t>(n - 1)).substr(0, platform::kScreenW));
    // Fills up with empty strings, which is how rows() reads blank rows, so the two vectors
    // compare equal.
    out.resize(24);
    return out;
}

std::string padded(std::string s) {
    s.resize(platform::kScreenW, ' ');
    return s;
}

std::vector<std::string> viewing_rows_utf8(const platform::Screen& s) {
    std::vector<std::string> out;
    for (int r = 1; r <= 24; ++r) {
        std::string t = row_utf8(s, r);
        t.erase(t.find_last_not_of(' ') + 1);
        out.push_back(t);
    }
    return out;
}

}  // namespace testing_platform
