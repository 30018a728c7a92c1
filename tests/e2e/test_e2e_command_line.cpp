// The built program's command line: help, version, wrong use, a publication named by its
// folder, and the publication checker on the sample and on broken publications.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "expect_terminal.h"
#include "pty_terminal.h"
#include "tests/support/publication.h"

namespace {

using e2e::PtyTerminal;
using e2e::RunOptions;
using e2e::TempDir;

const std::string kSample = std::string(QUORVANE_SOURCE_DIR) + "/examples";

e2e::PlainRun run(const std::vector<std::string>& args, const std::string& cwd = "/") {
    return e2e::run_without_terminal(cwd, false, args);
}

TEST(CommandLine, HelpAndVersionOnStandardOutput) {
    for (const char* option : {"--help", "-h", "--he"}) {
        const e2e::PlainRun r = run({option});
        EXPECT_EQ(r.code, 0) << option;
        EXPECT_EQ(r.err, "") << option;
        EXPECT_EQ(r.out.rfind("Usage: quorvane [DIR]\n       quorvane --check [DIR]\n", 0), 0u) << r.out;
        for (const char* item : {"--check", "-h, --help", "-V, --version", "Exit status"})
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
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, "quorvane: unrecognized option '--bogus'\n"},
        {{"-q"}, "quorvane: invalid option -- 'q'\n"},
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
    EXPECT_EQ(r.err, "quorvane: cannot open the folder /no/such/folder: No such file or directory\n");
}

// Arguments are quoted in messages with their control codes escaped as --check escapes
// names: a sequence hidden in a folder name or an option does not reach the terminal.
TEST(CommandLine, ArgumentsInMessagesAreEscaped) {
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
    TempDir elsewhere;
    RunOptions o = e2e::in_dir(elsewhere);
    o.args = {kSample};
    PtyTerminal t(o);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys to select chapter,")) << t.screen_text();
    EXPECT_NE(t.find_text("Welcome to Quorvane").second, 0) << t.screen_text();
    EXPECT_NE(t.find_text("A reader for chaptered texts").second, 0) << t.screen_text();
    t.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.wait_for_text(25, "Press <F1>")) << t.screen_text();
    EXPECT_NE(t.find_text("WELCOME TO QUORVANE").second, 0) << t.screen_text();  // the chapter, from DIR
    t.key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
    e2e::expect_terminal_given_back(t);
}

TEST(CommandLine, MissingIndexInTheNamedFolderEndsWithCode1) {
    TempDir empty, elsewhere;
    RunOptions o = e2e::in_dir(elsewhere);
    o.args = {empty.path()};
    PtyTerminal t(o);
    ASSERT_TRUE(t.wait_for_text(2, "Cannot find file ZORP.LOC, which is essential.")) << t.screen_text();
    t.type("x");
    EXPECT_EQ(t.wait_exit(), 1);
    e2e::expect_terminal_given_back(t);
}

TEST(Check, TheSamplePublicationIsClean) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--check", kSample}, {kSample, "--check"}}) {
        const e2e::PlainRun r = run(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    const e2e::PlainRun here = run({"--check"}, kSample);  // DIR defaults to the current folder
    EXPECT_EQ(here.code, 0);
    EXPECT_EQ(here.out, "");
}

// An index of the given lines (titles, then the two switch lines), chapter names and file
// names, each line ended by CR LF as DOS editors write them.
std::string index_of(std::vector<std::string> head, std::vector<std::string> names, std::vector<std::string> files) {
    head.resize(7);
    return publication::index_text(
        {{head.begin(), head.begin() + 5}, head[5], head[6], std::move(names), std::move(files), "\r\n"});
}

struct Broken {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> report;
};

TEST(Check, BrokenPublicationsEachToldInOneLineWithCode1) {
    const std::string l81(81, 'x');
    const std::vector<Broken> cases = {
        {"three chapter names instead of twenty",
         {{"zorp.loc", "T\r\n\r\n\r\n\r\n\r\n\r\n\r\nOne\r\nTwo\r\nThree\r\none.txt\r\ntwo.txt\r\nthree.txt\r\n"},
          {"one.txt", "1\n"},
          {"two.txt", "2\n"},
          {"three.txt", "3\n"}},
         {"zorp.loc: 13 lines; the program reads chapter names from lines 8-27 and their 6 file names from lines 28-33",
          "zorp.loc:8: chapter \"One\" has no file name: the index ends at line 13",
          "zorp.loc:9: chapter \"Two\" has no file name: the index ends at line 13",
          "zorp.loc:10: chapter \"Three\" has no file name: the index ends at line 13",
          "zorp.loc:11: chapter name \"one.txt\" is a file of the publication: the twenty chapter-name lines are read first",
          "zorp.loc:12: chapter name \"two.txt\" is a file of the publication: the twenty chapter-name lines are read first",
          "zorp.loc:13: chapter name \"three.txt\" is a file of the publication: the twenty chapter-name lines are read "
          "first"}},
        {"an empty index",
         {{"zorp.loc", ""}},
         {"zorp.loc: 0 lines; the program reads chapter names from lines 8-27 and no file names",
          "zorp.loc: no chapter names: the menu offers only QUIT"}},
        {"a file name after the last chapter's",
         {{"zorp.loc", index_of({"T"}, {"One"}, {"one.txt", "two.txt"})}, {"one.txt", "1\n"}},
         {"zorp.loc: 29 lines; the program reads chapter names from lines 8-27 and its file name from line 28",
          "zorp.loc:29: file name without a chapter: lines after the file names are not read"}},
        {"switch lines that nearly match",
         {{"zorp.loc", index_of({"T", "", "", "", "", "No Sound", "centre"}, {"One"}, {"one.txt"})},
          {"one.txt", "1\n"}},
         {"zorp.loc:6: \"No Sound\" is not exactly \"no sound\": the sound stays on",
          "zorp.loc:7: \"centre\" is not exactly \"center\": the menu entries are left-aligned"}},
        {"long titles, names and file names are cut",
         {{"zorp.loc", index_of({"T", std::string(40, 't')}, {std::string(36, 'n')}, {"chapter-one.txt"})},
          {"chapter-one.", "1\n"}},
         {"zorp.loc:2: title cut to 34 characters: \"" + std::string(34, 't') + "\"",
          "zorp.loc:8: chapter name cut to 35 characters: \"" + std::string(35, 'n') + "\"",
          "zorp.loc:28: file name cut to 12 characters: \"chapter-one.\""}},
        {"files missing, not regular, found by another case, or the index",
         {{"zorp.loc", index_of({"T"}, {"Gone", "Folder", "Case", "Index", "Empty"},
                                {"gone.txt", "folder", "Case.TXT", "zorp.loc", ""})},
          {"case.txt", "1\n"}},
         {"zorp.loc:28: file \"gone.txt\" of chapter \"Gone\" not found",
          "zorp.loc:29: file \"folder\" is not a regular file",
          "zorp.loc:30: file \"Case.TXT\" found only as \"case.txt\" (letter case differs)",
          "zorp.loc:31: chapter \"Index\" names the index itself: choosing it shows nothing",
          "zorp.loc:32: chapter \"Empty\" has an empty file name"}},
        {"what a chapter's lines hold",
         {{"zorp.loc", index_of({"T"}, {"A", "B", "C"}, {"a.txt", "b.txt", "c.txt"})},
          {"a.txt", "ok\r\n" + l81 + "\r\nx\ty\r\n\tz\r\nbell\x07\r\n" + l81 +
                        "\r\nend\r\n\x1a"
                        "hidden"},
          {"b.txt", ""},
          {"c.txt", "\xEF\xBB\xBFhello\r\n"}},
         {"a.txt:2: line longer than 80 characters, cut at 80 (2 lines)",
          "a.txt:3: tab, shown as a small circle, not as blanks (2 lines)",
          "a.txt:5: control code 0x07, not shown, but the bell rings each time its line is shown (1 line)",
          "a.txt:8: Ctrl-Z ends the chapter here: the 6 bytes after it are never shown",
          "b.txt: empty chapter: the viewer shows nothing",
          "c.txt:1: UTF-8 byte-order mark: the file is read as UTF-8, the mark not shown"}},
        {"a UTF-8 chapter: its tabs expand and its lines are counted in characters",
         {{"zorp.loc", index_of({"T"}, {"A"}, {"a.txt"})},
          {"a.txt",
           [] {
               std::string e_acute = "\xC3\xA9", eighty;
               for (int i = 0; i < 80; ++i) eighty += e_acute;
               return "Caf\xC3\xA9\tau lait\n" + eighty + "\n" + eighty + e_acute + "\n";
           }()}},
         {"a.txt:3: line longer than 80 characters, cut at 80 (1 line)"}},
        {"a UTF-8 index with a byte-order mark",
         {{"zorp.loc", "\xEF\xBB\xBF" + index_of({"Caf\xC3\xA9"}, {"A"}, {"a.txt"})}, {"a.txt", "1\n"}},
         {"zorp.loc:1: UTF-8 byte-order mark: the file is read as UTF-8, the mark not shown"}},
        {"UTF-8 text that begins past the first 64 KB",
         {{"zorp.loc", index_of({"T"}, {"A"}, {"a.txt"})},
          {"a.txt",
           [] {
               std::string text;
               for (int i = 0; i < 1000; ++i) text += std::string(80, 'x') + "\n";
               return text + "Caf\xC3\xA9\n";
           }()}},
         {"a.txt:1001: UTF-8 text in a file read as CP437 (its first 64 KB are not UTF-8): it shows as CP437 symbols; "
          "a byte-order mark at the start makes it UTF-8"}},
        {"control codes from the index reach the terminal escaped",
         {{"zorp.loc", index_of({"T"}, {"Bad\x1b[2Jname"}, {"x\x07.txt"})}},
         {"zorp.loc:28: file \"x\\x07.txt\" of chapter \"Bad\\x1B[2Jname\" not found"}},
        {"two chapters of one file: read and told once",
         {{"zorp.loc", index_of({"T"}, {"A", "B"}, {"a.txt", "A.TXT"})}, {"a.txt", ""}},
         {"a.txt: empty chapter: the viewer shows nothing",
          "zorp.loc:29: file \"A.TXT\" found only as \"a.txt\" (letter case differs)"}},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [name, bytes] : c.files) dir.add(name, bytes);
        mkdir((dir.path() + "/folder").c_str(), 0755);
        const e2e::PlainRun r = run({"--check", dir.path()});
        std::string want;
        for (const std::string& line : c.report) want += line + "\n";
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.code, 1);
    }
}

// Box art and accented letters of code page 437 are what the reader shows as they are.
TEST(Check, Cp437ArtAndAccentsAreNotReported) {
    TempDir dir;
    dir.add("zorp.loc", index_of({"Caf\x82"}, {"Art"}, {"art.txt"}));
    dir.add("art.txt", "\xC9\xCD\xCD\xBB\r\n\xBA\x82\x8A\xBA\r\n\xC8\xCD\xCD\xBC\r\n");
    const e2e::PlainRun r = run({"--check", dir.path()});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.code, 0);
}

TEST(Check, AnIndexThatCannotBeReadEndsWithCode2) {
    TempDir none, folder_index;
    mkdir((folder_index.path() + "/zorp.loc").c_str(), 0755);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {none.path(), "quorvane: no zorp.loc in " + none.path() + ": this is not a publication's folder\n"},
        {folder_index.path(), "quorvane: cannot read " + folder_index.path() + "/zorp.loc: not a regular file\n"},
        {"/no/such/folder", "quorvane: cannot read /no/such/folder: not a folder\n"},
    };
    for (const auto& [dir, message] : cases) {
        const e2e::PlainRun r = run({"--check", dir});
        EXPECT_EQ(r.code, 2) << dir;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message);
    }
}

}  // namespace
