// Publications for tests: the text of an index, chapters of numbered lines, and the same
// written into a folder of real files. Plain strings only, so every kind of test uses it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace publication {

// The status line's help text in the viewer, and its notice while a chapter loads.
constexpr const char* kHelpText = "     Use arrows & Page keys. Press <F1> for Help & Options. <Esc> to Quit. ";
constexpr const char* kLoadingText = "                      Loading file, please wait one moment";
// The file of the one chapter of index_file.
constexpr const char* kChapterFile = "chap.txt";

// An index as its lines stand in the file: five title lines, the sound switch, the
// centring switch, twenty chapter names, then one file name per chapter.
struct Index {
    std::vector<std::string> titles;  // up to five; missing ones are empty lines
    std::string sound;                // "no sound" silences the cues; anything else leaves them on
    std::string centre;               // "center" centres the titles
    std::vector<std::string> names;   // up to twenty chapter names; missing ones are empty lines
    std::vector<std::string> files;   // the chapters' files, in the order of the names
    std::string eol = "\n";           // each line's end
};

inline std::string index_text(Index index) {
    index.titles.resize(5);
    index.names.resize(20);
    std::string out;
    for (const auto& t : index.titles) out += t + index.eol;
    out += index.sound + index.eol + index.centre + index.eol;
    for (const auto& n : index.names) out += n + index.eol;
    for (const auto& f : index.files) out += f + index.eol;
    return out;
}

// The index of a publication "Viewer" with the one chapter "Chapter" in chap.txt.
inline std::string index_file(bool sound = true) {
    return index_text({{"Viewer"}, sound ? "" : "no sound", "", {"Chapter"}, {kChapterFile}});
}

// "Line 7": the lines of numbered_chapter.
inline std::string line_text(int64_t n) { return "Line " + std::to_string(n); }

// Lines "Line 1" to "Line count", each ended by CR LF.
inline std::string numbered_chapter(int64_t count) {
    std::string out;
    out.reserve(static_cast<size_t>(count) * 12);
    for (int64_t n = 1; n <= count; ++n) out += line_text(n) + "\r\n";
    return out;
}

// "Line 0007" and so on, padded to width with dots when width is given.
inline std::string numbered_line(int n, size_t width = 0) {
    char text[16];
    std::snprintf(text, sizeof text, "Line %04d", n);
    std::string s = text;
    if (s.size() < width) s.resize(width, '.');
    return s;
}

inline std::vector<std::string> numbered_lines(int count, size_t width = 0) {
    std::vector<std::string> v;
    for (int n = 1; n <= count; ++n) v.push_back(numbered_line(n, width));
    return v;
}

// The lines as a chapter file: each ended by CR LF.
inline std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// Writes index_file and its chapter into dir, a folder of real files.
inline void write_files(const std::string& dir, const std::string& chapter, bool sound = true) {
    std::ofstream(dir + "/zorp.loc", std::ios::binary) << index_file(sound);
    std::ofstream(dir + "/" + kChapterFile, std::ios::binary) << chapter;
}

}  // namespace publication
