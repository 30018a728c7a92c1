// The built program's publication checker (--check): each rule on a small broken
// publication, the report's form (paths as given, file and line order, runs merged, a
// summary per publication), several publications in one call, and the folders and
// indexes it cannot check, each told apart, with the exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ansi_sauce.h"
#include "pty_terminal.h"
#include "tests/support/publication.h"

namespace {

using e2e::ansi_sauce;
using e2e::TempDir;

const std::string kSample = std::string(QUORVANE_SOURCE_DIR) + "/examples";
constexpr unsigned kNobody = 65534;  // a user to whom permissions apply, for the tests run as root

e2e::PlainRun run(const std::vector<std::string>& args, const std::string& cwd = "/") {
    return e2e::run_without_terminal(cwd, false, args);
}

// An index of the given lines (titles, then the two switch lines), chapter names and file
// names, each line ended by CR LF as DOS editors write them.
std::string index_of(std::vector<std::string> head, std::vector<std::string> names, std::vector<std::string> files) {
    head.resize(7);
    return publication::index_text(
        {{head.begin(), head.begin() + 5}, head[5], head[6], std::move(names), std::move(files), "\r\n"});
}

std::string lines_of(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// The checker's output without the lines that name each chapter's encoding (no findings).
std::string without_encodings(const std::string& out) {
    std::string kept;
    for (size_t from = 0; from < out.size();) {
        const size_t end = out.find('\n', from);
        const std::string line = out.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
        if (line.find(": read as ") == std::string::npos) kept += line;
        from = end == std::string::npos ? out.size() : end + 1;
    }
    return kept;
}

// A literal's bytes, NULs included.
template <size_t N>
std::string bytes_of(const char (&s)[N]) {
    return std::string(s, N - 1);
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct Broken {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> report;  // the findings, then the summary
};

// Checked from inside the folder with no DIR: files are named as they stand in it.
TEST(Check, EachRuleOnABrokenPublicationToldAtItsFileAndLineWithCode1) {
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
          "first",
          ".: 6 chapters, 0 lines, 7 findings"}},
        {"an empty index",
         {{"zorp.loc", ""}},
         {"zorp.loc: 0 lines; the program reads chapter names from lines 8-27 and no file names",
          "zorp.loc: no chapter names: the menu offers only QUIT", ".: 0 chapters, 0 lines, 2 findings"}},
        {"a file name after the last chapter's",
         {{"zorp.loc", index_of({"T"}, {"One"}, {"one.txt", "two.txt"})}, {"one.txt", "1\n"}},
         {"zorp.loc: 29 lines; the program reads chapter names from lines 8-27 and its file name from line 28",
          "zorp.loc:29: file name without a chapter: lines after the file names are not read",
          ".: 1 chapter, 1 line, ASCII, 2 findings"}},
        {"sixteen name lines of blanks: not empty, and told once for the run",
         {{"zorp.loc",
           [] {
               std::vector<std::string> names{"One"};
               for (int k = 0; k < 16; ++k) names.push_back(std::string(1 + k % 3, ' '));
               return index_of({"T"}, names, {"one.txt"});
           }()},
          {"one.txt", "1\n"}},
         {"zorp.loc: 28 lines; the program reads chapter names from lines 8-27 and their 17 file names from lines 28-44",
          "zorp.loc:9-24: chapter name of blanks only: a line of blanks is not an empty line, so it makes a menu "
          "entry of blanks, with no file name, while an empty line is skipped",
          ".: 17 chapters, 1 line, ASCII, 2 findings"}},
        {"switch lines that nearly match",
         {{"zorp.loc", index_of({"T", "", "", "", "", "No Sound", "centre"}, {"One"}, {"one.txt"})},
          {"one.txt", "1\n"}},
         {"zorp.loc:6: \"No Sound\" is not exactly \"no sound\": the sound stays on",
          "zorp.loc:7: \"centre\" is not exactly \"center\": the menu entries are left-aligned",
          ".: 1 chapter, 1 line, ASCII, 2 findings"}},
        {"switch lines swapped",
         {{"zorp.loc", index_of({"T", "", "", "", "", "center", "no sound"}, {"One"}, {"one.txt"})},
          {"one.txt", "1\n"}},
         {"zorp.loc:6: \"center\" is the sound line: the centring line is line 7",
          "zorp.loc:7: \"no sound\" is the centring line: the sound line is line 6",
          ".: 1 chapter, 1 line, ASCII, 2 findings"}},
        {"the index found by another letter case, a file in another folder, a broken link",
         {{"ZORP.LOC", index_of({"T"}, {"Sub", "Link"}, {"sub/a.txt", "link.txt"})}},
         {"ZORP.LOC: the index \"zorp.loc\" found only as \"ZORP.LOC\" (letter case differs)",
          "ZORP.LOC:28: file \"sub/a.txt\" names another folder: chapter files stand beside zorp.loc",
          "ZORP.LOC:29: file \"link.txt\" of chapter \"Link\" not found (a broken link)",
          ".: 2 chapters, 0 lines, 3 findings"}},
        {"long titles, names and file names are cut",
         {{"zorp.loc", index_of({"T", std::string(40, 't')}, {std::string(36, 'n')}, {"chapter-one.txt"})},
          {"chapter-one.", "1\n"}},
         {"zorp.loc:2: title cut to 34 characters: \"" + std::string(34, 't') + "\"",
          "zorp.loc:8: chapter name cut to 35 characters: \"" + std::string(35, 'n') + "\"",
          "zorp.loc:28: file name cut to 12 characters: \"chapter-one.\"", ".: 1 chapter, 1 line, ASCII, 3 findings"}},
        {"files missing, not regular, found by another case, or the index",
         {{"zorp.loc", index_of({"T"}, {"Gone", "Folder", "Case", "Index", "Empty"},
                                {"gone.txt", "folder", "Case.TXT", "zorp.loc", ""})},
          {"case.txt", "1\n"}},
         {"zorp.loc:28: file \"gone.txt\" of chapter \"Gone\" not found",
          "zorp.loc:29: file \"folder\" is not a regular file",
          "zorp.loc:30: file \"Case.TXT\" found only as \"case.txt\" (letter case differs)",
          "zorp.loc:31: chapter \"Index\" names the index itself: choosing it shows nothing",
          "zorp.loc:32: chapter \"Empty\" has an empty file name", ".: 5 chapters, 1 line, ASCII, 5 findings"}},
        // The findings of a.txt are found in another order than their lines', and line 9
        // sorts after line 15 as text: the report is in line order all the same.
        {"what a chapter's lines hold, in line order",
         {{"zorp.loc", index_of({"T"}, {"A", "B", "C"}, {"a.txt", "b.txt", "c.txt"})},
          {"a.txt", repeated("ok\r\n", 8) + "bell\x07\r\nx\ty\r\n" + l81 + "\r\n\tz\r\n" + l81 +
                        "\r\nend\r\n\x1a"
                        "hidden"},
          {"b.txt", ""},
          {"c.txt", "\xEF\xBB\xBFhello\r\n"}},  // a byte-order mark is no finding
         {"a.txt:9: control code 0x07, not shown, but the bell rings each time its line is shown (1 line)",
          "a.txt:10: tab, shown as a small circle, not as blanks (2 lines): expand -t 8 turns tabs into blanks, and "
          "in a UTF-8 file the viewer expands them itself",
          "a.txt:11: line longer than 80 characters, cut at 80 (2 lines)",
          "a.txt:15: Ctrl-Z ends the chapter here: the 6 bytes after it are never shown",
          "b.txt: empty chapter: the viewer shows nothing", ".: 3 chapters, 15 lines, ASCII and UTF-8, 5 findings"}},
        // Wide characters take two cells, a letter with its mark one, as the viewer shows them.
        {"a UTF-8 chapter: its tabs expand and its lines are counted in cells",
         {{"zorp.loc", index_of({"T"}, {"A"}, {"a.txt"})},
          {"a.txt",
           [] {
               const std::string e_acute = "\xC3\xA9", eighty = repeated(e_acute, 80), han = "\xE4\xB8\xAD";
               return "Caf\xC3\xA9\tau lait\n" + eighty + "\n" + eighty + e_acute + "\n" + repeated(han, 40) + "\n" +
                      repeated(han, 50) + "\n" + repeated("a\xCC\x81", 80) + "\n";
           }()}},
         {"a.txt:3: line longer than 80 cells, cut at 80 (2 lines)", ".: 1 chapter, 6 lines, UTF-8, 1 finding"}},
        {"characters of a UTF-8 chapter that no terminal shows",
         {{"zorp.loc", index_of({"T"}, {"A"}, {"a.txt"})},
          {"a.txt", "Caf\xC3\xA9 \xE4\xB8\xAD\n\xEE\x80\x80 private\nnext line \xEE\x80\x81\n\xCD\xB8 \xC2\x85\n"}},
         {"a.txt:2: character U+E000 (private use) cannot be shown: a substitute stands in its place (3 lines)",
          ".: 1 chapter, 4 lines, UTF-8, 1 finding"}},
        {"UTF-8 text that begins past the first 64 KB",
         {{"zorp.loc", index_of({"T"}, {"A"}, {"a.txt"})},
          {"a.txt", repeated(std::string(80, 'x') + "\n", 1000) + "Caf\xC3\xA9\n"}},
         {"a.txt:1001: UTF-8 text in a file read as CP437 (its first 64 KB are not UTF-8): it shows as CP437 symbols; "
          "a byte-order mark at the start makes it UTF-8",
          ".: 1 chapter, 1,001 lines, CP437, 1 finding"}},
        // One finding each, not a list of what their bytes look like; CP437 card suits
        // (codes 3 to 6) in text stay a control-code finding.
        {"chapters that are not text",
         {{"zorp.loc", index_of({"T"}, {"Gz", "Codes", "Le", "Be", "Suits"},
                                {"a.gz", "codes.bin", "le.txt", "be.txt", "suits.txt"})},
          {"a.gz", bytes_of("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03") + l81 + "\t\x01\x02\n" + l81},
          {"codes.bin", repeated("\x01\x02\x03\x04\x05\x06\x0e\x0f", 60) + "\n"},
          {"le.txt", bytes_of("\xFF\xFEH\0i\0\t\0\r\0\n\0")},
          {"be.txt", bytes_of("\0H\0i\0\t\0!\0\n")},
          {"suits.txt", "\x03 Hearts, clubs and spades \x06\r\n"}},
         {"a.gz: not a text file (NUL bytes at its start): the viewer shows it as symbols",
          "codes.bin: not a text file (mostly control codes at its start): the viewer shows it as symbols",
          "le.txt: UTF-16 text, which the viewer does not read: save the file as UTF-8",
          "be.txt: UTF-16 text, which the viewer does not read: save the file as UTF-8",
          "suits.txt:1: control code 0x03, shown as a CP437 symbol (1 line)",
          ".: 5 chapters, 1 line, ASCII, 5 findings"}},
        {"control codes from the index reach the terminal escaped",
         {{"zorp.loc", index_of({"T"}, {"Bad\x1b[2Jname"}, {"x\x07.txt"})}},
         {"zorp.loc:28: file \"x\\x07.txt\" of chapter \"Bad\\x1B[2Jname\" not found",
          ".: 1 chapter, 0 lines, 1 finding"}},
        {"two chapters of one file: read and told once, the index first",
         {{"zorp.loc", index_of({"T"}, {"A", "B"}, {"a.txt", "A.TXT"})}, {"a.txt", ""}},
         {"zorp.loc:29: file \"A.TXT\" found only as \"a.txt\" (letter case differs)",
          "a.txt: empty chapter: the viewer shows nothing", ".: 2 chapters, 0 lines, ASCII, 2 findings"}},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [name, bytes] : c.files) dir.add(name, bytes);
        mkdir((dir.path() + "/folder").c_str(), 0755);
        EXPECT_EQ(symlink("nowhere.txt", dir.file("link.txt").c_str()), 0);
        const e2e::PlainRun r = run({"--check"}, dir.path());
        EXPECT_EQ(without_encodings(r.out), lines_of(c.report));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.code, 1);
    }
}

// Byte-order marks, box art and accented letters of code page 437 are what the reader
// shows as they are: nothing to report, and the summary says so.
TEST(Check, ACleanPublicationGetsItsSummaryAndCode0) {
    TempDir dir;
    dir.add("zorp.loc", "\xEF\xBB\xBF" + index_of({"Caf\xC3\xA9"}, {"Prose", "Art"}, {"prose.txt", "art.txt"}));
    dir.add("prose.txt", "\xEF\xBB\xBF" + repeated("Caf\xC3\xA9 au lait\r\n", 1231));
    dir.add("art.txt", "\xC9\xCD\xCD\xBB\r\n\xBA\x82\x8A\xBA\r\n\xC8\xCD\xCD\xBC\r\n");
    const e2e::PlainRun r = run({"--check", dir.path()});
    EXPECT_EQ(r.out, dir.path() + "/prose.txt: read as UTF-8\n" + dir.path() + "/art.txt: read as CP437\n" +
                         dir.path() + ": 2 chapters, 1,234 lines, UTF-8 and CP437, no findings\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    for (const char* quiet : {"-q", "--quiet"}) {
        const e2e::PlainRun q = run({quiet, "--check", dir.path()});
        EXPECT_EQ(q.out, "") << quiet;
        EXPECT_EQ(q.code, 0) << quiet;
    }
    // The sample publication, by its folder, after it, and as the current folder.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--check", kSample}, {kSample, "--check"}}) {
        const e2e::PlainRun s = run(args);
        EXPECT_TRUE(std::regex_match(without_encodings(s.out),
                                     std::regex(kSample + ": 6 chapters, [0-9,]+ lines, [A-Z0-9-]+, no findings\n")))
            << s.out;
        EXPECT_EQ(s.code, 0);
    }
    const e2e::PlainRun here = run({"--check"}, kSample);
    EXPECT_EQ(without_encodings(here.out).rfind(".: 6 chapters, ", 0), 0u) << here.out;
    EXPECT_EQ(here.code, 0);
}

// Several publications in one call, one given from the current folder with a blank in its
// name, one by its absolute path: the files named as a compiler names them, each
// publication's summary after its findings, the worst outcome as the exit code.
std::string with_commas(int64_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

// ANSI art is named with its size, which is no finding; art too large to be drawn is one,
// and is then checked as the text it is shown as; --ansi=never checks all of it as text.
TEST(Check, AnsiArtChaptersAreNamedAndTooLargeArtIsAFinding) {
    TempDir dir;
    dir.add("zorp.loc", index_of({"Art"}, {"Logo", "Wide", "Huge"}, {"logo.ans", "wide.txt", "huge.ans"}));
    dir.add("logo.ans", "\x1b[1;33mLOGO\x1b[0m\r\n\x1b[44m  \x1b[0m\r\n");
    dir.add("wide.txt", std::string(200, '#') + "\x1a" + ansi_sauce(100, true));
    std::string huge = "\x1b[31m";
    while (huge.size() <= (4u << 20)) huge += std::string(79, 'x') + "\r\n";
    dir.add("huge.ans", huge);
    const e2e::PlainRun r = run({"--check"}, dir.path());
    int64_t huge_lines = 0;
    for (size_t at = huge.find('\n'); at != std::string::npos; at = huge.find('\n', at + 1)) ++huge_lines;
    // Whole-file findings come first in a file; the notes stand after the findings.
    EXPECT_EQ(without_encodings(r.out),
              lines_of({"huge.ans: ANSI art larger than 4 MB, too large to be drawn: shown as text, its colour "
                        "codes as symbols",
                        "huge.ans:1: line longer than 80 characters, cut at 80 (1 line)",
                        "huge.ans:1: control code 0x1B, shown as a CP437 symbol (1 line)",
                        "logo.ans: ANSI art, drawn in its own colours: 80 columns by 2 rows; --ansi=never "
                        "shows it as text",
                        "wide.txt: ANSI art, drawn in its own colours: 80 columns by 2 rows (cut from 100 "
                        "columns), bright backgrounds (iCE colours); --ansi=never shows it as text",
                        ".: 3 chapters, " + with_commas(huge_lines + 4) + " lines, CP437 and ASCII, 3 findings"}));
    EXPECT_EQ(r.code, 1);
    const e2e::PlainRun text = run({"--check", "--ansi=never"}, dir.path());
    EXPECT_NE(text.out.find("logo.ans:1: control code 0x1B"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("drawn in its own colours"), std::string::npos) << text.out;
}

TEST(Check, SeveralPublicationsByRelativeAndAbsolutePaths) {
    TempDir parent;
    const std::string one = "pub one", two = parent.path() + "/pub2/";
    mkdir(parent.file(one).c_str(), 0755);
    mkdir(parent.file("pub2").c_str(), 0755);
    std::ofstream(parent.file(one) + "/zorp.loc", std::ios::binary)
        << index_of({"T"}, {"Gone", "A"}, {"gone.txt", "a.txt"});
    std::ofstream(parent.file(one) + "/a.txt", std::ios::binary) << "x\ty\r\n";
    std::ofstream(parent.file("pub2") + "/zorp.loc", std::ios::binary) << index_of({"T"}, {"B"}, {"b.txt"});
    std::ofstream(parent.file("pub2") + "/b.txt", std::ios::binary) << "fine\n";

    const std::string findings =
        "pub one/zorp.loc:28: file \"gone.txt\" of chapter \"Gone\" not found\n"
        "pub one/a.txt:1: tab, shown as a small circle, not as blanks (1 line): expand -t 8 turns tabs into blanks, "
        "and in a UTF-8 file the viewer expands them itself\n";
    const e2e::PlainRun r = run({"--check", one, two}, parent.path());
    EXPECT_EQ(r.out, findings + "pub one/a.txt: read as CP437 (plain ASCII, the same in UTF-8)\n" +
                         "pub one: 2 chapters, 1 line, ASCII, 2 findings\n" + two + "b.txt: read as " +
                         "Unix text (ASCII with LF line ends: tabs every 8 columns)\n" + two +
                         ": 1 chapter, 1 line, ASCII, no findings\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 1);

    const e2e::PlainRun q = run({"-q", "--check", two, one}, parent.path());
    EXPECT_EQ(q.out, findings);
    EXPECT_EQ(q.code, 1);

    // A folder that cannot be checked is told on standard error; the others are checked.
    const e2e::PlainRun bad = run({"--check", "missing", two}, parent.path());
    EXPECT_EQ(bad.err, "quorvane: cannot check missing: it does not exist\n");
    EXPECT_EQ(without_encodings(bad.out), two + ": 1 chapter, 1 line, ASCII, no findings\n");
    EXPECT_EQ(bad.code, 2);
}

// After the findings, each chapter file is named once with the encoding it is read in, in
// the index's order; --encoding reads them all in one; -q leaves these lines out.
TEST(Check, SaysTheEncodingOfEachChapter) {
    TempDir dir;
    dir.add("zorp.loc",
            index_of({"T"}, {"A", "B", "C", "D", "E"}, {"art.txt", "cafe.txt", "notes.txt", "dos.txt", "gone.txt"}));
    dir.add("art.txt", "Box \xCD\xBB end\r\n");
    dir.add("cafe.txt", "Caf\xC3\xA9\n");
    dir.add("notes.txt", "a\tb\n");
    dir.add("dos.txt", "plain\r\n");
    const std::string unix_text = "Unix text (ASCII with LF line ends: tabs every 8 columns)";
    const e2e::PlainRun r = run({"--check"}, dir.path());
    EXPECT_EQ(r.out,
              "zorp.loc:32: file \"gone.txt\" of chapter \"E\" not found\n"
              "art.txt: read as CP437\n"
              "cafe.txt: read as UTF-8\n"
              "notes.txt: read as " +
                  unix_text +
                  "\n"
                  "dos.txt: read as CP437 (plain ASCII, the same in UTF-8)\n"
                  ".: 5 chapters, 4 lines, CP437, UTF-8 and ASCII, 1 finding\n");
    EXPECT_EQ(r.code, 1);
    const e2e::PlainRun quiet = run({"--check", "-q"}, dir.path());
    EXPECT_EQ(quiet.out, "zorp.loc:32: file \"gone.txt\" of chapter \"E\" not found\n");
    const e2e::PlainRun utf8 = run({"--check", "--encoding=utf-8"}, dir.path());
    for (const char* f : {"art.txt", "cafe.txt", "notes.txt", "dos.txt"})
        EXPECT_NE(utf8.out.find(std::string(f) + ": read as UTF-8 (--encoding)\n"), std::string::npos) << utf8.out;
    const e2e::PlainRun cp437 = run({"--check", "--encoding", "cp437"}, dir.path());
    EXPECT_NE(cp437.out.find("notes.txt: read as CP437 (--encoding)\n"), std::string::npos) << cp437.out;
    // Read as CP437, the Unix file's tab is a glyph, which is a finding.
    EXPECT_NE(cp437.out.find("notes.txt:1: tab, shown as a small circle"), std::string::npos) << cp437.out;
}

// A folder a path longer than PATH_MAX leads to, made and removed step by step.
class DeepFolder {
public:
    DeepFolder(const std::string& under, const std::string& index) : under_(under) {
        int fd = ::open(under.c_str(), O_DIRECTORY);
        for (int k = 0; k < kDepth; ++k) {
            path_ += "/" + kPart;
            mkdirat(fd, kPart.c_str(), 0755);
            const int next = openat(fd, kPart.c_str(), O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        const int f = openat(fd, "zorp.loc", O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(write(f, index.data(), index.size()), static_cast<ssize_t>(index.size()));
        ::close(f);
        ::close(fd);
    }
    ~DeepFolder() { remove_in(::open(under_.c_str(), O_DIRECTORY), 0); }
    std::string path() const { return under_ + path_; }

private:
    static void remove_in(int fd, int depth) {
        if (depth < kDepth) remove_in(openat(fd, kPart.c_str(), O_DIRECTORY), depth + 1);
        if (depth == kDepth) unlinkat(fd, "zorp.loc", 0);
        ::close(fd);
    }
    static constexpr int kDepth = 18;
    inline static const std::string kPart = std::string(240, 'd');
    std::string under_, path_;
};

TEST(Check, FoldersThatCannotBeCheckedAreToldApartWithCode2) {
    TempDir top;
    chmod(top.path().c_str(), 0755);
    top.add("file", "");
    TempDir none;
    DeepFolder deep(top.path(), index_of({"T"}, {"A"}, {"a.txt"}));
    ASSERT_GT(deep.path().size(), static_cast<size_t>(PATH_MAX));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/no/such/folder", "cannot check /no/such/folder: it does not exist"},
        {top.file("file"), "cannot check " + top.file("file") + ": it is not a folder"},
        {top.file("file") + "/x", "cannot check " + top.file("file") + "/x: it is not a folder"},
        {deep.path(),
         "cannot check " + deep.path() + ": the path is too long (" +
             std::regex_replace(std::to_string(deep.path().size()), std::regex("^(\\d)(\\d{3})$"), "$1,$2") +
             " bytes; the system takes 4,095): give it from a folder nearer to it"},
        {none.path(), "no zorp.loc in " + none.path() + ": this is not a publication's folder"},
    };
    for (const auto& [dir, message] : cases) {
        const e2e::PlainRun r = run({"--check", dir});
        EXPECT_EQ(r.err, "quorvane: " + message + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.code, 2) << dir;
    }
}

// As a user to whom permissions apply: a folder above that may not be entered, a folder
// that may not be listed although its zorp.loc is there, an index that may not be read,
// a chapter that may not be read.
TEST(Check, FoldersAndIndexesThatMayNotBeReadWithCode2) {
    TempDir top;
    chmod(top.path().c_str(), 0755);
    const std::string locked = top.file("locked"), unlisted = top.file("unlisted"), closed = top.file("closed");
    const std::string secret = top.file("secret");
    for (const std::string& d : {locked, locked + "/pub", unlisted, closed, secret}) mkdir(d.c_str(), 0755);
    const std::string index = index_of({"T"}, {"A"}, {"a.txt"});
    for (const std::string& d : {locked + "/pub", unlisted, closed, secret})
        std::ofstream(d + "/zorp.loc", std::ios::binary) << index;
    std::ofstream(secret + "/a.txt", std::ios::binary) << "text\n";
    chmod((secret + "/a.txt").c_str(), 0600);
    chmod(locked.c_str(), 0700);
    chmod(unlisted.c_str(), 0311);
    chmod((closed + "/zorp.loc").c_str(), 0600);
    // The owner of these folders is let in by their modes: the program runs as another user,
    // who must reach the folders and a copy of the program from the root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
    for (std::string up = top.path(); up.size() > 1; up = up.substr(0, up.rfind('/'))) {
        struct stat st;
        if (::stat(up.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) GTEST_SKIP() << up << " is closed to other users";
    }
    const std::string program = top.file("quorvane");
    {
        std::ifstream from(QUORVANE_BINARY, std::ios::binary);
        std::ofstream(program, std::ios::binary) << from.rdbuf();
    }
    chmod(program.c_str(), 0755);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {locked + "/pub",
         "cannot check " + locked + "/pub: it may not be read (permission denied on a folder above it)"},
        {unlisted,
         "cannot check " + unlisted + ": the folder may not be read (permission denied), so its files cannot be found"},
        {closed, "cannot read " + closed + "/zorp.loc: permission denied"},
    };
    for (const auto& [dir, message] : cases) {
        const e2e::PlainRun r = e2e::run_without_terminal("/", false, {"--check", dir}, kNobody, program);
        EXPECT_EQ(r.err, "quorvane: " + message + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.code, 2) << dir;
    }
    // A chapter file that may not be read is a finding of the index line naming it.
    const e2e::PlainRun r = e2e::run_without_terminal("/", false, {"--check", secret}, kNobody, program);
    EXPECT_EQ(r.out, secret + "/zorp.loc:28: file \"a.txt\" cannot be read: permission denied\n" + secret +
                         ": 1 chapter, 0 lines, 1 finding\n");
    EXPECT_EQ(r.code, 1);
}

TEST(Check, AnIndexThatCannotBeReadIsNamedWithCode2) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a folder", ""},
        {"UTF-16 with its byte-order mark", bytes_of("\xFF\xFET\0\r\0\n\0\r\0\n\0")},
        {"UTF-16 big-endian without one", bytes_of("\0c\0001\0.\0t\0x\0t\0\n")},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        if (bytes.empty())
            mkdir(dir.file("zorp.loc").c_str(), 0755);
        else
            dir.add("zorp.loc", bytes);
        const e2e::PlainRun r = run({"--check", dir.path()});
        EXPECT_EQ(r.err, bytes.empty()
                             ? "quorvane: cannot read " + dir.file("zorp.loc") + ": not a regular file\n"
                             : "quorvane: " + dir.file("zorp.loc") +
                                   " is UTF-16 text, which quorvane does not read: save it as UTF-8 or CP437\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.code, 2);
    }
}

// The README's example is what the program prints for the publication it describes: three
// chapter names instead of twenty, checked from the folder above it.
TEST(Check, TheReadmesExampleIsWhatTheProgramPrints) {
    std::ifstream readme(std::string(QUORVANE_SOURCE_DIR) + "/README.md");
    std::string line, shown;
    bool in_example = false;
    while (std::getline(readme, line)) {
        if (line == "    $ cd ~/pubs && quorvane --check my-book") {
            in_example = true;
        } else if (in_example) {
            if (line.rfind("    ", 0) != 0) break;
            shown += line.substr(4) + "\n";
        }
    }
    ASSERT_TRUE(in_example) << "the README has no example of the checker";
    TempDir pubs;
    mkdir(pubs.file("my-book").c_str(), 0755);
    pubs.add("my-book/zorp.loc",
             "T\r\n\r\n\r\n\r\n\r\n\r\n\r\nOne\r\nTwo\r\nThree\r\none.txt\r\ntwo.txt\r\nthree.txt\r\n");
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) pubs.add(std::string("my-book/") + name, "text\n");
    const e2e::PlainRun r = run({"--check", "my-book"}, pubs.path());
    EXPECT_EQ(r.out, shown);
    EXPECT_EQ(r.code, 1);
}

}  // namespace
