// The patient reader: reads handed to a thread of its own and waited for with a limit.
#include "platform/patient_reader.h"

#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// What the caller and the reading thread share; the thread keeps it alive after a reader
// that gave up on it is gone.
struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::unique_ptr<Reader> inner;
    enum class Op { kNone, kRead, kReadAt, kQuit } op = Op::kNone;  // the request waiting for the thread
    uint64_t offset = 0;
    std::vector<char> buf;  // the thread reads here, never into the caller's buffer
    long result = 0;
    bool done = false;  // the request was served
};

void serve(std::shared_ptr<Shared> s) {
    std::unique_lock<std::mutex> lock(s->m);
    for (;;) {
        s->cv.wait(lock, [&] { return s->op != Shared::Op::kNone; });
        const Shared::Op op = s->op;
        if (op == Shared::Op::kQuit) return;
        lock.unlock();
        const long r = op == Shared::Op::kRead ? s->inner->read(s->buf.data(), s->buf.size())
                                               : s->inner->read_at(s->offset, s->buf.data(), s->buf.size());
        lock.lock();
        if (s->op == Shared::Op::kQuit) return;  // given up meanwhile, and the reader gone
        s->result = r;
        s->done = true;
        s->op = Shared::Op::kNone;
        s->cv.notify_all();
    }
}

class PatientReader : public Reader {
public:
    PatientReader(std::unique_ptr<Reader> inner, unsigned limit_ms, bool& stuck)
        : s_(std::make_shared<Shared>()), limit_ms_(limit_ms), stuck_(stuck) {
        s_->inner = std::move(inner);
        thread_ = std::thread(serve, s_);
    }
    ~PatientReader() override {
        {
            std::lock_guard<std::mutex> hold(s_->m);
            s_->op = Shared::Op::kQuit;  // a blocked thread sees it when its read returns
        }
        s_->cv.notify_all();
        if (gave_up_)
            thread_.detach();
        else
            thread_.join();
    }
    PatientReader(const PatientReader&) = delete;
    PatientReader& operator=(const PatientReader&) = delete;

    long read(char* buf, size_t n) override { return ask(Shared::Op::kRead, 0, buf, n); }
    long read_at(uint64_t offset, char* buf, size_t n) override { return ask(Shared::Op::kReadAt, offset, buf, n); }
    // The thread is idle between requests, so these need no hand-over.
    bool seek(uint64_t offset) override { return !gave_up_ && s_->inner->seek(offset); }
    uint64_t size() override { return gave_up_ ? 0 : s_->inner->size(); }

private:
    std::shared_ptr<Shared> s_;
    std::thread thread_;
    unsigned limit_ms_;
    bool& stuck_;
    bool gave_up_ = false;

    long ask(Shared::Op op, uint64_t offset, char* buf, size_t n) {
        if (gave_up_) return -1;
        std::unique_lock<std::mutex> lock(s_->m);
        s_->buf.resize(n);
        s_->offset = offset;
        s_->done = false;
        s_->op = op;
        s_->cv.notify_all();
        if (!s_->cv.wait_for(lock, std::chrono::milliseconds(limit_ms_), [&] { return s_->done; })) {
            gave_up_ = stuck_ = true;
            return -1;
        }
        if (s_->result > 0) std::copy(s_->buf.begin(), s_->buf.begin() + s_->result, buf);
        return s_->result;
    }
};

}  // namespace

bool may_not_answer(const std::string& path) {
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0) return true;
    // The local disks' file systems (linux/magic.h), a file of which answers its reads.
    static constexpr unsigned long kLocal[] = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // xfs
        0x9123683E,  // btrfs
        0x01021994,  // tmpfs
        0x858458F6,  // ramfs
        0x794C7630,  // overlayfs
        0xF2F52010,  // f2fs
        0x2FC12FC1,  // zfs
        0x4D44,      // vfat
        0x2011BAB0,  // exfat
        0x5346544E,  // ntfs
        0x73717368,  // squashfs
        0xE0F5E1E2,  // erofs
        0x9660,      // iso9660
        0x15013346,  // udf
        0x3153464A,  // jfs
        0x52654973,  // reiserfs
    };
    for (const unsigned long type : kLocal)
        if (static_cast<unsigned long>(fs.f_type) == type) return false;
    return true;
}

std::unique_ptr<Reader> patient_reader(std::unique_ptr<Reader> inner, unsigned limit_ms, bool& stuck) {
    return std::make_unique<PatientReader>(std::move(inner), limit_ms, stuck);
}

}  // namespace platform
