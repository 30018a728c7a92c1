// Files for the headless device: readers over bytes in memory, and faults injected into
// any reader the way a failing disk would show them — the Nth open, read, seek or read at
// an offset fails, reads come back short, a read error strikes mid-file, the file shrinks
// while open — with a log of what was opened, read and sought.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/files.h"

namespace testing_platform {

// A reader over bytes held in memory.
std::unique_ptr<platform::Reader> memory_reader(std::shared_ptr<const std::string> bytes);

// The faults to inject. Counts are 1-based and run over the files struck since the device
// was made (or clear_log() was called), reads at offsets apart from reads in order (threads
// read at offsets at once: which is the Nth is theirs to decide); 0 or -1 leaves a fault
// out. A reader keeps the faults as they stood when it was opened, so faults set later
// strike only later opens.
struct FileFaults {
    std::string only;                             // the one file struck (letter case ignored); "": all
    int fail_open = 0;                            // the Nth open fails
    int open_error = platform::kErrAccessDenied;  // the error the failed open reports
    int fail_read = 0;                            // the Nth read returns -1
    int fail_seek = 0;                            // the Nth seek fails
    int fail_read_at = 0;                         // the Nth read at an offset returns -1
    size_t short_reads = 0;                       // each read returns at most this many bytes
    int64_t error_at_byte = -1;                   // reads stop at this offset with -1 (after the bytes before it)
    int64_t shrink_to = -1;                       // the file then ends after this many bytes ...
    int shrink_after_reads = 0;                   // ... once this many reads have been served
    bool disk_waits = false;                      // no read is served from memory without waiting
};

// What the struck files saw: counts over all of them, the offset of each seek.
struct FileLog {
    int opens = 0;
    int reads = 0;
    int reads_at = 0;    // reads at an offset (End's threads)
    uint64_t bytes = 0;  // bytes handed out by successful reads
    std::vector<uint64_t> seeks;
};

class FaultyFiles {
public:
    FileFaults faults;
    const FileLog& log() const { return *log_; }
    void clear_log() { *log_ = FileLog{}; }

    // Opens name through open_unfaulted (the device's own opening) and wraps what it returns.
    template <class Open>
    std::unique_ptr<platform::Reader> open(const std::string& name, int& error, Open&& open_unfaulted) {
        if (!strikes(name)) return open_unfaulted(name, error);
        if (++log_->opens == faults.fail_open) {
            error = faults.open_error;
            return nullptr;
        }
        auto inner = open_unfaulted(name, error);
        return inner ? wrap(std::move(inner)) : nullptr;
    }

private:
    std::shared_ptr<FileLog> log_ = std::make_shared<FileLog>();
    bool strikes(const std::string& name) const;
    std::unique_ptr<platform::Reader> wrap(std::unique_ptr<platform::Reader> inner) const;
};

}  // namespace testing_platform
