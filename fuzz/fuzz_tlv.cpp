// Feeds arbitrary bytes to every TLV reader of the channel layer: the flat
// parser in both forms, the hex front ends, the ordered variant, the filter,
// the card-data and application decoders, the tag-list and template readers,
// and writes the parsed records back.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TrackDataDecoder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace trovix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::Bytes bytes(data, data + size);
    const std::string hex = platform::hexFromBytes(bytes);
    // Raw characters too: callers pass hex text that may not be hex.
    const std::string raw(reinterpret_cast<const char*>(data), size);

    for (int form : {0, 1}) CH3_TlvCodec::convertTlvUnsignedCharDataToDict(bytes, size, form);
    CH3_TlvCodec::convertTlvUnsignedCharDataToDict(bytes, size + 7, 0);
    const platform::Dictionary parsed = CH3_TlvCodec::convertTlvDataToDict(bytes);
    CH3_TlvCodec::convertTlvHexStringToDict(raw);
    CH3_TlvCodec::convertTlvToDict({{"tlvData", bytes}});
    CH3_TlvCodec::convertTlvHexStringToArrayOfDict(hex);
    CH3_TlvCodec::convertTlvHexStringToArrayOfDict(raw);
    CH3_TlvCodec::filterTlv(hex, {"5A", "9F02", "DF8203"});
    CH3_TlvCodec::decodeTlv(hex);
    CH3_TlvCodec::decodeTlv(raw);
    CH3_TlvCodec::decodeTlv_AID(hex);
    CH3_TlvCodec::convertTlvDictToHexString(parsed);
    CH3_TrackDataDecoder::decodeTlv_FID65_CSwiper(bytes);

    const auto& util = CH3_UtilityController::sharedController();
    util.encodeTlv(parsed);
    util.decodeTagsString(hex);
    util.decodeTagsString(raw);
    CH3_UtilityController::decodeTlv_TemplateTag61(hex);
    CH3_UtilityController::decodeTlv_TemplateTag61(raw);
    util.decodeTag95(raw);
    util.decodeTag9B(raw);
    util.removePKCS7Padding(raw);
    util.removePKCS7PaddingWithData(bytes);
    util.hexStringToAscii(raw);
    util.asciiStringToHexString(raw);
    util.littleEndianHexStringToBigEndianHexString(raw);
    util.hexStringToInt(raw);
    return 0;
}
