// The built program's command line: help, version, wrong use, a publication named by its
// folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "expect_terminal.h"
#include "pty_terminal.h"

namespace {

using e2e::PtyTerminal;
using e2e::RunOptions;
using e2e::TempDir;

// The example publication that APublicationNamedByItsFolder opens. That test looks for its title,
// its subtitle and the heading of its first chapter, so editing those texts under examples breaks
// the test.
const std::string kSample = std::string(QUORVANE_SOURCE_DIR) + "/examples";

// Runs the program to its end and returns its exit code, with standard output and standard error
// kept apart. Relative folder names in args start from cwd, the root folder unless a test says
// otherwise.
e2e::PlainRun run(const std::vector<std::string>& args, const std::string& cwd = "/") {
    return e2e::run_without_terminal(cwd, false, args);
}

TEST(CommandLine, HelpAndVersionOnStandardOutput) {
    // --he stands for a shortened long option and must give the same help as the full one.
    for (const char* option : {"--help", "-h", "--he"}) {
        const e2e::PlainRun r = run({option});
        EXPECT_EQ(r.code, 0) << option;
        EXPECT_EQ(r.err, "") << option;
        // rfind with position 0 can match only at the very start, so 0 means the output begins
        // with these two usage lines and npos that it does not.
        EXPECT_EQ(r.out.rfind("Usage: quorvane [--ansi=WHEN] [--encoding=ENC] [DIR]\n"
                              "       quorvane --check [-q] [--ansi=WHEN] [--encoding=ENC] [DIR...]\n",
                              0),
                  0u)
            << r.out;
        for (const char* item : {"--check", "-q, --quiet", "-h, --help", "-V, --version", "Exit status"})
            EXPECT_NE(r.out.find(item), std::string::npos) << item;
    }
    for (const char* option : {"--version", "-V"}) {
        const e2e::PlainRun r = run({option});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, std::string("quorvane ") + QUORVANE_VERSION + "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(CommandLine, WrongUseSaysWhatAndHowOnStandardErrorWithCode2) {
    // Each row holds the arguments and only the first line of the message; the loop adds the
    // closing hint that all four share. -q is a known option but is refused without --check.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, "quorvane: unrecognized option '--bogus'\n"},
        {{"-x"}, "quorvane: invalid option -- 'x'\n"},
        {{"-q"}, "quorvane: option '-q' goes with '--check'\n"},
        {{"one", "two"}, "quorvane: too many arguments: give one publication folder, not 2\n"},
    };
    for (const auto& [args, first_line] : cases) {
        const e2e::PlainRun r = run(args);
        EXPECT_EQ(r.code, 2) << first_line;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, first_line + "Try 'quorvane --help' for more information.\n");
    }
    // A folder that is not there is named with the reason, before any screen opens.
    const e2e::PlainRun r = run({"/no/such/folder"});
    EXPECT_EQ(r.code, 2);
    // The whole of standard error is compared, so a folder that cannot be opened must not bring
    // the "Try" hint that follows wrong options.
    EXPECT_EQ(r.err, "quorvane: cannot open the folder /no/such/folder: No such file or directory\n");
}

// Arguments are quoted in messages with their control codes escaped as --check escapes
// names: a sequence hidden in a folder name or an option does not reach the terminal.
TEST(CommandLine, ArgumentsInMessagesAreEscaped) {
    // Here the second member is all of standard error, since folder errors have no hint line and
    // option errors do. Escaping goes byte by byte: \xc2\x9b comes out as \xC2\x9B. That literal
    // is split before 31m because a hex escape takes in every hex digit after it, and \x9b31 would
    // not fit in a char.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"/x/\x1b]52;c;SGVsbG8=\a"},
         "quorvane: cannot open the folder /x/\\x1B]52;c;SGVsbG8=\\x07: No such file or directory\n"},
        {{"/x/\xc2\x9b"
          "31m\xff"},
         "quorvane: cannot open the folder /x/\\xC2\\x9B31m\\xFF: No such file or directory\n"},
        {{"--\x1b[31m"}, "quorvane: unrecognized option '--\\x1B[31m'\nTry 'quorvane --help' for more information.\n"},
        {{"-\x1b"}, "quorvane: invalid option -- '\\x1B'\nTry 'quorvane --help' for more information.\n"},
        {{"--help=\x9b"}, "quorvane: option '--help' takes no value\nTry 'quorvane --help' for more information.\n"},
    };
    for (const auto& [args, err] : cases) {
        const e2e::PlainRun r = run(args);
        EXPECT_EQ(r.code, 2) << err;
        EXPECT_EQ(r.err, err);
    }
}

// From another folder, quorvane DIR shows DIR's menu and opens its chapters.
TEST(CommandLine, APublicationNamedByItsFolder) {
    // Declared before the terminal, so the folder is removed only after the terminal object is
    // gone.
    TempDir elsewhere;
    RunOptions o = e2e::in_dir(elsewhere);
    o.args = {kSample};
    PtyTerminal t(o);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys to select chapter,")) << t.screen_text();
    // find_text gives a column and a row counted from 1; row 0 means the text is not on the
    // screen.
    EXPECT_NE(t.find_text("Welcome to Quorvane").second, 0) << t.screen_text();
    EXPECT_NE(t.find_text("A reader for chaptered texts").second, 0) << t.screen_text();
    t.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.wait_for_text(25, "Press <F1>")) << t.screen_text();
    EXPECT_NE(t.find_text("WELCOME TO QUORVANE").second, 0) << t.screen_text();  // the chapter, from DIR
    // The first Escape leaves the chapter and the second leaves the program. The wait between them
    // makes sure the menu is back before the second key is sent.
    t.key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
    e2e::expect_terminal_given_back(t);
}

TEST(CommandLine, MissingIndexInTheNamedFolderEndsWithCode1) {
    // The named folder exists but holds no index, so the program gets as far as opening its screen
    // and reports the error there, with code 1 instead of the 2 for a folder that is not there.
    TempDir empty, elsewhere;
    RunOptions o = e2e::in_dir(elsewhere);
    o.args = {empty.path()};
    PtyTerminal t(o);
    ASSERT_TRUE(t.wait_for_text(2, "Cannot find file ZORP.LOC, which is essential.")) << t.screen_text();
    t.type("x");
    EXPECT_EQ(t.wait_exit(), 1);
    e2e::expect_terminal_given_back(t);
}

}  // namespace
