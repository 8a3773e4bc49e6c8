/*
 * Feeds hand-built reader frames to the validator and checks what it reports for the legacy C05
 * format and for C11. The table tests go through check(), which gives each frame a new validator
 * and copies what its observer can read, so a silent drop shows as a missing state. C05 results
 * differ by state number, while C11 reports state 5 for accepted and rejected frames alike and the
 * keys in the record tell them apart. The last two tests call the validator directly, because they
 * look at texts kept between checks and at static helpers.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ReceivedFrameDictionary.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ValidateSignalResult.h"
#include "Simulators/SimulatedReaderCodec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using platform::Bytes;
using platform::bytesFromHex;
using platform::hexFromBytes;
using simulators::SimulatedReaderCodec;
using trovix::CH3_ValidateSignalResult;
using Keys = trovix::CH3_ReceivedFrameDictionary;

namespace {

// Appends the CRC-8 (the simulator's own) to `hex`.
Bytes withCrc(const std::string& hex) {
    Bytes b = bytesFromHex(hex);
    b.push_back(SimulatedReaderCodec::crc8(b));
    return b;
}

// Runs one check; answers the state the observer saw (nullopt: not told).
struct Checked {
    std::optional<int> state;
    Bytes payload;
    std::uint8_t cmdID = 0;
    std::uint8_t status = 0;
    platform::Dictionary record;
};

// The observer writes into `out` by reference, so the result is complete only because the
// validator calls it before `run` returns. If it is not called, `state` stays nullopt and the
// other fields keep their defaults.
template <class F>
Checked check(F&& run) {
    CH3_ValidateSignalResult v;
    Checked out;
    v.setObserver([&] {
        out.state = v.getCmdOrAckValidationState();
        out.payload = v.commandDataResult();
        out.cmdID = v.cCmdID();
        out.status = v.cResendByte();
        out.record = v.commandDataResultDict();
    });
    run(v);
    return out;
}

}  // namespace

// Legacy frames: accepted, length and CRC errors, the special check byte, and silent drops.
TEST(CH3_ValidateSignalResult, ValidateC05_Cases_StateAndPayload) {
    // The length 3 counts the two data bytes and the special check byte after them; the accepted
    // payload is still only AB12.
    Bytes special = bytesFromHex("27000003AB12");
    special.push_back(SimulatedReaderCodec::specialCheckByte(bytesFromHex("AB12")));
    special.push_back(SimulatedReaderCodec::crc8(special));
    Bytes badSpecial = special;
    // Byte 6 is the special check byte, after four header bytes and two data bytes. The CRC in
    // byte 7 is then recomputed over the seven bytes before it, so that only the special check can
    // fail; otherwise the row would get state 2 for the CRC instead of 3.
    badSpecial[6] ^= 0x01;
    badSpecial[7] = SimulatedReaderCodec::crc8(badSpecial, 0, 7);
    Bytes badCrc = withCrc("4D0000020102");
    badCrc.back() ^= 0xFF;
    // The same damage as in badCrc, but on a frame opening with AA: the expected outcome is no
    // report at all instead of state 2.
    Bytes stuffedBadCrc = withCrc("AA0000020102");
    stuffedBadCrc.back() ^= 0xFF;

    struct Case {
        const char* name;
        Bytes frame;
        std::optional<int> state;
        std::string payload;
    };
    // A legacy frame is a command byte, a three-byte length, the data and a CRC: 4D 000002 0102
    // 79. The F1 acknowledgement has no length, and its payload is the two bytes between F1 and
    // the CRC. The start-up answer comes back whole. The CRCs written out as literals tie the
    // validator to fixed values, not just to the simulator's codec.
    const Case cases[] = {
        {"no data", withCrc("4D000000"), 1, ""},
        {"two data bytes",
         bytesFromHex("4D0000020102"
                      "79"),
         1, "0102"},
        {"acknowledgement", bytesFromHex("F14D00B5"), 1, "4D00"},
        {"short acknowledgement", bytesFromHex("F14D00"), 3, ""},
        {"special byte right", special, 1, "AB12"},
        {"special byte wrong", badSpecial, 3, ""},
        {"CRC wrong", badCrc, 2, ""},
        {"stuffed, CRC wrong", stuffedBadCrc, std::nullopt, ""},
        {"length beyond input", bytesFromHex("4D000009010203"), 3, ""},
        {"too short for a length", bytesFromHex("4D00"), 3, ""},
        {"start-up answer", bytesFromHex("6607003F000003E801BD"), 1, "6607003F000003E801BD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = check([&](auto& v) { v.validateSignalResult_C05(c.frame); });
        EXPECT_EQ(out.state, c.state);
        EXPECT_EQ(hexFromBytes(out.payload), c.payload);
    }
    // Empty input is not looked at.
    EXPECT_FALSE(check([](auto& v) { v.validateSignalResult_C05({}); }).state);
}

// C11 frames: the accepted record's fields, the three error records and the silent drops.
TEST(CH3_ValidateSignalResult, ValidateC11_Cases_RecordOrDrop) {
    // C1 21 0001 5A reads as flags and status, block indexes, a two-byte length and the data. In
    // 0x21 the high nibble is the maximum block index, 2, and the low nibble the current one, 1.
    const auto ok = check([](auto& v) { v.validateSignalResult_C11(withCrc("C12100015A"), false); });
    // Stops the test here on a wrong state, as the reads below take value() of fields that an
    // error record or a drop would not supply.
    ASSERT_EQ(ok.state, 5);
    EXPECT_EQ(ok.record.signedInteger(Keys::firstByte).value(), 0xC1);
    EXPECT_TRUE(ok.record.boolean(Keys::isResend).value());
    EXPECT_TRUE(ok.record.boolean(Keys::isEnabledChannelEncryption).value());
    EXPECT_EQ(ok.record.signedInteger(Keys::maxBlockIndex).value(), 2);
    EXPECT_EQ(ok.record.signedInteger(Keys::currentBlockIndex).value(), 1);
    EXPECT_EQ(ok.record.signedInteger(Keys::channelStatus).value(), 1);
    EXPECT_EQ(ok.record.signedInteger(Keys::channelDataLength).value(), 1);
    EXPECT_EQ(hexFromBytes(ok.record.bytes(Keys::channelData).value()), "5A");

    Bytes badCrc = withCrc("0000000101");
    badCrc.back() ^= 0x01;
    Bytes trailing = withCrc("000000015A");
    trailing.push_back(0x99);  // bytes after the CRC are ignored
    // Read as a plain C11 frame, bytes 02 03 would claim 515 data bytes and the frame would be
    // dropped for its length, so this packet has to be recognised before the length is applied.
    Bytes swipe = withCrc("F10102030405060708090A");
    swipe.push_back(0x00);
    struct Case {
        const char* name;
        Bytes frame;
        std::optional<int> state;
        // A null key means the record is not looked at; a text is compared under the same key, so
        // a row with a text needs a key too.
        const char* key;
        const char* text;
    };
    // The order of recognition matters here. 51 00 0002 AB01 plus CRC also fits the C11 layout
    // with two data bytes, yet must come out as legacy data. The start-up bytes count as a
    // start-up answer only at the front of the input: behind a C11 header with length 0x0A they
    // are ten ordinary data bytes.
    const Case cases[] = {
        {"four bytes", bytesFromHex("00000000"), 5, Keys::ChannelValidationError, Keys::ChannelValidationError_Format},
        {"CRC wrong", badCrc, 5, Keys::ChannelValidationError, Keys::ChannelValidationError_Crc},
        {"length beyond input", bytesFromHex("00000009010203"), std::nullopt, nullptr, nullptr},
        {"trailing bytes", trailing, 5, Keys::channelData, nullptr},
        {"swipe packet", swipe, 5, Keys::SwitchAPI_isSwiperCommand, nullptr},
        {"start-up answer, then more", bytesFromHex("6607003F000003E801BD03"), 5,
         Keys::SwitchAPI_isBT0x66StartUpResponse, nullptr},
        {"start-up bytes as frame data", withCrc("0000000A6607003F000003E801BD"), 5, Keys::channelData, nullptr},
        {"legacy Init answer", withCrc("51000002AB01"), 5, Keys::SwitchAPI_OldCommandData, nullptr},
        {"invalid legacy frame", bytesFromHex("4E0000020102FF"), std::nullopt, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = check([&](auto& v) { v.validateSignalResult_C11(c.frame, false); });
        EXPECT_EQ(out.state, c.state);
        if (c.key) {
            EXPECT_TRUE(out.record.contains(c.key));
        }
        if (c.text) {
            EXPECT_EQ(out.record.textOr(c.key), c.text);
        }
    }
}

// The texts of the last frame: none before the first, its length and hex after
// a check, and a text set meanwhile holds only until the next check.
TEST(CH3_ValidateSignalResult, DebugTexts_LastFrame_ReadOnDemand) {
    // One validator serves the whole test, as the texts must carry over from one check to the
    // next. No observer is set, so results are read straight from it.
    CH3_ValidateSignalResult v;
    EXPECT_EQ(v.Debug_ReceivedHexString(), "");
    EXPECT_EQ(v.currReceivedByteStr(), "");
    const Bytes frame = withCrc("00000002AB01");
    v.validateSignalResult_C11(frame, false);
    EXPECT_EQ(v.currReceivedByteStr(), hexFromBytes(frame));
    // The length is that of the whole frame: four header bytes, two data bytes and the CRC make 7.
    EXPECT_EQ(v.Debug_ReceivedHexString(), "[Length: 7]:" + hexFromBytes(frame));
    EXPECT_EQ(v.commandDataResultDict().bytes(Keys::channelData).valueOr({}), bytesFromHex("AB01"));
    // Replaces only the debug text; the plain hex of the received bytes still describes the last
    // frame.
    v.setDebug_ReceivedHexString("");
    EXPECT_EQ(v.Debug_ReceivedHexString(), "");
    EXPECT_EQ(v.currReceivedByteStr(), hexFromBytes(frame));
    v.validateSignalResult_C11(withCrc("00000000"), false);
    EXPECT_EQ(v.Debug_ReceivedHexString(), "[Length: 5]:" + hexFromBytes(withCrc("00000000")));
}

// The legacy test inside a C11 stream: stuffed frames are unstuffed first; a short 51 is checked as it stands.
TEST(CH3_ValidateSignalResult, IsValidOldCommandProtocol_StuffedAndShort_Checked) {
    // The data bytes CC and AA are ones that stuffing treats specially, so the frame passes only
    // if unstuffing restores them before the length and CRC are checked.
    const Bytes frame = withCrc("51000002CCAA");
    EXPECT_TRUE(CH3_ValidateSignalResult::isValidOldCommandProtocol(SimulatedReaderCodec::stuff(frame)));
    EXPECT_TRUE(CH3_ValidateSignalResult::isValidOldCommandProtocol(withCrc("510000020A")));  // one byte short
    EXPECT_FALSE(CH3_ValidateSignalResult::isValidOldCommandProtocol(bytesFromHex("F14D")));
    // Empty input answers true, so a true result alone does not show that a frame is present.
    EXPECT_TRUE(CH3_ValidateSignalResult::isValidOldCommandProtocol({}));
    // The opening AA and closing BB are removed and CC AA becomes AA, while the CC before 03 stays
    // because it escapes nothing there.
    EXPECT_EQ(hexFromBytes(CH3_ValidateSignalResult::removeByteStuffing(bytesFromHex("AA01CCAA02CC03BB"))),
              "01AA02CC03");
    EXPECT_TRUE(CH3_ValidateSignalResult::isOldCommandProtocolPrefix(bytesFromHex("F150")));
    // The prefix test does not accept a lone AA, although AA opens a stuffed frame.
    EXPECT_FALSE(CH3_ValidateSignalResult::isOldCommandProtocolPrefix(bytesFromHex("AA")));
}
