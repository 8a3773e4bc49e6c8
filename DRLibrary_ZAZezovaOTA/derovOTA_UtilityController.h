// derovOTA_UtilityController: the update library's helper object. It turns
// bytes into hex text and integers and back, builds the TLV items every reader
// update command is made of and decodes the reader's TLV replies, tests a few
// texts, and holds the cipher operations of an update by hex: the DES and
// triple-DES wrappers, the ANSI X9.19 retail MAC, the key-encryption key of a
// reader, the transport form of a per-update key and key check values.
//
// Most routines are the channel layer's (CH3_UtilityController, CH3_TlvCodec,
// CH3_Encryption_DES_SC, CH3_Encryption_TripleDES_SC) and forward to them, so
// the update commands and the reader commands encode alike. Its own are the
// digits-only isNumeric, the TLV item from a record value (which says on the
// console when a value is of no usable kind), convertFirstCharacterToLowerCase,
// the MAC and the key derivations.
//
// Hex text written here is upper case, two digits per byte; hex text read may
// be of either case. No cipher operation pads: data is a whole number of
// 8-byte blocks, and a refused request (a short key, a part block) answers
// empty data or the empty text. Copies of keys made here are wiped before
// they are let go; no key reaches a log or console line.
//
// Stateless: any thread may call it. Reached through sharedInstance().
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class derovOTA_UtilityController {
public:
    static derovOTA_UtilityController& sharedInstance();
    derovOTA_UtilityController(const derovOTA_UtilityController&) = delete;
    derovOTA_UtilityController& operator=(const derovOTA_UtilityController&) = delete;

    // ---- TLV
    // Tag bytes, the value's length, the value. The length takes one byte up
    // to 126, 82 00 7F for 127, 81 L for 128 to 255 and 82 and two bytes
    // above; it always counts the value bytes written. A text value is hex.
    std::optional<platform::Bytes> getTlvData(const std::string& tag, const std::string& value) const;
    std::optional<platform::Bytes> getTlvData(const std::string& tag, const char* value) const;
    std::optional<platform::Bytes> getTlvData(const std::string& tag, const platform::Bytes& value) const;
    // From a record value: text or bytes as above; any other kind (null
    // included) writes "Error - getTlvData - Unknown type: <kind>" on the
    // console and gives nothing.
    std::optional<platform::Bytes> getTlvData(const std::string& tag, const platform::Value& value) const;
    // {tag hex: value hex}; items cut short by the end are dropped, a tag 00
    // ends the decoding, a later item replaces an earlier one of its tag.
    // Never fails: malformed input gives what came before it.
    platform::Dictionary decodeTlv(const std::string& hex) const;
    platform::Dictionary convertTlvUnsignedCharDataToDict(const platform::Bytes& data, std::size_t tlvLength) const;
    // Format 0 as above; format 1 maps each tag to its whole item.
    platform::Dictionary convertTlvUnsignedCharDataToDict(const platform::Bytes& data, std::size_t tlvLength,
                                                          int returnDictFormat) const;

    // ---- Hex, bytes and integers
    // Two digits per byte; an odd-length text reads as if led by a 0.
    platform::Bytes hexStringToBytes(const std::string& hex) const;
    // The value of the leading hex digits (low 32 bits); 0 when there are none.
    std::uint32_t hexStringToInt(const std::string& hex) const;
    std::string nsDataToHexString(const platform::Bytes& data) const;
    std::string hexStringToAscii(const std::string& hex) const;
    platform::Bytes convertIntTo2ByteData(int value) const;
    std::string convertIntTo2ByteString(int value) const;
    std::string convertIntTo4ByteString(int value) const;
    // Pieces of 2 x size digits in order, the shorter rest last.
    std::vector<std::string> splitHexStringIntoXbyteArray(const std::string& hex, int size) const;
    // 2n hex digits, each drawn uniformly from the process's secure random source.
    std::string getRandomHexString(int n) const;

    // ---- Texts
    // YES when the text is not empty and holds the part.
    bool isContainString(const std::string& text, const std::string& part) const;
    // YES when every character is a decimal digit (the empty text included).
    bool isNumeric(const std::string& text) const;
    std::string convertFirstCharacterToLowerCase(const std::string& text) const;

    // ---- Ciphers (no padding; CBC from a zero vector unless one is given)
    platform::Bytes encrypt_DES(const platform::Bytes& data, const platform::Bytes& keyData, bool isCBC) const;
    platform::Bytes decrypt_DES(const platform::Bytes& data, const platform::Bytes& keyData, bool isCBC) const;
    std::string encrypt_DES(const std::string& data, const std::string& keyString, bool isCBC) const;
    std::string decrypt_DES(const std::string& data, const std::string& keyString, bool isCBC) const;
    // Triple DES under a 16-byte (K1 K2 K1) or 24-byte key: CBC from the first
    // 8 bytes of IV (zero when absent) when isCBC, else ECB with IV unused.
    platform::Bytes encrypt_TDES(const platform::Bytes& data, const platform::Bytes& keyData,
                                 const std::optional<platform::Bytes>& IV, bool isCBC) const;
    std::string encrypt_TDES(const std::string& data, const std::string& keyString, bool isCBC) const;
    // The three-key ANSI X9.19 retail MAC, all 8 bytes: DES-CBC of the data
    // under K1, then the last block decrypted under K2 and encrypted under K3.
    // Empty when the key is not 24 bytes (48 hex digits) or the data is not a
    // whole number of blocks.
    platform::Bytes ANSI_X9_19(const platform::Bytes& data, const platform::Bytes& keyData) const;
    std::string ANSI_X9_19(const std::string& data, const std::string& keyString) const;
    // The reader's key-encryption key, 48 hex digits: the first 24 characters
    // U of the reader's UID, U U as 24 bytes, triple-DES encrypted under the
    // base key (CBC when isCBC, else ECB). The empty text for a UID of fewer
    // than 24 characters, or a base key that is not 16 or 24 bytes.
    std::string getKekByUID(const std::string& uid, const std::string& bdk, bool isCBC) const;
    // The key triple-DES ECB encrypted under the KEK (isPLK changes nothing).
    std::string getEncPLKOrMACK(const std::string& key, const std::string& kek, bool isPLK) const;
    // The first n bytes of the triple-DES ECB encryption of 8 zero bytes
    // under the key, as hex; "000000" when the cipher gives fewer.
    std::string getKcv(const std::string& key, int numberOfByte) const;

private:
    derovOTA_UtilityController() = default;
};

}  // namespace trovix
