// The publication checker: the index read by the program's own rules, then each chapter
// file it names opened and read once, each finding told in one line.
#include "shell/publication_check.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string_view>
#include <type_traits>

#include "platform/files.h"
#include "platform/shown_text.h"
#include "shell/index_file.h"
#include "shell/main_state.h"
#include "text/line_scan.h"
#include "text/text_encoding.h"
#include "text/textfile.h"

namespace shell {

using namespace platform;
using namespace text;

namespace {

// Cells of a chapter line the viewer keeps; the rest of a longer line is cut.
constexpr int64_t kLineCells = std::remove_reference_t<decltype(MainState::THING[0])>::capacity;

std::string quoted(std::string_view s) { return std::string(1, '"').append(s).append(1, '"'); }

// Names from the index and the folder may hold any byte: findings are shown escaped.
std::string shown(std::string_view s) { return shown_text(s); }

// What the start of a file tells: the encoding the reader decodes it in.
struct StartOfFile {
    Encoding encoding;
    bool bom;  // it starts with the UTF-8 byte-order mark
};

class Checker {
public:
    explicit Checker(const std::string& dir) : dir_(dir) {}

    CheckReport run();

private:
    std::string dir_;
    CheckReport report_{};
    std::set<std::string> scanned_;  // chapter files read already, by their entry

    bool is_regular_file(const std::string& name) const {
        const std::string entry = entry_for(dir_, name);
        struct stat st;
        return !entry.empty() && ::stat((dir_ + "/" + entry).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    void say(std::string_view file, int64_t line, const std::string& message) {
        std::string text(file);
        if (line > 0) {
            text += ':';
            text += std::to_string(line);
        }
        report_.lines.push_back(shown(text + ": " + message));
    }
    StartOfFile start_of(TextFile& f);
    void check_encoding(const std::string& name, const StartOfFile& start, const LineScan* scan);
    void check_index(const IndexLines& index, int64_t total, int64_t first_unread, int64_t unread);
    void check_chapter(const std::string& chapter, std::string_view file, int64_t line);
    void scan_chapter(const std::string& entry, TextFile& f);
};

// Decides the file's encoding as the reader does, from its first 64 KB.
StartOfFile Checker::start_of(TextFile& f) {
    const Encoding encoding = encoding_of(f);
    // The first block is still in hand, from the file's start.
    const bool at_start = f.block_offset + f.block_start == 0;
    return {encoding, at_start && starts_with_bom(f.buf.get() + f.block_start, f.end - f.block_start)};
}

// A byte-order mark, and UTF-8 text in a file the reader takes as CP437: the first byte
// above 127 begins a UTF-8 sequence, but the first 64 KB did not make the file UTF-8.
void Checker::check_encoding(const std::string& name, const StartOfFile& start, const LineScan* scan) {
    if (start.bom) say(name, 1, "UTF-8 byte-order mark: the file is read as UTF-8, the mark not shown");
    if (start.encoding == Encoding::kCp437 && scan && scan->first_high_line > 0 &&
        detect_encoding(scan->first_high, static_cast<size_t>(scan->first_high_len), false) == Encoding::kUtf8)
        say(name, scan->first_high_line,
            "UTF-8 text in a file read as CP437 (its first 64 KB are not UTF-8): it shows as CP437 symbols; "
            "a byte-order mark at the start makes it UTF-8");
}

void Checker::check_index(const IndexLines& index, int64_t total, int64_t first_unread, int64_t unread) {
    const std::string idx(kIndexName);
    for (int k = 0; k < kTitleLines; ++k)
        if (index.titles[k].length() > kMaxTitle)
            say(idx, 1 + k,
                "title cut to " + std::to_string(kMaxTitle) +
                    " characters: " + quoted(index.titles[k].view().substr(0, kMaxTitle)));

    auto folded = [](std::string_view s) {
        std::string out;
        for (char c : s)
            if (c != ' ') out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        return out;
    };
    const std::string sound = folded(index.sound.view()), centre = folded(index.centre.view());
    if (index.sound != kNoSound && sound == "nosound")
        say(idx, kSoundLine,
            quoted(index.sound.view()) + " is not exactly " + quoted(kNoSound) + ": the sound stays on");
    if (sound == "center" || sound == "centre")
        say(idx, kSoundLine, quoted(index.sound.view()) + " is the sound line: the centring line is line 7");
    if (index.centre != kCenter && (centre == "center" || centre == "centre"))
        say(idx, kCentreLine,
            quoted(index.centre.view()) + " is not exactly " + quoted(kCenter) + ": the menu entries are left-aligned");
    if (centre == "nosound")
        say(idx, kCentreLine, quoted(index.centre.view()) + " is the centring line: the sound line is line 6");

    // Where the lists really are, said once when the shape is not what the author meant.
    bool shape_told = false;
    auto shape = [&] {
        if (shape_told) return;
        shape_told = true;
        std::string files = index.chapters == 0   ? "no file names"
                            : index.chapters == 1 ? "its file name from line " + std::to_string(kFirstFileLine)
                                                  : "their " + std::to_string(index.chapters) +
                                                        " file names from lines " + std::to_string(kFirstFileLine) +
                                                        "-" + std::to_string(kFirstFileLine + index.chapters - 1);
        say(idx, 0,
            std::to_string(total) + " lines; the program reads chapter names from lines " +
                std::to_string(kFirstNameLine) + "-" + std::to_string(kFirstNameLine + kNameLines - 1) + " and " +
                files);
    };

    if (index.chapters == 0) {
        shape();
        say(idx, 0, "no chapter names: the menu offers only QUIT");
    }
    int chapter = 0;
    for (int k = 0; k < kNameLines; ++k) {
        const auto& name = index.names[k];
        if (name.empty()) continue;
        const int64_t name_line = kFirstNameLine + k;
        if (name.length() > kMaxChapterName)
            say(idx, name_line,
                "chapter name cut to " + std::to_string(kMaxChapterName) +
                    " characters: " + quoted(name.view().substr(0, kMaxChapterName)));
        // The classic slip: fewer than twenty name lines, so file names are read as names.
        if (name.length() <= kMaxFileName && name.view().find(' ') == std::string_view::npos &&
            name.view().find('/') == std::string_view::npos && is_regular_file(name.str())) {
            shape();
            say(idx, name_line,
                "chapter name " + quoted(name.view()) +
                    " is a file of the publication: the twenty chapter-name lines are read first");
            ++chapter;
            continue;
        }
        const int64_t file_line = kFirstFileLine + chapter;
        const std::string chapter_name(name.view().substr(0, kMaxChapterName));
        const auto& file = index.files[chapter++];
        if (file_line > total) {
            shape();
            say(idx, name_line,
                "chapter " + quoted(chapter_name) + " has no file name: the index ends at line " +
                    std::to_string(total));
        } else if (file.empty()) {
            say(idx, file_line, "chapter " + quoted(chapter_name) + " has an empty file name");
        } else {
            if (file.length() > kMaxFileName)
                say(idx, file_line,
                    "file name cut to " + std::to_string(kMaxFileName) +
                        " characters: " + quoted(file.view().substr(0, kMaxFileName)));
            check_chapter(chapter_name, file.view().substr(0, kMaxFileName), file_line);
        }
    }
    if (unread > 0) {
        shape();
        std::string more = unread > 1 ? " (and " + std::to_string(unread - 1) + " more lines)" : "";
        say(idx, first_unread, "file name without a chapter: lines after the file names are not read" + more);
    }
}

void Checker::check_chapter(const std::string& chapter, std::string_view file, int64_t line) {
    const std::string idx(kIndexName), name(file);
    if (file == kIndexName) {
        say(idx, line, "chapter " + quoted(chapter) + " names the index itself: choosing it shows nothing");
        return;
    }
    if (name.find('/') != std::string::npos) {
        say(idx, line, "file " + quoted(file) + " names another folder: chapter files stand beside zorp.loc");
        return;
    }
    const std::string entry = entry_for(dir_, name);
    if (entry.empty()) {
        say(idx, line, "file " + quoted(file) + " of chapter " + quoted(chapter) + " not found");
        return;
    }
    if (entry != name)
        say(idx, line, "file " + quoted(file) + " found only as " + quoted(entry) + " (letter case differs)");
    int error = 0;
    std::unique_ptr<Reader> reader = open_in_directory(dir_, name, error);
    if (!reader) {
        struct stat st;
        const std::string path = dir_ + "/" + entry;
        if (::stat(path.c_str(), &st) != 0)
            say(idx, line, "file " + quoted(file) + " of chapter " + quoted(chapter) + " not found (a broken link)");
        else if (!S_ISREG(st.st_mode))
            say(idx, line, "file " + quoted(file) + " is not a regular file");
        else
            say(idx, line, "file " + quoted(file) + " cannot be read: permission denied");
        return;
    }
    if (!scanned_.insert(entry).second) return;
    TextFile f{};
    open_on(f, std::move(reader));
    scan_chapter(entry, f);
    close(f);
}

void Checker::scan_chapter(const std::string& entry, TextFile& f) {
    const StartOfFile start = start_of(f);
    const bool utf8 = start.encoding == Encoding::kUtf8;
    LineScan scan;
    scan_lines(f, kLineCells, utf8, scan);
    check_encoding(entry, start, &scan);
    if (result_code() != 0) say(entry, 0, "read error: the chapter ends where it failed");
    if (scan.lines == 0) say(entry, 0, "empty chapter: the viewer shows nothing");
    auto count = [](int64_t lines) { return " (" + std::to_string(lines) + (lines == 1 ? " line)" : " lines)"); };
    if (scan.long_lines.lines)
        say(entry, scan.long_lines.first_line,
            "line longer than " + std::to_string(kLineCells) + " characters, cut at " + std::to_string(kLineCells) +
                count(scan.long_lines.lines));
    // A UTF-8 file's tabs reach the next multiple of 8 columns, as their authors mean them.
    if (scan.tabs.lines && !utf8)
        say(entry, scan.tabs.first_line, "tab, shown as a small circle, not as blanks" + count(scan.tabs.lines));
    if (scan.controls.lines) {
        const uint8_t code = scan.controls.first_code;
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", code);
        const char* shown = code == 0   ? "shown as a blank"
                            : code == 7 ? "not shown, but the bell rings each time its line is shown"
                            : code == 8 ? "not shown, and the text after it moves one column left"
                                        : "shown as a CP437 symbol";
        say(entry, scan.controls.first_line,
            std::string("control code ") + hex + ", " + shown + count(scan.controls.lines));
    }
    if (scan.ctrl_z_line && scan.bytes_after_z > 0)
        say(entry, scan.ctrl_z_line,
            "Ctrl-Z ends the chapter here: the " + std::to_string(scan.bytes_after_z) +
                (scan.bytes_after_z == 1 ? " byte after it is" : " bytes after it are") + " never shown");
}

CheckReport Checker::run() {
    const std::string idx(kIndexName);
    const std::string entry = entry_for(dir_, idx);
    int error = 0;
    std::unique_ptr<Reader> reader = open_in_directory(dir_, idx, error);
    if (!reader) {
        struct stat st;
        report_.code = 2;
        if (::stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            report_.error = "cannot read " + dir_ + ": not a folder";
        else if (entry.empty() || ::stat((dir_ + "/" + entry).c_str(), &st) != 0)
            report_.error = "no zorp.loc in " + dir_ + ": this is not a publication's folder";
        else if (!S_ISREG(st.st_mode))
            report_.error = "cannot read " + dir_ + "/" + entry + ": not a regular file";
        else
            report_.error = "cannot read " + dir_ + "/" + entry + ": permission denied";
        return report_;
    }
    if (entry != idx) say(idx, 0, "found only as " + quoted(entry) + " (letter case differs)");
    TextFile f{};
    open_on(f, std::move(reader));
    check_encoding(idx, start_of(f), nullptr);
    IndexLines index{};
    read_index(f, index, [](IndexPart) {});
    // The lines after the file names, read to learn the index's length.
    int64_t total = index.lines_present;
    int64_t first_unread = 0, unread = 0;
    ShortString<255> rest;
    while (!at_end(f)) {
        read_line(f, rest);
        ++total;
        if (rest.empty()) continue;
        if (unread++ == 0) first_unread = total;
    }
    close(f);
    if (const int r = result_code(); r != 0) {
        report_ = {};
        report_.code = 2;
        report_.error = "cannot read " + dir_ + "/" + entry + ": read error " + std::to_string(r);
        return report_;
    }
    check_index(index, total, first_unread, unread);
    report_.code = report_.lines.empty() ? 0 : 1;
    return report_;
}

}  // namespace

CheckReport check_publication(const std::string& dir) {
    CheckReport r = Checker(dir).run();
    r.error = shown(r.error);
    return r;
}

}  // namespace shell
