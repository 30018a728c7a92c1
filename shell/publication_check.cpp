// The publication checker: the index read by the program's own rules, then each chapter
// file it names opened and read once, each finding told in one line.
#include "shell/publication_check.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <type_traits>

#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/patient_reader.h"
#include "platform/shown_text.h"
#include "shell/index_file.h"
#include "text/ansi_art.h"
#include "text/line_scan.h"
#include "text/text_encoding.h"
#include "text/textfile.h"
#include "viewer/window/main_state.h"

namespace shell {

using namespace platform;
using namespace text;

namespace {

// Cells of a chapter line the viewer keeps; the rest of a longer line is cut.
constexpr int64_t kLineCells = viewer::kLineCells;

std::string quoted(std::string_view s) { return std::string(1, '"').append(s).append(1, '"'); }

// Names from the index and the folder may hold any byte: findings are shown escaped.
std::string shown(std::string_view s) { return shown_text(s); }

// How the checker names the encoding a chapter is read in; high: it holds a byte beyond
// ASCII.
std::string encoding_name(Encoding e, bool high) {
    const bool chosen = TEXT.encoding != EncodingChoice::kAuto;
    switch (e) {
        case Encoding::kUtf8: return chosen ? "UTF-8 (--encoding)" : "UTF-8";
        case Encoding::kUnixText: return "Unix text (ASCII with LF line ends: tabs every 8 columns)";
        case Encoding::kCp437: break;
    }
    if (chosen) return "CP437 (--encoding)";
    return high ? "CP437" : "CP437 (plain ASCII, the same in UTF-8)";
}

// What the start of a file tells.
struct StartOfFile {
    Encoding encoding;  // as the reader decodes it, from its first 64 KB
    StartKind kind;     // whether it is text at all, from its first block
};

// One finding: the file it is in (its place in files_), its lines, what it says.
struct Finding {
    size_t file;
    int64_t first_line, last_line;  // 0: the file as a whole
    std::string message;
    bool note = false;  // how the reader takes the file (ANSI art), which is no finding
};

// 12345 as "12,345".
std::string with_commas(int64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string counted(int64_t n, const char* one, const char* many) {
    return with_commas(n) + " " + (n == 1 ? one : many);
}

// A file's name as a compiler prints it: the folder as given, joined with the name.
std::string joined(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool only_blanks(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

class Checker {
public:
    Checker(const std::string& dir, const std::string& dir_shown, bool draw_art, const CheckOpener& open,
            unsigned answer_ms, bool every_file_patient)
        : dir_(dir),
          dir_shown_(dir_shown),
          draw_art_(draw_art),
          open_(open),
          answer_ms_(answer_ms),
          every_file_patient_(every_file_patient) {}

    CheckReport run();

private:
    std::string dir_, dir_shown_;
    bool draw_art_;  // ANSI art is drawn, not shown as text (--ansi auto)
    const CheckOpener& open_;
    unsigned answer_ms_;       // how long a read may take before its file is given up
    bool every_file_patient_;  // every file read with the limit, not only those off a local disk
    bool stuck_ = false;       // a read of the file opened last did not answer and was given up
    CheckReport report_{};
    std::vector<Finding> findings_;
    std::vector<std::string> files_;      // the files findings are in: the index, then chapters in the index's order
    std::set<std::string> scanned_;       // chapter files read already, by their entry
    int64_t chapter_lines_ = 0;           // the lines of the chapter files read
    std::vector<std::string> encodings_;  // of the chapter files read, each once, as met

    bool is_regular_file(const std::string& name) const {
        const std::string entry = entry_for(dir_, name);
        struct stat st;
        return !entry.empty() && ::stat((dir_ + "/" + entry).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    void say(size_t file, int64_t line, const std::string& message) {
        findings_.push_back({file, line, line, message});
    }
    std::string why_not_a_folder() const;
    bool open_file(const std::string& name, TextFile& f, StartOfFile& start);
    void check_encoding(size_t file, const StartOfFile& start, const LineScan& scan);
    void check_index(const IndexLines& index, int64_t total, int64_t first_unread, int64_t unread);
    void check_chapter(const std::string& chapter, std::string_view file, int64_t line);
    void scan_chapter(size_t file, TextFile& f, const StartOfFile& start);
    bool art_chapter(size_t file, std::string_view name, Reader& reader);
    void say_given_up(size_t file);
    std::string patience() const;
    void write_report(int chapters);
};

// Why dir cannot be checked as a folder, or "" when it can be listed.
std::string Checker::why_not_a_folder() const {
    const std::string shown = dir_shown_.empty() ? "." : dir_shown_;
    struct stat st;
    if (::stat(dir_.c_str(), &st) != 0) {
        switch (errno) {
            case ENOENT: return "cannot check " + shown + ": it does not exist";
            case ENOTDIR: return "cannot check " + shown + ": it is not a folder";
            case EACCES:
                return "cannot check " + shown + ": it may not be read (permission denied on a folder above it)";
            case ENAMETOOLONG:
                return "cannot check " + shown + ": the path is too long (" + with_commas(dir_.size()) +
                       " bytes; the system takes " + with_commas(PATH_MAX - 1) +
                       "): give it from a folder nearer to it";
            default: return "cannot check " + shown + ": " + std::strerror(errno);
        }
    }
    if (!S_ISDIR(st.st_mode)) return "cannot check " + shown + ": it is not a folder";
    DIR* d = ::opendir(dir_.c_str());
    if (!d) {
        if (errno == EACCES)
            return "cannot check " + shown +
                   ": the folder may not be read (permission denied), so its files cannot be found";
        return "cannot check " + shown + ": " + std::strerror(errno);
    }
    ::closedir(d);
    return "";
}

// Opens a file of the publication for its one reading, and reads its start: whether it is
// text, and the encoding the reader takes it in. Every file the checker reads is opened here.
bool Checker::open_file(const std::string& name, TextFile& f, StartOfFile& start) {
    int error = 0;
    std::unique_ptr<Reader> reader = open_(dir_, name, error);
    if (!reader) return false;
    // A file that looks regular may never answer (a link to /proc/kmsg, a hung mount): one
    // that is not on a local disk is read with a time limit.
    stuck_ = false;
    const std::string entry = entry_for(dir_, name);
    if (every_file_patient_ || may_not_answer(dir_ + "/" + (entry.empty() ? name : entry)))
        reader = patient_reader(std::move(reader), answer_ms_, stuck_);
    open_on(f, std::move(reader));
    at_end(f);  // the first block in hand
    const char* first = f.buf.get() + f.block_start;
    const size_t n = f.end - f.block_start;
    start.kind = kind_of_start(first, n);
    start.encoding = encoding_of(f);
    return true;
}

// UTF-8 text past the first 64 KB of a file the reader takes as CP437: those bytes
// decided nothing, and the first byte above 127 begins a well-formed UTF-8 character.
// (Within them, CP437 art may be valid UTF-8 too: that is no finding.)
void Checker::check_encoding(size_t file, const StartOfFile& start, const LineScan& scan) {
    if (start.encoding == Encoding::kUtf8 || TEXT.encoding != EncodingChoice::kAuto || scan.first_high_line == 0 ||
        scan.first_high_offset < kDetectionBlock)
        return;
    const std::string_view high(scan.first_high, static_cast<size_t>(scan.first_high_len));
    if (shown(high).rfind("\\x", 0) != 0)
        say(file, scan.first_high_line,
            "UTF-8 text in a file read as CP437 (its first 64 KB are not UTF-8): it shows as CP437 symbols; "
            "a byte-order mark at the start makes it UTF-8");
}

void Checker::check_index(const IndexLines& index, int64_t total, int64_t first_unread, int64_t unread) {
    constexpr size_t idx = 0;
    for (int k = 0; k < kTitleLines; ++k)
        if (index.titles[k].length() > kMaxTitle)
            say(idx, 1 + k,
                "title cut to " + std::to_string(kMaxTitle) +
                    " characters: " + quoted(index.titles[k].view().substr(0, kMaxTitle)));

    auto folded = [](std::string_view s) {
        std::string out;
        for (char c : s)
            if (c != ' ') out.push_back(static_cast<char>(platform::downcase(static_cast<uint8_t>(c))));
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
        // A line of blanks looks empty but is a chapter; said alike for each, so that a run
        // of them is told once.
        const bool blanks = only_blanks(name.view());
        const int64_t file_line = kFirstFileLine + chapter;
        if (blanks)
            say(idx, name_line,
                std::string("chapter name of blanks only: a line of blanks is not an empty line, so it makes a "
                            "menu entry of blanks") +
                    (file_line > total ? ", with no file name," : " that takes a file name,") +
                    " while an empty line is skipped");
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
        const std::string chapter_name(name.view().substr(0, kMaxChapterName));
        const std::string which = blanks ? "the chapter of blanks" : "chapter " + quoted(chapter_name);
        const auto& file = index.files[chapter++];
        if (file_line > total) {
            shape();
            if (!blanks)
                say(idx, name_line, which + " has no file name: the index ends at line " + std::to_string(total));
        } else if (file.empty()) {
            say(idx, file_line, which + " has an empty file name");
        } else {
            if (file.length() > kMaxFileName)
                say(idx, file_line,
                    "file name cut to " + std::to_string(kMaxFileName) +
                        " characters: " + quoted(file.view().substr(0, kMaxFileName)));
            check_chapter(blanks ? std::string() : chapter_name, file.view().substr(0, kMaxFileName), file_line);
        }
    }
    if (unread > 0) {
        shape();
        std::string more = unread > 1 ? " (and " + std::to_string(unread - 1) + " more lines)" : "";
        say(idx, first_unread, "file name without a chapter: lines after the file names are not read" + more);
    }
}

// chapter: its name as the menu shows it, or "" for a name of blanks.
void Checker::check_chapter(const std::string& chapter, std::string_view file, int64_t line) {
    constexpr size_t idx = 0;
    const std::string name(file);
    const std::string of_chapter = chapter.empty() ? " of the chapter of blanks" : " of chapter " + quoted(chapter);
    if (file == kIndexName) {
        say(idx, line,
            (chapter.empty() ? std::string("the chapter of blanks") : "chapter " + quoted(chapter)) +
                " names the index itself: choosing it shows nothing");
        return;
    }
    if (name.find('/') != std::string::npos) {
        say(idx, line, "file " + quoted(file) + " names another folder: chapter files stand beside zorp.loc");
        return;
    }
    const std::string entry = entry_for(dir_, name);
    if (entry.empty()) {
        say(idx, line, "file " + quoted(file) + of_chapter + " not found");
        return;
    }
    if (entry != name)
        say(idx, line, "file " + quoted(file) + " found only as " + quoted(entry) + " (letter case differs)");
    if (scanned_.count(entry)) return;
    TextFile f{};
    StartOfFile start{};
    if (!open_file(name, f, start)) {
        struct stat st;
        const std::string path = dir_ + "/" + entry;
        if (::stat(path.c_str(), &st) != 0)
            say(idx, line,
                errno == ENAMETOOLONG ? "file " + quoted(file) + " cannot be read: its path is too long"
                                      : "file " + quoted(file) + of_chapter + " not found (a broken link)");
        else if (!S_ISREG(st.st_mode))
            say(idx, line, "file " + quoted(file) + " is not a regular file");
        else
            say(idx, line, "file " + quoted(file) + " cannot be read: permission denied");
        return;
    }
    scanned_.insert(entry);
    files_.push_back(entry);
    if (!draw_art_ || !art_chapter(files_.size() - 1, file, *f.reader)) scan_chapter(files_.size() - 1, f, start);
    close(f);
}

// How long a read waited before it was given up.
std::string Checker::patience() const {
    return answer_ms_ % 1000 == 0 ? std::to_string(answer_ms_ / 1000) + " seconds" : std::to_string(answer_ms_) + " ms";
}

// A chapter given up because its reading did not answer: the viewer would wait for it.
void Checker::say_given_up(size_t file) {
    result_code();  // the given-up read's failure, told as such
    say(file, 0,
        "does not answer: its reading was given up after " + patience() +
            "; the viewer would show its loading message until the break");
}

void Checker::scan_chapter(size_t file, TextFile& f, const StartOfFile& start) {
    if (stuck_) return say_given_up(file);
    // A file that is no text would show only symptoms: it is told once, as what it is.
    switch (start.kind) {
        case StartKind::kText: break;
        case StartKind::kUtf16:
            say(file, 0, "UTF-16 text, which the viewer does not read: save the file as UTF-8");
            return;
        case StartKind::kNulBytes:
            say(file, 0, "not a text file (NUL bytes at its start): the viewer shows it as symbols");
            return;
        case StartKind::kControlBytes:
            say(file, 0, "not a text file (mostly control codes at its start): the viewer shows it as symbols");
            return;
    }
    const bool utf8 = start.encoding == Encoding::kUtf8;
    // UTF-8 and Unix text files alike expand their tabs.
    const bool tabs_expand = start.encoding != Encoding::kCp437;
    LineScan scan;
    scan_lines(f, kLineCells, viewer::kLineBytes, start.encoding, scan);
    if (stuck_) return say_given_up(file);
    chapter_lines_ += scan.lines;
    const char* encoding = utf8 ? "UTF-8" : scan.first_high_line > 0 ? "CP437" : "ASCII";
    if (std::find(encodings_.begin(), encodings_.end(), encoding) == encodings_.end()) encodings_.push_back(encoding);
    // How the chapter is read is a note, no finding.
    findings_.push_back({file, 0, 0, "read as " + encoding_name(start.encoding, scan.first_high_line > 0), true});
    check_encoding(file, start, scan);
    if (result_code() != 0) say(file, 0, "read error: the chapter ends where it failed");
    if (scan.lines == 0) say(file, 0, "empty chapter: the viewer shows nothing");
    auto count = [](int64_t lines) { return " (" + std::to_string(lines) + (lines == 1 ? " line)" : " lines)"); };
    // A UTF-8 line is as long as its cells: a wide character takes two, a mark none.
    if (scan.long_lines.lines)
        say(file, scan.long_lines.first_line,
            "line longer than " + std::to_string(kLineCells) + (utf8 ? " cells" : " characters") + ", cut at " +
                std::to_string(kLineCells) + count(scan.long_lines.lines));
    if (scan.crowded.lines)
        say(file, scan.crowded.first_line,
            "line cut short of " + std::to_string(kLineCells) + " cells: its characters take more than the " +
                std::to_string(viewer::kLineBytes) + " bytes the viewer keeps of a line" + count(scan.crowded.lines));
    // A UTF-8 file's tabs reach the next multiple of 8 columns, as their authors mean them.
    if (scan.tabs.lines && !tabs_expand)
        say(file, scan.tabs.first_line,
            "tab, shown as a small circle, not as blanks" + count(scan.tabs.lines) +
                ": expand -t 8 turns tabs into blanks, and in a UTF-8 file the viewer expands them itself");
    if (scan.controls.lines) {
        const uint8_t code = scan.controls.first_code;
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", code);
        const char* shown = code == 0   ? "shown as a blank"
                            : code == 7 ? "not shown, but the bell rings each time its line is shown"
                            : code == 8 ? "not shown, and the text after it moves one column left"
                                        : "shown as a CP437 symbol";
        say(file, scan.controls.first_line,
            std::string("control code ") + hex + ", " + shown + count(scan.controls.lines));
    }
    if (scan.unshown.lines) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(scan.first_unshown));
        say(file, scan.unshown.first_line,
            std::string("character ") + code + " (" + unshown_kind(scan.first_unshown) +
                ") cannot be shown: a substitute stands in its place" + count(scan.unshown.lines));
    }
    if (scan.ctrl_z_line && scan.bytes_after_z > 0)
        say(file, scan.ctrl_z_line,
            "Ctrl-Z ends the chapter here: the " + std::to_string(scan.bytes_after_z) +
                (scan.bytes_after_z == 1 ? " byte after it is" : " bytes after it are") + " never shown");
}

// An ANSI-art chapter, judged as the reader judges it, by its name in the index and its
// SAUCE record: one that is drawn is told as a note and not scanned as text, whose rules it
// does not follow; one too large to draw is told and then scanned as the text it is shown as.
bool Checker::art_chapter(size_t file, std::string_view name, Reader& reader) {
    Sauce sauce;
    const ArtVerdict verdict = judge_art_file(reader, name, true, sauce);
    if (verdict == ArtVerdict::kText) return false;
    if (verdict == ArtVerdict::kArtTooLarge) {
        say(file, 0,
            "ANSI art larger than " + std::to_string(kMaxArtBytes >> 20) +
                " MB, too large to be drawn: shown as text, its colour codes as symbols");
        return false;
    }
    std::string bytes;
    const bool read = read_art_file(reader, bytes);
    const ArtCanvas art = draw_ansi_art(bytes);
    chapter_lines_ += art.rows;
    if (std::find(encodings_.begin(), encodings_.end(), "CP437") == encodings_.end()) encodings_.push_back("CP437");
    if (!read) say(file, 0, "read error: the picture ends where it failed");
    if (art.rows == 0) {
        say(file, 0, "ANSI art with nothing drawn: the viewer shows nothing");
        return true;
    }
    std::string how = "ANSI art, drawn in its own colours: " + std::to_string(std::min(art.width, kArtColumns)) +
                      " columns by " + counted(art.rows, "row", "rows");
    if (art.width > kArtColumns) how += " (cut from " + std::to_string(art.width) + " columns)";
    if (art.ice_colours) how += ", bright backgrounds (iCE colours)";
    findings_.push_back({file, 0, 0, how + "; --ansi=never shows it as text", true});
    return true;
}

// The findings by file and line, the same finding on consecutive lines told once for the
// run, then the summary.
void Checker::write_report(int chapters) {
    std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
        return a.file != b.file ? a.file < b.file : a.first_line < b.first_line;
    });
    std::vector<Finding> merged;
    std::map<std::string, size_t> last_of;  // a message's last finding in merged, in the current file
    for (const Finding& f : findings_) {
        if (!merged.empty() && merged.back().file != f.file) last_of.clear();
        const auto it = last_of.find(f.message);
        if (f.first_line > 0 && it != last_of.end() && merged[it->second].last_line + 1 == f.first_line) {
            merged[it->second].last_line = f.first_line;
            continue;
        }
        last_of[f.message] = merged.size();
        merged.push_back(f);
    }
    size_t notes = 0;
    for (const Finding& f : merged) {
        std::string text = joined(dir_shown_, files_[f.file]);
        if (f.first_line > 0) text += ":" + std::to_string(f.first_line);
        if (f.last_line > f.first_line) text += "-" + std::to_string(f.last_line);
        (f.note ? report_.notes : report_.lines).push_back(shown(text + ": " + f.message));
        notes += f.note;
    }
    const size_t found = merged.size() - notes;
    std::string summary = (dir_shown_.empty() ? "." : dir_shown_) + ": " + counted(chapters, "chapter", "chapters") +
                          ", " + counted(chapter_lines_, "line", "lines") + ", ";
    for (size_t k = 0; k < encodings_.size(); ++k)
        summary += encodings_[k] + (k + 2 < encodings_.size() ? ", " : k + 2 == encodings_.size() ? " and " : ", ");
    summary += found == 0 ? "no findings" : counted(static_cast<int64_t>(found), "finding", "findings");
    report_.summary = shown(summary);
    report_.code = found == 0 ? 0 : 1;
}

CheckReport Checker::run() {
    const std::string idx(kIndexName);
    report_.code = 2;
    if (report_.error = why_not_a_folder(); !report_.error.empty()) return report_;
    const std::string entry = entry_for(dir_, idx);
    const std::string path = joined(dir_shown_, entry.empty() ? idx : entry);
    TextFile f{};
    StartOfFile start{};
    if (!open_file(idx, f, start)) {
        struct stat st;
        if (entry.empty() || ::stat((dir_ + "/" + entry).c_str(), &st) != 0)
            report_.error =
                "no zorp.loc in " + (dir_shown_.empty() ? "." : dir_shown_) + ": this is not a publication's folder";
        else if (!S_ISREG(st.st_mode))
            report_.error = "cannot read " + path + ": not a regular file";
        else
            report_.error = "cannot read " + path + ": permission denied";
        return report_;
    }
    if (start.kind == StartKind::kUtf16) {
        close(f);
        report_.error = path + " is UTF-16 text, which quorvane does not read: save it as UTF-8 or CP437";
        return report_;
    }
    files_.push_back(entry);
    if (entry != idx)
        say(0, 0, "the index " + quoted(idx) + " found only as " + quoted(entry) + " (letter case differs)");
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
        report_.error = "cannot read " + path + ": " +
                        (stuck_ ? "it does not answer (its reading was given up after " + patience() + ")"
                                : "read error " + std::to_string(r));
        return report_;
    }
    check_index(index, total, first_unread, unread);
    write_report(index.chapters);
    return report_;
}

}  // namespace

CheckReport check_publication(const std::string& dir, const std::string& dir_shown, bool draw_art,
                              const CheckOpener& open, unsigned answer_ms) {
    CheckReport r = Checker(dir, dir_shown, draw_art, open, answer_ms, true).run();
    r.error = shown(r.error);
    return r;
}

CheckReport check_publication(const std::string& dir, const std::string& dir_shown, bool draw_art) {
    CheckReport r = Checker(dir, dir_shown, draw_art, open_in_directory, kAnswerMs, false).run();
    r.error = shown(r.error);
    return r;
}

}  // namespace shell
