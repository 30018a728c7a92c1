// Printing: the confirmation box and one printer job with every line of the chapter, read
// through a view of its own of the file opened when the chapter was chosen, so that the
// line window and INFILE are left as they stand.
#include <cstring>
#include <deque>
#include <string>

#include "commands/commands.h"
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "platform/reader_view.h"
#include "text/cut_lines.h"
#include "viewer/window/main_state.h"
#include "viewer/window/window.h"

namespace commands {

using namespace platform;
using namespace text;
using menumake::MENUMAKE;
using viewer::MAIN;

namespace {

// Chapters can be far larger than memory; the job is fed in blocks of this size.
constexpr size_t kChunk = 64 * 1024;

// Reads a whole key: an extended key's scan code is taken too, so it cannot act later.
uint8_t read_whole_key() {
    uint8_t k = READKEY();
    if (k == key::EXTENDED) READKEY();
    return k;
}

// A reader of the chapter of its own, on the file the viewer reads: a chapter deleted or
// replaced since it was chosen prints as it is shown. The result code is kept as it was:
// chapter reads elsewhere leave theirs unchecked, and the print's must not mix with them.
struct SecondReader {
    TextFile file{};
    int saved_result;
    SecondReader() : saved_result(IO.result) {
        IO.result = 0;
        bind(file, MAIN.INFILE.name);
        if (MAIN.INFILE.in_memory) {
            // An ANSI-art chapter prints its picture's characters, read as the viewer reads them.
            file.in_memory = MAIN.INFILE.in_memory;
            open_for_reading(file);
        } else if (MAIN.INFILE.reader) {
            open_on(file, std::make_unique<ReaderView>(*MAIN.INFILE.reader));
        } else {
            IO.result = kErrNotOpen;
        }
    }
    ~SecondReader() {
        close(file);
        IO.result = saved_result;
    }
};

// Sends the chapter to the printer. Returns "" when the printer accepted the job (or an
// empty chapter needed none), otherwise what to tell the reader.
std::string print_chapter() {
    SecondReader chapter;
    // The end test reads the first block, so a chapter that opens but cannot be read
    // is caught here too.
    const bool empty = at_end(chapter.file);
    if (result_code() != 0) return "Printing failed: the chapter file can no longer be read.";
    // An empty chapter is no job at all: the printer would only feed a blank sheet.
    if (empty) return std::string();
    Printer& printer = device().printer();
    std::string problem = printer.begin_job();
    if (!problem.empty()) return problem;
    if (encoding_of(chapter.file) == Encoding::kUtf8) {
        // A UTF-8 chapter is sent in UTF-8, its own encoding, cut at the same number of
        // characters as a CP437 line is of bytes.
        std::string out;
        out.reserve(kChunk + 4 * MAIN.TEMPSTR.capacity + 2);
        while (!at_end(chapter.file)) {
            read_line_text(chapter.file, out, MAIN.TEMPSTR.capacity);
            out.push_back('\r');
            out.push_back('\n');
            if (out.size() >= kChunk) {
                printer.write(out.data(), out.size());
                out.clear();
            }
        }
        if (!out.empty()) printer.write(out.data(), out.size());
    } else {
        // A CP437 chapter's lines are cut and given their CR LF while whole blocks are
        // copied into the job; a long one's by several threads.
        std::string tail;  // the job's last bytes, which hold its last line
        auto send = [&](const char* bytes, size_t n) {
            printer.write(bytes, n);
            const size_t keep = MAIN.TEMPSTR.capacity + 2;
            if (n >= keep) {
                tail.assign(bytes + n - keep, keep);
            } else {
                tail.append(bytes, n);
                if (tail.size() > keep) tail.erase(0, tail.size() - keep);
            }
        };
        if (!cut_lines_shared(chapter.file, MAIN.TEMPSTR.capacity, cut_plan(), send)) {
            std::string out(kChunk, '\0');
            size_t n = 0;
            while ((n = read_cut_lines(chapter.file, MAIN.TEMPSTR.capacity, out.data(), out.size())) > 0)
                send(out.data(), n);
        }
        // TEMPSTR is left holding the last line read, as reading line by line leaves it.
        if (tail.size() >= 2) {
            size_t from = tail.size() - 2;
            while (from > 0 && tail[from - 1] != '\n') --from;
            MAIN.TEMPSTR.len = static_cast<uint8_t>(tail.size() - 2 - from);
            std::memcpy(MAIN.TEMPSTR.s, tail.data() + from, MAIN.TEMPSTR.len);
        }
    }
    // A read error ends the file early; the lines before it are in the job already.
    const bool read_failed = result_code() != 0;
    problem = printer.finish_job();
    if (!problem.empty()) return problem;
    if (read_failed) return "Printed in part: the chapter could not be read to its end.";
    return std::string();
}

// Shows why the print failed on the status line over the reader's screen until a key.
void report_failure(const std::string& problem) {
    viewer::DOSOMETHING();
    // At most 79 characters, so that the one-row window does not scroll: the longest
    // hint that fits goes behind the message, which is cut only when none does.
    std::string text = " " + problem;
    std::string_view tail = " Any key.";
    for (std::string_view t : {"  Press any key.", " Press any key."})
        if (text.size() + t.size() <= 79) {
            tail = t;
            break;
        }
    if (text.size() + tail.size() > 79) text.resize(79 - tail.size());
    text += tail;
    TEXTCOLOR(MENUMAKE.WINTEXT);
    TEXTBACKGROUND(MENUMAKE.WINBACK);
    WINDOW(1, 25, 80, 25);
    CLRSCR();
    write_text(text);
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
    WINDOW(1, 1, 80, 24);
    music::SOUNDDOWN();
    // Keys typed while the chapter was sent are the viewer's, as after a print that
    // succeeds; the message waits for a key typed after it, or it would be gone at once.
    const std::deque<char32_t> typed = take_typed_keys();
    MENUMAKE.U = read_whole_key();
    put_back_keys(typed);
    viewer::MENUBAR();
    CLRSCR();
}

}  // namespace

void PRINTIT() {
    music::SOUNDUP();
    CLRSCR();
    menumake::WHOLEBOX(10, 5, 60, 4);
    menumake::TEXTWINDOW(10, 5, 60, 4);
    menumake::CENTERTEXT(1, "You have selected the Print option (<P>.");
    menumake::CENTERTEXT(2, "Do you want a paper copy?");
    menumake::CENTERTEXT(3, "If printer is ready, on line and has enough paper,");
    menumake::CENTERTEXT(4, "press <Y>. Press <N> to abort.");
    MENUMAKE.U = upcase(read_whole_key());
    if (MENUMAKE.U != 'Y') {
        TEXTCOLOR(MENUMAKE.MAINTEXT);
        TEXTBACKGROUND(MENUMAKE.MAINBACK);
        WINDOW(1, 1, 80, 24);
        CLRSCR();
        music::SOUNDDOWN();
        return;
    }
    WINDOW(1, 1, 80, 24);
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
    CLRSCR();
    show_before_work();  // the box gone and the viewing area empty while the chapter is sent
    const std::string problem = print_chapter();
    if (!problem.empty()) report_failure(problem);
}

}  // namespace commands
