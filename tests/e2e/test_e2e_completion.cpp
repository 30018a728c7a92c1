// The bash and zsh completions in an interactive shell, as a user meets them: Tab completes
// a folder whose name holds a blank as one name, quoted, and completes the options.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "pty_terminal.h"

namespace {

using e2e::PtyTerminal;
using e2e::TempDir;

TEST(Completion, TabCompletesAFolderWithABlankWholeAndTheOptions) {
    TempDir dir;
    mkdir(dir.file("my book").c_str(), 0755);
    dir.add("my notes", "");  // a file: DIR is a folder
    PtyTerminal t(e2e::shell_in_dir(dir));
    ASSERT_TRUE(t.wait_for_screen_text("$")) << t.screen_text();
    t.send("source " + std::string(QUORVANE_SOURCE_DIR) + "/dist/quorvane.bash-completion\r");
    t.send("quorvane --check my\t");
    EXPECT_TRUE(t.wait_for_screen_text("quorvane --check my\\ book/")) << t.screen_text();
    t.send("\x15");  // Ctrl+U: the line is emptied
    t.send("quorvane --qu\t");
    t.send("x");  // after the blank the completion adds
    EXPECT_TRUE(t.wait_for_screen_text("quorvane --quiet x")) << t.screen_text();
    t.send(
        "\x15"
        "exit\r");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Completion, ZshTabCompletesAFolderWithABlankWholeAndTheOptions) {
    TempDir dir;
    mkdir(dir.file("my book").c_str(), 0755);
    mkdir(dir.file("functions").c_str(), 0755);
    dir.add("my notes", "");
    // zsh finds a completion by its file name, _quorvane, in a folder of its fpath.
    std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/dist/quorvane.zsh-completion", std::ios::binary);
    dir.add("functions/_quorvane", std::string(std::istreambuf_iterator<char>(in), {}));
    e2e::RunOptions o = e2e::in_dir(dir);
    o.binary = "/usr/bin/zsh";
    o.args = {"-f", "-i"};
    o.env = {"PS1=$ ", "HISTFILE=/dev/null"};
    PtyTerminal t(o);
    ASSERT_TRUE(t.wait_for_screen_text("$")) << t.screen_text();
    t.send("fpath=(functions $fpath); autoload -Uz compinit; compinit -u -D\r");
    t.send("quorvane --check my\t");
    EXPECT_TRUE(t.wait_for_screen_text("quorvane --check my\\ book/")) << t.screen_text();
    t.send("\x15");
    t.send("quorvane --qu\t");
    t.send("x");
    EXPECT_TRUE(t.wait_for_screen_text("quorvane --quiet x")) << t.screen_text();
    t.send(
        "\x15"
        "exit\r");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
