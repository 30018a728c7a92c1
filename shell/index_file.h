// The shape of the publication index zorp.loc and the one reading of it that the program
// and the publication checker share, so that both take the same lines for the same things.
#pragma once

#include <string_view>

#include "platform/short_string.h"
#include "text/textfile.h"

namespace shell {

constexpr std::string_view kIndexName = "zorp.loc";
constexpr int kTitleLines = 5;
constexpr int kSoundLine = 6;   // "no sound" turns the sound cues off
constexpr int kCentreLine = 7;  // "center" centres the menu entries
constexpr int kNameLines = 20;
constexpr int kFirstNameLine = 8;
constexpr int kFirstFileLine = kFirstNameLine + kNameLines;  // then one per chapter
constexpr std::string_view kNoSound = "no sound";
constexpr std::string_view kCenter = "center";

// What of a line counts: longer titles, chapter names and file names are cut.
constexpr int kMaxTitle = 34;
constexpr int kMaxChapterName = 35;
constexpr int kMaxFileName = 12;

// The parts of the index, for the check that follows each line read.
enum class IndexPart { kTitles, kSwitches, kNames, kFiles };

// The index's lines as read, each its first 255 characters (more than any part keeps).
struct IndexLines {
    platform::ShortString<255> titles[kTitleLines];
    platform::ShortString<255> sound, centre;
    platform::ShortString<255> names[kNameLines];  // empty ones included
    platform::ShortString<255> files[kNameLines];  // one per non-empty name, in order
    int chapters;                                  // non-empty names
    int lines_present;                             // lines read that the file holds, not read as empty past its end
};

// Reads the index from f, open at its start: five titles, the two switch lines, twenty
// chapter-name lines, then one file-name line per non-empty name. after_read runs after
// each line read. f stays open at the line after the last file name.
void read_index(text::TextFile& f, IndexLines& out, void (*after_read)(IndexPart));

}  // namespace shell
