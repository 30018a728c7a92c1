// Printing's cut of a long CP437 chapter shared among threads: each cuts the lines that
// begin in a segment of the file, reading it at offsets, and the segments are handed on in
// order, exactly as one read_cut_lines walk would give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "text/textfile.h"

namespace text {

// How the cut is shared out; tests shrink the sizes so that segment boundaries fall among
// a few lines.
struct CutPlan {
    unsigned threads;    // threads cutting, the caller's among them; below 2 none is used
    uint64_t min_bytes;  // a shorter file is cut by one thread
    uint64_t segment;    // bytes of the file per thread and turn: a multiple of 4096
};
CutPlan& cut_plan();
CutPlan default_cut_plan();

// Cuts every line of the file f reads, from its start, to `cut` bytes, each followed by CR
// LF, and gives the bytes in order to take(context, bytes, n). False, with nothing given,
// when the plan, the file's size or its reader (one that cannot read at offsets) leaves it
// to one thread. A read error ends the bytes where a walk of one thread would have ended
// them, and is reported through IO as that walk reports it. f stays where it was.
using CutTake = void (*)(void* context, const char* bytes, size_t n);
bool cut_lines_shared(TextFile& f, int cut, const CutPlan& plan, CutTake take, void* context);

// The same with any callable taking (bytes, n). (No std::function: <functional> would let
// std::bind answer a call of bind(file, name).)
template <class Take>
bool cut_lines_shared(TextFile& f, int cut, const CutPlan& plan, Take&& take) {
    using T = std::remove_reference_t<Take>;
    return cut_lines_shared(
        f, cut, plan, [](void* c, const char* b, size_t n) { (*static_cast<T*>(c))(b, n); },
        const_cast<void*>(static_cast<const void*>(&take)));
}

}  // namespace text
