// CH3_GenericChannelController: the frame checks, TLV, card-data and
// conversion operations callers reach through the controller. Each forwards
// to the toolkit class that owns its rules.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_MappingByteFormat.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TrackDataDecoder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"

namespace trovix {

using platform::Bytes;
using platform::Dictionary;

namespace {

// All conversions below share this one instance. It is reached through a const reference, so they
// can call only its const methods and cannot change its state.
const CH3_UtilityController& util() { return CH3_UtilityController::sharedController(); }

}  // namespace

// ---------------------------------------------------------------- frame checks

std::uint8_t CH3_GenericChannelController::CalculateCrc8(const Bytes& data) const {
    return CH3_FrameChecks::CalculateCrc8(data);
}

// The expected checksum is passed apart from the data it covers. validateSpCrc below receives one
// buffer only, so the two are not interchangeable.
bool CH3_GenericChannelController::isChecksumValid_Crc8(const Bytes& data, std::uint8_t cChecksum) const {
    return CH3_FrameChecks::isChecksumValid_Crc8(data, cChecksum);
}

bool CH3_GenericChannelController::validateSpCrc(const Bytes& data) const { return CH3_FrameChecks::validateSpCrc(data); }

// ---------------------------------------------------------------- TLV

Dictionary CH3_GenericChannelController::convertTlvUnsignedCharDataToDict(const Bytes& data, std::size_t tlvLength,
                                                                          int returnDictFormat) const {
    return CH3_TlvCodec::convertTlvUnsignedCharDataToDict(data, tlvLength, returnDictFormat);
}

// Names no return format, so the codec's own choice applies; a change of that default belongs in
// the codec, not here.
Dictionary CH3_GenericChannelController::convertTlvUnsignedCharDataToDict(const Bytes& data,
                                                                          std::size_t tlvLength) const {
    return CH3_TlvCodec::convertTlvUnsignedCharDataToDict(data, tlvLength);
}

// Takes hex text, where convertTlvDataToDict takes raw bytes. Text passed as bytes would be read
// as character codes: "9F" is the two bytes 39 46, not the one byte 9F.
Dictionary CH3_GenericChannelController::convertTlvHexStringToDict(const std::string& hex) const {
    return CH3_TlvCodec::convertTlvHexStringToDict(hex);
}

Dictionary CH3_GenericChannelController::convertTlvDataToDict(const Bytes& data) const {
    return CH3_TlvCodec::convertTlvDataToDict(data);
}

Dictionary CH3_GenericChannelController::convertTlvToDict(const Dictionary& record) const {
    return CH3_TlvCodec::convertTlvToDict(record);
}

std::string CH3_GenericChannelController::filterTlv(const std::string& hex,
                                                    const std::vector<std::string>& includeTags) const {
    return CH3_TlvCodec::filterTlv(hex, includeTags);
}

// Returns an array rather than one dictionary. An array can hold the same tag twice and keeps an
// order, which a dictionary keyed by tag cannot do for repeated tags.
platform::Array CH3_GenericChannelController::convertTlvHexStringToArrayOfDict(const std::string& hex) const {
    return CH3_TlvCodec::convertTlvHexStringToArrayOfDict(hex);
}

// The way back from a tag dictionary to hex text, for callers that edit tags and need the encoded
// form again.
std::string CH3_GenericChannelController::convertTlvDictToHexString(const Dictionary& tags) const {
    return CH3_TlvCodec::convertTlvDictToHexString(tags);
}

Dictionary CH3_GenericChannelController::convertTagArrayToDolData(const std::vector<std::string>& tags,
                                                                  bool isRequireTagValidation) const {
    return CH3_TlvCodec::convertTagArrayToDolData(tags, isRequireTagValidation);
}

// Hands out a reference to the codec's dictionary, not a copy. A caller that wants to change
// entries has to copy it first.
const Dictionary& CH3_GenericChannelController::getCustomTagDict() const { return CH3_TlvCodec::getCustomTagDict(); }

Dictionary CH3_GenericChannelController::decodeTlv(const std::string& hex) const { return CH3_TlvCodec::decodeTlv(hex); }

Dictionary CH3_GenericChannelController::decodeTlv_AID(const std::string& hex) const {
    return CH3_TlvCodec::decodeTlv_AID(hex);
}

// ---------------------------------------------------------------- card data

std::optional<Dictionary> CH3_GenericChannelController::decodeTrackDataPacketFormat(const Bytes& packet) const {
    return CH3_TrackDataDecoder::decodeTrackDataPacketFormat(packet, objDRProjectCode());
}

// Independent of the project code. It returns a plain dictionary, so there is no separate empty
// state to test as there is above.
Dictionary CH3_GenericChannelController::decodeTrackDataPacketFormat_0x65(const Bytes& packet) const {
    return CH3_TrackDataDecoder::decodeTrackDataPacketFormat_0x65(packet);
}

Dictionary CH3_GenericChannelController::decodeTlv_FID65_CSwiper(const Bytes& data) const {
    return CH3_TrackDataDecoder::decodeTlv_FID65_CSwiper(data);
}

// Takes hex text, while getTempData2 and getTempData3 take raw bytes.
Bytes CH3_GenericChannelController::getTempData1(const std::string& hex) const {
    return CH3_TrackDataDecoder::getTempData1(hex);
}

Bytes CH3_GenericChannelController::getTempData2(const Bytes& data) const {
    return CH3_TrackDataDecoder::getTempData2(data);
}

Bytes CH3_GenericChannelController::getTempData3(const Bytes& data) const {
    return CH3_TrackDataDecoder::getTempData3(data);
}

// ---------------------------------------------------------------- conversions

Bytes CH3_GenericChannelController::hexStringToBytes(const std::string& text) const {
    // The utility's second argument is fixed to false here; a caller that needs the other setting
    // has to use the utility directly.
    return util().hexStringToBytes(text, false);
}

std::uint8_t CH3_GenericChannelController::hexStringToUnsignedChar(const std::string& text) const {
    return util().hexStringToUnsignedChar(text);
}

// Has the same signature as hexStringToBytes but goes to a different utility method, so do not
// swap one for the other without comparing their rules.
Bytes CH3_GenericChannelController::hexStringToUnsignedCharArray(const std::string& text) const {
    return util().hexStringToUnsignedCharArray(text);
}

// The result is unsigned despite the name: a value such as FFFFFFFF, 4294967295, does not fit in a
// 32-bit int.
std::uint32_t CH3_GenericChannelController::hexStringToInt(const std::string& text) const {
    return util().hexStringToInt(text);
}

std::string CH3_GenericChannelController::asciiStringToHexString(const std::string& text) const {
    return util().asciiStringToHexString(text);
}

std::string CH3_GenericChannelController::hexStringToAscii(const std::string& hex) const {
    return util().hexStringToAscii(hex);
}

std::string CH3_GenericChannelController::nsDataToHexString(const Bytes& data) const {
    return util().nsDataToHexString(data);
}

// The text to look for comes first and the text to search second. isContainString and
// countOccurencesOfString take them the other way round, and since both are strings the compiler
// will not notice a swap.
int CH3_GenericChannelController::indexOf(const std::string& part, const std::string& originalString) const {
    return util().indexOf(part, originalString);
}

// Two bytes can hold 0 to 65535, yet the parameter is a full int. No range check is made here, so
// keeping to that range is up to the caller or the utility.
Bytes CH3_GenericChannelController::convertIntTo2ByteData(int value) const { return util().convertIntTo2ByteData(value); }

std::string CH3_GenericChannelController::convertIntTo2ByteString(int value) const {
    return util().convertIntTo2ByteString(value);
}

std::string CH3_GenericChannelController::convertIntToByteString_OneDigitToOneByte(const std::string& digits) const {
    return util().convertIntToByteString_OneDigitToOneByte(digits);
}

// Works on hex text, where two characters stand for one byte; splitNSDataIntoXbyteArray does the
// same job on raw bytes. In both, splitSize is passed on as given, including zero or a negative
// number.
std::vector<std::string> CH3_GenericChannelController::splitHexStringIntoXbyteArray(const std::string& hex,
                                                                                    int splitSize) const {
    return util().splitHexStringIntoXbyteArray(hex, splitSize);
}

std::vector<Bytes> CH3_GenericChannelController::splitNSDataIntoXbyteArray(const Bytes& data, int splitSize) const {
    return util().splitNSDataIntoXbyteArray(data, splitSize);
}

// dataLength is given separately and is signed, so it can differ from data.size(); it is forwarded
// without comparison.
std::string CH3_GenericChannelController::convertUnsignedCharArrayToString(const Bytes& data, int dataLength) const {
    return util().convertUnsignedCharArrayToString(data, dataLength);
}

// The arguments are total length, start index and length of the part: taking 4 characters from
// index 2 of a 10-character text is asked as (10, 2, 4). Signed types let a negative result of the
// caller's arithmetic arrive as negative instead of wrapping to a huge positive number.
bool CH3_GenericChannelController::isValidSubstringRange(long long length, long long fromIdx,
                                                         long long subLength) const {
    return util().isValidSubstringRange(length, fromIdx, subLength);
}

bool CH3_GenericChannelController::isContainString(const std::string& text, const std::string& containString) const {
    return util().isContainString(text, containString);
}

int CH3_GenericChannelController::countOccurencesOfString(const std::string& text,
                                                          const std::string& searchString) const {
    return util().countOccurencesOfString(text, searchString);
}

std::uint8_t CH3_GenericChannelController::convertBitStringToUnsignedChar(const std::string& bits) const {
    return util().convertBitStringToUnsignedChar(bits);
}

std::string CH3_GenericChannelController::getChannelStatusDesc(int status) const {
    return util().getChannelStatusDesc(status);
}

// ---------------------------------------------------------------- mapping-byte format

Bytes CH3_GenericChannelController::buildMappingByteCommandFormat(const platform::Array& items,
                                                                  bool isRequireAck) const {
    return CH3_MappingByteFormat::buildMappingByteCommandFormat(items, isRequireAck);
}

// The controller keeps no record of the layout, so the caller must supply the keys and lengths
// with each call. The result is optional and has to be tested before use.
std::optional<Dictionary> CH3_GenericChannelController::decodeMappingByteCommandFormat(
    const Bytes& data, const platform::Array& dataKeyAndLengthArray) const {
    // The decoder reports its log lines through the callback passed here, which sends them to the
    // platform's debug log.
    return CH3_MappingByteFormat::decodeMappingByteCommandFormat(data, dataKeyAndLengthArray,
                                                                 [](const std::string& line) { platform::logDebug(line); });
}

}  // namespace trovix
