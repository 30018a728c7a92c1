// Reading the publication index zorp.loc and turning its chapter names into menu entries.
#include <type_traits>

#include "menumake/menumake.h"
#include "music/music.h"
#include "shell/index_file.h"
#include "shell/shell_internal.h"
#include "viewer/window/main_state.h"

namespace shell {

using namespace platform;
using namespace text;
using menumake::MENUMAKE;
using viewer::MAIN;

namespace {

// Program places named in the run-time error report.
constexpr uint32_t kPlaceTitles = 0x00000120;
constexpr uint32_t kPlaceSwitches = 0x0000015A;
constexpr uint32_t kPlaceNames = 0x000001B4;
constexpr uint32_t kPlaceFiles = 0x00000203;

// Pads s to width w cells; when centring, of d missing blanks (d + 1) / 2 go behind, d / 2
// in front.
template <int N>
void pad_to(ShortString<N>& s, int w, bool centre, bool utf8) {
    const int d = w - menumake::text_width(s.view(), utf8);
    if (d <= 0) return;
    std::string padded(static_cast<size_t>(centre ? d / 2 : 0), ' ');
    padded.append(s.view());
    padded.append(static_cast<size_t>(d - (centre ? d / 2 : 0)), ' ');
    s = padded;
}

static_assert(std::remove_reference_t<decltype(viewer::MainState::FILENAME[0])>::capacity == kMaxFileName);

}  // namespace

void read_index(TextFile& f, IndexLines& out, void (*after_read)(IndexPart)) {
    out.lines_present = 0;
    auto line = [&](ShortString<255>& into, IndexPart part) {
        if (!at_end(f)) ++out.lines_present;
        // File names are matched by their bytes; titles and names are decoded like chapters.
        if (part == IndexPart::kFiles)
            read_line_bytes(f, into);
        else
            read_line(f, into);
        after_read(part);
    };
    for (auto& title : out.titles) line(title, IndexPart::kTitles);
    line(out.sound, IndexPart::kSwitches);
    line(out.centre, IndexPart::kSwitches);
    out.chapters = 0;
    for (auto& name : out.names) {
        line(name, IndexPart::kNames);
        if (!name.empty()) ++out.chapters;
    }
    for (int k = 0; k < out.chapters; ++k) line(out.files[k], IndexPart::kFiles);
}

void GETCFG() {
    MAIN.CC = 1;
    MAIN.MAXLENGTH = 4;
    MAIN.FILENAME[1] = kIndexName;
    CHECKFILE();
    // A failed read ends the program at once, so nothing read after it is ever used.
    IndexLines index{};
    read_index(MAIN.INFILE, index, [](IndexPart part) {
        constexpr uint32_t places[] = {kPlaceTitles, kPlaceSwitches, kPlaceNames, kPlaceFiles};
        io_check(places[static_cast<int>(part)]);
    });
    // A UTF-8 index's lines are their shown text, whose cuts and widths count cells.
    const bool utf8 = encoding_of(MAIN.INFILE) == Encoding::kUtf8;
    MAIN.index_utf8 = MENUMAKE.entries_utf8 = utf8;
    for (int k = 1; k <= 5; ++k) MAIN.TITLESTR[k] = menumake::cut_to_width(index.titles[k - 1].view(), kMaxTitle, utf8);
    MAIN.TITLELENGTH = MAIN.MAXLENGTH;
    for (int k = 1; k <= 5; ++k) {
        const int w = menumake::text_width(MAIN.TITLESTR[k].view(), utf8);
        if (w > MAIN.TITLELENGTH) MAIN.TITLELENGTH = static_cast<uint8_t>(w);
    }
    for (int k = 1; k <= 5; ++k) pad_to(MAIN.TITLESTR[k], MAIN.TITLELENGTH, true, utf8);

    if (index.sound == kNoSound) music::MUSIC.MUSICON = false;
    MAIN.CENTER = index.centre == kCenter;

    MAIN.TOTAL = 0;
    for (const auto& name : index.names) {
        if (name.empty()) continue;
        ++MAIN.TOTAL;
        auto& entry = MENUMAKE.MENUSTR[MAIN.TOTAL];
        entry = menumake::cut_to_width(name.view(), kMaxChapterName, utf8);
        const int w = menumake::text_width(entry.view(), utf8);
        if (w > MAIN.MAXLENGTH) MAIN.MAXLENGTH = static_cast<uint8_t>(w);
    }
    for (int k = 1; k <= MAIN.TOTAL; ++k) MAIN.FILENAME[k] = index.files[k - 1].view();
    close(MAIN.INFILE);
}

void ADDCFG() {
    ++MAIN.TOTAL;
    MENUMAKE.MENUSTR[MAIN.TOTAL] = "QUIT";
    const uint8_t n = MAIN.TOTAL;
    for (MAIN.TOTAL = 1; MAIN.TOTAL <= n; ++MAIN.TOTAL) {
        auto& entry = MENUMAKE.MENUSTR[MAIN.TOTAL];
        std::string framed(1, ' ');
        framed.append(entry.view());
        framed.push_back(' ');
        entry = framed;  // kept to the entry's capacity
        LENGTHEN();
    }
    MAIN.TOTAL = n;
}

void LENGTHEN() { pad_to(MENUMAKE.MENUSTR[MAIN.TOTAL], MAIN.MAXLENGTH + 2, MAIN.CENTER, MENUMAKE.entries_utf8); }

}  // namespace shell
