/*
 * Exercises the CH3 command frames byte by byte: frames are built, compared with fixed hex text,
 * and some are parsed back to the fields that went in. The builder takes a project code, loads
 * that code's defaults, and then yields legacy C05 or C11 frames; each build also leaves a debug
 * text and, for C05, a playing time that the tests read from the same builder. Expected check
 * bytes are mostly computed with CH3_FrameChecks, so its own CRC tests anchor the rest. Channel
 * settings and the current device are shared by the whole process, which is why tests that change
 * them put them back before they end.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelSettings.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CommandFormatBuilder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "Platform/App/DeviceInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace trovix;
using platform::Bytes;
using platform::bytesFromHex;
using platform::Dictionary;
using platform::hexFromBytes;

namespace {

// Two hex digits per byte, so zeros(16) gives 32 characters, the text of a 16-byte preamble.
std::string zeros(std::size_t n) { return std::string(2 * n, '0'); }

// Builder ready for use. The code has to be stored before the defaults are loaded, because the
// defaults are chosen by it; a plain CH3_CommandFormatBuilder has no output rate, as the playing
// time test shows.
struct Builder : CH3_CommandFormatBuilder {
    explicit Builder(int code) {
        setDRProjectCode(code);
        setDefaultSettingByDRProjectCode();
    }
};

}  // namespace

// CRC-8 check value and the empty input.
TEST(CH3_FrameChecks, Crc8_CheckValue_IsF4) {
    const std::string check = "123456789";
    const Bytes b(check.begin(), check.end());
    EXPECT_EQ(CH3_FrameChecks::CalculateCrc8(b), 0xF4);
    // The CRC starts from 00, so no input gives 00, and so does input made only of zero bytes.
    // That is why the all-zero acknowledgement in the C11 tests ends in 00.
    EXPECT_EQ(CH3_FrameChecks::CalculateCrc8(Bytes{}), 0x00);
    EXPECT_TRUE(CH3_FrameChecks::isChecksumValid_Crc8(b, 0xF4));
    EXPECT_FALSE(CH3_FrameChecks::isChecksumValid_Crc8(b, 0xF5));
    EXPECT_EQ(CH3_getCRC8_CCITT(b.data(), 0), 0x00);
}

// Every example frame of the legacy forms encodes to its bytes.
TEST(CH3_CommandFormatBuilder, LegacyFrames_Examples_EncodeToTheirBytes) {
    Builder code7(7);
    Builder code13(13);
    Builder code4(4);
    // Both records carry a key whose value means off. The presence of the key alone sets the
    // status bit: 40 for the encryption key, 20 for the TLV key.
    const Dictionary encryptionNo{{"isEnabledChannelEncryption", false}};
    const Dictionary tlvFlag{{"isPayloadWithTlvData", 0}};
    // The text in "what" is put in the failure trace, since all rows run through the same
    // comparison.
    struct Case {
        const char* what;
        Bytes frame;
        std::string expected;
    };
    // A C05 frame is command, status, two length bytes with the high one first, data and CRC; 4D
    // 00 0002 0102 79 has two data bytes. Acknowledgement F1 has no length field. Status bits add
    // up: a resend is 01, so TLV with resend is 21, and command 50 under code 13 carries 80, or 81
    // when resent. A sync byte 01 goes out only after a preamble. In the dispatcher a preamble
    // argument of 1 becomes 32 zero bytes for code 13 and 80 for code 4 format 1, so it is not a
    // byte count there.
    const Case cases[] = {
        {"C05 4D without preamble or dummy", code7.getWholeCommandData_C05(0x4D, false, bytesFromHex("0102"), 0, 0, 0, nullptr),
         "4D0000020102" "79"},
        {"C05 acknowledgement F1", code7.getWholeCommandData_C05(0xF1, false, bytesFromHex("4D00"), 0, 0, 0, nullptr),
         "F14D00B5"},
        {"C05 of 50 resent", code13.getWholeCommandData_C05(0x50, true, Bytes{}, 0, 0, 0x50, nullptr), "50810000" +
         hexFromBytes(Bytes{CH3_FrameChecks::CalculateCrc8(bytesFromHex("50810000"))})},
        {"C05 encryption key present as NO", code7.getWholeCommandData_C05(0x4D, false, Bytes{}, 0, 0, 0, &encryptionNo),
         "4D400000" + hexFromBytes(Bytes{CH3_FrameChecks::CalculateCrc8(bytesFromHex("4D400000"))})},
        {"C05 TLV key present", code7.getWholeCommandData_C05(0x4D, true, Bytes{}, 0, 0, 0, &tlvFlag),
         "4D210000" + hexFromBytes(Bytes{CH3_FrameChecks::CalculateCrc8(bytesFromHex("4D210000"))})},
        {"C05 command 55 is raw", code7.getWholeCommandData_C05(0x55, false, bytesFromHex("5507003F000003E801CE"), 16, 1, 0, nullptr),
         "5507003F000003E801CE"},
        {"code 7 dispatcher: preamble 16, sync, dummy", code7.getWholeCommandData(0x4D, false, bytesFromHex("0102")),
         zeros(16) + "01" + "4D000002010279" + "00"},
        {"code 7 dispatcher without preamble", code7.getWholeCommandData(0x4D, false, bytesFromHex("0102"), 0, 1),
         "4D000002010279" "00"},
        {"code 13 frames only 50", code13.getWholeCommandData(0x4D, false, bytesFromHex("0102")), ""},
        {"code 13 Init with preamble 32", code13.getWholeCommandData(0x50, false, Bytes{}, 1, 1, 0, nullptr),
         zeros(32) + "01" + "50800000" + hexFromBytes(Bytes{CH3_FrameChecks::CalculateCrc8(bytesFromHex("50800000"))}) + "00"},
        {"code 4 format 1 command 21: Len FF inside the CRC", code4.getWholeCommandData(0x21, true, bytesFromHex("010203"), 1, 1, 1, nullptr),
         zeros(80) + "01" + "21FF010203" + hexFromBytes(Bytes{CH3_FrameChecks::CalculateCrc8(bytesFromHex("21FF010203"))}) + "00"},
        {"code 4 other format: C05 with preamble 16 and dummy always", code4.getWholeCommandData(0x30, false, Bytes{0x09}, 0, 0, 0, nullptr),
         zeros(16) + "01" + "3000000109" + hexFromBytes(Bytes{CH3_FrameChecks::CalculateCrc8(bytesFromHex("3000000109"))}) + "00"},
        {"code 2 frames nothing", Builder(2).getWholeCommandData(0x4D, false, Bytes{}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hexFromBytes(c.frame), c.expected);
    }
}

// The labelled debug text of a C05 frame and its playing time.
TEST(CH3_CommandFormatBuilder, C05_DebugTextAndPlayingTime_Recorded) {
    Builder code7(7);
    code7.getWholeCommandData_C05(0x4D, true, bytesFromHex("0102"), 0, 1, 0, nullptr);
    // The length of 8 counts the trailing 00: command 1, status 1, length 2, data 2, CRC 1, dummy
    // 1. The text is compared whole, so any change of label or spacing fails here.
    EXPECT_EQ(code7.Debug_SendHexString(), "🔵CH3_Sent >>> [len:8]4D(CmdID)01(🔂Status)0002(Length)0102(Data)1B(Crc)00");
    // Eight bytes of 8 bits are 64 bits, and code 7 plays at 11025 per second, which gives about
    // 5.8 ms.
    EXPECT_DOUBLE_EQ(code7.signalPlayingTime(), 8 * 8 / 11025.0);
    // No output rate yet: no playing time rather than an infinite one.
    CH3_CommandFormatBuilder fresh;
    fresh.getWholeCommandData_C05(0x4D, false, Bytes{}, 0, 0, 0, nullptr);
    EXPECT_EQ(fresh.signalPlayingTime(), 0.0);
}

// C11 channel acknowledgements on Bluetooth.
TEST(CH3_CommandFormatBuilder, C11_ChannelAck_IsFiveBytes) {
    Builder b(13);
    // Without a command ID the record becomes an acknowledgement: status, block, two length bytes
    // of zero and the CRC.
    EXPECT_EQ(hexFromBytes(b.getWholeCommandData_C11({{"intChannelStatus", 0}})), "0000000000");
    // An empty command ID counts as none. Status 01 is followed by three zero bytes, and 16 is the
    // CRC of 01000000.
    EXPECT_EQ(hexFromBytes(b.getWholeCommandData_C11({{"apiCommandID", ""}, {"intChannelStatus", 1}})), "0100000016");
    EXPECT_NE(b.Debug_SendHexString().find("[🚧 Ch.NAck]"), std::string::npos);
    EXPECT_NE(b.Debug_SendHexString().find("(Ch.Status: CrcError)"), std::string::npos);
}

// A command's channel data and its C11 frame, resent.
TEST(CH3_CommandFormatBuilder, C11_Command_ChannelDataInsideFrame) {
    Builder b(13);
    const Dictionary cmd{{"apiCommandID", "0102"}, {"apiCommandData", bytesFromHex("0A0B")}, {"isResend", true}};
    const Bytes channel = b.getChannelData_C11(cmd).bytes("channelData").value();
    // The inner data is command ID (2 bytes), status, length (2 bytes) and data. The inner status
    // stays 00 although the command is resent.
    const Bytes plain = bytesFromHex("0102000002" "0A0B");
    EXPECT_EQ(hexFromBytes(channel), hexFromBytes(plain) + hexFromBytes(Bytes{CH3_FrameChecks::CalculateCrc8(plain)}));
    const Bytes frame = b.getWholeCommandData_C11(cmd);
    // The resend shows in the outer status as 40, unlike the 01 of a C05 frame. The outer length
    // 0008 is the 7 inner bytes plus their CRC, so the outer CRC also covers the inner one.
    Bytes checked = bytesFromHex("40000008");
    checked.insert(checked.end(), channel.begin(), channel.end());
    EXPECT_EQ(hexFromBytes(frame), hexFromBytes(checked) + hexFromBytes(Bytes{CH3_FrameChecks::CalculateCrc8(checked)}));
}

// The sent text of a C11 command: every field with channel logging on, the
// channel data alone with it off; both name the frame's own check bytes.
TEST(CH3_CommandFormatBuilder, C11_DebugText_FieldsOrChannelDataAlone) {
    Builder b(13);
    Dictionary cmd{{"apiCommandID", "0102"}, {"apiCommandData", bytesFromHex("AB")}};
    const Bytes frame = b.getWholeCommandData_C11(cmd);
    // Four header bytes, seven of channel data and the outer CRC. The size must hold before
    // frame[10] and frame[11] are read below; these are the inner and the outer CRC.
    ASSERT_EQ(frame.size(), 12u);
    const std::string channelText =
        "0102(CmdID)00(Status)0001(Length)AB(Data)" + hexFromBytes(Bytes{frame[10]}) + "(CRC)";
    EXPECT_EQ(b.Debug_SendHexString(), "🔵CH3_Sent >>> [len:12]:[0000(Header)]0007(Length)[" + channelText + "]" +
                                           hexFromBytes(Bytes{frame[11]}) + "(CRC) (Ch.Status: Success) [B: 0/0]");
    // The key affects the text only; the bytes sent must stay the same. The block suffix also
    // differs between the two forms, "[B: 0/0]" against "[B 0/0]".
    cmd.set("kEmvDevice3_currDeviceInfoDictionary_IsLogChannelCommand", false);
    EXPECT_EQ(b.getWholeCommandData_C11(cmd), frame);
    EXPECT_EQ(b.Debug_SendHexString(), "🔵CH3_Sent >>> [len:12]:" + channelText + " [B 0/0]");
}

// An audio C11 frame: preamble, sync, Vol inside the CRC, trailing 00.
TEST(CH3_CommandFormatBuilder, C11_Audio_VolumeByteInsideCrc) {
    // The volume byte depends on the device model: 10 for this one, 00 for the iPhone12,1 set
    // further down.
    platform::DeviceInfo::setCurrent(platform::DeviceDescription{"iPhone9,1", "iPhone", "12.0"});
    Builder b(13);
    const Bytes frame = b.getWholeCommandData_C11({{"isAudioCommand", true}, {"intChannelStatus", 0}});
    const Bytes checked = bytesFromHex("1000000000");
    EXPECT_EQ(hexFromBytes(frame), zeros(32) + "01" + "1000000000" +
                                       hexFromBytes(Bytes{CH3_FrameChecks::CalculateCrc8(checked)}) + "00");
    // The two CRCs must differ, or the comparison above could not tell whether the volume byte is
    // inside the check.
    EXPECT_NE(CH3_FrameChecks::CalculateCrc8(checked), CH3_FrameChecks::CalculateCrc8(bytesFromHex("00000000")));
    platform::DeviceInfo::setCurrent(platform::DeviceDescription{"iPhone12,1", "iPhone", "14.0"});
    // Character 66 is where the volume byte starts: 32 preamble bytes and one sync byte, at two
    // hex digits each.
    EXPECT_EQ(hexFromBytes(b.getWholeCommandData_C11({{"isAudioCommand", true}})).substr(66, 2), "00");
    // The device description is shared state, so the override is removed before other tests run.
    platform::DeviceInfo::setCurrent(std::nullopt);
}

// A finished block goes out as it is, with the block numbers in one byte.
TEST(CH3_CommandFormatBuilder, C11_Block_DataTakenAsIs) {
    Builder b(13);
    const Bytes frame = b.getWholeCommandData_C11({{"apiCommandID", "0102"},
                                                   {"apiCommandData", bytesFromHex("AABBCC")},
                                                   {"maxBlockIndex", 2},
                                                   {"currentBlockIndex", 1}});
    // Fourteen digits are the first seven bytes. Block byte 21 holds the highest index 2 in the
    // upper half and the current index 1 in the lower. The data follows the length at once: the
    // command ID, inner length and inner CRC are not added to a block.
    EXPECT_EQ(hexFromBytes(frame).substr(0, 14), "00210003AABBCC");
    // Only the outer CRC is added, over everything before it.
    EXPECT_TRUE(CH3_FrameChecks::isChecksumValid_Crc8(Bytes(frame.begin(), frame.end() - 1), frame.back()));
}

// The channel encryption: padded always, encrypted only under a token, and no
// frame at all when the token cannot key the cipher.
TEST(CH3_CommandFormatBuilder, C11_Encryption_PaddedEncryptedOrRefused) {
    Builder b(13);
    Dictionary cmd{{"apiCommandID", "0102"}, {"apiCommandData", bytesFromHex("0A0B")}, {"isEnabledChannelEncryption", true}};
    const Bytes plain = bytesFromHex("01020000020A0B");
    Bytes withCrc = plain;
    withCrc.push_back(CH3_FrameChecks::CalculateCrc8(plain));
    // The seven plain bytes and their CRC make 8, already a full DES block, so PKCS#7 adds a whole
    // block of eight 08 bytes and the result is 16 long.
    const Bytes padded = CH3_UtilityController::sharedController().appendPKCS7PaddingWithData(withCrc);

    // No session token is set yet, so the channel data is the padded plain text.
    EXPECT_EQ(b.getChannelData_C11(cmd).bytes("channelData").value(), padded);
    // Status 80 marks channel encryption even though nothing has been encrypted without a token.
    // The length 0010 is the 16 padded bytes.
    EXPECT_EQ(hexFromBytes(b.getWholeCommandData_C11(cmd)).substr(0, 8), "80000010");

    // Sixteen hex digits give 8 bytes, the size of a DES key.
    cmd.set("sessionToken", "0123456789ABCDEF");
    const Dictionary sealed = b.getChannelData_C11(cmd);
    EXPECT_EQ(sealed.textOr("sendRemarks"), "🔐");
    const Bytes channel = sealed.bytes("channelData").value();
    // Decrypting returns the padding as well, so the result is compared with the padded bytes and
    // not with the plain ones.
    EXPECT_EQ(CH3_UtilityController::sharedController().decrypt_DES(channel, bytesFromHex("0123456789ABCDEF"), true), padded);
    EXPECT_EQ(b.Debug_SendHexString().find("0123456789ABCDEF"), std::string::npos);

    // Eight digits give only 4 bytes, half a DES key. The builder then returns an empty frame and
    // does not fall back to sending the padded plain text, so callers have to expect an empty
    // result.
    cmd.set("sessionToken", "01234567");
    EXPECT_TRUE(b.getWholeCommandData_C11(cmd).empty());
}

// The Init "P" through a command record takes the C05 form.
TEST(CH3_CommandFormatBuilder, C11_InitP_TakesC05Form) {
    Builder b(13);
    const Bytes data = bytesFromHex("DF0101");
    const Bytes bt = b.getWholeCommandData_C11({{"apiCommandID", "50"}, {"apiCommandData", data}});
    const Bytes checked = bytesFromHex("50800003DF0101");
    // The Bluetooth form has no preamble but still ends in the dummy 00, which lies outside the
    // CRC.
    EXPECT_EQ(hexFromBytes(bt), "50800003DF0101" + hexFromBytes(Bytes{CH3_FrameChecks::CalculateCrc8(checked)}) + "00");
    const Bytes audio = b.getWholeCommandData_C11({{"apiCommandID", "50"}, {"apiCommandData", data}, {"isAudioCommand", true}});
    // Audio only puts the 32 zero bytes and the sync 01 in front. There is no volume byte, unlike
    // in an audio C11 frame.
    EXPECT_EQ(hexFromBytes(audio), zeros(32) + "01" + hexFromBytes(bt));
}

// AABB stuffing of the examples.
TEST(CH3_FrameChecks, ByteStuffing_Examples_AsDocumented) {
    // AA opens and BB closes the packet, and an AA, BB or CC inside gets a CC before it. Here 01
    // AA 02 becomes 01 CC AA 02 between the two markers.
    EXPECT_EQ(hexFromBytes(CH3_FrameChecks::addByteStuffing(bytesFromHex("01AA02"))), "AA01CCAA02BB");
    EXPECT_EQ(hexFromBytes(CH3_FrameChecks::addByteStuffing(bytesFromHex("BBCC"))), "AACCBBCCCCBB");
    EXPECT_EQ(hexFromBytes(CH3_FrameChecks::addByteStuffing(bytesFromHex("4D000002010279"))), "AA4D000002010279BB");
    // A frame starting with the raw command 55 passes through without markers or stuffing.
    EXPECT_EQ(hexFromBytes(CH3_FrameChecks::addByteStuffing(bytesFromHex("5507003F000003E801CE"))), "5507003F000003E801CE");
    // Empty input stays empty and does not become a bare AA BB pair.
    EXPECT_TRUE(CH3_FrameChecks::addByteStuffing(Bytes{}).empty());
}

// C08 packets: 161 bytes after the first give 80, 80 and 1; an acknowledgement
// is one packet; a bad packet size cannot stall the loop.
TEST(CH3_FrameChecks, C08_Repackaging_SplitsAndChecksums) {
    Bytes frame(162);
    // Each byte holds its own index, all different below 256, so a slice taken from the wrong
    // place cannot match by chance.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
    // Sizes 0, -5 and 1000 must split exactly as 80 does, so an unusable size is replaced and not
    // just limited to the nearest bound.
    for (int size : {80, 0, -5, 1000}) {
        SCOPED_TRACE(size);
        const auto packets = CH3_FrameChecks::repackageForC08_BLE_Array(frame, size);
        ASSERT_EQ(packets.size(), 3u);
        const std::size_t lengths[] = {80, 80, 1};
        // The first byte of the frame is left out of the packets, so the payload starts at index 1
        // and 161 bytes remain.
        std::size_t offset = 1;
        for (std::size_t i = 0; i < 3; ++i) {
            const Bytes& p = packets[i];
            // F0, the length byte and the checksum add three bytes to each piece.
            ASSERT_EQ(p.size(), lengths[i] + 3);
            EXPECT_EQ(p[0], 0xF0);
            EXPECT_EQ(p[1], lengths[i]);
            EXPECT_EQ(Bytes(p.begin() + 2, p.end() - 1),
                      Bytes(frame.begin() + static_cast<long>(offset), frame.begin() + static_cast<long>(offset + lengths[i])));
            // The checksum is chosen so that the whole packet, itself included, adds up to 0
            // modulo 256.
            unsigned sum = 0;
            for (std::uint8_t v : p) sum += v;
            EXPECT_EQ(sum % 256, 0u);
            offset += lengths[i];
        }
    }
    // The leading 00 is dropped and the trailing 99 is replaced by the packet's own checksum. F1 +
    // 4D + 00 is 13E, so that byte is C2. There is no F0 or length byte in front.
    const auto ack = CH3_FrameChecks::repackageForC08_BLE_Array(bytesFromHex("00F14D0099"));
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(hexFromBytes(ack[0]), "F14D00" + hexFromBytes(Bytes{CH3_FrameChecks::calculateC08_BleChecksum(bytesFromHex("F14D00"), 3)}));
    // A single byte is the one that gets dropped, which leaves nothing to send.
    EXPECT_TRUE(CH3_FrameChecks::repackageForC08_BLE_Array(Bytes{0x01}).empty());
    // F0 + 02 + 01 + FF is 1F2; the low byte F2 needs 0E to reach 100.
    EXPECT_EQ(CH3_FrameChecks::calculateC08_BleChecksum(bytesFromHex("F00201FF"), 4), 0x0E);
}

// The CRC-16 runs give the published check values of their seeds, and the
// special check byte follows from them.
TEST(CH3_FrameChecks, SpecialCheckByte_DefaultSeeds_ValidatesPayload) {
    const std::string check = "123456789";
    const Bytes b(check.begin(), check.end());
    EXPECT_EQ(CH3_getSpecialCrc(b.data(), 0xFFFF, 9), 0x29B1u);  // CRC-16/CCITT-FALSE check value
    EXPECT_EQ(CH3_getSpecialCrc(b.data(), 0x1D0F, 9), 0xE5CCu);  // CRC-16/AUG-CCITT check value
    // (0x29B1 + 0xE5CC) = 0x10F7D: 7D XOR 0F.
    EXPECT_EQ(CH3_FrameChecks::getSpecialCheckByte(b), 0x72);
    Bytes withCheck = b;
    withCheck.push_back(0x72);
    EXPECT_TRUE(CH3_FrameChecks::validateSpCrc(withCheck));
    withCheck[0] ^= 0x01;
    EXPECT_FALSE(CH3_FrameChecks::validateSpCrc(withCheck));
    // Empty input has no check byte to compare and counts as valid, so a caller that needs data
    // must test for it separately.
    EXPECT_TRUE(CH3_FrameChecks::validateSpCrc(Bytes{}));

    // With both seeds 0 the two runs each give 31C3; the sum is 6386, and 63 XOR 86 is E5, no
    // longer 72.
    CH3_ChannelSettings::setSpecialCrcSeeds(0x0000, 0x0000);
    // Undoes the flipped bit first, so that the changed seeds are the only reason left for the
    // failure.
    withCheck[0] ^= 0x01;
    EXPECT_FALSE(CH3_FrameChecks::validateSpCrc(withCheck));
    // The seeds are shared settings. Restoring them makes the same bytes valid again and keeps the
    // change from reaching other tests.
    CH3_ChannelSettings::resetToDefaults();
    EXPECT_TRUE(CH3_FrameChecks::validateSpCrc(withCheck));
}

// The project rows: 6 and 9 read as 0, a code above 13 changes nothing.
TEST(CH3_CommandFormatBuilder, DefaultSettings_ProjectRows_AsTable) {
    struct Row {
        int code;
        int callback;
        double out, in, volume;
        bool hide, history, audio, bt2, bt4;
    };
    // The volume is compared exactly, and 0.8505f widened to double is not the same number as the
    // double 0.8505. The expected value therefore goes through float too, as does the 0.8f of code
    // 3.
    const double v8505 = static_cast<double>(0.8505f);
    // The rows for 6 and 9 repeat the row for 0 in full. A new project code needs its own row here
    // with all nine settings.
    const Row rows[] = {
        {0, 4, 4000, 2000, v8505, true, false, true, false, false},
        {6, 4, 4000, 2000, v8505, true, false, true, false, false},
        {9, 4, 4000, 2000, v8505, true, false, true, false, false},
        {3, 1, 3100, 2000, static_cast<double>(0.8f), true, false, true, false, false},
        {4, 3, 3000, 4000, v8505, true, true, true, false, false},
        {7, 3, 11025, 7350, v8505, true, true, true, true, true},
        {10, 5, 3000, 4000, 1.0, false, true, false, false, true},
        {12, 4, 4009, 2000, v8505, true, false, false, false, true},
        {13, 4, 11025, 7350, v8505, true, false, true, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        Builder b(r.code);
        EXPECT_EQ(b.audioCallbackCode(), r.callback);
        EXPECT_EQ(b.outputFrequency(), r.out);
        EXPECT_EQ(b.inputFrequency(), r.in);
        EXPECT_EQ(b.audioVolume(), r.volume);
        EXPECT_EQ(b.ishideSystemVolumePopupAndSaveCurrentVolume(), r.hide);
        EXPECT_EQ(b.isEnableCommandHistory(), r.history);
        EXPECT_EQ(b.isEnableAudio(), r.audio);
        EXPECT_EQ(b.isEnableBTv2(), r.bt2);
        EXPECT_EQ(b.isEnableBTv4(), r.bt4);
    }
    // Code 14 is stored and reported, but loading its defaults leaves the values of code 7 in
    // place, such as the output rate of 11025.
    Builder b(7);
    b.setDRProjectCode(14);
    b.setDefaultSettingByDRProjectCode();
    EXPECT_EQ(b.DRProjectCode(), 14);
    EXPECT_EQ(b.outputFrequency(), 11025);
    // A builder that never loaded defaults has full volume and audio off.
    CH3_CommandFormatBuilder fresh;
    EXPECT_EQ(fresh.audioVolume(), 1.0);
    EXPECT_FALSE(fresh.isEnableAudio());
    EXPECT_TRUE(fresh.ishideSystemVolumePopupAndSaveCurrentVolume());
}

// The track key setting keeps its default unless given 16 bytes.
TEST(CH3_ChannelSettings, TrackKey_OnlySixteenBytesAccepted) {
    EXPECT_EQ(hexFromBytes(CH3_ChannelSettings::trackKey()), CH3_ChannelSettings::kDefaultTrackKey);
    // Four hex digits are only 2 bytes. The next text has the right length of 32 digits but G is
    // not a hex digit. Both are refused and the stored key stays as it was.
    EXPECT_FALSE(CH3_ChannelSettings::setTrackKey(std::string("0011")));
    EXPECT_FALSE(CH3_ChannelSettings::setTrackKey(std::string(32, 'G')));
    EXPECT_EQ(hexFromBytes(CH3_ChannelSettings::trackKey()), CH3_ChannelSettings::kDefaultTrackKey);
    EXPECT_TRUE(CH3_ChannelSettings::setTrackKey(std::string("00112233445566778899AABBCCDDEEFF")));
    EXPECT_EQ(hexFromBytes(CH3_ChannelSettings::trackKey()), "00112233445566778899AABBCCDDEEFF");
    // Resets the shared settings as a whole, so the CRC seeds are checked here along with it.
    CH3_ChannelSettings::resetToDefaults();
    EXPECT_EQ(CH3_ChannelSettings::specialCrcSeed1(), 0xFFFF);
    EXPECT_EQ(CH3_ChannelSettings::specialCrcSeed2(), 0x1D0F);
}

namespace {
// Reads a Bluetooth C11 frame back (status, block, length, channel data, CRC)
// the way a reader does; nothing when a field or the CRC does not hold.
std::optional<Dictionary> readC11(const Bytes& f) {
    // Five bytes are the smallest frame: status, block, two length bytes and CRC. This check has
    // to come first, since the length is read from indexes 2 and 3.
    if (f.size() < 5) return std::nullopt;
    const std::size_t len = (static_cast<std::size_t>(f[2]) << 8) | f[3];
    // The length must account for every byte, so a cut frame and one with extra bytes at the end
    // are both refused.
    if (f.size() != len + 5) return std::nullopt;
    if (!CH3_FrameChecks::isChecksumValid_Crc8(Bytes(f.begin(), f.end() - 1), f.back())) return std::nullopt;
    return Dictionary{{"status", static_cast<int>(f[0])},
                      {"block", static_cast<int>(f[1])},
                      {"channelData", Bytes(f.begin() + 4, f.end() - 1)}};
}
// Reads a C05 frame without preamble or dummy back.
std::optional<Dictionary> readC05(const Bytes& f) {
    // The F1 acknowledgement has 4 bytes and no length field, so it reads as nothing here. A frame
    // with a trailing dummy 00 fails the size check below.
    if (f.size() < 5) return std::nullopt;
    const std::size_t len = (static_cast<std::size_t>(f[2]) << 8) | f[3];
    if (f.size() != len + 5) return std::nullopt;
    if (!CH3_FrameChecks::isChecksumValid_Crc8(Bytes(f.begin(), f.end() - 1), f.back())) return std::nullopt;
    return Dictionary{{"cmd", static_cast<int>(f[0])}, {"status", static_cast<int>(f[1])}, {"data", Bytes(f.begin() + 4, f.end() - 1)}};
}
}  // namespace

// The example frames read back to what was put in.
TEST(CH3_CommandFormatBuilder, ExampleFrames_ReadBack_ToTheirInputs) {
    Builder b(13);
    const auto ack = readC11(bytesFromHex("0100000016"));
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->signedInteger("status").value(), 1);

    const Bytes data = bytesFromHex("DF0101AABB");
    // The resend flag is set so that the outer status can be told apart from the inner one, which
    // stays 00.
    const auto frame = readC11(b.getWholeCommandData_C11({{"apiCommandID", "0102"}, {"apiCommandData", data}, {"isResend", true}}));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->signedInteger("status").value(), 0x40);
    const Bytes channel = frame->bytes("channelData").value();
    // The extra 6 bytes are command ID 2, status 1, length 2 and the inner CRC 1, so the 5 data
    // bytes start at index 5.
    ASSERT_EQ(channel.size(), data.size() + 6);
    EXPECT_EQ(hexFromBytes(Bytes(channel.begin(), channel.begin() + 5)), "0102000005");
    EXPECT_EQ(Bytes(channel.begin() + 5, channel.end() - 1), data);
    EXPECT_TRUE(CH3_FrameChecks::isChecksumValid_Crc8(Bytes(channel.begin(), channel.end() - 1), channel.back()));

    Builder code7(7);
    const auto c05 = readC05(code7.getWholeCommandData_C05(0x4D, false, bytesFromHex("0102"), 0, 0, 0, nullptr));
    ASSERT_TRUE(c05);
    EXPECT_EQ(c05->signedInteger("cmd").value(), 0x4D);
    EXPECT_EQ(c05->bytes("data").value(), bytesFromHex("0102"));
    // The same frame with 7A in place of the correct CRC 79 must be refused, which shows that the
    // reader does check it.
    EXPECT_FALSE(readC05(bytesFromHex("4D00000201027A")));
}
