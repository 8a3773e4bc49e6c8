/*
 * Checks how hex text and bytes in tag-length-value form become dictionaries or ordered lists, and
 * how dictionaries become hex text again. The parser comes first, then its front ends, the ordered
 * variant, the writer and the filter, and last the layers that give items readable names. Two hex
 * digits make one byte, so a value text is twice as long as its length field says. A cut-off item
 * is where the two parsers part: the dictionary form drops it, the ordered form keeps what is
 * there. The tests call static functions and need no set-up or order.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"

#include <gtest/gtest.h>

#include <string>

using namespace trovix;
using platform::Bytes;
using platform::bytesFromHex;
using platform::Dictionary;

// The parser's length rules, tag rules and end conditions, as a table.
TEST(CH3_TlvCodec, Parser_LengthAndTagForms_GiveDocumentedEntries) {
    // 264 digits are 132 bytes, which is the length byte 84 read as a plain number.
    const std::string v132(264, 'A');
    // 600 digits are 300 bytes, or 012C in the two length bytes after 82.
    const std::string v300(600, 'B');
    struct Case {
        const char* what;
        std::string hex;
        Dictionary expected;
    };
    // Of the length bytes from 80 up, the rows treat only 81, 82 and 83 as prefixes; 80 and 84 are
    // plain lengths of 128 and 132. A broken last item never costs the items before it: in
    // "5A021234C181" the 81 lacks its length byte, so C1 is dropped and 5A stays.
    const Case cases[] = {
        {"one two-byte tag", "9F0206000000001000", {{"9F02", "000000001000"}}},
        {"tag 00 ends parsing", "5A021234000000", {{"5A", "1234"}}},
        {"length 84 is 132", "5A84" + v132, {{"5A", v132}}},
        {"length 80 is 128", "5A80" + std::string(256, 'C'), {{"5A", std::string(256, 'C')}}},
        {"81 form", "5A8103ABCDEF", {{"5A", "ABCDEF"}}},
        {"82 form", "5A82012C" + v300, {{"5A", v300}}},
        {"83 counts as the 82 form", "5A830002ABCD", {{"5A", "ABCD"}}},
        {"81 without its byte drops the item", "5A021234C181", {{"5A", "1234"}}},
        {"82 with one byte drops the item", "5A8201", {}},
        {"value cut off drops the item", "5A0212349F0205AABB", {{"5A", "1234"}}},
        {"tag at the end drops the item", "5A01119F", {{"5A", "11"}}},
        {"three-byte tag", "DF820302ABCD", {{"DF8203", "ABCD"}}},
        {"zero length", "5A00", {{"5A", ""}}},
        {"later item replaces earlier", "5A01115A0122", {{"5A", "22"}}},
        {"lower-case input", "5a021a2b", {{"5A", "1A2B"}}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CH3_TlvCodec::convertTlvHexStringToDict(c.hex), c.expected);
    }
}

// Form 1 keeps whole items; the byte and record front ends read the same.
TEST(CH3_TlvCodec, FrontEnds_BytesRecordAndForm1_ReadTheSameItems) {
    // Three items of 4, 4 and 3 bytes; the last has length zero.
    const Bytes data = bytesFromHex("5A0212349F020100DF0100");
    // With form 1 the value includes tag and length, but the zero-length DF01 still gives an empty
    // text and not "DF0100".
    EXPECT_EQ(CH3_TlvCodec::convertTlvUnsignedCharDataToDict(data, data.size(), 1),
              (Dictionary{{"5A", "5A021234"}, {"9F02", "9F020100"}, {"DF01", ""}}));
    EXPECT_EQ(CH3_TlvCodec::convertTlvDataToDict(data), (Dictionary{{"5A", "1234"}, {"9F02", "00"}, {"DF01", ""}}));
    EXPECT_EQ(CH3_TlvCodec::convertTlvToDict({{"tlvData", data}}), CH3_TlvCodec::convertTlvDataToDict(data));
    EXPECT_EQ(CH3_TlvCodec::convertTlvToDict({}), Dictionary{});
    // An empty byte value reads the same as a record without "tlvData".
    EXPECT_EQ(CH3_TlvCodec::convertTlvToDict({{"tlvData", Bytes{}}}), Dictionary{});
    // A count shorter than the data stops the parser there.
    EXPECT_EQ(CH3_TlvCodec::convertTlvUnsignedCharDataToDict(data, 4), (Dictionary{{"5A", "1234"}}));
}

// The ordered variant keeps every item in order, cut-off ones included.
TEST(CH3_TlvCodec, OrderedVariant_CutOffItems_KeptWithWhatIsThere) {
    // The last item, 5A 81, ends before its length byte and is kept with an empty value. 5A also
    // occurs twice here, which a dictionary could not hold.
    const platform::Array items = CH3_TlvCodec::convertTlvHexStringToArrayOfDict("9F0201115A01225A81");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(*items[0].ifDictionary(), (Dictionary{{"9F02", "11"}}));
    EXPECT_EQ(*items[1].ifDictionary(), (Dictionary{{"5A", "22"}}));
    EXPECT_EQ(*items[2].ifDictionary(), (Dictionary{{"5A", ""}}));
    // The length says five bytes but two follow, and those two become the value.
    const platform::Array cut = CH3_TlvCodec::convertTlvHexStringToArrayOfDict("5A05AABB");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(*cut[0].ifDictionary(), (Dictionary{{"5A", "AABB"}}));
    EXPECT_TRUE(CH3_TlvCodec::convertTlvHexStringToArrayOfDict("5").empty());
}

// The writer's one-byte length reaches 127 bytes, unlike getTlvData.
TEST(CH3_TlvCodec, Writer_LengthForms_DifferFromGetTlvData) {
    // 254 digits are 127 bytes, or 7F, the last length without a prefix; one byte more needs 81
    // 80.
    EXPECT_EQ(CH3_TlvCodec::convertTlvDictToHexString({{"9F02", std::string(254, 'A')}}), "9F027F" + std::string(254, 'A'));
    EXPECT_EQ(CH3_TlvCodec::convertTlvDictToHexString({{"9F02", std::string(256, 'A')}}), "9F028180" + std::string(256, 'A'));
    EXPECT_EQ(CH3_TlvCodec::convertTlvDictToHexString({{"9F02", std::string(600, 'A')}}), "9F0282012C" + std::string(600, 'A'));
    // 131072 digits are 65536 bytes, one more than two length bytes can express, so the result is
    // empty and not a shortened item.
    EXPECT_EQ(CH3_TlvCodec::convertTlvDictToHexString({{"9F02", std::string(131072, 'A')}}), "");
    EXPECT_EQ(CH3_TlvCodec::convertTlvDictToHexString({}), "");
    EXPECT_EQ(CH3_TlvCodec::convertTlvDictToHexString({{"5A", "1234"}, {"9F02", "01"}}), "5A0212349F020101");
}

// filterTlv keeps the whole items of the listed tags.
TEST(CH3_TlvCodec, FilterTlv_ListedTags_KeepWholeItems) {
    // C4 is listed but absent, and DF01 is present with length zero; neither adds anything to the
    // result.
    EXPECT_EQ(CH3_TlvCodec::filterTlv("5A0212349F020101DF0100", {"9F02", "DF01", "C4"}), "9F020101");
    EXPECT_EQ(CH3_TlvCodec::filterTlv("", {"5A"}), "");
}

// The DOL builder joins the tags and lists the unknown ones as passed.
TEST(CH3_TlvCodec, DolData_UnknownTag_ListedInItsOwnForm) {
    // "9f02" is recognised although it is in lower case, yet dolString keeps the caller's
    // spelling.
    EXPECT_EQ(CH3_TlvCodec::convertTagArrayToDolData({"9f02", "DF01"}, true),
              (Dictionary{{"dolString", "9f02DF01"}, {"invalidTag", "DF01"}}));
    EXPECT_EQ(CH3_TlvCodec::convertTagArrayToDolData({"9f02", "DF01", "C4"}, true).textOr("invalidTag"), "DF01,C4");
    // With the flag false unknown tags are not reported, so an empty invalidTag does not show that
    // they are all known.
    EXPECT_EQ(CH3_TlvCodec::convertTagArrayToDolData({"DF01"}, false).textOr("invalidTag"), "");
    EXPECT_EQ(CH3_TlvCodec::convertTagArrayToDolData({}, true), (Dictionary{{"dolString", ""}, {"invalidTag", ""}}));
}

// Card-data names: masked PAN without its F, the KSN under the name of the
// message it belongs to, and the aliases that overwrite each other.
TEST(CH3_TlvCodec, DecodeTlv_CardData_AddsReadableKeys) {
    // C6 makes C3 the reversal KSN. Where two tags share a name, the expected winners are DF0B
    // (44) over CD (33) for mac and 99 (66) over CE (55) for epb.
    const Dictionary d = CH3_TlvCodec::decodeTlv("C40A" "4761739001010119000F" "C3021111" "C60122" "CC022010"
                                                  "CD0133" "DF0B0144" "CE0155" "990166" "CA0177");
    EXPECT_EQ(d.textOr("maskedPAN"), "4761739001010119000");
    EXPECT_EQ(d.textOr("C4"), "4761739001010119000F");
    EXPECT_EQ(d.textOr("reversalKsn"), "1111");
    EXPECT_EQ(d.textOr("encReversalMessage"), "22");
    EXPECT_FALSE(d.contains("batchKsn"));
    EXPECT_TRUE(d.contains("C3"));
    EXPECT_EQ(d.textOr("serviceCode"), "201");
    EXPECT_EQ(d.textOr("mac"), "44");
    EXPECT_EQ(d.textOr("epb"), "66");
    EXPECT_EQ(d.textOr("randomNumber"), "77");
    EXPECT_EQ(d.textOr("encTrack2EqRandomNumber"), "77");

    // The same C3 next to C5 is now the batch KSN.
    const Dictionary batch = CH3_TlvCodec::decodeTlv("C3021111C50188");
    EXPECT_EQ(batch.textOr("batchKsn"), "1111");
    EXPECT_EQ(batch.textOr("encBatchMessage"), "88");
    EXPECT_FALSE(batch.contains("reversalKsn"));

    // With neither C5 nor C6 present, C3 has no message to belong to and is removed altogether.
    const Dictionary alone = CH3_TlvCodec::decodeTlv("C30211115A0112");
    EXPECT_FALSE(alone.contains("C3"));
    EXPECT_EQ(alone, (Dictionary{{"5A", "12"}}));
}

// Application settings keep only their readable keys.
TEST(CH3_TlvCodec, DecodeTlvAid_KnownTags_OnlyReadableKeys) {
    // C4 has no readable name in this decoder, so it is left out, whereas decodeTlv keeps raw tags
    // beside the names.
    EXPECT_EQ(CH3_TlvCodec::decodeTlv_AID("9F0607A00000000310109F09020002DF2406000000050000C401FF"),
              (Dictionary{{"aid", "A0000000031010"}, {"appVersion", "0002"}, {"contactlessTransactionLimit", "000000050000"}}));
}

// The custom tag table answers names for the command records.
TEST(CH3_TlvCodec, CustomTagDict_Rows_LookedUpByName) {
    // Names must match exactly, including spaces, brackets and the plus sign. Two names may share
    // one tag, as both KSN names do with C3, so the table cannot be turned round to find a single
    // name for a tag.
    const Dictionary& t = CH3_TlvCodec::getCustomTagDict();
    EXPECT_EQ(t.textOr("CAPK_location"), "DF824A");
    EXPECT_EQ(t.textOr("CAPK_index"), "9F22");
    EXPECT_EQ(t.textOr("applicationIndex"), "DF24");
    EXPECT_EQ(t.textOr("batchKsn"), "C3");
    EXPECT_EQ(t.textOr("reversalKsn"), "C3");
    EXPECT_EQ(t.textOr("bID (DEROV Serial Number)"), "DF834F");
    EXPECT_EQ(t.textOr("samCardSlotNumber"), "DF8354");
    EXPECT_EQ(t.textOr("encWorkingKey + KCV"), "DF5C");
    EXPECT_TRUE(t.contains(""));
}
