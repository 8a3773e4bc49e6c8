// Where a call stands in the source, captured at the call site by a default
// argument: `SourceLocation::current()`. It is std::source_location wherever
// the standard library has it. Under a compiler that cannot build the standard
// one (clang before 15 with libstdc++, which the fuzz build uses) it is a type
// of the same shape filled by the compiler's builtins, whose function name is
// the bare name, without class, namespace or parameters.
//
// Value type; any thread.
#pragma once

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace platform {

#if defined(__cpp_lib_source_location)

using SourceLocation = std::source_location;

#else

class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            const char* function = __builtin_FUNCTION(),
                                            unsigned line = __builtin_LINE()) noexcept {
        SourceLocation location;
        location.file_ = file;
        location.function_ = function;
        location.line_ = line;
        return location;
    }

    constexpr SourceLocation() noexcept = default;
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr unsigned column() const noexcept { return 0; }

private:
    const char* file_ = "";
    const char* function_ = "";
    unsigned line_ = 0;
};

#endif

}  // namespace platform
