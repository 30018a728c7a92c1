// Readers over memory and the fault-injecting reader that wraps any other.
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "text/textfile.h"

namespace testing_platform {

namespace {

class MemoryReader : public platform::Reader {
public:
    explicit MemoryReader(std::shared_ptr<const std::string> b) : bytes_(std::move(b)) {}
    long read(char* buf, size_t n) override {
        size_t left = bytes_->size() > pos_ ? bytes_->size() - pos_ : 0;
        if (n > left) n = left;
        std::memcpy(buf, bytes_->data() + pos_, n);
        pos_ += n;
        return static_cast<long>(n);
    }
    bool seek(uint64_t offset) override {
        pos_ = static_cast<size_t>(offset);
        return true;
    }
    long read_if_ready(char* buf, size_t n) override { return read(buf, n); }  // memory never waits
    long read_at(uint64_t offset, char* buf, size_t n) override {
        const size_t left = bytes_->size() > offset ? bytes_->size() - static_cast<size_t>(offset) : 0;
        if (n > left) n = left;
        if (n) std::memcpy(buf, bytes_->data() + offset, n);
        return static_cast<long>(n);
    }
    uint64_t size() override { return bytes_->size(); }

private:
    std::shared_ptr<const std::string> bytes_;
    size_t pos_ = 0;
};

// Keeps the position itself so that an error offset and a shrunken end can be applied to
// whatever the inner reader would return.
class FaultyReader : public platform::Reader {
public:
    FaultyReader(std::unique_ptr<platform::Reader> inner, FileFaults faults, std::shared_ptr<FileLog> log)
        : inner_(std::move(inner)), faults_(std::move(faults)), log_(std::move(log)) {}

    long read(char* buf, size_t n) override {
        if (++log_->reads == faults_.fail_read) return -1;
        if (faults_.short_reads > 0) n = std::min(n, faults_.short_reads);
        if (faults_.error_at_byte >= 0) {
            const uint64_t stop = static_cast<uint64_t>(faults_.error_at_byte);
            if (pos_ >= stop) return -1;
            n = static_cast<size_t>(std::min<uint64_t>(n, stop - pos_));
        }
        if (faults_.shrink_to >= 0 && log_->reads > faults_.shrink_after_reads) {
            const uint64_t end = static_cast<uint64_t>(faults_.shrink_to);
            if (pos_ >= end) return 0;
            n = static_cast<size_t>(std::min<uint64_t>(n, end - pos_));
        }
        const long got = inner_->read(buf, n);
        if (got > 0) {
            pos_ += static_cast<uint64_t>(got);
            log_->bytes += static_cast<uint64_t>(got);
        }
        return got;
    }

    // Reads at offsets meet the faults tied to places in the file (the error offset, short
    // reads, the shrunken end); the Nth-read fault counts reads in order only.
    long read_at(uint64_t offset, char* buf, size_t n) override {
        if (faults_.short_reads > 0) n = std::min(n, faults_.short_reads);
        if (faults_.error_at_byte >= 0) {
            const uint64_t stop = static_cast<uint64_t>(faults_.error_at_byte);
            if (offset >= stop) return -1;
            n = static_cast<size_t>(std::min<uint64_t>(n, stop - offset));
        }
        std::lock_guard<std::mutex> hold(log_mutex_);  // threads read at once
        if (++log_->reads_at == faults_.fail_read_at) return -1;
        if (faults_.shrink_to >= 0 && log_->reads > faults_.shrink_after_reads) {
            const uint64_t end = static_cast<uint64_t>(faults_.shrink_to);
            if (offset >= end) return 0;
            n = static_cast<size_t>(std::min<uint64_t>(n, end - offset));
        }
        const long got = inner_->read_at(offset, buf, n);
        if (got > 0) log_->bytes += static_cast<uint64_t>(got);
        return got;
    }
    uint64_t size() override { return inner_->size(); }
    // A disk that waits serves nothing at once; otherwise the read meets the faults as any.
    long read_if_ready(char* buf, size_t n) override {
        if (faults_.disk_waits) return kWouldWait;
        return read(buf, n);
    }

    bool seek(uint64_t offset) override {
        log_->seeks.push_back(offset);
        if (static_cast<int>(log_->seeks.size()) == faults_.fail_seek) return false;
        if (!inner_->seek(offset)) return false;
        pos_ = offset;
        return true;
    }

private:
    std::unique_ptr<platform::Reader> inner_;
    const FileFaults faults_;
    std::shared_ptr<FileLog> log_;  // shared with the device, which may be gone first
    uint64_t pos_ = 0;
    std::mutex log_mutex_;
};

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (text::upcase(static_cast<uint8_t>(a[i])) != text::upcase(static_cast<uint8_t>(b[i]))) return false;
    return true;
}

}  // namespace

std::unique_ptr<platform::Reader> memory_reader(std::shared_ptr<const std::string> bytes) {
    return std::make_unique<MemoryReader>(std::move(bytes));
}

bool FaultyFiles::strikes(const std::string& name) const {
    return faults.only.empty() || same_ignoring_case(faults.only, name);
}

std::unique_ptr<platform::Reader> FaultyFiles::wrap(std::unique_ptr<platform::Reader> inner) const {
    return std::make_unique<FaultyReader>(std::move(inner), faults, log_);
}

}  // namespace testing_platform
