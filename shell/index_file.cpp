// Reading the publication index zorp.loc and turning its chapter names into menu entries.
#include "menumake/menumake.h"
#include "music/music.h"
#include "shell/main_state.h"
#include "shell/shell_internal.h"

namespace shell {

using namespace platform;
using menumake::MENUMAKE;

namespace {

// Longer chapter names are cut so that the pick-list never passes column 80.
constexpr int kMaxChapterName = 35;

// Program places named in the run-time error report.
constexpr uint32_t kPlaceTitles = 0x00000120;
constexpr uint32_t kPlaceSwitches = 0x0000015A;
constexpr uint32_t kPlaceNames = 0x000001B4;
constexpr uint32_t kPlaceFiles = 0x00000203;

// Pads s to width w; when centring, of d missing blanks (d + 1) / 2 go behind, d / 2 in front.
template <int N>
void pad_to(ShortString<N>& s, int w, bool centre) {
    while (s.length() < w) {
        s.push_back(' ');
        if (centre && s.length() < w) s.push_front(' ');
    }
}

}  // namespace

void GETCFG() {
    MAIN.CC = 1;
    MAIN.MAXLENGTH = 4;
    MAIN.FILENAME[1] = "zorp.loc";
    CHECKFILE();
    for (int k = 1; k <= 5; ++k) {
        read_line(MAIN.INFILE, MAIN.TITLESTR[k]);
        io_check(kPlaceTitles);
    }
    MAIN.TITLELENGTH = MAIN.MAXLENGTH;
    for (int k = 1; k <= 5; ++k)
        if (MAIN.TITLESTR[k].length() > MAIN.TITLELENGTH)
            MAIN.TITLELENGTH = static_cast<uint8_t>(MAIN.TITLESTR[k].length());
    for (int k = 1; k <= 5; ++k) pad_to(MAIN.TITLESTR[k], MAIN.TITLELENGTH, true);

    read_line(MAIN.INFILE, MAIN.TEMPSTR);
    io_check(kPlaceSwitches);
    if (MAIN.TEMPSTR == "no sound") music::MUSIC.MUSICON = false;
    read_line(MAIN.INFILE, MAIN.TEMPSTR);
    io_check(kPlaceSwitches);
    MAIN.CENTER = MAIN.TEMPSTR == "center";

    MAIN.TOTAL = 0;
    for (int k = 1; k <= 20; ++k) {
        read_line(MAIN.INFILE, MAIN.TEMPSTR);
        io_check(kPlaceNames);
        if (!MAIN.TEMPSTR.empty()) {
            ++MAIN.TOTAL;
            auto& entry = MENUMAKE.MENUSTR[MAIN.TOTAL];
            entry = MAIN.TEMPSTR.view().substr(0, kMaxChapterName);
            if (entry.length() > MAIN.MAXLENGTH) MAIN.MAXLENGTH = static_cast<uint8_t>(entry.length());
        }
    }
    for (int k = 1; k <= MAIN.TOTAL; ++k) {
        read_line_bytes(MAIN.INFILE, MAIN.FILENAME[k]);  // names are matched by their bytes
        io_check(kPlaceFiles);
    }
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

void LENGTHEN() { pad_to(MENUMAKE.MENUSTR[MAIN.TOTAL], MAIN.MAXLENGTH + 2, MAIN.CENTER); }

}  // namespace shell
