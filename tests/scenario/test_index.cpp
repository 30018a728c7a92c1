// Reading the publication index: titles, switches, chapter names, file names, padding.
#include <gtest/gtest.h>
#include <unistd.h>

#include "menumake/menumake.h"
#include "music/music.h"
#include "tests/support/publication.h"
#include "tests/support/screen_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_device.h"
#include "viewer/window/main_state.h"

using namespace testing_platform;
using menumake::MENUMAKE;
using music::MUSIC;
using viewer::MAIN;

namespace {

// A bare LF ends each line, the last one too. The caller lays out the index line by line, with
// none of the filling that index_of gives.
std::string lines(const std::vector<std::string>& ls) {
    std::string out;
    for (auto& l : ls) out += l + "\n";
    return out;
}

// An index with the twenty chapter-name lines filled up with empty ones.
std::string index_of(std::vector<std::string> titles, std::string sound, std::string centre,
                     std::vector<std::string> names, std::vector<std::string> files) {
    return publication::index_text({titles, sound, centre, names, files});
}

// Runs start-up up to the first wait in the chapter menu.
void start(TestDevice& dev, const std::string& index) {
    // No key is queued, so the run stops at the menu's first wait, which run_program reports as
    // -1. What the index set stays in the globals MAIN, MENUMAKE and MUSIC, and the next start
    // overwrites it, so check before starting again.
    dev.add_file("zorp.loc", index);
    EXPECT_EQ(run_program(dev), -1);
}

// Entries count from 1 and come back with their padding. QUIT follows the last chapter, so it is
// entry MAIN.TOTAL.
std::string entry(int k) { return MENUMAKE.MENUSTR[k].str(); }

// Without any text the widths still have a floor: titles are four blanks, and QUIT sets the entry
// width with its own four letters plus a blank on each side.
TEST(IndexFile, EmptyFileOrOneEmptyLine) {
    for (std::string bytes : {std::string(), std::string("\r\n")}) {
        TestDevice dev;
        start(dev, bytes);
        EXPECT_EQ(MAIN.TITLELENGTH, 4);
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(MAIN.TITLESTR[k].str(), "    ");
        EXPECT_TRUE(MUSIC.MUSICON);
        EXPECT_FALSE(MAIN.CENTER);
        EXPECT_EQ(MAIN.TOTAL, 1);
        EXPECT_EQ(entry(1), " QUIT ");
        EXPECT_FALSE(dev.tones.empty());  // the start-up sweep played
    }
}

// Empty name lines use up no file name: Beta stands on the fifth name line yet pairs with b.txt.
// Alpha, the longest name, makes every entry 5 + 2 = 7 characters wide.
TEST(IndexFile, EmptyNameLinesCloseUpAndFileNamesPairInOrder) {
    TestDevice dev;
    start(dev, index_of({"T"}, "", "", {"", "Alpha", "", "", "Beta", "   "}, {"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(MAIN.TOTAL, 4);
    EXPECT_EQ(entry(1), " Alpha ");
    EXPECT_EQ(entry(2), " Beta  ");
    EXPECT_EQ(entry(3), "       ");  // a name of blanks is an entry of its own
    EXPECT_EQ(entry(4), " QUIT  ");
    EXPECT_EQ(MAIN.FILENAME[1].str(), "a.txt");
    EXPECT_EQ(MAIN.FILENAME[2].str(), "b.txt");
    EXPECT_EQ(MAIN.FILENAME[3].str(), "c.txt");
}

TEST(IndexFile, ShortNameListSwallowsTheFileNameLines) {
    // Two names and no filling lines: the file-name lines are read as chapter names too.
    TestDevice dev;
    // The seven empty lines are the five titles and two switches, so One is the first name line.
    // The four lines from there all become names, which with QUIT makes 5 entries and leaves
    // nothing to read as file names.
    start(dev, lines({"", "", "", "", "", "", "", "One", "Two", "one.txt", "two.txt"}));
    EXPECT_EQ(MAIN.TOTAL, 5);
    EXPECT_EQ(entry(3), " one.txt ");
    EXPECT_EQ(MAIN.FILENAME[1].str(), "");
    EXPECT_EQ(MAIN.FILENAME[4].str(), "");
}

// A switch counts only as the exact lower-case text on its own line: a capital, a trailing blank,
// or the right word on the other switch's line leaves the default, which is sound on and no
// centring.
TEST(IndexFile, Switches) {
    struct Case {
        std::string line6, line7;
        bool sound, centre;
    };
    for (Case c : {Case{"no sound", "center", false, true}, Case{"No sound", "center ", true, false},
                   Case{"no sound ", "Center", true, false}, Case{"", "no sound", true, false},
                   Case{"center", "center", true, true}}) {
        TestDevice dev;
        start(dev, index_of({}, c.line6, c.line7, {}, {}));
        EXPECT_EQ(MUSIC.MUSICON, c.sound) << c.line6;
        EXPECT_EQ(MAIN.CENTER, c.centre) << c.line7;
        EXPECT_EQ(dev.tones.empty(), !c.sound);
    }
}

// The longest title sets the common width, after the cut to 34. For abcde that leaves 34 - 5 = 29
// blanks, 14 before and 15 behind; at width 10 it leaves 5, split 2 and 3.
TEST(IndexFile, TitlesAreCutAndCentredWithTheOddBlankBehind) {
    TestDevice dev;
    start(dev, index_of({"abcde", "0123456789", std::string(40, 'x'), "", "abcdef"}, "", "", {}, {}));
    EXPECT_EQ(MAIN.TITLELENGTH, 34);
    EXPECT_EQ(MAIN.TITLESTR[3].str(), std::string(34, 'x'));
    EXPECT_EQ(MAIN.TITLESTR[1].str(), std::string(14, ' ') + "abcde" + std::string(15, ' '));
    EXPECT_EQ(MAIN.TITLESTR[4].str(), std::string(34, ' '));

    TestDevice dev2;
    start(dev2, index_of({"abcde", "0123456789"}, "", "", {}, {}));
    EXPECT_EQ(MAIN.TITLELENGTH, 10);
    EXPECT_EQ(MAIN.TITLESTR[1].str(), "  abcde   ");
}

TEST(IndexFile, EntryWidthsLeftAndCentred) {
    std::string n5 = "abcde", n14(14, 'n'), n15(15, 'm');
    struct Case {
        bool centre;
        std::string e5, quit, e14, e15;
    };
    // Each entry is 15 + 2 = 17 wide. Centred, QUIT has 11 spare blanks, 5 before and 6 behind,
    // and the border blanks make that 6 and 7. The 14-letter name has one spare blank, which goes
    // behind, so it looks the same in both modes.
    for (Case c : {Case{false, " " + n5 + std::string(11, ' '), " QUIT" + std::string(12, ' '), " " + n14 + "  ",
                        " " + n15 + " "},
                   Case{true, std::string(6, ' ') + n5 + std::string(6, ' '),
                        std::string(6, ' ') + "QUIT" + std::string(7, ' '), " " + n14 + "  ", " " + n15 + " "}}) {
        TestDevice dev;
        start(dev, index_of({}, "", c.centre ? "center" : "", {n5, n14, n15}, {"a", "b", "c"}));
        EXPECT_EQ(MAIN.MAXLENGTH, 15);
        EXPECT_EQ(entry(1), c.e5);
        EXPECT_EQ(entry(2), c.e14);
        EXPECT_EQ(entry(3), c.e15);
        EXPECT_EQ(entry(4), c.quit);
    }
}

// A name is cut to 35 characters before the border blanks are added, giving a 37-wide entry; a
// file name is cut to 12 and gets no padding.
TEST(IndexFile, LongNamesAndFileNamesAreCut) {
    TestDevice dev;
    start(dev, index_of({}, "", "", {std::string(50, 'L')}, {"abcdefghijklmno"}));
    EXPECT_EQ(MAIN.MAXLENGTH, 35);
    EXPECT_EQ(entry(1), " " + std::string(35, 'L') + " ");
    EXPECT_EQ(MAIN.FILENAME[1].str(), "abcdefghijkl");
}

TEST(IndexFile, AnyBytesAreReadWithoutHarm) {
    std::string binary;
    // The multiplier is odd, so any 256 successive bytes take every value once, line ends and
    // control codes included.
    for (int i = 0; i < 5000; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xff));
    std::string nul_lines(3000, '\0');
    for (size_t i = 50; i < nul_lines.size(); i += 50) nul_lines[i] = '\n';
    for (const std::string& bytes :
         {binary, nul_lines, std::string(10 * 1024 * 1024, 'y'), std::string(100000, '\n')}) {
        TestDevice dev;
        start(dev, bytes);
        EXPECT_GE(MAIN.TOTAL, 1);
        // At most twenty name lines plus QUIT.
        EXPECT_LE(MAIN.TOTAL, 21);
        EXPECT_LE(MAIN.MAXLENGTH, 35);
    }
}

}  // namespace

namespace {

TEST(IndexFile, AReadFailureHaltsWithTheReportAndNothingElse) {
    test_support::TempDir dir("quorvane-halt");
    // Reading this regular file fails with an input/output error at its first byte.
    ASSERT_EQ(symlink("/proc/self/mem", dir.file("ZORP.LOC").c_str()), 0);
    TestDevice dev;
    dev.dir = dir.path();
    // The program ends by itself here instead of waiting in the menu, so start, which expects -1,
    // would not do.
    const ProgramEnd end = run_to_end(dev);
    EXPECT_EQ(end.code, 100);
    EXPECT_EQ(end.text, "Runtime error 100 at 0000:0120.\n");
    EXPECT_TRUE(dev.tones.empty());  // no closing sweep
    EXPECT_EQ(dev.presents, 0u);     // and no cleared screen
}

}  // namespace

namespace {

// Wherever a read error strikes the index the program halts before the menu, and the
// report's address tells which of its four reads failed.
TEST(IndexFile, AReadErrorAnywhereInTheIndexHaltsNamingItsPlace) {
    // Titles at bytes 0-22, the two switches at 23 and 24, names from 25, files from 51.
    const std::string index = index_of({"Title one", "Title two"}, "", "", {"One", "Two"}, {"one.txt", "two.txt"});
    // Names take 8 bytes for One and Two with their line ends, then 18 empty lines: 25 + 26 = 51.
    // If the layout shifted, the byte positions below would strike other sections, so the test
    // stops here.
    ASSERT_EQ(index.substr(50, 2), "\no");
    struct Case {
        FileFaults faults;
        const char* report;
    };
    const auto at = [](int64_t byte) { return FileFaults{.only = "ZORP.LOC", .error_at_byte = byte}; };
    // Byte 23 directly follows the titles and must not be blamed on them: lines complete before
    // the bad byte still read well. Byte 30 lies inside Two and byte 55 inside one.txt.
    for (const Case& c :
         {Case{{.only = "ZORP.LOC", .fail_read = 1}, "Runtime error 100 at 0000:0120.\n"},
          Case{at(0), "Runtime error 100 at 0000:0120.\n"}, Case{at(5), "Runtime error 100 at 0000:0120.\n"},
          Case{at(23), "Runtime error 100 at 0000:015A.\n"}, Case{at(30), "Runtime error 100 at 0000:01B4.\n"},
          Case{at(55), "Runtime error 100 at 0000:0203.\n"}}) {
        SCOPED_TRACE(c.faults.error_at_byte);
        TestDevice dev;
        dev.add_file("zorp.loc", index);
        dev.disk.faults = c.faults;
        const ProgramEnd end = run_to_end(dev);
        EXPECT_EQ(end.code, 100);
        EXPECT_EQ(end.text, c.report);
        EXPECT_TRUE(dev.tones.empty());
        EXPECT_EQ(dev.presents, 0u);
    }
}

}  // namespace

namespace {

// A read that fails only after the last line the index uses is no failure of its reading:
// those lines were all read whole, so the menu comes. Deciding the index's encoding may
// read on past them, and must not turn that read's failure into a halt.
TEST(IndexFile, AReadErrorPastTheLinesItUsesLeavesTheMenu) {
    struct Case {
        std::string index;
        int64_t error_at;
    };
    const auto index_with = [](const std::string& eol) {
        return publication::index_text({{"Title"}, "", "", {"One", "Two"}, {"one.txt", "two.txt"}, eol});
    };
    const std::string lf = index_with("\n"), crlf = index_with("\r\n"), more = lf + "unused\r\nlines\r\n";
    for (const Case& c : {Case{lf, static_cast<int64_t>(lf.size())}, Case{crlf, static_cast<int64_t>(crlf.size())},
                          Case{more, static_cast<int64_t>(lf.size())}, Case{more, static_cast<int64_t>(more.size())}}) {
        SCOPED_TRACE(testing::Message() << c.index.size() << " bytes, the error at " << c.error_at);
        TestDevice dev;
        dev.add_file("zorp.loc", c.index);
        dev.disk.faults = FileFaults{.only = "ZORP.LOC", .error_at_byte = c.error_at};
        EXPECT_EQ(run_program(dev), -1);  // waiting in the chapter menu
        EXPECT_EQ(MAIN.TOTAL, 3);
        EXPECT_EQ(MAIN.FILENAME[2].str(), "two.txt");
        std::string screen;
        for (int row = 1; row <= 25; ++row) screen += row_text(dev.shown, row);
        EXPECT_NE(screen.find(" Title "), std::string::npos);
        EXPECT_NE(screen.find(" QUIT "), std::string::npos);
    }
}

}  // namespace
