// Opening a regular file of a directory by a name matched without regard to letter case.
#include "platform/files.h"

#include "platform/ascii.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace platform {

namespace {

// A regular file read at offsets it keeps itself: a seek is no system call of its own.
class FdReader : public Reader {
public:
    explicit FdReader(int fd) : fd_(fd) {}
    ~FdReader() override { ::close(fd_); }
    long read(char* buf, size_t n) override {
        const long r = read_at(pos_, buf, n);
        if (r > 0) pos_ += static_cast<uint64_t>(r);
        return r;
    }
    bool seek(uint64_t offset) override {
        if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
        pos_ = offset;
        return true;
    }
    long read_if_ready(char* buf, size_t n) override {
        if (!nowait_works_) return kWouldWait;
        iovec v{buf, n};
        for (;;) {
            const ssize_t r = ::preadv2(fd_, &v, 1, static_cast<off_t>(pos_), RWF_NOWAIT);  // the page cache, or EAGAIN
            if (r >= 0) {
                pos_ += static_cast<uint64_t>(r);
                return static_cast<long>(r);
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN) nowait_works_ = false;  // a file system or kernel without it
            return kWouldWait;
        }
    }
    long read_at(uint64_t offset, char* buf, size_t n) override {
        for (;;) {
            ssize_t r = ::pread(fd_, buf, n, static_cast<off_t>(offset));
            if (r < 0 && errno == EINTR) continue;
            return static_cast<long>(r);
        }
    }
    uint64_t size() override {
        struct stat st;
        return ::fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }

private:
    int fd_;
    uint64_t pos_ = 0;          // where read goes on
    bool nowait_works_ = true;  // false once a read without waiting was refused as unknown
};

bool same_ignoring_case(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        if (upcase(static_cast<uint8_t>(a[i])) != upcase(static_cast<uint8_t>(b[i]))) return false;
    }
    return a[i] == 0 && i == b.size();
}

}  // namespace

std::string entry_for(const std::string& dir, const std::string& name) {
    struct stat st;
    std::string exact = dir + "/" + name;
    if (::lstat(exact.c_str(), &st) == 0) return name;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::string();
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (same_ignoring_case(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::unique_ptr<Reader> open_in_directory(const std::string& dir, const std::string& name, int& error) {
    error = kErrFileNotFound;
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return nullptr;
    std::string entry = entry_for(dir, name);
    if (entry.empty()) return nullptr;
    std::string path = dir + "/" + entry;
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just below.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = (errno == EACCES || errno == EPERM) ? kErrAccessDenied : kErrFileNotFound;
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = kErrAccessDenied;
        return nullptr;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    error = 0;
    return std::make_unique<FdReader>(fd);
}

}  // namespace platform
