// The line reader: line ends, capacities, Ctrl-Z, the last line, empty files, blocks;
// the halt report; opening rules.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/byte_scan.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_device.h"
#include "text/textfile.h"

using namespace platform;
using namespace text;
using namespace testing_platform;

namespace {

std::vector<std::string> read_all(TestDevice& dev, const std::string& bytes, int cap) {
    dev.add_file("f.txt", bytes);
    TextFile f{};
    bind(f, "f.txt");
    open_for_reading(f);
    EXPECT_EQ(result_code(), 0);
    std::vector<std::string> lines;
    std::vector<char> buf(static_cast<size_t>(cap) + 1);
    while (!at_end(f)) lines.emplace_back(buf.data(), static_cast<size_t>(read_line(f, buf.data(), cap)));
    close(f);
    return lines;
}

TEST(LineReader, LineEndsCapacitiesAndTheEnd) {
    using V = std::vector<std::string>;
    struct Case {
        std::string bytes;
        int cap;
        V lines;
    };
    std::vector<Case> cases = {
        {"", 80, V{}},
        {"a\rb\nc\r\nd", 80, V{"a", "b", "c", "d"}},
        {"a\r\rb", 80, V{"a", "", "b"}},
        {"a\n\rb", 80, V{"a", "", "b"}},  // LF then CR is two line ends
        {"one\r\n", 80, V{"one"}},
        {"last line without end", 80, V{"last line without end"}},
        {"abcdefgh\nxy\n", 3, V{"abc", "xy"}},
        {"ab\x1a"
         "cd\nef",
         80, V{"ab"}},
        {"\x1a"
         "hidden",
         80, V{}},
        {std::string("a\0b\n", 4), 80, V{std::string("a\0b", 3)}},
        {"\n\n", 80, V{"", ""}},
        // A byte of CP437 decides the encoding at the first read: every line is then CP437's.
        {"\n\xb0\n", 80, V{"", "\xb0"}},
        {"\xb0\n\na\r\n\r\nb\rc\n\rd\x1a"
         "e\n",
         80, V{"\xb0", "", "a", "", "b", "c", "", "d"}},
        {"\xb0\xb1\xb2\xb3\r\nxy\n", 2, V{"\xb0\xb1", "xy"}},
        {"\xb0" + std::string(99, 'a') + "\nb\n", 120, V{"\xb0" + std::string(99, 'a'), "b"}},
    };
    for (auto& c : cases) {
        TestDevice dev;
        reset_system(dev);
        EXPECT_EQ(read_all(dev, c.bytes, c.cap), c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST(LineReader, LinesAcrossBlockBoundaries) {
    // Lines of every length around the block size, and a CR LF split between two blocks.
    std::string bytes;
    std::vector<std::string> expect;
    for (int i = 0; i < 3000; ++i) {
        std::string line(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
        bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
        expect.push_back(line.substr(0, 80));
    }
    bytes.insert(0, std::string(128 * 1024 - 1, 'x') + "\r\n");
    expect.insert(expect.begin(), std::string(80, 'x'));
    TestDevice dev;
    reset_system(dev);
    EXPECT_EQ(read_all(dev, bytes, 80), expect);
}

// Lines cut and given CR LF by blocks are the lines read one at a time, cut and given
// CR LF: every kind of line end, control codes, long lines, Ctrl-Z, lines and line ends
// across block boundaries, and output rooms that end calls at any line.
TEST(LineReader, CutLinesAsReadLineByLine) {
    std::mt19937 rng(7);
    TestDevice dev;
    reset_system(dev);
    static const char* const ends[] = {"\r\n", "\n", "\r", "\n\r", "\x1a"};
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        const size_t size = round % 3 == 0 ? 300000 : rng() % 3000;
        while (bytes.size() < size) {
            std::string line(rng() % 4 == 0 ? rng() % 200 : rng() % 70, 'a');
            for (auto& c : line) c = static_cast<char>(rng() % 8 == 0 ? 1 + rng() % 31 : 'a' + rng() % 26);
            bytes += line + ends[rng() % 40 == 0 ? 4 : rng() % 4];
        }
        if (round % 3 == 0) bytes.replace(128 * 1024 - 1 - rng() % 3, 2, rng() % 2 ? "\r\n" : "y\r");
        std::string expect;
        for (const auto& line : read_all(dev, bytes, 70)) expect += line + "\r\n";
        TextFile f{};
        bind(f, "f.txt");
        open_for_reading(f);
        std::string got;
        std::vector<char> out(72 + rng() % 400);
        for (size_t n; (n = read_cut_lines(f, 70, out.data(), out.size())) > 0;) got.append(out.data(), n);
        close(f);
        ASSERT_EQ(got, expect) << "round " << round;
    }
}

TEST(LineReader, ReadPastTheEndGivesEmptyLinesWithoutError) {
    TestDevice dev;
    reset_system(dev);
    dev.add_file("f.txt", "x");
    TextFile f{};
    bind(f, "f.txt");
    open_for_reading(f);
    ShortString<10> s{};
    read_line(f, s);
    EXPECT_EQ(s, "x");
    EXPECT_TRUE(at_end(f));
    read_line(f, s);
    skip_line(f);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(result_code(), 0);
}

TEST(LineReader, TellAndSeekReturnToALine) {
    TestDevice dev;
    reset_system(dev);
    dev.add_file("f.txt", "one\r\ntwo\nthree\n");
    TextFile f{};
    bind(f, "f.txt");
    open_for_reading(f);
    skip_line(f);
    uint64_t at_two = tell(f);
    ShortString<80> s{};
    read_line(f, s);
    read_line(f, s);
    EXPECT_EQ(s, "three");
    ASSERT_TRUE(seek_to(f, at_two));
    read_line(f, s);
    EXPECT_EQ(s, "two");
}

TEST(LineReader, Utf8FilesAreDecodedWhateverTheReadsAndSeeks) {
    // A byte-order mark, then characters of two and three bytes placed so that some of
    // them are cut by the block's end; the first line also comes back after a seek to the start.
    std::string bytes =
        "\xEF\xBB\xBF"
        "caf\xC3\xA9\r\n";
    std::vector<std::string> expect = {"caf\xC3\xA9"};
    for (int i = 0; bytes.size() < 300 * 1024; ++i) {
        const std::string line = std::string(static_cast<size_t>(i % 53), 'a') + "\xE2\x95\x90\xC3\xBC";
        bytes += line + "\n";
        expect.push_back(line);
    }
    // Without the mark, the first multi-byte character far into the first block still decides.
    const std::string late = std::string(60000, ' ') + "\r\nCaf\xC3\xA9";
    for (size_t short_reads : {size_t{0}, size_t{1}, size_t{4093}}) {
        SCOPED_TRACE(short_reads);
        TestDevice dev;
        reset_system(dev);
        dev.disk.faults.short_reads = short_reads;
        EXPECT_EQ(read_all(dev, bytes, 80), expect);
        EXPECT_EQ(read_all(dev, late, 80),
                  (std::vector<std::string>{std::string(60000, ' ').substr(0, 80), "Caf\xC3\xA9"}));
        TextFile f{};
        bind(f, "f.txt");
        dev.add_file("f.txt", bytes);
        open_for_reading(f);
        ShortString<80> s{};
        skip_line(f);
        read_line(f, s);
        ASSERT_TRUE(seek_to(f, 0));
        read_line(f, s);
        EXPECT_EQ(s, "caf\xC3\xA9");
        EXPECT_EQ(encoding_of(f), Encoding::kUtf8);
        // File names are read as their bytes.
        ASSERT_TRUE(seek_to(f, tell(f)));
        read_line_bytes(f, s);
        EXPECT_EQ(s, "\xE2\x95\x90\xC3\xBC");
    }
}

TEST(LineReader, ASeekIntoUnreadBytesDecidesTheEncodingFromTheStart) {
    // The mark makes the file UTF-8 although a stray byte past it is no UTF-8: a seek to
    // that byte before anything was read must not let the stray byte decide.
    const std::string bytes = std::string("\xEF\xBB\xBF") + "one\n" + std::string(40000, 'a') + "\n\xFFtwo\n";
    const uint64_t stray = bytes.size() - 5;
    struct Case {
        int fail_seek;  // the Nth seek is refused; the first is the one to the start
        bool moves;     // whether seek_to succeeds
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.fail_seek);
        TestDevice dev;
        reset_system(dev);
        dev.add_file("f.txt", bytes);
        dev.disk.faults.fail_seek = c.fail_seek;
        TextFile f{};
        bind(f, "f.txt");
        open_for_reading(f);
        ShortString<80> s{};
        EXPECT_EQ(seek_to(f, stray), c.moves);
        ASSERT_FALSE(at_end(f));
        EXPECT_EQ(tell(f), c.moves ? stray : 3u);
        read_line(f, s);
        EXPECT_EQ(s, c.moves ? "\xE2\x96\xA0two" : "one");
        EXPECT_EQ(encoding_of(f), Encoding::kUtf8);
        if (c.fail_seek == 0) {
            ASSERT_TRUE(seek_to(f, 0));
            EXPECT_FALSE(at_end(f));
            EXPECT_EQ(tell(f), 3u);
        }
        EXPECT_EQ(result_code(), 0);
    }
}

TEST(LineReader, TheEncodingIsDecidedByTheFirstByteThatTellsThemApart) {
    // Reads of 4093 bytes: the first gives plain ASCII only, so its lines are shown before
    // the encoding is known; the line that the second read continues holds the first
    // byte that tells, and is read on in the encoding that byte decides.
    const std::string head = std::string(4049, '.') + "\n" + std::string(50, 'b');
    struct Case {
        std::string tail;
        std::string cells;
    };
    for (const Case& c : {Case{"\xC3\xA9\tz\n", std::string(50, 'b') + "\xC3\xA9     z"},
                          Case{"\x82\tz\n", std::string(50, 'b') + "\x82\tz"}}) {
        TestDevice dev;
        reset_system(dev);
        dev.disk.faults.short_reads = 4093;
        EXPECT_EQ(read_all(dev, head + c.tail, 80), (std::vector<std::string>{std::string(80, '.'), c.cells}));
    }
}

// Each group is kLineGroup bytes and the byte after it; every counting way the processor
// has must give the same count, lane and word edges included.
TEST(LineCount, EveryWayCountsTheSameEnds) {
    constexpr size_t kGroup = kLineGroup;
    auto group = [](std::string bytes, char after = 'x') {
        bytes.resize(kGroup, 'x');
        return bytes + after;
    };
    struct Case {
        std::string name, bytes;
        int64_t ends;
    };
    const std::vector<Case> cases = {
        {"nothing", group(""), 0},
        {"all LF", std::string(kGroup, '\n') + "x", 256},
        {"all CR", std::string(kGroup, '\r') + "x", 256},
        {"all CR LF", group([] {
             std::string s;
             for (size_t i = 0; i < kGroup / 2; ++i) s += "\r\n";
             return s;
         }()),
         128},
        {"LF CR pairs: only the last CR is lone", group([] {
             std::string s;
             for (size_t i = 0; i < kGroup / 2; ++i) s += "\n\r";
             return s;
         }()),
         129},
        {"last CR before an LF", std::string(kGroup - 1, 'x') + "\r\n", 0},
        {"last CR before a letter", std::string(kGroup - 1, 'x') + "\ry", 1},
        {"CR LF across lanes", std::string(15, 'x') + "\r\n" + std::string(kGroup - 17, 'x') + "x", 1},
        {"Ctrl-Z first", group("\x1a\n"), -1},
        {"Ctrl-Z last", std::string(kGroup - 1, '\n') + "\x1a" + "x", -1},
        {"Ctrl-Z just after", std::string(kGroup, '\n') + "\x1a", 256},
    };
    ASSERT_FALSE(platform::byte_scan_ways().empty());
    for (const auto& way : platform::byte_scan_ways())
        for (const auto& c : cases) {
            ASSERT_EQ(c.bytes.size(), kGroup + 1) << c.name;
            EXPECT_EQ(way.count_ends(c.bytes.data()), c.ends) << way.name << ": " << c.name;
            // By LFs alone: the same where the group holds no CR or Ctrl-Z, otherwise -1.
            const bool plain = c.bytes.find_first_of("\r\x1a") >= kGroup;
            EXPECT_EQ(way.count_lf(c.bytes.data()), plain ? c.ends : -1) << way.name << " (LF): " << c.name;
        }
}

// A run of kLfRun bytes is counted by its LFs in one sum, so lanes reach their most: all
// LFs, a CR or a Ctrl-Z at either end, and random lines.
TEST(LineCount, EveryWayCountsALongRunOfLfs) {
    std::mt19937 rng(11);
    std::string random_lines(kLfRun, 'x');
    for (auto& c : random_lines) c = rng() % 5 ? 'a' : '\n';
    const int64_t random_ends = std::count(random_lines.begin(), random_lines.end(), '\n');
    struct Case {
        const char* name;
        std::string bytes;
        int64_t ends;
    };
    const std::vector<Case> cases = {
        {"all LF", std::string(kLfRun, '\n'), static_cast<int64_t>(kLfRun)},
        {"CR last", std::string(kLfRun - 1, '\n') + "\r", -1},
        {"Ctrl-Z first", "\x1a" + std::string(kLfRun - 1, '\n'), -1},
        {"random lines", random_lines, random_ends},
    };
    for (const auto& way : platform::byte_scan_ways())
        for (const auto& c : cases) EXPECT_EQ(way.count_lf_run(c.bytes.data()), c.ends) << way.name << ": " << c.name;
}

TEST(HaltReport, Format) {
    EXPECT_EQ(halt_report(100, 0x0001001A), "Runtime error 100 at 0001:001A.\n");
    EXPECT_EQ(halt_report(2, 0xBEEF0000), "Runtime error 002 at BEEF:0000.\n");
}

// Only the 26 ASCII letters change; code page 437's accented letters (a umlaut 0x84 and
// its capital 0x8E) and everything else stay as they are.
TEST(Upcase, OnlyAToZ) {
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int c = 0; c < 256; ++c) {
        const size_t at = lower.find(static_cast<char>(c));
        const int want = at == std::string::npos ? c : static_cast<uint8_t>(upper[at]);
        EXPECT_EQ(upcase(static_cast<uint8_t>(c)), want) << c;
    }
    EXPECT_EQ(upcase(0x84), 0x84);
    EXPECT_EQ(upcase('`'), '`');
    EXPECT_EQ(upcase('{'), '{');
    EXPECT_EQ(upcase('@'), '@');
}

class DirectoryOpen : public ::testing::Test {
protected:
    test_support::TempDir tmp{"quorvane-open"};
    std::string dir = tmp.path();
    void write(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
    std::string first_line(const std::string& name, int& err) {
        auto r = open_in_directory(dir, name, err);
        if (!r) return "<none>";
        char buf[64];
        long n = r->read(buf, sizeof buf);
        return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
    }
};

TEST_F(DirectoryOpen, CaseIsIgnoredButAnExactMatchWins) {
    write("Chapter.TXT", "mixed");
    write("readme", "lower");
    write("README", "upper");
    int err = 0;
    EXPECT_EQ(first_line("chapter.txt", err), "mixed");
    EXPECT_EQ(err, 0);
    EXPECT_EQ(first_line("README", err), "upper");
    EXPECT_EQ(first_line("readme", err), "lower");
}

TEST_F(DirectoryOpen, OnlyRegularFilesOfTheDirectoryOpen) {
    mkdir((dir + "/sub").c_str(), 0755);
    write("sub/inner", "x");
    mkfifo((dir + "/pipe").c_str(), 0644);
    symlink("/dev/null", (dir + "/dev").c_str());
    for (std::string name : {"", "sub", "sub/inner", "pipe", "dev", "missing", "../etc"}) {
        int err = 0;
        EXPECT_EQ(first_line(name, err), "<none>") << name;
        EXPECT_NE(err, 0) << name;
    }
}

}  // namespace
