/*
 * Runs the controller's conversion, TLV, checksum and card-data helpers against a table of fixed
 * inputs and compares the results as text. The text overloads turn bytes, flags, numbers,
 * dictionaries and lists into one string form, so a single row type serves results of different
 * kinds. The rows hold lambdas that run in table order on one shared controller, and a project
 * code set by one row stays in force for the rows after it.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace channeltest;

namespace {

using ControllerToolkitTest = ChannelFixture;

std::string text(const Bytes& b) { return hexFromBytes(b); }
// A string literal passed to text would land here and print YES, because pointer to bool is a
// built-in conversion and beats the one to std::string. Rows that already have a string therefore
// return it directly.
std::string text(bool b) { return b ? "YES" : "NO"; }
// Rows cast counts and indexes to long long first: an int or size_t converts equally well to bool,
// so the call would be ambiguous.
std::string text(long long n) { return std::to_string(n); }
std::string text(const std::string& s) { return s; }
// Pairs come out in the Dictionary's own iteration order, which the expected strings rely on. A
// value that is not text shows as "?" and does not stop the row.
std::string text(const Dictionary& d) {
    std::string out;
    for (const auto& [k, v] : d) out += k + "=" + (v.ifText() ? *v.ifText() : std::string("?")) + ";";
    return out;
}
// Non-template overloads win on an exact match, so this serves just the lists without one of their
// own. An overload for a standard element type has to be declared above this template to be found
// from inside it.
template <typename T>
std::string text(const std::vector<T>& list) {
    std::string out;
    for (const auto& item : list) out += text(item) + "|";
    return out;
}
// Items must be dictionaries, since the result of ifDictionary is dereferenced without a check.
std::string text(const platform::Array& list) {
    std::string out;
    for (const auto& item : list) out += text(*item.ifDictionary()) + "|";
    return out;
}

}  // namespace

// Every frame-check, TLV, card-data and conversion operation answers through the controller, once each.
TEST_F(ControllerToolkitTest, ToolkitOperations_EachName_AnswerThroughController) {
    const auto& c = *controller;
    // Two entries: tag 5A, length 02, value 1234, then the two-byte tag 9F02, length 01, value 01.
    // Form 1 keeps tag and length in the result (5A021234), while the call without a form gives
    // the bare value. Passing length 4 ends the input after 5A021234, so 9F02 is not reported.
    const Bytes tlv = bytesFromHex("5A0212349F020101");
    const Bytes payload = bytesFromHex("0102A0");
    Bytes checked = payload;
    checked.push_back(SimulatedReaderCodec::specialCheckByte(payload));  // the reader's own check byte
    // Length 03 covers AABBCC, the text expected under code 13. The CRC is taken over these five
    // bytes before it is appended, so it does not cover itself.
    Bytes finalMessage = bytesFromHex("6103AABBCC");
    finalMessage.push_back(SimulatedReaderCodec::crc8(finalMessage));
    const Bytes block = bytesFromHex("0011223344556677");
    // Calling got is put off until the loop, so a row that sets the project code does so just
    // before its own decode. The expected text, by contrast, is computed while the table is built.
    struct Row {
        const char* name;
        std::function<std::string()> got;
        std::string expected;
    };
    // Some expected values mark edges. F4 is the usual CRC-8 check value for the digits 1 to 9.
    // filterTlv adds nothing for the absent tag C4. 0x11234 is cut to its low 16 bits, 1234. Five
    // bytes split by two leave a last piece of one byte. A range of length 0 starting at the end,
    // (10, 10, 0), is refused, while (10, 9, 1) is accepted.
    const Row rows[] = {
        {"CalculateCrc8", [&] { return text(Bytes{c.CalculateCrc8(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'})}); },
         "F4"},
        {"isChecksumValid_Crc8", [&] { return text(c.isChecksumValid_Crc8(Bytes{0x5A}, SimulatedReaderCodec::crc8({0x5A}))); },
         "YES"},
        {"validateSpCrc", [&] { return text(c.validateSpCrc(checked)); }, "YES"},
        {"convertTlvUnsignedCharDataToDict (form 1)",
         [&] { return text(c.convertTlvUnsignedCharDataToDict(tlv, tlv.size(), 1)); }, "5A=5A021234;9F02=9F020101;"},
        {"convertTlvUnsignedCharDataToDict", [&] { return text(c.convertTlvUnsignedCharDataToDict(tlv, 4)); },
         "5A=1234;"},
        {"convertTlvHexStringToDict", [&] { return text(c.convertTlvHexStringToDict("5A021234")); }, "5A=1234;"},
        {"convertTlvDataToDict", [&] { return text(c.convertTlvDataToDict(tlv)); }, "5A=1234;9F02=01;"},
        {"convertTlvToDict", [&] { return text(c.convertTlvToDict(Dictionary{{"tlvData", tlv}})); },
         "5A=1234;9F02=01;"},
        {"filterTlv", [&] { return c.filterTlv("5A0212349F020101", {"9F02", "C4"}); }, "9F020101"},
        {"convertTlvHexStringToArrayOfDict", [&] { return text(c.convertTlvHexStringToArrayOfDict("9F0201115A0122")); },
         "9F02=11;|5A=22;|"},
        {"convertTlvDictToHexString",
         [&] { return c.convertTlvDictToHexString({{"5A", "1234"}, {"9F02", "01"}}); }, "5A0212349F020101"},
        {"convertTagArrayToDolData", [&] { return text(c.convertTagArrayToDolData({"9f02", "DF01"}, true)); },
         "dolString=9f02DF01;invalidTag=DF01;"},
        {"getCustomTagDict", [&] { return c.getCustomTagDict().textOr("batchKsn"); }, "C3"},
        {"decodeTlv", [&] { return c.decodeTlv("C3021111C50188").textOr("batchKsn"); }, "1111"},
        {"decodeTlv_AID", [&] { return c.decodeTlv_AID("9F0607A0000000031010").textOr("aid"); }, "A0000000031010"},
        {"decodeTrackDataPacketFormat (code 13)",
         [&] {
             // The code is set through the non-const pointer, and c refers to the same object, so
             // the decode on the next line sees it.
             controller->setDRProjectCode(13);
             return c.decodeTrackDataPacketFormat(finalMessage)->textOr("finalMessage");
         },
         "AABBCC"},
        {"decodeTrackDataPacketFormat (code 7)",
         [&] {
             controller->setDRProjectCode(7);  // the block is read as TLV: no final message in it
             return text(c.decodeTrackDataPacketFormat(finalMessage)->contains("finalMessage"));
         },
         "NO"},
        {"decodeTrackDataPacketFormat_0x65", [&] { return text(c.decodeTrackDataPacketFormat_0x65(Bytes{0x02})); },
         "formatID=02;"},
        {"decodeTlv_FID65_CSwiper", [&] { return text(c.decodeTlv_FID65_CSwiper(bytesFromHex("0102AABB"))); },
         "01=AABB;"},
        {"getTempData3, getTempData2", [&] { return text(c.getTempData2(c.getTempData3(block))); }, text(block)},
        {"getTempData1", [&] { return text(c.getTempData1(text(c.getTempData3(block)))); }, text(block)},
        // Without trimming: the blank is part of the last pair.
        {"hexStringToBytes", [&] { return text(c.hexStringToBytes("1A2 ")); }, "1A02"},
        {"hexStringToUnsignedChar", [&] { return text(Bytes{c.hexStringToUnsignedChar("A5")}); }, "A5"},
        {"hexStringToUnsignedCharArray", [&] { return text(c.hexStringToUnsignedCharArray("0102")); }, "0102"},
        {"hexStringToInt", [&] { return text(static_cast<long long>(c.hexStringToInt("1A2"))); }, "418"},
        {"asciiStringToHexString", [&] { return c.asciiStringToHexString("AB"); }, "4142"},
        {"hexStringToAscii", [&] { return c.hexStringToAscii("4142"); }, "AB"},
        {"nsDataToHexString", [&] { return c.nsDataToHexString(Bytes{0xAB, 0x01}); }, "AB01"},
        {"indexOf", [&] { return text(static_cast<long long>(c.indexOf("CD", "ABCD"))); }, "2"},
        {"convertIntTo2ByteData", [&] { return text(c.convertIntTo2ByteData(0x11234)); }, "1234"},
        {"convertIntTo2ByteString", [&] { return c.convertIntTo2ByteString(0x11234); }, "1234"},
        {"convertIntToByteString_OneDigitToOneByte", [&] { return c.convertIntToByteString_OneDigitToOneByte("123"); },
         "010203"},
        {"splitHexStringIntoXbyteArray", [&] { return text(c.splitHexStringIntoXbyteArray("0102030405", 2)); },
         "0102|0304|05|"},
        {"splitNSDataIntoXbyteArray", [&] { return text(c.splitNSDataIntoXbyteArray(bytesFromHex("0102030405"), 2)); },
         "0102|0304|05|"},
        {"convertUnsignedCharArrayToString", [&] { return c.convertUnsignedCharArrayToString(Bytes{1, 2, 3}, 2); },
         "0102"},
        {"isValidSubstringRange",
         [&] { return text(c.isValidSubstringRange(10, 9, 1)) + text(c.isValidSubstringRange(10, 10, 0)); }, "YESNO"},
        {"isContainString", [&] { return text(c.isContainString("ABCD", "BC")); }, "YES"},
        {"countOccurencesOfString", [&] { return text(static_cast<long long>(c.countOccurencesOfString("ABAB", "AB"))); },
         "2"},
        {"convertBitStringToUnsignedChar", [&] { return text(Bytes{c.convertBitStringToUnsignedChar("10000001")}); },
         "81"},
        {"getChannelStatusDesc", [&] { return c.getChannelStatusDesc(4) + "," + c.getChannelStatusDesc(9); },
         "Timeout,Unknown"},
        {"getNoDuplicatedValueArray",
         [&] {
             // The second A is dropped, leaving two values. The row compares the size and says
             // nothing about their order.
             const platform::Array distinct = c.getNoDuplicatedValueArray({Value("A"), Value("B"), Value("A")});
             return text(static_cast<long long>(distinct.size()));
         },
         "2"},
        // The payload command as the reader's own codec writes it.
        {"getChannelData_C11",
         [&] {
             // A missing channelData entry becomes empty bytes here, so it shows up as a text
             // mismatch against the codec's command.
             return text(controller->getChannelData_C11(Dictionary{{"apiCommandID", "8000"},
                                                                   {"apiCommandData", bytesFromHex("DF0101")}})
                             .bytes("channelData")
                             .valueOr({}));
         },
         text(SimulatedReaderCodec::payloadCommand("8000", bytesFromHex("DF0101")))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // EXPECT lets the loop go on after a mismatch, so one run reports the failing rows
        // together, named by the trace.
        EXPECT_EQ(row.got(), row.expected);
    }
}
