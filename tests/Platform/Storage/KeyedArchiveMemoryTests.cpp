// Memory the keyed-archive reader takes for crafted input, measured in a
// child process whose address space may grow by only a few times the input.
#include "Platform/Storage/KeyedArchive.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

using namespace platform;

// The sanitizers reserve far more address space than a memory cap allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KEYED_ARCHIVE_MEMORY_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KEYED_ARCHIVE_MEMORY_UNDER_SANITIZER 1
#endif
#endif

namespace {

[[maybe_unused]] constexpr std::size_t kMiB = 1024 * 1024;

// The address space this process has mapped now, in bytes.
std::size_t addressSpace() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Runs `read` in a child whose address space may grow by at most `extra`
// bytes past what it has mapped when it starts; true when `read` answered
// true there (running out of memory, or throwing, is false).
[[maybe_unused]] bool readsWithin(std::size_t extra, const std::function<bool()>& read) {
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const rlim_t cap = addressSpace() + extra;
        struct rlimit limit {cap, cap};
        bool ok = ::setrlimit(RLIMIT_AS, &limit) == 0;
        try {
            ok = ok && read();
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `levels` arrays, each inside the one before and each claiming as many
// items as there are bytes after its count, then `bottom`, then nulls up to
// `size` bytes.
[[maybe_unused]] Bytes nestedArrays(std::size_t size, int levels, std::uint8_t bottom) {
    Bytes out = bytesFromHex("5456584101");
    for (int i = 0; i < levels; ++i) {
        const std::size_t rest = size - out.size() - 5;
        out.push_back(0x41);
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(rest >> s));
    }
    out.push_back(bottom);
    out.resize(size, 0x4E);
    return out;
}

}  // namespace

// Nested arrays whose counts each claim the whole rest of the input are refused with their own error, while the
// reader's address space grows by at most three times the input (so input and reader stay within four times it);
// a valid archive of the same size reads back under the same cap.
TEST(KeyedArchiveMemory, Unarchive_NestedCountsClaimingTheRest_PeakWithinFourTimesInput) {
#if defined(KEYED_ARCHIVE_MEMORY_UNDER_SANITIZER)
    GTEST_SKIP() << "the sanitizers reserve more address space than the cap";
#else
    struct Case {
        const char* what;
        Bytes data;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"1 MiB, nested past the depth limit", nestedArrays(kMiB, KeyedArchive::kMaxDepth + 2, 0x41),
         "archive nests too deep"},
        {"4 MiB, nested past the depth limit", nestedArrays(4 * kMiB, KeyedArchive::kMaxDepth + 2, 0x41),
         "archive nests too deep"},
        {"4 MiB, nested to the depth limit over an unknown tag", nestedArrays(4 * kMiB, KeyedArchive::kMaxDepth, 0x5A),
         "unknown tag in archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(readsWithin(3 * c.data.size(), [&c] {
            std::string error;
            return !KeyedArchive::unarchive(c.data, &error) && error == c.error;
        }));
    }

    Array chunks;
    for (int i = 0; i < 64; ++i) chunks.emplace_back(Bytes(64 * 1024, static_cast<std::uint8_t>(i)));
    const Value tree(std::move(chunks));
    const Bytes valid = *KeyedArchive::archivedData(tree);
    EXPECT_TRUE(readsWithin(3 * valid.size(), [&] {
        auto back = KeyedArchive::unarchive(valid);
        return back && back->ifArray() && back->ifArray()->size() == 64 &&
               *(*back->ifArray())[63].ifBytes() == Bytes(64 * 1024, 63);
    }));
#endif
}
