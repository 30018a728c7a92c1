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
    auto& M = MAIN;
    M.CC = 1;
    M.MAXLENGTH = 4;
    M.FILENAME[1] = "zorp.loc";
    CHECKFILE();
    for (int k = 1; k <= 5; ++k) {
        read_line(M.INFILE, M.TITLESTR[k]);
        io_check(kPlaceTitles);
    }
    M.TITLELENGTH = M.MAXLENGTH;
    for (int k = 1; k <= 5; ++k)
        if (M.TITLESTR[k].length() > M.TITLELENGTH) M.TITLELENGTH = static_cast<uint8_t>(M.TITLESTR[k].length());
    for (int k = 1; k <= 5; ++k) pad_to(M.TITLESTR[k], M.TITLELENGTH, true);

    read_line(M.INFILE, M.TEMPSTR);
    io_check(kPlaceSwitches);
    if (M.TEMPSTR == "no sound") music::MUSIC.MUSICON = false;
    read_line(M.INFILE, M.TEMPSTR);
    io_check(kPlaceSwitches);
    M.CENTER = M.TEMPSTR == "center";

    M.TOTAL = 0;
    for (int k = 1; k <= 20; ++k) {
        read_line(M.INFILE, M.TEMPSTR);
        io_check(kPlaceNames);
        if (!M.TEMPSTR.empty()) {
            ++M.TOTAL;
            auto& entry = MENUMAKE.MENUSTR[M.TOTAL];
            entry = M.TEMPSTR.view().substr(0, kMaxChapterName);
            if (entry.length() > M.MAXLENGTH) M.MAXLENGTH = static_cast<uint8_t>(entry.length());
        }
    }
    for (int k = 1; k <= M.TOTAL; ++k) {
        read_line(M.INFILE, M.FILENAME[k]);
        io_check(kPlaceFiles);
    }
    close(M.INFILE);
}

void ADDCFG() {
    auto& M = MAIN;
    ++M.TOTAL;
    MENUMAKE.MENUSTR[M.TOTAL] = "QUIT";
    const uint8_t n = M.TOTAL;
    for (M.TOTAL = 1; M.TOTAL <= n; ++M.TOTAL) {
        auto& entry = MENUMAKE.MENUSTR[M.TOTAL];
        std::string framed(1, ' ');
        framed.append(entry.view());
        framed.push_back(' ');
        entry = framed;  // kept to the entry's capacity
        LENGTHEN();
    }
    M.TOTAL = n;
}

void LENGTHEN() { pad_to(MENUMAKE.MENUSTR[MAIN.TOTAL], MAIN.MAXLENGTH + 2, MAIN.CENTER); }

}  // namespace shell
