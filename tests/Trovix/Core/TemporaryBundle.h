// A bundle directory made for one test: a fresh temporary directory holding
// an Info.plist with the given dictionary body, removed when the object goes.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace trovix_test {

class TemporaryBundle {
public:
    explicit TemporaryBundle(const std::string& infoDictionaryBody = {}) {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("trovix-core-bundle-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
        std::ofstream(path_ / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            << infoDictionaryBody << "\n</dict>\n</plist>\n";
    }
    ~TemporaryBundle() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TemporaryBundle(const TemporaryBundle&) = delete;
    TemporaryBundle& operator=(const TemporaryBundle&) = delete;

    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace trovix_test
