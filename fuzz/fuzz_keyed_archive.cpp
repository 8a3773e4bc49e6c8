// Feeds arbitrary bytes to the keyed-archive reader, as a damaged or tampered
// store row would hold them: once as they stand, and once behind the
// archive's magic and version so that most runs reach the node reader. A
// refusal must say why; a tree that reads must write again, byte for byte the
// archive it came from (the layout has one form for each tree, save the
// version byte of a shared-objects archive that shares nothing).
#include "Platform/Storage/KeyedArchive.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void readAndRewrite(const platform::Bytes& data) {
    std::string error;
    auto tree = platform::KeyedArchive::unarchive(data, &error);
    if (!tree) {
        if (error.empty()) __builtin_trap();
        return;
    }
    auto again = platform::KeyedArchive::archivedData(*tree, &error);
    if (!again) __builtin_trap();
    // A shared-objects archive (version 2) whose tree holds no shared object
    // is written again in the plain form: the same bytes but the version.
    platform::Bytes expected = data;
    if (expected.size() > 4 && expected[4] == platform::KeyedArchive::kSharedObjectsFormatVersion &&
        again->size() > 4 && (*again)[4] == platform::KeyedArchive::kFormatVersion)
        expected[4] = platform::KeyedArchive::kFormatVersion;
    if (*again != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::Bytes bytes(data, data + size);
    platform::KeyedArchive::hasArchiveMagic(bytes);
    readAndRewrite(bytes);

    platform::Bytes framed{'T', 'V', 'X', 'A', platform::KeyedArchive::kFormatVersion};
    framed.insert(framed.end(), bytes.begin(), bytes.end());
    readAndRewrite(framed);
    return 0;
}
