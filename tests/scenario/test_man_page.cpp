// The manual page agrees with the program: its key table has the help page's groups in the
// help page's order, and its options and exit codes are those of --help.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "shell/command_line.h"
#include "tests/support/chapter_test.h"

using namespace chapter_fixture;
namespace scan = platform::scan;

namespace {

std::string man_page() {
    std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/dist/quorvane.1");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The words of a macro line as the reader sees them: .B joins its arguments with blanks,
// .BR and .IR alternate fonts and so join them with nothing; \- is a dash.
std::string plain(const std::string& line) {
    std::string macro = line.substr(0, line.find(' '));
    std::vector<std::string> args;
    std::string rest = line.size() > macro.size() ? line.substr(macro.size() + 1) : "";
    for (size_t i = 0; i < rest.size();) {
        if (rest[i] == ' ') {
            ++i;
        } else if (rest[i] == '"') {
            const size_t end = rest.find('"', i + 1);
            args.push_back(rest.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            const size_t end = std::min(rest.find(' ', i), rest.size());
            args.push_back(rest.substr(i, end - i));
            i = end;
        }
    }
    std::string out;
    for (const std::string& a : args) out += (macro == ".B" && !out.empty() ? " " : "") + a;
    return std::regex_replace(out, std::regex(R"(\\-)"), "-");
}

// The tags of the .TP paragraphs of a section, from the first line holding after on.
std::vector<std::string> tags(const std::string& page, const std::string& section, const std::string& after = "") {
    const size_t start = page.find("\n.SH " + section + "\n");
    EXPECT_NE(start, std::string::npos) << section;
    const size_t end = page.find("\n.SH ", start + 1);
    std::istringstream body(page.substr(start, end - start));
    std::vector<std::string> out;
    std::string line;
    bool on = after.empty(), tag_next = false;
    while (std::getline(body, line)) {
        if (!on) on = line.find(after) != std::string::npos;
        if (on && tag_next) out.push_back(plain(line));
        tag_next = line == ".TP";
    }
    return out;
}

std::set<std::string> options_in(const std::string& text) {
    std::set<std::string> out;
    const std::regex option(R"((^|[ ,])(--?[A-Za-z][a-z-]*))");
    for (std::sregex_iterator it(text.begin(), text.end(), option), none; it != none; ++it) out.insert((*it)[2]);
    return out;
}

class ManPage : public ChapterTest {};

TEST_F(ManPage, KeyTableHasTheHelpPagesGroupsInItsOrder) {
    publish(numbered_lines(30));
    dev.type({ext(scan::F1)});
    dev.type({ch('a')});
    run();
    // The help page's key groups: the rows that name keys in brackets.
    std::vector<std::vector<std::string>> groups;
    std::vector<bool> arrows;
    for (int row = 2; row <= 23; ++row) {
        const std::string text = row_text(at(1), row);
        std::vector<std::string> keys;
        for (size_t i = text.find('['); i != std::string::npos; i = text.find('[', i + 1))
            keys.push_back(text.substr(i + 1, text.find(']', i) - i - 1));
        if (keys.empty()) continue;
        groups.push_back(keys);
        arrows.push_back(text.find("rrow") != std::string::npos);
    }
    ASSERT_EQ(groups.size(), 8u) << "the help page was not on the screen";
    const std::vector<std::string> man = tags(man_page(), "KEYS", "In a chapter");
    ASSERT_EQ(man.size(), groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const std::string& key : groups[g])
            EXPECT_NE(man[g].find(key), std::string::npos) << key << " in " << man[g];
        EXPECT_EQ(man[g].find("arrow") != std::string::npos, arrows[g]) << man[g];
    }
}

TEST(ManPageText, OptionsAndExitCodesAreThoseOfHelp) {
    const std::string page = man_page();
    std::string man_options;
    for (const std::string& tag : tags(page, "OPTIONS")) man_options += " " + tag;
    const std::string usage = shell::usage_text();
    std::string usage_options;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  -", 0) == 0 || line.rfind("      --", 0) == 0) usage_options += " " + line.substr(0, 16);
    EXPECT_EQ(options_in(man_options), options_in(usage_options));
    EXPECT_EQ(options_in(man_options), (std::set<std::string>{"--ansi", "--check", "--encoding", "-q", "--quiet", "-h",
                                                              "--help", "-V", "--version"}));

    const std::string exit_status = usage.substr(usage.find("Exit status:"));
    for (const std::string& code : tags(page, "EXIT STATUS"))
        EXPECT_TRUE(std::regex_search(exit_status, std::regex("(: |; |\\n)" + code + " "))) << code;
    EXPECT_EQ(tags(page, "EXIT STATUS"), (std::vector<std::string>{"0", "1", "2", "255"}));
}

// The README's usage lines and exit codes are those of --help and the manual page.
TEST(ReadmeText, UsageAndExitCodesAreThoseOfHelp) {
    std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/README.md");
    std::string readme_options, line;
    std::vector<std::string> codes;
    while (std::getline(in, line)) {
        if (line.rfind("    quorvane ", 0) == 0) readme_options += " " + line;
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(\| (\d+) \| .*)"))) codes.push_back(m[1]);
    }
    std::string usage_options;
    std::istringstream usage(shell::usage_text());
    for (std::string l; std::getline(usage, l);)
        if (l.rfind("  -", 0) == 0 || l.rfind("      --", 0) == 0) usage_options += " " + l.substr(0, 16);
    EXPECT_EQ(options_in(readme_options), options_in(usage_options));
    EXPECT_EQ(codes, tags(man_page(), "EXIT STATUS"));
}

}  // namespace
