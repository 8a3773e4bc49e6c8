#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelSettings.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TrackDataDecoder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace trovix;
using platform::Bytes;
using platform::bytesFromHex;
using platform::Dictionary;
using platform::hexFromBytes;

namespace {

struct Fixture {
    Bytes packet;
    int project = 13;
    Dictionary record;
};

// Reads one fixture of tests/data/track_packets: "packet=", "project=", then
// one "key=text" or "key:=number" line per expected entry.
Fixture load(const std::string& name) {
    std::string path = TROVIX_TEST_DATA_DIR;
    path += "/track_packets/";
    path += name;
    std::ifstream in(path);
    EXPECT_TRUE(in) << name;
    Fixture f;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "packet") {
            f.packet = bytesFromHex(value);
        } else if (key == "project") {
            f.project = std::stoi(value);
        } else if (!key.empty() && key.back() == ':') {
            key.pop_back();
            f.record.set(key, std::stoll(value));
        } else {
            f.record.set(key, value);
        }
    }
    return f;
}

const char* const kFormats[] = {"02", "16", "1C", "36", "46", "54", "55", "60", "61", "64", "65"};

Dictionary crcError() { return Dictionary{{"Error", "CRCError"}}; }

std::string describe(const Dictionary& d) {
    std::string out;
    for (const auto& [k, v] : d) {
        out += k + "=";
        if (v.ifText()) out += *v.ifText();
        else if (auto n = v.toSigned()) out += std::to_string(*n);
        out += "\n";
    }
    return out;
}

}  // namespace

// One fixture per format: the record holds exactly the keys of its format.
TEST(CH3_TrackDataDecoder, Formats_Fixtures_GiveTheirRecords) {
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        const Fixture f = load(std::string("track_packet_") + format + ".txt");
        ASSERT_FALSE(f.packet.empty());
        const auto record = CH3_TrackDataDecoder::decodeTrackDataPacketFormat(f.packet, f.project);
        ASSERT_TRUE(record);
        EXPECT_EQ(describe(*record), describe(f.record));
        EXPECT_EQ(*record, f.record);
    }
}

// Every packet cut short gives an empty record or the check failure, never a
// read past its end; trailing bytes beyond the fields change nothing.
TEST(CH3_TrackDataDecoder, TruncatedOrOversized_NoReadPastEnd) {
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        const Fixture f = load(std::string("track_packet_") + format + ".txt");
        for (std::size_t n = 1; n < f.packet.size(); ++n) {
            const Bytes cut(f.packet.begin(), f.packet.begin() + static_cast<long>(n));
            const auto record = CH3_TrackDataDecoder::decodeTrackDataPacketFormat(cut, f.project);
            ASSERT_TRUE(record);
            if (f.packet[0] == 0x64 && n >= 117) {
                // Without the trailing clear card number, reported empty.
                EXPECT_EQ(record->textOr("PAN", "absent"), "");
                continue;
            }
            EXPECT_TRUE(record->empty() || *record == crcError()) << n << "\n" << describe(*record);
        }
        const std::string id = format;
        if (id != "60" && id != "61" && id != "65" && id != "64") {
            Bytes longer = f.packet;
            longer.insert(longer.end(), 40, 0xEE);
            EXPECT_EQ(CH3_TrackDataDecoder::decodeTrackDataPacketFormat(longer, f.project), f.record);
        }
    }
}

// Flag formats: no flags reads nothing past the flag byte; bit 3 of 0x54 keeps
// the last three digits of the service code block.
TEST(CH3_TrackDataDecoder, FlagFormats_EdgeFlags_AsDocumented) {
    const auto none = CH3_TrackDataDecoder::decodeTrackDataPacketFormat(bytesFromHex("020000"), 13);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, (Dictionary{{"formatID", "02"}, {"maskedPAN", ""}, {"expiryDate", ""}, {"cardholderName", ""},
                                 {"cardHolderName", ""}, {"ksn", ""}, {"timeStamp", ""}, {"encTrack1", ""},
                                 {"encTrack2", ""}, {"encTrack3", ""}}));
    const auto service = CH3_TrackDataDecoder::decodeTrackDataPacketFormat(bytesFromHex("5400080201"), 13);
    ASSERT_TRUE(service);
    EXPECT_EQ(service->textOr("serviceCode"), "201");
    EXPECT_EQ(CH3_TrackDataDecoder::decodeTrackDataPacketFormat(bytesFromHex("540008"), 13), Dictionary{});
    EXPECT_EQ(CH3_TrackDataDecoder::decodeTrackDataPacketFormat(bytesFromHex("02"), 13), Dictionary{});
}

// Unknown formats and no bytes give no record.
TEST(CH3_TrackDataDecoder, UnknownFormat_GivesNoRecord) {
    EXPECT_FALSE(CH3_TrackDataDecoder::decodeTrackDataPacketFormat(bytesFromHex("990102"), 13));
    EXPECT_FALSE(CH3_TrackDataDecoder::decodeTrackDataPacketFormat(Bytes{}, 13));
    EXPECT_EQ(CH3_TrackDataDecoder::decodeTrackDataPacketFormat_0x65(bytesFromHex("6001")), (Dictionary{{"formatID", "60"}}));
}

// A wrong outer or inner check of 0x60 and 0x65 gives the CRC error record.
TEST(CH3_TrackDataDecoder, EncryptedFormats_BadChecks_GiveCrcError) {
    for (const char* format : {"60", "65"}) {
        SCOPED_TRACE(format);
        Fixture f = load(std::string("track_packet_") + format + ".txt");
        Bytes outer = f.packet;
        outer.back() ^= 0x01;
        EXPECT_EQ(CH3_TrackDataDecoder::decodeTrackDataPacketFormat(outer, 13), crcError());
        // A block that decrypts under another key fails the inner check.
        ASSERT_TRUE(CH3_ChannelSettings::setTrackKey(std::string("00112233445566778899AABBCCDDEEFF")));
        EXPECT_EQ(CH3_TrackDataDecoder::decodeTrackDataPacketFormat(f.packet, 13), crcError());
        CH3_ChannelSettings::resetToDefaults();
    }
}

// Product types other than 0 carry no outer check.
TEST(CH3_TrackDataDecoder, Format60_ProductTypeNonZero_NoOuterCheck) {
    Fixture f = load("track_packet_60.txt");
    f.packet[1] = 0x02;
    f.packet.back() ^= 0x55;
    const auto record = CH3_TrackDataDecoder::decodeTrackDataPacketFormat(f.packet, 13);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->textOr("productType"), "2");
    EXPECT_EQ(record->textOr("maskedPAN"), "4761XXXXXXXX0119");
}

// Format 0x65 with G != 0 is one TLV block; names are added by the card-data
// decoder.
TEST(CH3_TrackDataDecoder, Format65_TlvForm_DecodedAsCardData) {
    Bytes block = bytesFromHex("C40A4761739001010119000F" "C00AFFFF9876543210E00005");
    while ((block.size() + 1) % 8) block.push_back(0x00);
    block.push_back(CH3_FrameChecks::CalculateCrc8(block));
    const Bytes encrypted = CH3_TrackDataDecoder::getTempData3(block);
    ASSERT_EQ(CH3_TrackDataDecoder::getTempData2(encrypted), block);
    ASSERT_EQ(CH3_TrackDataDecoder::getTempData1(hexFromBytes(encrypted)), block);
    Bytes packet = bytesFromHex("65010000000000" + hexFromBytes(encrypted));
    packet[6] = static_cast<std::uint8_t>(encrypted.size());
    packet.push_back(CH3_FrameChecks::CalculateCrc8(packet));
    const auto record = CH3_TrackDataDecoder::decodeTrackDataPacketFormat(packet, 13);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->textOr("formatID"), "65");
    EXPECT_EQ(record->textOr("maskedPAN"), "4761739001010119000");
    EXPECT_EQ(record->textOr("onlineMessageKsn"), "FFFF9876543210E00005");
}

// Format 0x61 under the current protocol keeps the block as hex; under project
// code 0 a block of 143 bytes is sent and the first N kept.
TEST(CH3_TrackDataDecoder, Format61_ProjectCodes_ReadTheBlockTheirWay) {
    Bytes packet = bytesFromHex("6103AABBCC");
    packet.push_back(CH3_FrameChecks::CalculateCrc8(packet));
    EXPECT_EQ(CH3_TrackDataDecoder::decodeTrackDataPacketFormat(packet, 13)->textOr("finalMessage"), "AABBCC");
    EXPECT_EQ(CH3_TrackDataDecoder::decodeTrackDataPacketFormat(packet, 0), crcError());

    Bytes code0 = bytesFromHex("6102");
    for (int i = 0; i < 143; ++i) code0.push_back(static_cast<std::uint8_t>(i + 1));
    code0.push_back(CH3_FrameChecks::CalculateCrc8(code0));
    EXPECT_EQ(CH3_TrackDataDecoder::decodeTrackDataPacketFormat(code0, 0)->textOr("finalMessage"), "0102");

    Bytes empty = bytesFromHex("6100");
    empty.push_back(CH3_FrameChecks::CalculateCrc8(empty));
    const auto record = CH3_TrackDataDecoder::decodeTrackDataPacketFormat(empty, 7);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->contains("finalMessage"));
    EXPECT_EQ(record->textOr("track2Length"), "0");
}

// The card-swiper items: tag and value texts, and an item running past the
// end ends reading.
TEST(CH3_TrackDataDecoder, Fid65CSwiper_ItemPastEnd_EndsReading) {
    EXPECT_EQ(CH3_TrackDataDecoder::decodeTlv_FID65_CSwiper(bytesFromHex("0102AABB0A00" "0B05CC")),
              (Dictionary{{"01", "AABB"}, {"0A", ""}}));
    EXPECT_EQ(CH3_TrackDataDecoder::decodeTlv_FID65_CSwiper(bytesFromHex("01")), Dictionary{});
}
