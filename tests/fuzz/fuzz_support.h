// What the fuzz targets share: choices drawn from the fuzzer's bytes, the failure report,
// a reader with faults placed by the input, and the text-file line rules written anew,
// so that an oracle never asks the code it judges.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device.h"
#include "tests/fuzz/utf8_model.h"
#include "text/text_encoding.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: oracle disagrees: %s\n", file, line, what.c_str());
    std::abort();
}

// An oracle's check: a disagreement aborts, which libFuzzer and the replay both report.
#define FUZZ_CHECK(cond, what)                                                             \
    do {                                                                                   \
        if (!(cond)) ::fuzz::fail(__FILE__, __LINE__, std::string(#cond " -- ") + (what)); \
    } while (0)

// Bytes shown readably in a failure report.
inline std::string shown(const std::string& s, size_t max = 200) {
    std::string out;
    for (size_t i = 0; i < s.size() && i < max; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 32 && c < 127 && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (s.size() > max) out += "...";
    return out;
}

// The fuzzer's bytes read front to back as choices; past the end every choice is 0.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    size_t left() const { return n_; }
    uint8_t byte() {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    uint32_t u16() { return static_cast<uint32_t>(byte()) | static_cast<uint32_t>(byte()) << 8; }
    bool flag() { return byte() & 1; }
    // A value in [lo, hi].
    int range(int lo, int hi) {
        const uint32_t span = static_cast<uint32_t>(hi - lo) + 1;
        const uint32_t v = span > 256 ? u16() : byte();
        return lo + static_cast<int>(v % span);
    }
    std::string take(size_t max) {
        const size_t k = max < n_ ? max : n_;
        std::string s(reinterpret_cast<const char*>(p_), k);
        p_ += k;
        n_ -= k;
        return s;
    }
    std::string rest() { return take(n_); }

private:
    const uint8_t* p_;
    size_t n_;
};

// A small deterministic generator, for choices too many to draw from the input one by one.
struct Mix {
    uint64_t s;
    explicit Mix(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 11);
    }
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

// Faults a reader shows: reads cut to the sizes listed (in turn), every read from fail_at
// on failing, and every refuse_seek_every-th seek refused.
struct Faults {
    std::vector<uint32_t> read_sizes;
    uint64_t fail_at = UINT64_MAX;
    uint32_t refuse_seek_every = 0;
};

class FaultReader : public platform::Reader {
public:
    FaultReader(std::string bytes, Faults faults) : bytes_(std::move(bytes)), faults_(std::move(faults)) {}
    long read(char* buf, size_t n) override {
        if (pos_ >= faults_.fail_at) return -1;
        if (pos_ >= bytes_.size()) return 0;
        size_t k = n;
        if (!faults_.read_sizes.empty()) {
            const size_t cut = faults_.read_sizes[reads_++ % faults_.read_sizes.size()];
            if (cut < k) k = cut;
        }
        k = std::min<size_t>(k, bytes_.size() - pos_);
        k = std::min<uint64_t>(k, faults_.fail_at - pos_);
        if (k == 0) k = 1;
        std::memcpy(buf, bytes_.data() + pos_, k);
        pos_ += k;
        return static_cast<long>(k);
    }
    bool seek(uint64_t offset) override {
        ++seeks_;
        if (faults_.refuse_seek_every && seeks_ % faults_.refuse_seek_every == 0) return false;
        pos_ = offset;
        return true;
    }

private:
    std::string bytes_;
    Faults faults_;
    uint64_t pos_ = 0;
    size_t reads_ = 0;
    uint64_t seeks_ = 0;
};

// Faults drawn from the input: mostly none, sometimes short reads, a failure or refused seeks.
inline Faults draw_faults(Choices& in, uint64_t size) {
    Faults f;
    const uint8_t kind = in.byte();
    if (kind & 1) {
        const int n = in.range(1, 6);
        for (int i = 0; i < n; ++i) f.read_sizes.push_back(static_cast<uint32_t>(in.range(1, 300)));
    }
    if ((kind & 6) == 6 && size > 0) f.fail_at = static_cast<uint64_t>(in.u16()) % (size + 1);
    if (kind & 8) f.refuse_seek_every = static_cast<uint32_t>(in.range(1, 4));
    return f;
}

// The text-file rules, independently: a line ends at CR, LF or CR LF; the file ends after
// its last byte, at its first Ctrl-Z, or where reading fails.
constexpr char kCr = 13, kLf = 10, kSub = 26;

// The bytes a reader can ever deliver from the start: up to the failure or the first Ctrl-Z.
inline std::string readable(const std::string& bytes, uint64_t fail_at = UINT64_MAX) {
    size_t end = bytes.size();
    if (fail_at < end) end = static_cast<size_t>(fail_at);
    const size_t sub = bytes.find(kSub);
    if (sub != std::string::npos && sub < end) end = sub;
    return bytes.substr(0, end);
}

struct ModelLine {
    std::string text;  // the whole line, without its end
    size_t next;       // where the next line begins
    bool asked_past;   // reading it asked for a byte past the readable ones
};

// The line at p of the readable bytes.
inline ModelLine model_line(const std::string& r, size_t p) {
    if (p >= r.size()) return ModelLine{std::string(), p, true};
    size_t q = p;
    while (q < r.size() && r[q] != kCr && r[q] != kLf) ++q;
    ModelLine m{r.substr(p, q - p), q, false};
    if (q == r.size()) {
        m.asked_past = true;
    } else if (r[q] == kLf) {
        m.next = q + 1;
    } else if (q + 1 == r.size()) {
        m.next = q + 1;
        m.asked_past = true;  // whether an LF follows is asked of the byte after
    } else {
        m.next = r[q + 1] == kLf ? q + 2 : q + 1;
    }
    return m;
}

inline std::vector<std::string> model_lines(const std::string& r) {
    std::vector<std::string> out;
    for (size_t p = 0; p < r.size();) {
        ModelLine m = model_line(r, p);
        out.push_back(m.text);
        p = m.next;
    }
    return out;
}

// The lines of a chapter as the line window holds them (cut to cells) and as printing
// sends them (cut to printed columns), in the encoding the reader took the file for. The
// cells of a UTF-8 line come from the reader's own decoder, which a target of its own
// holds to account; here only where the lines go matters.
struct ChapterLines {
    std::vector<std::string> cells, printed;
};

inline ChapterLines chapter_lines(const std::string& bytes, uint64_t fail_at, FileReading reading, int cells,
                                  int columns) {
    const bool utf8 = reading == FileReading::kUtf8;
    std::string r = readable(bytes, fail_at);
    if (utf8 && r.compare(0, 3, "\xef\xbb\xbf") == 0) r.erase(0, 3);
    ChapterLines out;
    for (const std::string& line : model_lines(r)) {
        if (!utf8) {
            // Unix text's tabs are blanks on screen; printing sends its bytes as CP437's.
            out.cells.push_back(reading == FileReading::kUnixText ? tabs_expanded(line, static_cast<size_t>(cells))
                                                                  : line.substr(0, static_cast<size_t>(cells)));
            out.printed.push_back(line.substr(0, static_cast<size_t>(columns)));
            continue;
        }
        // A slot holds up to four bytes a cell.
        std::string c(static_cast<size_t>(4 * cells), '\0'), t;
        text::Utf8Line decode;
        decode.start_cells(c.data(), cells, 4 * cells);
        decode.feed(line.data(), line.size());
        c.resize(static_cast<size_t>(decode.finish()));
        decode.start_text(&t, columns);
        decode.feed(line.data(), line.size());
        decode.finish();
        out.cells.push_back(c);
        out.printed.push_back(t);
    }
    return out;
}

}  // namespace fuzz
