// A publication written in UTF-8 in the built program: its menu and chapter show the
// characters as written, box lines and all, and a search typed in UTF-8 finds them.
#include <gtest/gtest.h>

#include <string>

#include "expect_terminal.h"
#include "pty_terminal.h"

namespace {

using e2e::PtyTerminal;
using e2e::TempDir;

// Whether a row shows the text, which may hold any characters (rows are read in UTF-8).
bool shows(const PtyTerminal& t, const std::string& utf8) {
    for (int r = 1; r <= 25; ++r)
        if (t.row(r).find(utf8) != std::string::npos) return true;
    return false;
}

void publish(const TempDir& dir) {
    // The index as a Windows editor saves it: a byte-order mark and CR LF line ends.
    std::string index =
        "\xEF\xBB\xBF"
        "Caf\xC3\xA9 Guide\r\n\r\n\r\n\r\n\r\nno sound\r\n\r\n";
    index +=
        "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
        "e\r\n";
    for (int i = 0; i < 19; ++i) index += "\r\n";
    index += "menu.txt\r\n";
    dir.add("zorp.loc", index);
    dir.add("menu.txt",
            "Les caf\xC3\xA9s de Paris\n"
            "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97 \xC2\xBD \xC2\xA3 \xCF\x80 \xE2\x89\xA5\n"
            "Prix:\t5 \xE2\x82\xAC\n"
            "Cafe\xCC\x81 cre\xCC\x80me\n"
            "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91\n"
            "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xB9\x95 ok\n");
}

TEST(Utf8Publication, MenuAndChapterShowTheirCharactersAndSearchFindsThem) {
    TempDir dir;
    publish(dir);
    PtyTerminal t(e2e::in_dir(dir));
    ASSERT_TRUE(t.wait_until([&] { return shows(t, "Caf\xC3\xA9 Guide"); })) << t.screen_text();
    ASSERT_TRUE(shows(t,
                      "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                      "e"))
        << t.screen_text();
    t.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.wait_for_text(1, "Les caf\xC3\xA9s de Paris")) << t.screen_text();
    EXPECT_EQ(t.row(2), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97 \xC2\xBD \xC2\xA3 \xCF\x80 \xE2\x89\xA5");
    // The tab reaches column 9; the euro sign is itself; the marks stay with their letters.
    EXPECT_EQ(t.row(3), "Prix:   5 \xE2\x82\xAC");
    EXPECT_EQ(t.row(4), "Cafe\xCC\x81 cre\xCC\x80me");
    // Cyrillic one cell a letter, Chinese two: "ok" stands in columns 10 and 11.
    EXPECT_EQ(t.row(5), "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91");
    EXPECT_EQ(t.row(6), "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xB9\x95 ok");
    EXPECT_EQ(t.glyph(3, 6), 0x6587u);
    EXPECT_EQ(t.glyph(10, 6), static_cast<uint32_t>('o'));

    t.send("s");
    ASSERT_TRUE(t.wait_until([&] { return shows(t, "What are you looking for?"); })) << t.screen_text();
    t.type("CAFE");  // letter case aside, but an accent counts
    t.type("\r");
    ASSERT_TRUE(t.wait_until([&] { return t.row(25).find("Nothing found.") != std::string::npos; })) << t.screen_text();
    t.send("x");
    ASSERT_TRUE(t.wait_until([&] { return t.row(25).find("<F1>") != std::string::npos; })) << t.screen_text();
    t.send("s");
    ASSERT_TRUE(t.wait_until([&] { return shows(t, "What are you looking for?"); })) << t.screen_text();
    t.type("CR\xC3\xA8ME");
    t.type("\r");
    ASSERT_TRUE(t.wait_until([&] { return t.row(25).find("to continue search") != std::string::npos; }))
        << t.screen_text();
    EXPECT_EQ(t.row(4), "Cafe\xCC\x81 cre\xCC\x80me");
    t.send("x");
    ASSERT_TRUE(t.wait_until([&] { return t.row(25).find("<F1>") != std::string::npos; })) << t.screen_text();

    t.key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.wait_until([&] { return shows(t, "Caf\xC3\xA9 Guide"); })) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
    e2e::expect_terminal_given_back(t);
}

}  // namespace
