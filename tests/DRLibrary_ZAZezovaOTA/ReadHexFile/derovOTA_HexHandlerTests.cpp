/*
 * Builds Intel HEX text record by record or takes it from fixture files, parses it, and compares
 * the resulting blocks, MACs, info TLV and size with known answers. Each text can go two ways:
 * read() runs the full reader and keeps what it hands out, while hexSize() asks the underlying
 * parser only for the size it reports. Comparing the two shows where the parser accepts a text
 * that the reader still refuses. The malformed cases start from an image that parses, so the
 * single defect explains the refusal. The last test loads text by file name from a temporary
 * bundle folder and checks which names are refused and which fail on reading.
 */
#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_HexHandler.h"
#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_Utility.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"
#include "Platform/Resources/Bundle.h"

#include "support/HexRecord.h"
#include "support/KnownAnswers.h"
#include "support/TempDirectory.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace trovix;
using platform::Bytes;
using platform::bytesFromHex;
using platform::hexFromBytes;

namespace {

// The end record has no data, and its bytes sum to zero modulo 256: 01 + FF = 100. It carries no
// newline, so a text that goes on after it has to add one.
const std::string kEnd = ":00000001FF";

using testsupport::hexRecord;
std::string data16(std::uint16_t address, std::uint8_t fill) { return hexRecord(0x00, address, Bytes(16, fill)); }
// An 04 record holds the upper 16 bits of the addresses after it, high byte first: upper(0x000F)
// puts a following record at 0xFE00 to 0x000FFE00.
std::string upper(std::uint16_t value) {
    return hexRecord(0x04, 0, Bytes{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}
// A block of 512 bytes of `fill` at `address` in 16-byte records.
std::string block(std::uint16_t address, std::uint8_t fill) {
    std::string out;
    // 32 records of 16 bytes make the 512. The cast keeps the address in the record's 16-bit
    // field; for a block at 0xFE00 the last record is at 0xFFF0, so it does not wrap.
    for (int i = 0; i < 32; ++i) out += data16(static_cast<std::uint16_t>(address + 16 * i), fill) + "\n";
    return out;
}

// Binary mode keeps the fixture's CR LF line ends, so the parser meets the carriage returns as
// they are in the file.
std::string fixtureText(const std::string& name) {
    std::ifstream in(std::string(TROVIX_TEST_DATA_DIR) + "/hex/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture's lines without the data records whose address lies in [from, to).
std::string withoutRecords(const std::string& text, unsigned from, unsigned to) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        // A record is ":", two count digits, four address digits, two type digits, then data. The
        // type is therefore at index 7 and the address at index 3, and the length check keeps both
        // reads inside the line.
        const bool data = line.size() > 9 && line.compare(7, 2, "00") == 0;
        const unsigned address = data ? static_cast<unsigned>(std::stoul(line.substr(3, 4), nullptr, 16)) : 0;
        // Records other than data are kept whatever their address. The comparison sees only the
        // 16-bit address field, not an upper address set by an earlier record.
        if (!data || address < from || address >= to) out += line + "\n";
    }
    return out;
}

// The optionals keep "nothing was handed out" apart from an empty list or MAC, which the refusal
// tests rely on.
struct Image {
    bool usable = false;
    std::optional<std::vector<derovOTA_FWBlock>> blocks;
    std::optional<Bytes> mac;
    std::string info;
};
Image read(const std::string& text) {
    Image image;
    image.usable = derovOTA_HexHandler::readHexFile(text, std::nullopt, std::nullopt, 512, image.blocks, image.mac,
                                                   image.info);
    return image;
}
// Gives -1 when the result has no "hexSize" entry, which keeps that case apart from the 0 reported
// for a refused text.
std::int64_t hexSize(const std::string& text) {
    std::optional<std::vector<derovOTA_FWBlock>> blocks;
    std::optional<Bytes> mac;
    int real = -1;
    return derovOTA_Utility::ProcessHex(text, 512, blocks, mac, real).signedInteger("hexSize").valueOr(-1);
}

}  // namespace

// The script's firmware image (CR LF lines): one block of its bytes, its MACs and info TLV.
TEST(derovOTA_HexHandler, ReadHexFile_FirmwareFixture_OneBlockMacAndInfo) {
    const testsupport::KnownAnswers expect("hex/firmware_one_block.txt");
    const Image image = read(fixtureText("firmware_one_block.hex"));
    ASSERT_TRUE(image.usable);
    ASSERT_TRUE(image.blocks);
    ASSERT_EQ(image.blocks->size(), std::stoul(expect.value("blocks")));
    const derovOTA_FWBlock& b = image.blocks->front();
    EXPECT_EQ(b.enc_data(), expect.bytes("block0"));
    EXPECT_EQ(b.mac(), expect.bytes("block0Mac"));
    // The bytes of the records are expected in enc_data(); data() holds 512 bytes of FF here.
    EXPECT_EQ(b.data(), Bytes(512, 0xFF));
    EXPECT_EQ(b.addr(), 0);
    EXPECT_EQ(image.mac, expect.bytes("fwcmac"));
    EXPECT_EQ(image.info, expect.value("info"));
    const platform::Dictionary tags = derovOTA_UtilityController::sharedInstance().decodeTlv(image.info);
    for (const char* tag : {"DF861D", "DF861E", "DF863E"}) EXPECT_EQ(tags.text(tag).valueOr("-"), expect.value(tag));
    EXPECT_EQ(hexSize(fixtureText("firmware_one_block.hex")), std::stoll(expect.value("hexSize")));
}

// The configuration image: two blocks behind an 02 record, its info TLV joined from three 07 records.
TEST(derovOTA_HexHandler, ReadHexFile_ConfigurationFixture_TwoBlocksJoinedInfo) {
    const testsupport::KnownAnswers expect("hex/config_two_blocks.txt");
    const Image image = read(fixtureText("config_two_blocks.hex"));
    ASSERT_TRUE(image.usable);
    ASSERT_EQ(image.blocks->size(), std::stoul(expect.value("blocks")));
    EXPECT_EQ((*image.blocks)[0].enc_data(), expect.bytes("block0"));
    EXPECT_EQ((*image.blocks)[1].enc_data(), expect.bytes("block1"));
    // addr() is a byte offset and not an index: the second block is at 1 * 512.
    EXPECT_EQ((*image.blocks)[1].addr(), 512);
    // A block may have no MAC of its own while the image still has its firmware MAC.
    EXPECT_EQ((*image.blocks)[1].mac(), std::nullopt);
    EXPECT_EQ(image.mac, expect.bytes("fwcmac"));
    EXPECT_EQ(image.info, expect.value("info"));
    const platform::Dictionary tags = derovOTA_UtilityController::sharedInstance().decodeTlv(image.info);
    for (const char* tag : {"DF861D", "DF861E", "DF863E", "DF8629"})
        EXPECT_EQ(tags.text(tag).valueOr("-"), expect.value(tag));
}

// Gaps: a hole inside a started block stays zero; an image ending mid-block is not usable.
TEST(derovOTA_HexHandler, ReadHexFile_MissingRecords_ZerosOrUnusable) {
    const testsupport::KnownAnswers expect("hex/firmware_one_block.txt");
    const std::string full = fixtureText("firmware_one_block.hex");

    // Takes out 128 bytes in the middle of the block. The records from 384 on still belong to the
    // block begun at 0, so the size stays 512: it is measured to the end of the data and does not
    // count the bytes present.
    const std::string hole = withoutRecords(full, 256, 384);
    const Image withHole = read(hole);
    ASSERT_TRUE(withHole.usable);
    Bytes expected = expect.bytes("block0");
    std::fill(expected.begin() + 256, expected.begin() + 384, 0);
    EXPECT_EQ(withHole.blocks->front().enc_data(), expected);
    EXPECT_EQ(hexSize(hole), 512);

    // Only bytes 0 to 255 remain. The parser reports 256 without refusing, but that is no whole
    // number of 512-byte blocks, so the reader refuses the image and hands out neither blocks nor
    // info.
    const std::string half = withoutRecords(full, 256, 512);
    EXPECT_EQ(hexSize(half), 256);
    const Image halfImage = read(half);
    EXPECT_FALSE(halfImage.usable);
    EXPECT_EQ(halfImage.blocks, std::nullopt);
    EXPECT_EQ(halfImage.info, "");
}

// Address records: 02 00 01 moves the data to 0x10000 exactly as 04 does.
TEST(derovOTA_HexHandler, ProcessHex_ExtendedAddress_SameAsLinear) {
    const std::string viaLinear = upper(0x0001) + "\n" + block(0, 0x11) + kEnd;
    const std::string viaExtended = hexRecord(0x02, 0, Bytes{0x00, 0x01}) + "\n" + block(0, 0x11) + kEnd;
    for (const auto& text : {viaLinear, viaExtended}) {
        const Image image = read(text);
        ASSERT_TRUE(image.usable);
        // Both records place the data at 0x10000, which is block 0x10000 / 512 = 128. Blocks 0 to
        // 127 exist but were never started, so they have no enc_data rather than zeros. The size
        // is 0x10000 + 0x200 = 0x10200.
        ASSERT_EQ(image.blocks->size(), 129u);
        EXPECT_EQ(image.blocks->at(128).enc_data(), Bytes(512, 0x11));
        EXPECT_EQ(image.blocks->at(127).enc_data(), std::nullopt);
        EXPECT_EQ(hexSize(text), 0x10200);
    }
}

// Records the parser reads past or takes the last of: ignored lines and types, the later firmware MAC.
TEST(derovOTA_HexHandler, ReadHexFile_IgnoredAndRepeatedRecords_Handled) {
    // Each odd line would show if it were treated differently. The spaced line, read as data,
    // would run from 504 to 520 and past its block. The short record claims 16 bytes but holds
    // one. The second firmware MAC has five bytes, of which the first four count. The block MAC
    // names address FF000000, whose low 24 bits are 0, so it belongs to the first block.
    const std::string text = hexRecord(0x05, 0, bytesFromHex("11111111")) + "\n" +
                             " " + data16(0x01F8, 0x99) + "\n" +          // a space before ":": not a record
                             "; comment\n\n" +
                             hexRecord(0x03, 0, bytesFromHex("00001234")) + "\n" +  // start segment address
                             hexRecord(0x0A, 0, bytesFromHex("ABCD")) + "\n" +      // a type of nobody's
                             ":10000000AA46" + "\n" +                         // shorter than its count: skipped
                             block(0, 0x22) +
                             hexRecord(0x05, 0, bytesFromHex("2222222233")) + "\n" +
                             hexRecord(0x06, 0, bytesFromHex("FF000000" "00000200" "0102030405060708")) + "\n" +
                             kEnd + "\n" + block(0x0200, 0x33);  // 01 does not end the parse
    const Image image = read(text);
    ASSERT_TRUE(image.usable);
    EXPECT_EQ(image.mac, bytesFromHex("22222222"));
    ASSERT_EQ(image.blocks->size(), 2u);
    EXPECT_EQ(image.blocks->back().enc_data(), Bytes(512, 0x33));
    EXPECT_EQ(image.blocks->front().enc_data(), Bytes(512, 0x22));
    // Only the low 24 bits of a block-MAC address count.
    EXPECT_EQ(image.blocks->front().mac(), bytesFromHex("0102030405060708"));
    // Two blocks of 0x200 bytes, the second of which comes after the end record.
    EXPECT_EQ(hexSize(text), 0x400);
    EXPECT_EQ(read(block(0, 0x22) + kEnd).mac, std::nullopt);
}

// The 1 MB limit: data ending exactly at 0x100000 is usable, one byte more is not.
TEST(derovOTA_HexHandler, ReadHexFile_ImageLimit_EndAtOneMegabyteOnly) {
    // The block starts at 0xF0000 + 0xFE00 = 0xFFE00 and ends at 0x100000, which makes it number
    // 2047 of 2048.
    const std::string lastBlock = upper(0x000F) + "\n" + block(0xFE00, 0x44);
    const Image image = read(lastBlock + kEnd);
    ASSERT_TRUE(image.usable);
    ASSERT_EQ(image.blocks->size(), 2048u);
    EXPECT_EQ(image.blocks->back().enc_data(), Bytes(512, 0x44));
    EXPECT_EQ(hexSize(lastBlock), 0x100000);

    // The extra byte is at 0x100000 itself. Passing the limit makes the reported size 0, not the
    // size reached before it.
    EXPECT_FALSE(read(lastBlock + upper(0x0010) + "\n" + hexRecord(0x00, 0, Bytes{0x01}) + "\n" + kEnd).usable);
    EXPECT_EQ(hexSize(lastBlock + upper(0x0010) + "\n" + hexRecord(0x00, 0, Bytes{0x01})), 0);
}

// Every malformed record refuses the whole image, before anything is copied or indexed.
TEST(derovOTA_HexHandler, ReadHexFile_MalformedRecords_Unusable) {
    const std::string good = block(0, 0x55);
    // Changes the last checksum digit to one that is sure to differ. For the first data record, 10
    // + 16 * 55 = 560 in hex, so the checksum A0 becomes A1.
    const auto wrongLastDigit = [](std::string line) {
        line.back() = line.back() == '0' ? '1' : '0';
        return line;
    };
    // Puts the damaged record in place of the first line of the good block; the other 31 records
    // stay as they were.
    const std::string badSum = wrongLastDigit(data16(0, 0x55)) + "\n" + good.substr(good.find('\n') + 1);
    const std::string bad03 = wrongLastDigit(hexRecord(0x03, 0, bytesFromHex("00001234")));
    // The address cases fix the order of data: a block must begin at its first byte, later records
    // must stay inside the block begun last, and none may cross its end, as 0x01F8 + 16 = 520
    // does. A record shorter than its count is skipped, as the test above shows, but one with a
    // non-hex character is refused even when it is short too.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"wrong checksum digit in a data record", badSum},
        {"wrong checksum digit in an 03 record", bad03 + "\n" + good},
        {"block size other than 512", good + hexRecord(0x06, 0, bytesFromHex("00000000" "00000100" "0102030405060708"))},
        {"block-MAC record under 16 bytes", good + hexRecord(0x06, 0, bytesFromHex("00000000" "00000200" "01020304"))},
        {"block-MAC record naming 1 MB", good + hexRecord(0x06, 0, bytesFromHex("00100000" "00000200" "0102030405060708"))},
        {"firmware MAC under 4 bytes", good + hexRecord(0x05, 0, bytesFromHex("112233"))},
        {"address record of one byte", hexRecord(0x04, 0, Bytes{0x00}) + "\n" + good},
        {"data record crossing its block's end", good + data16(0x01F8, 0x66)},
        {"data record before any block started", data16(0x0010, 0x66) + "\n" + good},
        {"data record in an earlier block", good + block(0x0200, 0x66) + data16(0x0010, 0x66)},
        {"data record in a block not started", good + data16(0x0210, 0x66)},
        {"record with no whole byte", good + ":\n"},
        {"record with a lone digit", good + ":0\n"},
        {"record with a character that is not hex", good + ":10000000GG\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Image image = read(c.text + "\n" + kEnd);
        EXPECT_FALSE(image.usable);
        EXPECT_EQ(image.blocks, std::nullopt);
        EXPECT_EQ(image.mac, std::nullopt);
        // The size is 0 even where a complete good block came before the bad record, so no partial
        // result is left to use.
        EXPECT_EQ(hexSize(c.text), 0);
    }
    // The control: the same block without a defect is accepted.
    EXPECT_TRUE(read(good + kEnd).usable);
    EXPECT_FALSE(read("").usable);
    std::optional<std::vector<derovOTA_FWBlock>> blocks;
    std::optional<Bytes> mac;
    // Starts at 7 so that the 0 expected below must have been written by the call, even though a
    // block size of 0 is refused.
    int real = 7;
    EXPECT_EQ(derovOTA_Utility::ProcessHex(good, 0, blocks, mac, real), (platform::Dictionary{{"hexSize", 0}}));
    EXPECT_EQ(real, 0);
}

// The info text of the 07 lines is cut to their data fields; record text to bytes.
TEST(derovOTA_HexHandler, InfoAndString2Hex_Texts_Fields) {
    // Each record loses its ":", eight header digits and two checksum digits. The three data
    // fields DF861D, nothing and 0102 then join to tag DF861D, length 01, value 02, which shows
    // that a TLV may be split across records.
    EXPECT_EQ(derovOTA_HexHandler::infoTlvFromInfoLines(":03000007DF861DF9:00000007F9:020000070102F4"), "DF861D0102");
    EXPECT_EQ(derovOTA_HexHandler::infoTlvFromInfoLines(""), "");
    std::optional<std::vector<derovOTA_FWBlock>> blocks;
    std::optional<Bytes> mac;
    int real = 0;
    const std::string info = hexRecord(0x07, 0, bytesFromHex("DF861E020004"));
    const platform::Dictionary parsed = derovOTA_Utility::ProcessHex(block(0, 0) + info + "\n", 512, blocks, mac, real);
    // The parser returns the 07 record whole, with its header and checksum, which is the form
    // infoTlvFromInfoLines takes.
    EXPECT_EQ(parsed.text("hexInfoString").valueOr(""), info);
    EXPECT_EQ(real, 512);

    // Spaces are passed over and the last digit, which has no partner, is dropped.
    EXPECT_EQ(derovOTA_Utility::String2Hex("10 00 0A1"), (Bytes{0x10, 0x00, 0x0A}));
    EXPECT_EQ(derovOTA_Utility::String2Hex("A"), Bytes{});
    EXPECT_EQ(derovOTA_Utility::String2Hex("0G"), Bytes{});
}

// A named file from the bundle's folder: carriage returns removed; unreadable or unsafe names refused.
TEST(derovOTA_HexHandler, GetHexFileContent_NamedFiles_TextOrReadError) {
    testsupport::TempDirectory dir("hex-bundle");
    std::filesystem::create_directory(dir.path("res"));
    std::filesystem::copy_file(std::string(TROVIX_TEST_DATA_DIR) + "/hex/firmware_one_block.hex",
                               dir.path("res/fw.hex"));
    // A complete image beside the bundle folder, so a refusal of the link to it comes from its
    // location and not from its content.
    std::ofstream(dir.path("outside.hex")) << block(0, 0x01) << kEnd << "\n";
    std::filesystem::create_symlink(dir.path("outside.hex"), dir.path("res/link_out.hex"));
    std::filesystem::create_symlink(dir.path("res/fw.hex"), dir.path("res/link_in.hex"));
    std::filesystem::create_directory(dir.path("res/folder"));
    // E9 opens a three-byte UTF-8 sequence, and a newline cannot continue it.
    std::ofstream(dir.path("res/latin1.hex"), std::ios::binary) << "\xE9\n";
    const auto bundle = std::make_shared<const platform::Bundle>(dir.path("res"));

    const auto content = derovOTA_HexHandler::getHexFileContentByHexFileName("fw.hex", bundle);
    EXPECT_EQ(content.errorMessage, std::nullopt);
    EXPECT_EQ(content.text.find('\r'), std::string::npos);
    std::string expected = fixtureText("firmware_one_block.hex");
    std::erase(expected, '\r');
    EXPECT_EQ(content.text, expected);
    EXPECT_TRUE(read(content.text).usable);
    // A link is judged by where it leads: this one stays inside the folder and is read like the
    // file itself.
    EXPECT_EQ(derovOTA_HexHandler::getHexFileContentByHexFileName("link_in.hex", bundle).text, expected);

    const std::string invalid = "Read hex file error 01 - Error: invalid file name";
    // Both kinds of slash are refused, and two dots in a row are enough even inside a plain name
    // such as fw..hex.
    for (const char* name : {"../outside.hex", "sub/fw.hex", "sub\\fw.hex", "..", "", "fw..hex", "link_out.hex"}) {
        SCOPED_TRACE(name);
        const auto refused = derovOTA_HexHandler::getHexFileContentByHexFileName(name, bundle);
        EXPECT_EQ(refused.errorMessage, invalid);
        EXPECT_EQ(refused.text, "");
    }
    // An absolute path is refused even though it names a file inside the bundle.
    EXPECT_EQ(derovOTA_HexHandler::getHexFileContentByHexFileName(dir.path("res/fw.hex"), bundle).errorMessage,
              invalid);
    // The length of 8 keeps the zero byte and the "x" after it in the string. Without it the
    // string would end at the zero byte and be the valid name fw.hex.
    EXPECT_EQ(derovOTA_HexHandler::getHexFileContentByHexFileName(std::string("fw.hex\0x", 8), bundle).errorMessage,
              invalid);

    // These names pass the name check and fail later, on opening or decoding. The prefix is the
    // same as for a refused name, so only the text after it tells the causes apart.
    const std::string prefix = "Read hex file error 01 - Error: ";
    EXPECT_EQ(derovOTA_HexHandler::getHexFileContentByHexFileName("missing.hex", bundle).errorMessage,
              prefix + "No such file or directory");
    EXPECT_EQ(derovOTA_HexHandler::getHexFileContentByHexFileName("folder", bundle).errorMessage,
              prefix + "Is a directory");
    EXPECT_EQ(derovOTA_HexHandler::getHexFileContentByHexFileName("latin1.hex", bundle).errorMessage,
              prefix + "the file is not UTF-8 text");
}
