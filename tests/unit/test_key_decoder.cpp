// Key decoding: terminal byte sequences to PC keys, the Esc timer, sequences split over
// several reads, UTF-8 and Latin-1 characters, the break and suspend bytes, the terminal's
// reports and strings that are no keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_decoder.h"

namespace {

using platform::Key;
using platform::KeyDecoder;
using platform::KeyEvent;

KeyEvent K(uint8_t ch) { return {KeyEvent::KEY, Key{ch, 0}}; }
KeyEvent X(uint8_t scan) { return {KeyEvent::KEY, Key{0, scan}}; }
// A character CP437 has no code for: the substitute's code with the character itself.
KeyEvent U(char32_t u) { return {KeyEvent::KEY, Key{254, 0, u}}; }
const KeyEvent kBreak{KeyEvent::BREAK, Key{}};
const KeyEvent kSuspend{KeyEvent::SUSPEND, Key{}};

// All bytes in one read, then long enough a pause to settle anything held back.
std::vector<KeyEvent> decode(const std::string& bytes, bool utf8 = true) {
    KeyDecoder d(utf8);
    std::vector<KeyEvent> out;
    // feed and tick append to the same vector, so keys settled at once come first and those
    // released by the pause follow. With "\x1b\x1b", for example, feed gives nothing and tick
    // gives both Esc keys.
    d.feed(bytes, 1000, out);
    d.tick(2000, out);
    return out;
}

// One row of a table: the keys are the complete expected result in order, so an empty list demands
// that the bytes produce no event. A string literal with a zero byte would be cut short there,
// which is why the Ctrl-Space row builds its string by length.
struct Case {
    const char* what;
    std::string bytes;
    std::vector<KeyEvent> keys;
};

TEST(KeyDecoder, SequencesOfEveryTerminalBecomePcKeys) {
    const std::vector<Case> cases = {
        // Cursor keys: normal (CSI) and application (SS3) mode.
        {"up csi", "\x1b[A", {X(72)}},
        {"up ss3", "\x1bOA", {X(72)}},
        {"down csi", "\x1b[B", {X(80)}},
        {"down ss3", "\x1bOB", {X(80)}},
        {"right", "\x1b[C", {X(77)}},
        {"left", "\x1bOD", {X(75)}},
        {"home xterm", "\x1b[H", {X(71)}},
        {"home ss3", "\x1bOH", {X(71)}},
        {"home vt220", "\x1b[1~", {X(71)}},
        {"home rxvt", "\x1b[7~", {X(71)}},
        {"end xterm", "\x1b[F", {X(79)}},
        {"end ss3", "\x1bOF", {X(79)}},
        {"end vt220", "\x1b[4~", {X(79)}},
        {"end rxvt", "\x1b[8~", {X(79)}},
        {"pgup", "\x1b[5~", {X(73)}},
        {"pgdn", "\x1b[6~", {X(81)}},
        // Function keys: xterm, vt220/rxvt, Linux console.
        {"f1 ss3", "\x1bOP", {X(59)}},
        {"f1 rxvt", "\x1b[11~", {X(59)}},
        {"f1 linux", "\x1b[[A", {X(59)}},
        {"f2 ss3", "\x1bOQ", {X(60)}},
        {"f2 rxvt", "\x1b[12~", {X(60)}},
        {"f3 ss3", "\x1bOR", {X(61)}},
        {"f3 linux", "\x1b[[C", {X(61)}},
        {"f4 rxvt", "\x1b[14~", {X(62)}},
        {"f4 ss3", "\x1bOS", {X(62)}},
        {"f5", "\x1b[15~", {X(63)}},
        {"f5 linux", "\x1b[[E", {X(63)}},
        {"f6", "\x1b[17~", {X(64)}},
        {"f7", "\x1b[18~", {X(65)}},
        {"f8", "\x1b[19~", {X(66)}},
        {"f9", "\x1b[20~", {X(67)}},
        {"f10", "\x1b[21~", {X(68)}},
        // Modifiers: xterm parameters, old SS3 form, rxvt's Esc prefix and suffixes.
        {"alt f1 xterm", "\x1b[1;3P", {X(104)}},
        {"alt f1 old", "\x1bO3P", {X(104)}},
        {"alt f1 ss3 1;3", "\x1bO1;3P", {X(104)}},
        {"alt f1 rxvt", "\x1b\x1b[11~", {X(104)}},
        {"alt f1 esc ss3", "\x1b\x1bOP", {X(104)}},
        {"alt f9 xterm", "\x1b[20;3~", {X(112)}},
        {"alt f9 rxvt", "\x1b\x1b[20~", {X(112)}},
        {"meta f9", "\x1b[20;9~", {X(112)}},
        {"ctrl up", "\x1b[1;5A", {X(141)}},
        {"ctrl up rxvt", "\x1bOa", {X(141)}},
        {"shift down", "\x1b[1;2B", {X(80)}},
        {"shift up rxvt", "\x1b[a", {X(72)}},
        {"ctrl f1 rxvt", "\x1b[11^", {X(94)}},
        {"shift f3 rxvt", "\x1b[25~", {X(86)}},
        {"shift f2 rxvt", "\x1b[12$", {X(85)}},
        {"ctrl pgdn", "\x1b[6;5~", {X(118)}},
        {"alt+ctrl: alt wins", "\x1b[1;7P", {X(104)}},
        {"shift tab", "\x1b[Z", {X(15)}},
        // Keypad in application mode.
        {"keypad enter", "\x1bOM", {K(13)}},
        {"keypad 7", "\x1bOw", {K('7')}},
        {"keypad minus", "\x1bOm", {K('-')}},
        // Characters reported with modifiers (kitty, modifyOtherKeys).
        {"csi u ctrl a", "\x1b[97;5u", {K(1)}},
        {"other keys ctrl k", "\x1b[27;5;107~", {K(11)}},
        {"csi u esc", "\x1b[27u", {K(27)}},
        // Alt with a letter or a digit is the PC's Alt key code.
        {"alt x", "\x1bx", {X(45)}},
        {"alt X", "\x1bX", {X(45)}},
        {"alt q", "\x1bq", {X(16)}},
        {"alt m", "\x1bm", {X(50)}},
        {"alt 1",
         "\x1b"
         "1",
         {X(120)}},
        {"alt 0",
         "\x1b"
         "0",
         {X(129)}},
        // Plain bytes.
        {"letters", "aZ~", {K('a'), K('Z'), K('~')}},
        {"enter cr", "\r", {K(13)}},
        {"ctrl j is not enter", "\n", {K(10)}},
        {"ctrl j reported", "\x1b[106;5u", {K(10)}},
        {"backspace del", "\x7f", {K(8)}},
        {"backspace bs", "\b", {K(8)}},
        {"tab", "\t", {K(9)}},
        {"ctrl letters", "\x01\x03\x0b\x11\x13\x18", {K(1), K(3), K(11), K(17), K(19), K(24)}},
        {"ctrl space", std::string(1, '\0'), {}},
        {"break", "\x1c", {kBreak}},
        {"suspend", "\x1a", {kSuspend}},
        // Several keys in one read, and keys right after a sequence.
        {"two sequences", "\x1b[A\x1bOB", {X(72), X(80)}},
        {"sequence then char", "\x1b[6~q", {X(81), K('q')}},
        {"esc esc then key", "\x1b\x1bq", {K(27), X(16)}},
        {"esc then enter", "\x1b\r", {K(27), K(13)}},
        // Sequences that are no key are dropped whole, nothing of them shows as text.
        {"device attributes", "\x1b[?1;2c", {}},
        {"focus in", "\x1b[I", {}},
        {"cursor report", "\x1b[12;40R", {}},
        {"sgr mouse", "\x1b[<0;3;4M", {}},
        {"unknown tilde", "\x1b[99~", {}},
        {"intermediate", "\x1b[1 q", {}},
        {"linux unknown", "\x1b[[Z", {}},
        {"unknown then key", "\x1b[I\x1b[A", {X(72)}},
        {"control byte breaks a sequence", "\x1b[1\r", {K(13)}},
        {"break inside a sequence", "\x1b[1;\x1c", {kBreak}},
        {"mode report", "\x1b[?2004;2$y", {}},
        {"ansi mode report", "\x1b[4;2$y", {}},
        // A terminal's strings are swallowed whole, to BEL or ST: a colour report's g is
        // no Home key.
        {"colour report", "\x1b]11;rgb:0000/0000/0000\x1b\\", {}},
        {"title ended by bel", "\x1b]0;a title\a", {}},
        {"dcs", "\x1bP1$r0m\x1b\\", {}},
        {"apc", "\x1b_Ga=q;OK\x1b\\", {}},
        {"pm", "\x1b^private\x1b\\", {}},
        {"sos", "\x1bXstring\x1b\\", {}},
        {"keys after a string", "\x1b]11;rgb:0/0/0\agq", {K('g'), K('q')}},
        {"a sequence cuts a string", "\x1b]11;rgb\x1b[A", {X(72)}},
        {"strings back to back", "\x1b]1;x\a\x1bP0\x1b\\\x1bOB", {X(80)}},
        // Their introducers alone are Alt keys, typed.
        {"alt shift p", "\x1bP", {X(25)}},
        {"alt shift x", "\x1bX", {X(45)}},
        {"alt ]", "\x1b]", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.what;
}

// Characters CP437 has come as their codes, as ever; all others as themselves, so that
// text typed in any script reaches the program whole.
TEST(KeyDecoder, Utf8CharactersBecomeTheirCodePage437CodesOrThemselves) {
    const std::vector<Case> cases = {
        {"e acute", "\xc3\xa9", {K(130)}},
        {"box line", "\xe2\x94\x82", {K(179)}},
        {"double corner", "\xe2\x95\x94", {K(201)}},
        {"full block", "\xe2\x96\x88", {K(219)}},
        {"sharp s and beta alike", "\xc3\x9f\xce\xb2", {K(225), K(225)}},
        {"a glyph of a control code is no control key", "\xe2\x98\xba\xe2\x99\xaa", {U(U'\u263A'), U(U'\u266A')}},
        {"the house glyph is no Delete", "\xe2\x8c\x82", {U(U'\u2302')}},
        {"euro", "\xe2\x82\xac", {U(U'\u20AC')}},
        {"Cyrillic", "\xd0\x9f\xd1\x80\xd0\xb8", {U(U'\u041F'), U(U'\u0440'), U(U'\u0438')}},
        {"Greek beyond CP437", "\xce\xbb\xcf\x82", {U(U'\u03BB'), U(U'\u03C2')}},
        {"Polish", "\xc5\xba\xc5\x82", {U(U'\u017A'), U(U'\u0142')}},
        {"Chinese", "\xe4\xb8\xad\xe6\x96\x87", {U(U'\u4E2D'), U(U'\u6587')}},
        {"a letter and a combining mark", "e\xcc\x81", {K('e'), U(U'\u0301')}},
        {"four-byte emoji", "\xf0\x9f\x98\x80", {U(U'\U0001F600')}},
        {"a C1 control is no key", "\xc2\x85", {}},
        {"reported by its code point", "\x1b[1076u\x1b[27;1;233~", {U(U'\u0434'), K(130)}},
        {"invalid lead",
         "\xff"
         "a",
         {K('a')}},
        {"broken sequence",
         "\xc3"
         "a",
         {K('a')}},
        {"stray continuation",
         "\x80"
         "b",
         {K('b')}},
        {"overlong slash", "\xc0\xaf", {}},
        {"surrogate", "\xed\xa0\x80", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.what;
}

TEST(KeyDecoder, WithoutUtf8HighBytesAreLatin1) {
    EXPECT_EQ(decode("\xe9\xc7\xbe", false), (std::vector<KeyEvent>{K(130), K(128), U(U'\u00BE')}));
    EXPECT_EQ(decode("\x85", false), std::vector<KeyEvent>{});  // a C1 control
}

TEST(KeyDecoder, LoneEscIsTheEscKeyOnlyAfterItsWait) {
    KeyDecoder d;
    std::vector<KeyEvent> out;
    d.feed("\x1b", 100, out);
    EXPECT_TRUE(out.empty());
    // The deadline is an absolute time on the clock passed to feed, so a caller can tell how long
    // it may wait for input before it must call tick.
    EXPECT_EQ(d.deadline(), 100 + KeyDecoder::kEscWaitMs);
    d.tick(100 + KeyDecoder::kEscWaitMs - 1, out);
    EXPECT_TRUE(out.empty());
    // The limit is inclusive: one millisecond earlier the Esc is still held, at the deadline
    // itself it is released.
    d.tick(100 + KeyDecoder::kEscWaitMs, out);
    EXPECT_EQ(out, std::vector<KeyEvent>{K(27)});
    // The largest value means that nothing is held back and no tick is needed.
    EXPECT_EQ(d.deadline(), UINT64_MAX);
}

TEST(KeyDecoder, BytesAfterTheWaitDoNotJoinTheEsc) {
    KeyDecoder d;
    std::vector<KeyEvent> out;
    d.feed("\x1b", 0, out);
    // Joined to the Esc, this x would be Alt-X, X(45). The test relies on kEscWaitMs being at most
    // 30 here and more than 10 in the second half.
    d.feed("x", 30, out);  // no tick in between: feeding settles the Esc first
    EXPECT_EQ(out, (std::vector<KeyEvent>{K(27), K('x')}));

    out.clear();
    d.feed("\x1b", 100, out);
    d.feed("[A", 110, out);  // within the wait: one key
    EXPECT_EQ(out, std::vector<KeyEvent>{X(72)});
}

TEST(KeyDecoder, EscTwiceAloneIsTwoEscKeys) {
    KeyDecoder d;
    std::vector<KeyEvent> out;
    // Two Esc bytes may be the start of an Alt key in rxvt's form, such as "\x1b\x1b[11~", so
    // neither can be reported yet.
    d.feed("\x1b\x1b", 0, out);
    EXPECT_TRUE(out.empty());
    // One tick must release both; letting go of just the first would leave the second hanging
    // until more input or another tick.
    d.tick(KeyDecoder::kEscWaitMs, out);
    EXPECT_EQ(out, (std::vector<KeyEvent>{K(27), K(27)}));
}

TEST(KeyDecoder, SequencesSplitOverReadsAreJoined) {
    // Three ways to cut the same Ctrl-Up sequence, including right after the Esc and in the middle
    // of its parameters.
    const std::vector<std::vector<std::string>> splits = {
        {"\x1b", "[", "1", ";", "5", "A"},
        {"\x1b[", "1;5A"},
        {"\x1b[1;", "5A"},
    };
    for (const auto& parts : splits) {
        KeyDecoder d;
        std::vector<KeyEvent> out;
        uint64_t t = 0;
        for (const std::string& p : parts) {
            d.feed(p, t, out);
            // The wait has to start anew with each part. The six-part split lasts five of these
            // steps, longer than one wait, so a limit counted from the first Esc would break the
            // key apart.
            t += KeyDecoder::kEscWaitMs - 5;  // each part within the wait of the one before
        }
        EXPECT_EQ(out, std::vector<KeyEvent>{X(141)}) << parts.size() << " parts";
    }

    // A UTF-8 character is held across reads as well: E2 95 9A is the code point 0x255A, code 200,
    // and nothing may appear before its third byte.
    KeyDecoder d;
    std::vector<KeyEvent> out;
    d.feed("\xe2", 0, out);
    d.feed("\x95", 1, out);
    EXPECT_TRUE(out.empty());
    d.feed("\x9a", 2, out);
    EXPECT_EQ(out, std::vector<KeyEvent>{K(200)});
}

TEST(KeyDecoder, AStringSplitOverReadsIsSwallowedAndOneThatNeverEndsIsGivenUp) {
    {
        KeyDecoder d;
        std::vector<KeyEvent> out;
        uint64_t t = 0;
        // The last cut falls inside the terminator, between Esc and the backslash. The Esc must
        // stay part of the string across the gap, or an Esc key would come out before g.
        for (const std::string part : {"\x1b]", "11;rgb:ff", "ff/0000/00", "00\x1b", "\\g"}) {
            d.feed(part, t, out);
            // Each gap is one millisecond short of the string wait, while the whole string takes
            // longer than it, so each part must renew the deadline.
            t += KeyDecoder::kStringWaitMs - 1;
        }
        EXPECT_EQ(out, std::vector<KeyEvent>{K('g')});
    }
    {
        // The end never comes: after the wait the keys typed next are keys again.
        KeyDecoder d;
        std::vector<KeyEvent> out;
        d.feed("\x1b]11;rgb:ff", 0, out);
        EXPECT_EQ(d.deadline(), KeyDecoder::kStringWaitMs);
        // Giving up drops the collected bytes without an event. Were the string still open, g and
        // q would be swallowed as more of its text.
        d.tick(KeyDecoder::kStringWaitMs, out);
        d.feed("gq", KeyDecoder::kStringWaitMs + 1, out);
        EXPECT_EQ(out, (std::vector<KeyEvent>{K('g'), K('q')}));
        EXPECT_EQ(d.deadline(), UINT64_MAX);
    }
    // Nor does a string past the length bound hold the keyboard.
    const std::string longest = std::string(KeyDecoder::kMaxStringBytes, 'x');
    // Exactly kMaxStringBytes of text still count as a string, so the BEL ends it and g is the
    // first key.
    EXPECT_EQ(decode("\x1b]" + longest + "\ag"), std::vector<KeyEvent>{K('g')});
    // One byte more breaks the bound: that last x goes with the abandoned string and typing
    // resumes at g, without any BEL.
    EXPECT_EQ(decode("\x1b]" + longest + "xg"), std::vector<KeyEvent>{K('g')});
}

// A sequence that runs on past any key's length (a hostile paste of parameter bytes) is held
// back no further: its rest is passed over to its final byte, and the keys after it come.
TEST(KeyDecoder, ASequenceTooLongForAKeyIsPassedOverWithoutBeingHeld) {
    const std::string body(KeyDecoder::kMaxSequenceBytes * 64, ';');
    const std::vector<Case> cases = {
        {"its final byte ends it", "\x1b[" + body + "Aq", {K('q')}},
        {"Alt before it", "\x1b\x1b[" + body + "~q", {K('q')}},
        {"SS3", "\x1bO" + body + "Pq", {K('q')}},
        {"a control byte ends it and is read", "\x1b[" + body + "\rq", {K(13), K('q')}},
        {"a key's sequence after it", "\x1b[" + body + "m\x1b[A", {X(72)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.keys) << c.what << ", whole";
        // In reads of a terminal's size, the held bytes checked after each.
        KeyDecoder d;
        std::vector<KeyEvent> out;
        for (size_t at = 0; at < c.bytes.size(); at += 100) {
            d.feed(c.bytes.substr(at, 100), 1, out);
            EXPECT_LE(d.held_bytes(), KeyDecoder::kMaxSequenceBytes) << c.what << " at " << at;
        }
        d.tick(1000, out);
        EXPECT_EQ(out, c.keys) << c.what;
        EXPECT_EQ(d.deadline(), UINT64_MAX) << c.what;
    }
    // A key's sequence just within the length is a key; one byte longer it is none,
    // whole or in pieces.
    const std::string up = "\x1b[" + std::string(KeyDecoder::kMaxSequenceBytes - 6, '0') + "1;1A";
    ASSERT_EQ(up.size(), KeyDecoder::kMaxSequenceBytes);
    EXPECT_EQ(decode(up + "q"), (std::vector<KeyEvent>{X(72), K('q')}));
    const std::string longer = "\x1b[0" + up.substr(2);
    for (size_t piece : {longer.size(), size_t{1}, size_t{7}}) {
        KeyDecoder d;
        std::vector<KeyEvent> out;
        for (size_t at = 0; at < longer.size(); at += piece) d.feed(longer.substr(at, piece), 1, out);
        d.feed("q", 1, out);
        EXPECT_EQ(out, std::vector<KeyEvent>{K('q')}) << "in pieces of " << piece;
    }
    // Its end lost: after the wait, what is typed is keys again.
    KeyDecoder d;
    std::vector<KeyEvent> out;
    d.feed("\x1b[" + body, 0, out);
    EXPECT_EQ(d.deadline(), KeyDecoder::kEscWaitMs);
    d.tick(KeyDecoder::kEscWaitMs, out);
    d.feed("1;q", KeyDecoder::kEscWaitMs + 1, out);
    EXPECT_EQ(out, (std::vector<KeyEvent>{K('1'), K(';'), K('q')}));
    EXPECT_EQ(d.deadline(), UINT64_MAX);
}

// A bracketed paste is its printable characters between two marks: no control code in it
// acts, no sequence in it is a key, only the closing sequence ends it.
TEST(KeyDecoder, ABracketedPasteIsTextBetweenItsMarks) {
    const KeyEvent P{KeyEvent::KEY, platform::kPasteBegin}, E{KeyEvent::KEY, platform::kPasteEnd};
    const std::vector<Case> cases = {
        {"plain", "\x1b[200~abc\x1b[201~", {P, K('a'), K('b'), K('c'), E}},
        {"empty", "\x1b[200~\x1b[201~", {P, E}},
        {"keys after it", "\x1b[200~x\x1b[201~\x1b[Aq", {P, K('x'), E, X(72), K('q')}},
        {"controls and sequences inside",
         "\x1b[200~a\r\n\t\x1b[Ab\x1c\x1a\x7f\x1b[201~",
         {P, K('a'), K('['), K('A'), K('b'), E}},
        {"utf-8 inside",
         "\x1b[200~caf\xc3\xa9 \xe2\x94\x80\x1b[201~",
         {P, K('c'), K('a'), K('f'), K(130), K(' '), K(196), E}},
        {"a string's introducer inside", "\x1b[200~\x1b]0;t\a\x1b[201~", {P, K(']'), K('0'), K(';'), K('t'), E}},
        {"its end lost", "\x1b[200~ab", {P, K('a'), K('b'), E}},
        {"end cut short", "\x1b[200~ab\x1b[20", {P, K('a'), K('b'), E}},
        {"a modified 200 is no paste", "\x1b[200;5~q", {K('q')}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.what;

    // Its marks and its end split over reads: the opening within a sequence's wait, the
    // text and the end within a string's.
    KeyDecoder d;
    std::vector<KeyEvent> out;
    uint64_t t = 0;
    for (const std::string part : {"\x1b[20", "0~a", "b\x1b", "[201", "~c"}) {
        d.feed(part, t, out);
        t += t == 0 ? 1 : KeyDecoder::kStringWaitMs - 1;
    }
    EXPECT_EQ(out, (std::vector<KeyEvent>{P, K('a'), K('b'), E, K('c')}));
    EXPECT_EQ(d.deadline(), UINT64_MAX);
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedAfterTheWait) {
    // These stop at different stages: after the introducer, within parameters, behind an Alt
    // prefix, in the Linux console form and inside a UTF-8 character.
    const std::vector<std::string> starts = {"\x1b[", "\x1b[1;", "\x1b\x1b[", "\x1b[[", "\xe2\x94"};
    for (const std::string& s : starts) {
        KeyDecoder d;
        std::vector<KeyEvent> out;
        d.feed(s, 0, out);
        d.tick(KeyDecoder::kEscWaitMs, out);
        EXPECT_TRUE(out.empty()) << s.size();
        // The choice of A matters: after "\x1b[" or "\x1b[1;" it would complete cursor up, so
        // getting the plain letter shows that the held bytes are gone.
        d.feed("A", 100, out);
        EXPECT_EQ(out, std::vector<KeyEvent>{K('A')}) << s.size();
        EXPECT_EQ(d.deadline(), UINT64_MAX);
    }
}

}  // namespace
