// Feeds arbitrary bytes to the keyed-archive reader, as a damaged or tampered
// store row would hold them: once as they stand, and once behind the
// archive's magic and version so that most runs reach the node reader. A
// refusal must say why; a tree that reads must write again, byte for byte the
// archive it came from (the layout has one form for each tree).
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
    if (!again || *again != data) __builtin_trap();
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
