// Text files read line by line, and the result code of the last failed operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "platform/byte_scan.h"
#include "platform/device.h"
#include "platform/runtime_error.h"  // the check that halts on a failed operation goes with it
#include "platform/short_string.h"
#include "text/text_encoding.h"
#include "text/text_find.h"

namespace text {

// Error numbers reported by the result code and the halt.
constexpr int kErrReadFault = 100;
constexpr int kErrNotOpen = 103;

// Frees a block buffer taken with aligned allocation.
struct BlockFree {
    void operator()(char* p) const;
};

// The last bytes of the block before the current one, kept so that a search text that
// straddles two blocks is still seen whole, in UTF-8 too.
constexpr size_t kTailKept = 1024;

struct TextFile {
    std::string name;                          // the bound name
    std::unique_ptr<platform::Reader> reader;  // null while closed
    // One block of the file, page-aligned, and each block placed so that its bytes stand
    // at the same offset within a page as in the file: read() copies fastest that way.
    std::unique_ptr<char[], BlockFree> buf;
    size_t pos, end;        // unread bytes are buf[pos, end)
    uint64_t block_offset;  // file offset of buf[0]
    bool finished;          // physical end, Ctrl-Z or a read error was met
    // The cached position of the next Ctrl-Z in the block, searched for once per block
    // by the search's skip, which must not look past it.
    size_t next_sub;
    size_t next_candidate;    // the same for the text a filtered skip looks for
    char tail[kTailKept];     // the previous block's last bytes, tail_len of them
    size_t tail_len;          // 0 after opening or seeking: the blocks are not contiguous
    size_t block_start;       // where the block's bytes begin in buf
    uint64_t seek_offset;     // where the last opening or seek put the reader
    Encoding encoding;        // how lines are turned into cells, decided from the file's first 64 KB
    bool encoding_known;      // decided since the file was bound; until then every byte read was plain ASCII
    uint64_t plain_seen;      // while the encoding is open: bytes [0, plain_seen) have been read
    bool plain_cr, plain_lf;  // ... and held a CR, an LF (which tell Unix text)
    // Called, once, before a block's read that must wait for the disk or that takes the
    // reading past quiet_bytes more; null: reads just read.
    void (*before_wait)();
    uint64_t quiet_bytes;  // what may still be read from memory before before_wait is called
    // The file's lines as they are held in memory (the rows of a drawn picture), in CP437,
    // read instead of the bound file by every opening; null: the file. bind() drops them.
    std::shared_ptr<const std::string> in_memory;
};

// The result code of the last failed operation, one per thread: printing's helper threads
// read files of their own.
struct IoState {
    int result;  // the error number of the last failed file operation, 0 once result_code read it
};
extern thread_local IoState IO;

void bind(TextFile& f, std::string_view name);
// Opens the bound file (or the lines held in memory in its place) at its start, closing
// it first if it is open.
void open_for_reading(TextFile& f);
// Opens f at the start of a reader opened elsewhere, closing f first if it is open; the
// publication checker reads files this way, with no device.
void open_on(TextFile& f, std::unique_ptr<platform::Reader> reader);
// The error number of the last failed operation, 0 if none; fetching it clears it.
int result_code();
// The run-time error halt follows when the last file operation failed.
void io_check(uint32_t place);

// Reads a line: its first `cells` cells are stored in dst, at most `bytes` bytes, the rest
// of the line and its end are skipped; returns the bytes stored. A line ends at CR, LF or
// CR LF; the file ends at its last byte or at its first Ctrl-Z. At the end an empty line is
// read. A CP437 file's byte is its cell. A UTF-8 file's line is stored as its shown text
// (text/text_encoding.h), and its byte-order mark is no part of the first line; a Unix
// text file's tabs become blanks.
int read_line(TextFile& f, char* dst, int cells, int bytes);
// The same with room for as many bytes as cells.
inline int read_line(TextFile& f, char* dst, int cap) { return read_line(f, dst, cap, cap); }
template <int N>
void read_line(TextFile& f, platform::ShortString<N>& out, int cells = N) {
    out.len = static_cast<typename platform::ShortString<N>::Length>(read_line(f, out.s, cells, N));
}
// The same line, but its bytes as they stand whatever the file's encoding: file names.
int read_line_bytes(TextFile& f, char* dst, int cap);
template <int N>
void read_line_bytes(TextFile& f, platform::ShortString<N>& out) {
    out.len = static_cast<typename platform::ShortString<N>::Length>(read_line_bytes(f, out.s, N));
}
// A line of a UTF-8 file as its shown text, its first `columns` cells appended to out (for
// printing). Returns the cells taken.
int read_line_text(TextFile& f, std::string& out, int columns);
// The file's encoding, decided now if it is still open (reading on to 64 KB if need be).
Encoding encoding_of(TextFile& f);
void skip_line(TextFile& f);
// Reads on line by line as read_line_bytes would, writing each line cut to `cut` bytes and
// followed by CR LF into out, as long as room for another such line is left and the next
// line begins before the offset stop_at; returns the bytes written, 0 at the end. Line
// ends are found 64 bytes at a time. For CP437 files.
size_t read_cut_lines(TextFile& f, int cut, char* out, size_t room, uint64_t stop_at = UINT64_MAX);
// Skips up to n lines, as n skip_line calls would while the file is not at its end;
// returns how many were skipped. Line ends are counted kLineGroup bytes at a time with the
// processor's widest vectors, so walking through a long file costs little more than reading
// it; tests pass each of platform::byte_scan_ways() in turn.
int64_t skip_lines(TextFile& f, int64_t n);
int64_t skip_lines(TextFile& f, int64_t n, const platform::ByteScanWay& way);
// The same, but stops in the first line whose bytes hold the filter's text, with found
// set; returns the lines skipped before that line. Where it stops in that line is not
// said. A needle's filter (a UTF-8 file's) stops in the first line whose bytes may hold
// one of the needle's forms. Starts at the start of a line.
int64_t skip_lines_until(TextFile& f, int64_t n, const TextFilter& filter, bool& found);
bool at_end(TextFile& f);
void close(TextFile& f);

// The byte offset of the next line to be read, and positioning there again. A refused
// seek leaves the position as it was.
uint64_t tell(const TextFile& f);
bool seek_to(TextFile& f, uint64_t offset);

using platform::upcase;

}  // namespace text
