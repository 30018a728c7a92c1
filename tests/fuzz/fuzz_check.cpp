// Fuzz target: the publication checker (--check) on publications drawn from the input,
// well made or with the slips an author makes, and on any bytes as zorp.loc. A publication
// made without a slip gives no finding; each slip is reported at its file and line; every
// report line names a file of the publication and holds no control code. Publications of
// FIFOs, links, /proc files and entries of no permission go through the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/publication_check.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/utf8_model.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kTitle = 34, kName = 35, kFileName = 12, kCells = 80;
constexpr int kNameLines = 20, kFirstNameLine = 8, kFirstFileLine = kFirstNameLine + kNameLines;

// One folder for the whole run, emptied before each input.
const std::string& folder() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-fuzz-check-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir;
}

// The C library's width of a character, in a UTF-8 locale.
int c_width(char32_t u) {
    static const bool locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)locale;
    return wcwidth(static_cast<wchar_t>(u));
}

std::string printable(const std::string& s) {
    std::string out;
    for (char c : s) out.push_back(static_cast<char>(32 + static_cast<uint8_t>(c) % 95));
    return out;
}

// A well-made chapter: lines of printable text within the width, in ASCII or UTF-8, or,
// with a slip, one of the things the checker reports; the slip's line (0 for the file as
// a whole) is noted.
std::string draw_chapter(fuzz::Choices& in, int& slip_line, bool& slipped) {
    std::vector<std::string> lines;
    const int n = in.range(1, 12);
    for (int k = 0; k < n; ++k) lines.push_back(printable(in.take(in.range(0, static_cast<int>(kCells)))));
    const uint8_t slip = in.byte() % 16;
    const int at = in.range(0, n - 1);
    slipped = slip < 5;
    slip_line = at + 1;
    std::string& line = lines[static_cast<size_t>(at)];
    // Control codes other than the tab, the line ends and Ctrl-Z, which are slips of their own.
    static const char kControls[] =
        "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14"
        "\x15\x16\x17\x18\x19\x1b\x1c\x1d\x1e\x1f";
    char control = 0;
    switch (slip) {
        case 0: line += std::string(kCells + 1, 'x'); break;  // longer than the viewer shows
        case 1: line += '\t'; break;
        case 2: line += control = kControls[in.byte() % (sizeof kControls - 1)]; break;
        case 3:
            line +=
                "\x1a"
                "after";
            break;                                                 // the chapter ends early
        case 4: slip_line = 0; return std::string();               // empty
        case 5: line = "Les caf\xc3\xa9s, 5 \xe2\x82\xac"; break;  // UTF-8, read as written: no slip
        case 6: lines[0] = "\xef\xbb\xbf" + lines[0]; break;       // a byte-order mark, which the reader reads
        case 7:
        case 8: {
            // A UTF-8 line of wide characters, or of letters each with a combining mark,
            // of about the width: long when its cells, as wcwidth counts them, are more.
            const int n = in.range(static_cast<int>(kCells) / 2 - 10, static_cast<int>(kCells) + 10);
            line.clear();
            for (int k = 0; k < n; ++k) line += slip == 7 ? "\xe4\xb8\xad" : "e\xcc\x81";
            const int cells = n * (slip == 7 ? c_width(0x4e2d) : c_width('e') + c_width(0x301));
            slipped = cells > static_cast<int>(kCells);
            break;
        }
        default: break;
    }
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    // A file that starts with a NUL byte, or whose bytes are more than a quarter control
    // codes (Esc, which ANSI art is made of, and the form feed of paged text aside), is no
    // text: that is said of the file.
    if (slip == 2 && (control == 0 || (control != '\x1b' && control != '\x0c' && 4 > out.size()))) slip_line = 0;
    return out;
}

bool clean_text(const std::string& line) {
    // No control byte, and nothing a terminal could take for one (C1 controls in UTF-8).
    for (const fuzz::Utf8Piece& p : fuzz::utf8_pieces(line)) {
        if (p.kind == fuzz::Utf8Piece::kBad) return false;
        if (p.u < 32 || p.u == 127 || (p.u >= 0x80 && p.u <= 0x9f)) return false;
    }
    return true;
}

// Whether a finding is told of the file at line (0: of the file as a whole); a run of
// lines "FILE:FIRST-LAST:" holds each of its lines.
bool reported(const shell::CheckReport& r, const std::string& file, int line) {
    for (const auto& l : r.lines) {
        if (l.compare(0, file.size() + 1, file + ":") != 0) continue;
        const char* p = l.c_str() + file.size() + 1;
        if (line == 0 && *p == ' ') return true;
        char* end = nullptr;
        const long first = std::strtol(p, &end, 10);
        const long last = *end == '-' ? std::strtol(end + 1, &end, 10) : first;
        if (*end == ':' && first <= line && line <= last) return true;
    }
    return false;
}

std::string all(const shell::CheckReport& r) {
    std::string s;
    for (const auto& l : r.lines) s += "\n  " + l;
    return s;
}

// What the command line's entry writes on standard output and error for args, and the
// exit code it gives.
struct Run {
    int code;
    std::string out;
};
Run run_command_line(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("quorvane")};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    if (!capture) std::abort();
    const int saved_out = ::dup(1), saved_err = ::dup(2);
    ::dup2(::fileno(capture), 1);
    ::dup2(::fileno(capture), 2);
    const std::optional<int> code = shell::handle_command_line(static_cast<int>(argv.size()) - 1, argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    std::rewind(capture);
    Run r{code.value_or(-1), {}};
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, capture)) > 0;) r.out.append(buf, n);
    std::fclose(capture);
    return r;
}

// A publication whose chapter files are what a folder may hold besides files: FIFOs,
// links (to a chapter, to nothing, to a folder, to files of /proc that answer), files and
// folders of no permission, checked through the command line's entry. The check ends,
// tells each file that is no regular file or is missing at its line of the index, and
// writes no control code.
int check_odd_entries(fuzz::Choices& in, const std::string& dir) {
    const int chapters = in.range(1, 6);
    std::string index = "Odd entries\n\n\n\n\n\n\n";
    for (int k = 1; k <= kNameLines; ++k) index += (k <= chapters ? "Chapter " + std::to_string(k) : "") + "\n";
    std::vector<int> must_tell;  // index lines that must be reported
    std::ofstream(dir + "/plain.txt", std::ios::binary) << "A plain chapter.\r\n";
    for (int k = 1; k <= chapters; ++k) {
        const std::string name = "c" + std::to_string(k) + ".txt", path = dir + "/" + name;
        index += name + "\n";
        const int line = kFirstFileLine + k - 1;
        std::error_code ec;
        switch (in.byte() % 8) {
            case 0:
                ::mkfifo(path.c_str(), 0600);
                must_tell.push_back(line);
                break;
            case 1: fs::create_symlink("plain.txt", path, ec); break;
            case 2:
                fs::create_symlink("nothing-there", path, ec);
                must_tell.push_back(line);
                break;
            case 3:
                fs::create_directory(path, ec);
                must_tell.push_back(line);
                break;
            case 4: {
                static const char* const kProc[] = {"/proc/self/status", "/proc/self/cmdline", "/proc/version",
                                                    "/proc/self/stat"};
                fs::create_symlink(kProc[in.byte() % 4], path, ec);
                break;
            }
            case 5:
                std::ofstream(path, std::ios::binary) << printable(in.take(in.range(0, 60))) << "\r\n";
                ::chmod(path.c_str(), 0);
                break;
            case 6:
                fs::create_symlink("/proc/self/fd/0", path, ec);  // whatever standard input is
                break;
            default:
                fs::create_directory(path, ec);
                ::chmod(path.c_str(), 0);
                must_tell.push_back(line);
                break;
        }
    }
    std::ofstream(dir + "/zorp.loc", std::ios::binary) << index;
    if (in.flag()) ::chmod(dir.c_str(), 0500);  // a folder that may not be written: the checker writes nothing
    const Run r = run_command_line({"--check", dir});
    ::chmod(dir.c_str(), 0700);
    const std::string what = "the check of odd entries gave " + std::to_string(r.code) + ":\n" + r.out;
    FUZZ_CHECK(r.code == 1 || (r.code == 0 && must_tell.empty()), what);
    for (const std::string& line : fuzz::model_lines(r.out))
        FUZZ_CHECK(clean_text(line), what + "\na line with a control code: " + fuzz::shown(line));
    for (int line : must_tell)
        FUZZ_CHECK(r.out.find(dir + "/zorp.loc:" + std::to_string(line) + ":") != std::string::npos,
                   what + "\nnothing said of index line " + std::to_string(line));
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices in(data, size);
    const std::string& dir = folder();
    for (const auto& e : fs::directory_iterator(dir)) {
        ::chmod(e.path().c_str(), 0700);  // a folder of no permission, left by the input before
        fs::remove_all(e.path());
    }
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    };

    // What must be reported: (file, line) pairs; clean when none.
    std::vector<std::pair<std::string, int>> slips;
    std::vector<std::string> files{"zorp.loc"};
    std::string index;
    const uint8_t mode = in.byte();
    if ((mode & 0x0c) == 0x0c) return check_odd_entries(in, dir);
    if (mode & 1) {
        // Any bytes as the index, beside two chapter files.
        write("c1.txt", "A chapter.\r\n");
        write("c2.txt", "Another.\r\n");
        files.push_back("c1.txt");
        files.push_back("c2.txt");
        index = in.rest();
        write("zorp.loc", index);
    } else {
        const std::string end = (mode & 2) ? "\r\n" : "\n";
        for (int k = 1; k <= 5; ++k) {
            std::string title = printable(in.take(in.range(0, 40)));
            if (title.size() > kTitle) slips.emplace_back("zorp.loc", k);
            index += title + end;
        }
        static const char* const kSound[] = {"", "no sound", "", "No sound", "center"};
        static const char* const kCentre[] = {"", "center", "", "Center", "no sound"};
        const int s = in.byte() % 5, c = in.byte() % 5;
        if (s >= 3) slips.emplace_back("zorp.loc", 6);
        if (c >= 3) slips.emplace_back("zorp.loc", 7);
        index += std::string(kSound[s]) + end + kCentre[c] + end;
        const int chapters = in.range(0, 6);
        if (chapters == 0) slips.emplace_back("zorp.loc", 0);
        for (int k = 1; k <= kNameLines; ++k) {
            std::string name;
            if (k <= chapters) {
                name = "Chapter " + printable(in.take(in.range(0, 40)));
                if (name.size() > kName) slips.emplace_back("zorp.loc", kFirstNameLine + k - 1);
            }
            index += name + end;
        }
        for (int k = 1; k <= chapters; ++k) {
            std::string file = "c" + std::to_string(k) + ".txt", on_disk = file;
            const uint8_t slip = in.byte() % 12;
            const int line = kFirstFileLine + k - 1;
            if (slip == 0) on_disk.clear();                             // missing
            if (slip == 1) on_disk = "C" + std::to_string(k) + ".TXT";  // another letter case
            if (slip == 2) file = "chapter-" + std::to_string(k) + ".text", on_disk = file.substr(0, kFileName);
            if (slip == 3) file.clear(), on_disk.clear();  // empty
            if (slip <= 3) slips.emplace_back("zorp.loc", line);
            index += file + end;
            if (on_disk.empty()) continue;
            int chapter_line = 0;
            bool slipped = false;
            const std::string bytes = draw_chapter(in, chapter_line, slipped);
            write(on_disk, bytes);
            files.push_back(on_disk);
            if (slipped) slips.emplace_back(on_disk, chapter_line);
        }
        if (in.byte() % 8 == 0) {
            index += "left over" + end;  // a file name without a chapter
            slips.emplace_back("zorp.loc", 0);
        }
        write("zorp.loc", index);
    }

    // Each file is named by the folder as given joined with its name.
    for (auto& f : files) f = dir + "/" + f;
    for (auto& [file, line] : slips) file = dir + "/" + file;
    const shell::CheckReport r = shell::check_publication(dir);
    const std::string what = "index " + fuzz::shown(index, 160) + ", report:" + all(r) + "\n  " + r.error;
    // An index that cannot be read (UTF-16, say) is told as an error alone.
    const int code = !r.error.empty() ? 2 : r.lines.empty() ? 0 : 1;
    FUZZ_CHECK(r.code == code && (r.error.empty() || r.lines.empty()), what + "\nexit code " + std::to_string(r.code));
    FUZZ_CHECK(r.error.empty() || (mode & 1), what + "\na well-made index that cannot be read");
    FUZZ_CHECK(r.error.empty() == (r.summary.rfind(dir + ": ", 0) == 0), what + "\nthe summary: " + r.summary);
    for (const auto& line : r.lines) {
        FUZZ_CHECK(clean_text(line), what + "\na report line with a control code: " + fuzz::shown(line));
        bool named = false;
        for (const auto& f : files) named |= line.compare(0, f.size() + 1, f + ":") == 0;
        FUZZ_CHECK(named, what + "\na report line naming no file of the publication: " + fuzz::shown(line));
    }
    if (mode & 1) return 0;
    FUZZ_CHECK(!slips.empty() || r.lines.empty(), what + "\nfindings in a well-made publication");
    for (const auto& [file, line] : slips)
        FUZZ_CHECK(reported(r, file, line), what + "\nnothing said of " + file + ":" + std::to_string(line));
    return 0;
}
