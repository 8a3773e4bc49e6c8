// A fresh directory of its own under the system's temporary directory, for
// one test; it goes, with everything in it, when the object goes. Used on the
// test's thread.
#pragma once

#include <string>

namespace testsupport {

class TempDirectory {
public:
    // The directory's name starts with `prefix`. Throws std::runtime_error
    // when it cannot be made.
    explicit TempDirectory(const std::string& prefix = "trovix-test");
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // The directory itself, or `name` (which may hold sub-directories) inside it.
    std::string path(const std::string& name = {}) const;

private:
    std::string path_;
};

}  // namespace testsupport
