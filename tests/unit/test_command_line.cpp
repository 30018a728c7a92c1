// The command line as a GNU program parses it: options and DIR in any order, bundled short
// options, abbreviated long ones, "--", and a clear reason for each wrong use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_line.h"

namespace {

using shell::Action;

// Runs the parser on args as main would receive them, with the program name put in front as
// argv[0]. args is taken by value because the parser wants writable char pointers. It is gone once
// this returns, so the CommandLine must not point into it.
shell::CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "quorvane");
    std::vector<char*> argv;
    // Pointers are taken only after the insert above, which moves the strings. args must not grow
    // or change from here on.
    for (auto& a : args) argv.push_back(a.data());
    // The closing null is not counted in argc: for {"pub"} argc is 2 and argv holds three
    // pointers.
    argv.push_back(nullptr);
    return shell::parse_command_line(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, WhatEachAsksFor) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::string dir;
    };
    // dir is the first folder named, or "." when there is none, so "a", "b c", "/d" gives "a". A
    // lone "-" is a folder, and after "--" so is "-odd-name". The last row has -q ahead of
    // --check, so whether the two go together can't be settled at the -q itself.
    const Case cases[] = {
        {{}, Action::kRead, "."},
        {{"pub"}, Action::kRead, "pub"},
        {{"--check"}, Action::kCheck, "."},
        {{"--check", "pub"}, Action::kCheck, "pub"},
        {{"pub", "--check"}, Action::kCheck, "pub"},
        {{"--ch", "pub"}, Action::kCheck, "pub"},
        {{"-h"}, Action::kHelp, "."},
        {{"--help", "pub"}, Action::kHelp, "pub"},
        {{"-V"}, Action::kVersion, "."},
        {{"--vers"}, Action::kVersion, "."},
        {{"-Vh"}, Action::kHelp, "."},  // help wins, as it answers any question
        {{"--", "-odd-name"}, Action::kRead, "-odd-name"},
        {{"-"}, Action::kRead, "-"},
        {{"--check", "a", "b c", "/d"}, Action::kCheck, "a"},
        {{"-q", "--check"}, Action::kCheck, "."},
    };
    for (const Case& c : cases) {
        const shell::CommandLine cl = parse(c.args);
        // The arguments joined by blanks, to tell which row failed.
        std::string what;
        for (auto& a : c.args) what += a + " ";
        EXPECT_EQ(cl.action, c.action) << what << cl.error;
        EXPECT_EQ(cl.dir, c.dir) << what;
    }
}

TEST(CommandLine, TheEncodingChosen) {
    using text::EncodingChoice;
    // An encoding may be spelt more than one way: "UTF-8" and "utf8" both give kUtf8.
    const std::pair<std::vector<std::string>, EncodingChoice> cases[] = {
        {{}, EncodingChoice::kAuto},
        {{"--encoding=auto"}, EncodingChoice::kAuto},
        {{"--encoding", "cp437", "pub"}, EncodingChoice::kCp437},
        {{"--encoding=UTF-8", "--check"}, EncodingChoice::kUtf8},
        {{"--enc=utf8"}, EncodingChoice::kUtf8},
        {{"--encoding=cp437", "--encoding=auto"}, EncodingChoice::kAuto},  // the last one holds
    };
    for (const auto& [args, choice] : cases) {
        const shell::CommandLine cl = parse(args);
        // Checked first because some rows expect kAuto, which a refused line might also carry.
        EXPECT_NE(cl.action, Action::kUsageError) << cl.error;
        EXPECT_EQ(cl.encoding, choice) << (args.empty() ? "" : args[0]);
    }
}

TEST(CommandLine, WrongUseIsToldPrecisely) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Messages are compared whole, so any rewording must be made here too. "--ansi=" has an empty
    // value and "--ansi" has none, and each gets its own message. In "-hx" the bad letter wins
    // over the help asked for before it.
    const Case cases[] = {
        {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
        {{"pub", "--frob"}, "unrecognized option '--frob'"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"-hx"}, "invalid option -- 'x'"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--check=pub"}, "option '--check' takes no value"},
        {{"one", "two"}, "too many arguments: give one publication folder, not 2"},
        {{"-q", "pub"}, "option '-q' goes with '--check'"},
        {{"--quiet=yes", "--check"}, "option '--quiet' takes no value"},
        {{"--check", "a", ""}, "the publication folder is an empty name"},
        {{""}, "the publication folder is an empty name"},
        {{"--ansi=sometimes"}, "invalid argument 'sometimes' for '--ansi'; valid arguments are 'auto' and 'never'"},
        {{"--ansi=", "pub"}, "invalid argument '' for '--ansi'; valid arguments are 'auto' and 'never'"},
        {{"--ansi"}, "option '--ansi' needs a value: --ansi=auto or --ansi=never"},
        {{"--encoding=latin1"},
         "invalid argument 'latin1' for '--encoding'; valid arguments are 'auto', 'cp437' and 'utf-8'"},
        {{"--encoding"}, "option '--encoding' needs a value: --encoding=auto, --encoding=cp437 or --encoding=utf-8"},
    };
    for (const Case& c : cases) {
        const shell::CommandLine cl = parse(c.args);
        EXPECT_EQ(cl.action, Action::kUsageError) << c.error;
        EXPECT_EQ(cl.error, c.error);
    }
}

// The checker takes any number of folders, in their order, and -q anywhere among them.
TEST(CommandLine, TheCheckerTakesFoldersInOrderAndQuiet) {
    // The "--" makes "-e" a folder rather than an option, and the -q between folders leaves their
    // order alone.
    const shell::CommandLine cl = parse({"b c", "--check", "/d", "-q", "--", "-e"});
    EXPECT_EQ(cl.action, Action::kCheck) << cl.error;
    EXPECT_EQ(cl.dirs, (std::vector<std::string>{"b c", "/d", "-e"}));
    EXPECT_TRUE(cl.quiet);
    const shell::CommandLine none = parse({"--check"});
    // dirs stays empty when no folder is given, although dir then reads ".".
    EXPECT_TRUE(none.dirs.empty());
    EXPECT_FALSE(none.quiet);
}

// --ansi=never, or --ansi never, anywhere; auto, or none, draws the art.
TEST(CommandLine, AnsiArtDrawnUnlessNever) {
    const struct {
        std::vector<std::string> args;
        bool as_text;
    } cases[] = {
        {{"pub"}, false},
        {{"--ansi=auto", "pub"}, false},
        {{"pub", "--ansi=never"}, true},
        {{"--ansi", "never", "pub"}, true},
        {{"--an=never", "--check", "pub"}, true},
    };
    for (const auto& c : cases) {
        const shell::CommandLine cl = parse(c.args);
        EXPECT_NE(cl.action, Action::kUsageError) << cl.error;
        // Shows that "never" in "--ansi never pub" was used up as the option's value: taken for a
        // folder, it would come first and be dir.
        EXPECT_EQ(cl.dir, "pub");
        EXPECT_EQ(cl.ansi_as_text, c.as_text) << c.args[0];
    }
}

}  // namespace
