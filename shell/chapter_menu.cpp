// The chapter menu screen, opening a chapter (or reporting that it cannot be read) and
// handing it to the viewer.
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "platform/shown_text.h"
#include "shell/command_line.h"
#include "shell/main_program.h"
#include "shell/shell_internal.h"
#include "viewer/viewer.h"
#include "viewer/window/main_state.h"
#include "viewer/window/window.h"

namespace shell {

using namespace platform;
using namespace text;
using menumake::MENUMAKE;
using viewer::MAIN;

namespace {

constexpr uint32_t kPlaceMenuBox = 0x0002004C;
constexpr uint32_t kPlaceMenuTitles = 0x000200E1;

void put(int x, int y, std::string_view text) {
    GOTOXY(x, y);
    write_text(text);
    io_check(kPlaceMenuBox);
}

// Draws 37 characters: a corner, 35 middles and a corner. From column 3 the right corner lands in
// column 39, where MAINMENU puts the side bars, so the count and that column must change together.
void put_run(int x, int y, uint8_t left, uint8_t middle, uint8_t right) {
    GOTOXY(x, y);
    write_text(left);
    for (int i = 0; i < 35; ++i) write_text(middle);
    write_text(right);
    io_check(kPlaceMenuBox);
}

const std::string_view kBar = "\xBA";

// Art larger than this shows its first screen as soon as the rows of it are drawn, and is
// drawn on while the reader looks at it; a smaller piece is drawn whole first, in under a
// millisecond.
constexpr uint64_t kDrawnWholeFirst = 256 * 1024;
// The viewing area's rows: a large piece is first drawn until its cursor has left them.
constexpr int64_t kFirstScreenRows = 24;
// The pieces of the file read for the first screen, and for the rest.
constexpr size_t kFirstPieceBytes = 16 * 1024;
constexpr size_t kPieceBytes = 64 * 1024;

// An ANSI-art chapter is drawn now: INFILE then reads the picture's rows as the chapter's
// lines, and the screen takes its iCE colours. A large piece's first screen is shown from
// its first piece of the file, under the loading message, and the rest is read and drawn
// between looks at the keyboard; a key typed meanwhile is acted on once the picture is
// whole, and the viewer's first repaint shows the whole picture's rows. A read that fails
// keeps the picture of what was read before it.
void open_art_chapter() {
    viewer::line_window.art.reset();
    if (viewer::line_window.ansi_as_text || !MAIN.INFILE.reader) return;
    Reader& reader = *MAIN.INFILE.reader;
    Sauce sauce;
    if (judge_art_file(reader, MAIN.INFILE.name, false, sauce) != ArtVerdict::kArt) return;
    const uint64_t size = reader.size();
    auto drawing = std::make_shared<ArtDrawing>(sauce, size);
    bool more = reader.seek(0);
    if (more && size > kDrawnWholeFirst) {
        // The first screen's rows come from small pieces; the rest is read in larger ones,
        // each between two looks for a key.
        while (more && !drawing->draw_rows(kFirstScreenRows)) more = drawing->read_piece(reader, kFirstPieceBytes);
        const ArtCanvas& first = drawing->so_far();
        set_bright_backgrounds(first.ice_colours);
        viewer::show_first_picture(std::shared_ptr<const ArtCanvas>(drawing, &first));
        while (more && !key_waiting()) {
            more = drawing->read_piece(reader, kPieceBytes);
            drawing->draw_rows(kMaxArtRows);
        }
    }
    while (more) more = drawing->read_piece(reader, kPieceBytes);
    auto canvas = std::make_shared<const ArtCanvas>(drawing->finish());
    MAIN.INFILE.in_memory = std::shared_ptr<const std::string>(canvas, &canvas->text);
    open_for_reading(MAIN.INFILE);
    set_bright_backgrounds(canvas->ice_colours);
    viewer::line_window.art = std::move(canvas);
}

}  // namespace

void MAINMENU() {
    menumake::WHOLEWINDOW();
    CLRSCR();
    put_run(3, 21, 201, 205, 187);
    for (int row = 22; row <= 23; ++row) {
        put(3, row, kBar);
        put(39, row, kBar);
    }
    put_run(3, 24, 200, 205, 188);
    put(5, 22, "Use arrow keys to select chapter,");
    put(5, 23, "  then press the [Enter] key.");

    menumake::WHOLEBOX((40 - MAIN.TITLELENGTH) / 2, 3, MAIN.TITLELENGTH, 7);
    for (int k = 1; k <= 5; ++k) {
        GOTOXY(2, k + 1);
        menumake::write_entry(MAIN.TITLESTR[k].view(), MAIN.index_utf8);
        io_check(kPlaceMenuTitles);
    }
    MAIN.PLACE = MAIN.TOTAL >= 20 ? 2 : 3;
    menumake::MENU((40 - MAIN.MAXLENGTH) / 2 + 40, MAIN.PLACE, MAIN.MAXLENGTH, MAIN.TOTAL);
    if (MENUMAKE.MC == MAIN.TOTAL) EXITPROC();
    MAIN.CC = MENUMAKE.MC;
    CHECKFILE();
    close_infile();
}

void CHECKFILE() {
    const auto& name = MAIN.FILENAME[MAIN.CC];
    bind(MAIN.INFILE, name.view());
    open_for_reading(MAIN.INFILE);
    // The name test is exact and case-sensitive, though the opening ignores case.
    const bool is_index = name == "zorp.loc";
    if (result_code() != 0) {
        menumake::WHOLEWINDOW();
        CLRSCR();
        write_text("CANNOT READ FILE: ");
        write_line(shown_cells(name.view()));  // a control code in the name would act, not show
        write_line();
        write_line("Perhaps it is missing or misplaced.");
        if (!is_index) {
            write_line("Press any key to return to menu.");
            write_line();
            READKEY();
            MENUMAKE.U = key::NONE;
            CLRSCR();
            return;
        }
        TEXTCOLOR(15);
        TEXTBACKGROUND(0);
        CLRSCR();
        write_line();
        write_line("Cannot find file ZORP.LOC, which is essential.");
        write_line("Press any key to return to DOS");
        MENUMAKE.U = READKEY();
        // The program could not do its work: a script that started it must be able to tell.
        shell_state.exit_code = kExitFailure;
        EXITPROC();
    }
    if (!is_index) {
        MAIN.FIRSTTIME = true;
        open_art_chapter();
        FIRSTINFO();
        set_bright_backgrounds(false);
        viewer::line_window.art.reset();
    }
}

void FIRSTINFO() {
    viewer::GETFIRST();
    viewer::MENUBAR();
    // The smaller of LIMIT and 24: 10 stays 10, while 24 and 300 both give 24.
    MAIN.DC = MAIN.LIMIT <= 23 ? MAIN.LIMIT : 24;
    viewer::DISPLAY();
    music::SOUNDDOWN();
}

}  // namespace shell
