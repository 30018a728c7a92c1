// Buffered line reading over a Reader: line ends are found with memchr over whole blocks.
#include "platform/textfile.h"

#include <cstdio>
#include <cstring>

namespace platform {

IoState IO;

namespace {

constexpr size_t BLOCK = 128 * 1024;
constexpr size_t NONE = static_cast<size_t>(-1);     // none left in this block
constexpr size_t UNKNOWN = static_cast<size_t>(-2);  // not searched yet
constexpr char CR = 13, LF = 10, SUB = 26;

void set_error(int number) {
    if (IO.result == 0) IO.result = number;
}

void reset_cache(TextFile& f) { f.next_cr = f.next_lf = f.next_sub = UNKNOWN; }

// Reads the next block; false at the physical end or on a read error.
bool refill(TextFile& f) {
    if (f.finished || !f.reader) return false;
    if (f.buf.size() != BLOCK) f.buf.resize(BLOCK);
    f.block_offset += f.end;
    f.pos = f.end = 0;
    reset_cache(f);
    long n = f.reader->read(f.buf.data(), BLOCK);
    if (n <= 0) {
        // A read error is taken as the end of the file, so nothing past it is ever used.
        if (n < 0) set_error(ERR_READ_FAULT);
        f.finished = true;
        return false;
    }
    f.end = static_cast<size_t>(n);
    return true;
}

// The next position of byte c at or after f.pos in the block, or NONE; cached per byte.
size_t next_of(TextFile& f, size_t& cached, char c) {
    if (cached == NONE) return NONE;
    if (cached != UNKNOWN && cached >= f.pos) return cached;
    const void* hit = std::memchr(f.buf.data() + f.pos, c, f.end - f.pos);
    cached = hit ? static_cast<size_t>(static_cast<const char*>(hit) - f.buf.data()) : NONE;
    return cached;
}

bool have_bytes(TextFile& f) { return f.pos < f.end || refill(f); }

}  // namespace

void bind(TextFile& f, std::string_view name) { f.name.assign(name); }

bool is_open(const TextFile& f) { return f.reader != nullptr; }

void open_for_reading(TextFile& f) {
    close(f);
    int error = 0;
    f.reader = device().open_file(f.name, error);
    if (!f.reader) {
        set_error(error ? error : ERR_NOT_OPEN);
        return;
    }
    f.pos = f.end = 0;
    f.block_offset = 0;
    f.finished = false;
    reset_cache(f);
}

int result_code() {
    int r = IO.result;
    IO.result = 0;
    return r;
}

int read_line(TextFile& f, char* dst, int cap) {
    int len = 0;
    if (!f.reader) {
        set_error(ERR_NOT_OPEN);
        return 0;
    }
    while (have_bytes(f)) {
        size_t cr = next_of(f, f.next_cr, CR);
        size_t lf = next_of(f, f.next_lf, LF);
        size_t sub = next_of(f, f.next_sub, SUB);
        size_t stop = cr < lf ? cr : lf;
        if (sub < stop) stop = sub;
        size_t seg_end = stop == NONE ? f.end : stop;
        size_t take = seg_end - f.pos;
        if (take > static_cast<size_t>(cap - len)) take = static_cast<size_t>(cap - len);
        if (dst && take) std::memcpy(dst + len, f.buf.data() + f.pos, take);
        len += static_cast<int>(take);
        f.pos = seg_end;
        if (stop == NONE) continue;  // the line goes on in the next block
        char c = f.buf[stop];
        if (c == SUB) {
            // Ctrl-Z ends the file: it is never consumed, so every later read is empty.
            f.finished = true;
            f.end = f.pos;
            return len;
        }
        ++f.pos;
        if (c == CR && have_bytes(f) && f.buf[f.pos] == LF) ++f.pos;
        return len;
    }
    return len;
}

void skip_line(TextFile& f) { read_line(f, nullptr, 0); }

bool at_end(TextFile& f) {
    if (!f.reader) return true;
    if (!have_bytes(f)) return true;
    return f.buf[f.pos] == SUB;
}

void close(TextFile& f) {
    f.reader.reset();
    f.pos = f.end = 0;
    f.block_offset = 0;
    f.finished = true;
}

uint64_t tell(const TextFile& f) { return f.block_offset + f.pos; }

bool seek_to(TextFile& f, uint64_t offset) {
    if (!f.reader || !f.reader->seek(offset)) return false;
    f.block_offset = offset;
    f.pos = f.end = 0;
    f.finished = false;
    reset_cache(f);
    return true;
}

std::string halt_report(int number, uint32_t place) {
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\n", number & 0xffff,
                  (place >> 16) & 0xffff, place & 0xffff);
    return text;
}

void io_check(uint32_t place) {
    int r = result_code();
    if (r != 0) runtime_error_halt(r, place);
}

void runtime_error_halt(int number, uint32_t place) {
    device().end_program(number & 0xff, halt_report(number, place));
    __builtin_unreachable();
}

void end_program(int code) {
    device().end_program(code, std::string());
    __builtin_unreachable();
}

}  // namespace platform
