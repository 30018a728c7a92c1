// A folder of its own for one test, under the system's temporary folder (TMPDIR when it is
// set), removed with everything in it when the test is done.
#pragma once

#include <string>

namespace test_support {

class TempDir {
public:
    // prefix names the folder, for a reader of a left-over one: <tmp>/<prefix>-XXXXXX.
    explicit TempDir(const std::string& prefix = "quorvane");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of name inside the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file of the folder with exactly these bytes.
    void add(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

}  // namespace test_support
