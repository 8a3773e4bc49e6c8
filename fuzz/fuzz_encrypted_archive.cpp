// Feeds arbitrary bytes to the store's reading of a transaction row, as a
// damaged or tampered row would hold them. The first byte picks the layer:
//   even: the bytes are the row's encrypted archive record, read back under
//         the store password (record layout, class table, version, key,
//         cipher and padding, then the inner archive);
//   odd:  the bytes are the inner archive that a record deciphers to, and go
//         through what follows the cipher (the keyed archive, the class
//         check and the keyed coder's rebuilding of the transaction); a
//         transaction that is rebuilt is coded and archived again.
// Neither may crash; a refusal must say why.
#include "Platform/Storage/CodedObject.h"
#include "Platform/Storage/KeyedArchive.h"
#include "Platform/Storage/KeyedCoder.h"
#include "Trovix/Core/Persistence/TVXCipherTransformer.h"
#include "Trovix/Core/Persistence/TVXEncryptedArchive.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace trovix;

namespace {

// The password the seeds were sealed under (fuzz/make_seeds.cpp).
constexpr const char* kStorePassword = "fuzz store password";

void readRecord(const platform::Bytes& data) {
    std::string error;
    if (!TVXCipherTransformer::reverseTransformedValue(data, &error) && error.empty()) __builtin_trap();
}

void readInnerArchive(const platform::Bytes& data) {
    std::string error;
    auto root = platform::KeyedArchive::unarchive(data, &error);
    if (!root) return;
    auto coded = root->objectAs<platform::CodedObject>();
    if (!coded || !TVXKeyedCoding::archivedClassNamed(coded->className())) return;
    auto object = TVXKeyedCoding::coder().decodeObject(*coded, &error);
    if (!object) {
        if (error.empty()) __builtin_trap();
        return;
    }
    auto again = TVXKeyedCoding::coder().encodeObject(*object, &error);
    if (!again || !platform::KeyedArchive::archivedData(platform::Value(again), &error)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool passwordSet = [] {
        TVXUtilities::setStorePassword(std::string(kStorePassword));
        return true;
    }();
    (void)passwordSet;
    if (size == 0) return 0;
    const platform::Bytes bytes(data + 1, data + size);
    if (data[0] % 2 == 0) readRecord(bytes);
    else readInnerArchive(bytes);
    return 0;
}
