// Environment variables a test changes, put back as they were when the
// object goes (on a failed assertion too), so the next test of the same
// process sees the environment it started with. Used on the test's thread.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    // Sets `name` to `value`, or removes it when `value` is null.
    void set(const std::string& name, const char* value) {
        remember(name);
        if (value) {
            ::setenv(name.c_str(), value, 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    void unset(const std::string& name) { set(name, nullptr); }

private:
    // Only the value before the first change counts.
    void remember(const std::string& name) {
        if (saved_.count(name)) return;
        const char* current = ::getenv(name.c_str());
        saved_[name] = current ? std::optional<std::string>(current) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace testsupport
