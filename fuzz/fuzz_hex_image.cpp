// Feeds arbitrary bytes, as the text of a firmware hex image, to the update's
// image reader (the parse into blocks, the firmware MAC and the info TLV of
// its 07 records) with the update's block size and one more the input picks,
// then decodes the info TLV as the compatibility check does; also the record
// decoder and the info cut on the raw text. Checks what a usable image
// promises: whole blocks, each of the block size, MACs of their lengths.
#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_HexHandler.h"
#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_Utility.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace trovix;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void readImage(std::string_view text, int blockSize) {
    std::optional<std::vector<derovOTA_FWBlock>> blocks;
    std::optional<platform::Bytes> mac;
    std::string info;
    const bool usable = derovOTA_HexHandler::readHexFile(text, std::nullopt, std::nullopt, blockSize, blocks, mac, info);
    if (!usable) {
        require(!blocks && !mac && info.empty());
        return;
    }
    require(blocks && !blocks->empty());
    require(blocks->size() * static_cast<std::size_t>(blockSize) <= derovOTA_Utility::kImageLimit);
    for (const auto& block : *blocks) {
        require(block.data().size() == static_cast<std::size_t>(blockSize));
        require(!block.enc_data() || block.enc_data()->size() == static_cast<std::size_t>(blockSize));
        require(!block.mac() || block.mac()->size() == 8);
    }
    require(!mac || mac->size() == 4);
    derovOTA_UtilityController::sharedInstance().decodeTlv(info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readImage(text, 512);
    // 256 to 2048: fewer or more blocks in the same megabyte.
    readImage(text, 256 << (size > 0 ? data[0] % 4 : 0));
    derovOTA_Utility::String2Hex(text);
    derovOTA_UtilityController::sharedInstance().decodeTlv(derovOTA_HexHandler::infoTlvFromInfoLines(text));
    return 0;
}
