// The conversions, TLV and text routines of the update utility; its cipher
// operations are in derovOTA_UtilityController_Cipher.cpp.
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "Platform/Logging/ConsoleOutput.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;

namespace {
// Looked up on each call and handed out as const, so this class keeps no pointer to the channel
// layer and can use only its const routines.
const CH3_UtilityController& channel() { return CH3_UtilityController::sharedController(); }
}  // namespace

derovOTA_UtilityController& derovOTA_UtilityController::sharedInstance() {
    static derovOTA_UtilityController instance;
    return instance;
}

// ------------------------------------------------------------- TLV

std::optional<Bytes> derovOTA_UtilityController::getTlvData(const std::string& tag, const std::string& value) const {
    return channel().getTlvData(tag, value);
}

std::optional<Bytes> derovOTA_UtilityController::getTlvData(const std::string& tag, const char* value) const {
    // The explicit std::string picks the hex text overload; passing the pointer on would choose
    // this same overload and recurse without end. Null becomes the empty text, because a
    // std::string must not be built from a null pointer.
    return getTlvData(tag, std::string(value ? value : ""));
}

std::optional<Bytes> derovOTA_UtilityController::getTlvData(const std::string& tag, const Bytes& value) const {
    return channel().getTlvData(tag, value);
}

std::optional<Bytes> derovOTA_UtilityController::getTlvData(const std::string& tag,
                                                            const platform::Value& value) const {
    // The kind of the value decides how it is read: the text "0102" is hex and stands for the
    // bytes 01 02, while a byte value is taken as it is.
    if (const auto* text = value.ifText()) return getTlvData(tag, *text);
    if (const auto* bytes = value.ifBytes()) return getTlvData(tag, *bytes);
    // The command that wanted this item goes out without it; the line says why.
    platform::ConsoleOutput::writeLine(std::string("Error - getTlvData - Unknown type: ") +
                                       platform::valueTypeName(value.type()));
    // No value, rather than empty bytes, lets the caller tell a refused kind from an item that was
    // built.
    return std::nullopt;
}

Dictionary derovOTA_UtilityController::decodeTlv(const std::string& hex) const {
    return CH3_TlvCodec::convertTlvHexStringToDict(hex);
}

Dictionary derovOTA_UtilityController::convertTlvUnsignedCharDataToDict(const Bytes& data,
                                                                        std::size_t tlvLength) const {
    return CH3_TlvCodec::convertTlvUnsignedCharDataToDict(data, tlvLength);
}

Dictionary derovOTA_UtilityController::convertTlvUnsignedCharDataToDict(const Bytes& data, std::size_t tlvLength,
                                                                        int returnDictFormat) const {
    return CH3_TlvCodec::convertTlvUnsignedCharDataToDict(data, tlvLength, returnDictFormat);
}

// ------------------------------------------------------------- hex, bytes, integers

Bytes derovOTA_UtilityController::hexStringToBytes(const std::string& hex) const {
    // For data, "ABC" giving 0A BC. The cipher routines read key text through the channel's
    // two-argument form instead, so that no unwiped copy of a key is left.
    return channel().hexStringToBytes(hex);
}

std::uint32_t derovOTA_UtilityController::hexStringToInt(const std::string& hex) const {
    // "12G4" stops at the G and gives 18; "1000000FF" has nine digits and keeps only the low 32
    // bits, 255.
    return channel().hexStringToInt(hex);
}

std::string derovOTA_UtilityController::nsDataToHexString(const Bytes& data) const {
    return channel().nsDataToHexString(data);
}

std::string derovOTA_UtilityController::hexStringToAscii(const std::string& hex) const {
    return channel().hexStringToAscii(hex);
}

Bytes derovOTA_UtilityController::convertIntTo2ByteData(int value) const {
    return channel().convertIntTo2ByteData(value);
}

std::string derovOTA_UtilityController::convertIntTo2ByteString(int value) const {
    return channel().convertIntTo2ByteString(value);
}

std::string derovOTA_UtilityController::convertIntTo4ByteString(int value) const {
    return channel().convertIntTo4ByteString(value);
}

std::vector<std::string> derovOTA_UtilityController::splitHexStringIntoXbyteArray(const std::string& hex,
                                                                                   int size) const {
    // The size counts bytes, not digits: size 2 cuts "0102030405" into "0102", "0304" and "05".
    return channel().splitHexStringIntoXbyteArray(hex, size);
}

std::string derovOTA_UtilityController::getRandomHexString(int n) const { return channel().getRandomHexString(n); }

// ------------------------------------------------------------- texts

bool derovOTA_UtilityController::isContainString(const std::string& text, const std::string& part) const {
    // The emptiness test comes first, so an empty text answers false even for an empty part, which
    // a plain search would find.
    return !text.empty() && channel().isContainString(text, part);
}

bool derovOTA_UtilityController::isNumeric(const std::string& text) const {
    // all_of is true for an empty range, so a caller that needs a number must test for the empty
    // text itself. A sign, a space or a decimal point makes the answer false.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string derovOTA_UtilityController::convertFirstCharacterToLowerCase(const std::string& text) const {
    if (text.empty()) return {};
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    // ICU counts in 32 bits. Capping the length loses nothing, as only the first character is
    // decoded and the rest is copied by substr.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t end = 0;
    UChar32 first = 0;
    // Moves end past the first character and sets first to a negative number when the bytes are
    // not well formed.
    U8_NEXT(s, end, length, first);
    // A text that does not start with a whole UTF-8 character stays as it is.
    if (first < 0) return text;
    // The lower-case form may take a different number of bytes: the Kelvin sign has three in UTF-8
    // and its lower case "k" has one. That is why end and written are counted apart.
    const UChar32 lower = u_tolower(first);
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t written = 0;
    UBool failed = false;
    U8_APPEND(buffer, written, U8_MAX_LENGTH, lower, failed);
    if (failed) return text;
    // For "KeyName" both counts are 1, and "k" is joined to "eyName".
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written)) +
           text.substr(static_cast<std::size_t>(end));
}

}  // namespace trovix
