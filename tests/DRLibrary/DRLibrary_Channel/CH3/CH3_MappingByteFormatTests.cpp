/*
 * Checks the mapping-byte format in both directions, where bits in map bytes tell which list items
 * have a value in the payload. The builder is fed item lists and its bytes are compared as hex;
 * the decoder is fed hex plus an ordered list of names and lengths, and its record and complaints
 * are compared. The last test goes through the controller, where the complaint reaches the log and
 * not a callback.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_MappingByteFormat.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

using platform::Array;
using platform::Bytes;
using platform::bytesFromHex;
using platform::Dictionary;
using platform::hexFromBytes;
using platform::Value;
using trovix::CH3_MappingByteFormat;

namespace {

// Order matters, as the position of an entry selects its map bit. Each entry is a dictionary of
// its own, so a name such as "x" may repeat. Length -1 means that a length byte precedes the value
// in the payload.
Array entries(std::initializer_list<std::pair<const char*, int>> list) {
    Array out;
    for (const auto& [name, length] : list) out.push_back(Value(Dictionary{{name, length}}));
    return out;
}

// Indexes in present must be below count, as they are not checked. Slots not named there hold
// empty text but still take up a position, so later items keep their bit.
Array items(std::size_t count, std::initializer_list<std::pair<std::size_t, Value>> present) {
    Array out(count, Value(std::string()));
    for (const auto& [i, v] : present) out[i] = v;
    return out;
}

}  // namespace

// The built payloads: maps, the acknowledgement flag, zero map bytes left out, kinds of item.
TEST(CH3_MappingByteFormatTest, Build_ItemLists_ExpectedPayloads) {
    struct Case {
        const char* name;
        Array items;
        bool ack;
        const char* hex;
    };
    Array beyond40 = items(42, {{0, Value("01")}, {41, Value(Bytes{0x7E})}});
    // Bits run from the high end of a map byte. With items 0 and 2 of three present, the map is 80
    // + 20 = A0, and the values A1 and B2B3 follow without separators. The acknowledgement flag
    // turns the second byte from 01 into 11. Items of a skipped kind keep their position too: "0A"
    // is third and gets bit 20.
    const Case cases[] = {
        {"empty list", {}, false, "100100"},
        {"second of three empty, ack", items(3, {{0, Value(Bytes{0xA1})}, {2, Value("B2B3")}}), true, "1011A0A1B2B3"},
        {"only item 8 of nine", items(9, {{8, Value("C8")}}), false, "10020080C8"},
        {"only item 0 of nine", items(9, {{0, Value("C0")}}), false, "100280C0"},
        {"other kinds skipped", Array{Value(5), Value(Dictionary{}), Value("0A")}, false, "1001200A"},
        {"item 41 has no bit", beyond40, false, "100580017E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexFromBytes(CH3_MappingByteFormat::buildMappingByteCommandFormat(c.items, c.ack)), c.hex);
    }
}

// Decoding: variable and fixed lengths, clear bits, too short, values past the end.
TEST(CH3_MappingByteFormatTest, Decode_Payloads_ExpectedRecordsAndLogLines) {
    struct Case {
        const char* name;
        const char* hex;
        Array list;
        // An empty optional means the payload was too short to decode at all. A payload that fails
        // later still gives a record, with isRequireAck and whatever could be read.
        std::optional<Dictionary> expected;
        std::vector<std::string> log;
    };
    // In the first case 01 announces one map byte and C0 marks a and b. Since a has length -1, 05
    // is read as its length and five bytes follow, leaving 07 for b. In 114011 the high digit of
    // 11 asks for the acknowledgement and 40 marks just the second entry.
    const Case cases[] = {
        {"variable then fixed",
         "01C005414243444507",
         entries({{"a", -1}, {"b", 1}}),
         Dictionary{{"isRequireAck", false}, {"a", "4142434445"}, {"b", "07"}},
         {}},
        {"one byte", "01", entries({{"a", 1}}), std::nullopt, {}},
        {"clear bit consumes its entry, ack asked",
         "114011",
         entries({{"a", 1}, {"b", 1}}),
         Dictionary{{"isRequireAck", true}, {"b", "11"}},
         {}},
        // Map 0 says a and b, a runs past the end: b is given up, map 1's d is still read.
        {"past the end, next map byte",
         "02C0400905",
         entries({{"a", 4}, {"b", 1}, {"x", 1}, {"x", 1}, {"x", 1}, {"x", 1}, {"x", 1}, {"x", 1}, {"c", 1},
                  {"d", 1}}),
         Dictionary{{"isRequireAck", false}, {"d", "09"}},
         {"Error - 07 invalid length"}},
        {"length byte missing", "0180", entries({{"a", -1}}), Dictionary{{"isRequireAck", false}},
         {"Error - 07 invalid length"}},
        {"more maps announced than sent", "0F80", entries({{"a", 1}}), Dictionary{{"isRequireAck", false}},
         {"Error - 07 invalid length"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a complaint cannot carry over into the next comparison.
        std::vector<std::string> log;
        auto got = CH3_MappingByteFormat::decodeMappingByteCommandFormat(
            bytesFromHex(c.hex), c.list, [&](const std::string& line) { log.push_back(line); });
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(log, c.log);
    }
}

// The controller's forwards build the same payload and write the decoder's complaint to the log.
TEST(CH3_MappingByteFormatTest, ControllerForwards_ValuePastEnd_Logged) {
    auto scheduler = platform::VirtualScheduler::install();
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    auto controller = trovix::CH3_GenericChannelController::sharedController();
    EXPECT_EQ(hexFromBytes(controller->buildMappingByteCommandFormat({}, false)), "100100");
    // The map byte 80 marks a, which needs two bytes, but just 01 is left.
    auto got = controller->decodeMappingByteCommandFormat(bytesFromHex("018001"), entries({{"a", 2}}));
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->contains("a"));
    // The capture was added before the controller was fetched, so a count of one also shows that
    // fetching it and building the payload logged nothing.
    ASSERT_EQ(capture->messages().size(), 1u);
    EXPECT_EQ(capture->messages()[0].message, "Error - 07 invalid length");
    platform::Log::removeDestination(capture);
}
