// CH3_TlvCodec: the channel layer's readers and writers of the BER-style TLV
// items the reader sends (card data, settings, results): the flat parser with
// its two output forms and its front ends for hex text, bytes and result
// records, an ordered variant, a filter, a writer, the data-object-list
// builder, the reader's table of named custom tags and the two decoders that
// add readable names to card-data and application-settings tags. The channel
// controller offers these operations under the same names; the protocol
// controllers, the legacy controllers and the device facade use them.
//
// A tag is kept as its upper-case hex text ("9F02"), a value as the hex text
// of its bytes; a tag dictionary maps tag text to value text, one level deep.
// Every input comes from a reader: malformed or truncated TLV yields the
// partial result the operations describe, never a read past the data.
//
// Stateless class operations; any thread.
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <cstddef>
#include <string>
#include <vector>

namespace trovix {

class CH3_TlvCodec {
public:
    // Form 0: tag -> value. Form 1: tag -> the whole item (tag, length and
    // value bytes). Items cut off by the end of the data are dropped; a tag 00
    // ends parsing; a later item replaces an earlier one of the same tag.
    // Length bytes: xx where xx AND 82 = 82 takes two more length bytes, xx
    // AND 81 = 81 one more, anything else is the length itself (so 80 and 84
    // are 128 and 132).
    static platform::Dictionary convertTlvUnsignedCharDataToDict(const platform::Bytes& data, std::size_t tlvLength,
                                                                 int returnDictFormat);
    static platform::Dictionary convertTlvUnsignedCharDataToDict(const platform::Bytes& data, std::size_t tlvLength);
    static platform::Dictionary convertTlvHexStringToDict(const std::string& hex);
    static platform::Dictionary convertTlvDataToDict(const platform::Bytes& data);
    // The parser over the bytes (or hex text) under the record's key "tlvData".
    static platform::Dictionary convertTlvToDict(const platform::Dictionary& record);

    // The whole items of the parsed tags that `includeTags` lists, concatenated.
    static std::string filterTlv(const std::string& hex, const std::vector<std::string>& includeTags);
    // Every item in input order, complete or cut off, as a one-entry record.
    static platform::Array convertTlvHexStringToArrayOfDict(const std::string& hex);
    // Tag, length and value of each entry. The length is one byte for values
    // of up to 255 hex characters, 81 and one byte up to 511, 82 and two bytes
    // up to 131071; above, the whole result is the empty text.
    static std::string convertTlvDictToHexString(const platform::Dictionary& tags);
    // {"dolString": the tags concatenated, "invalidTag": with validation, the
    // tags that are not among the 50 known EMV tags, joined by ","}.
    static platform::Dictionary convertTagArrayToDolData(const std::vector<std::string>& tags,
                                                         bool isRequireTagValidation);

    // Tag name -> tag text.
    static const platform::Dictionary& getCustomTagDict();

    // The tag dictionary of a card-data result with readable keys added
    // ("maskedPAN", "batchKsn", "serviceCode", "mac", "epb" and the others).
    static platform::Dictionary decodeTlv(const std::string& hex);
    // Only the readable keys of one application's settings.
    static platform::Dictionary decodeTlv_AID(const std::string& hex);
};

}  // namespace trovix
