// A second reader of a file already open: it reads the shared reader at offsets with a
// position of its own, so the file's own reader stays where it stands.
#pragma once

#include <memory>

#include "platform/device.h"

namespace platform {

// Reads `file` at offsets. Built on a reader it owns, it stands for that reader where the
// reader itself can no longer seek. A reader that cannot read at offsets reads as failing.
class ReaderView : public Reader {
public:
    explicit ReaderView(Reader& file) : file_(file) {}
    explicit ReaderView(std::unique_ptr<Reader> owned) : owned_(std::move(owned)), file_(*owned_) {}
    long read(char* buf, size_t n) override {
        const long k = read_at(at_, buf, n);
        if (k > 0) at_ += static_cast<uint64_t>(k);
        return k;
    }
    bool seek(uint64_t offset) override {
        at_ = offset;
        return true;
    }
    long read_at(uint64_t offset, char* buf, size_t n) override {
        const long k = file_.read_at(offset, buf, n);
        return k == kNoReadAt ? -1 : k;
    }
    uint64_t size() override { return file_.size(); }

private:
    std::unique_ptr<Reader> owned_;  // null when the view reads a reader owned elsewhere
    Reader& file_;
    uint64_t at_ = 0;  // where read goes on
};

}  // namespace platform
