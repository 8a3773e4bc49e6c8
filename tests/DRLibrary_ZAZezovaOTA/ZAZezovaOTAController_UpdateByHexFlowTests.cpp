// The update from a hex image end to end, with the network off: the images
// prepared under fresh keys, the check of which image fits the reader, the
// keys loaded under the reader's KEK, the blocks and the signature, checked
// by the simulated reader with its own ciphers.
#include "DRLibrary_ZAZezovaOTA/OTAFlowTestSupport.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include "support/HexRecord.h"

namespace {

using namespace otatest;
using namespace std::chrono_literals;

const std::string kBaseKey = "0123456789ABCDEFFEDCBA9876543210";

std::string rec(std::uint8_t type, std::uint16_t address, const Bytes& data) {
    return testsupport::hexRecord(type, address, data) + "\n";
}

struct HexImage {
    std::string text;
    Bytes clear;
    Bytes info;
};

// Two 512-byte blocks of data, the firmware MAC and the info TLV, ended by the end-of-file record.
HexImage hexImage(std::uint8_t seed, const std::string& infoHex, const std::string& macHex = "A1A2A3A4") {
    HexImage image;
    for (int i = 0; i < 1024; ++i) image.clear.push_back(static_cast<std::uint8_t>(seed + i * 7));
    for (int at = 0; at < 1024; at += 16)
        image.text += rec(0x00, static_cast<std::uint16_t>(at), Bytes(image.clear.begin() + at, image.clear.begin() + at + 16));
    image.text += rec(0x05, 0, platform::bytesFromHex(macHex));
    image.info = platform::bytesFromHex(infoHex);
    image.text += rec(0x07, 0, image.info);
    image.text += ":00000001FF\n";
    return image;
}

std::string info(const std::string& type, const std::string& mcuItems) { return "DF861D0101DF861E02" + type + mcuItems; }

class OTAUpdateByHexTest : public OTAFlowFixture {
protected:
    void SetUp() override {
        OTAFlowFixture::SetUp();
        reachability->setDefaultFlags({false, false});
        prepareReader();
    }
    void prepareReader() {
        reader().hexBaseKey = platform::bytesFromHex(kBaseKey);
        reader().mcuId = "0103";
    }
    Dictionary input(const std::string& hex) const {
        return Dictionary{{"dekBDK", Value(kBaseKey)}, {"encHex", Value(hex)}};
    }
};

// Two images, the first for another MCU: the second is chosen and installed; the reader unwraps both keys under
// its KEK, every block MAC and the signature hold, and no key reaches the log.
TEST_F(OTAUpdateByHexTest, TwoImages_SecondFits_InstalledAndChecked) {
    const HexImage other = hexImage(0x10, info("0004", "DF8629020201"));
    const HexImage fits = hexImage(0x40, info("0004", "DF8629020103"), "B1B2B3B4");
    auto lines = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(lines, platform::LogLevel::Verbose);
    controller->setDebugLogEnabled(true);
    controller->startLocalFirmwareUpdateWithData(input(other.text + fits.text));
    runToEnd();
    platform::Log::removeDestination(lines);

    expectOneEnd("localFirmware", 0, "Update success");
    EXPECT_TRUE(http->requests().empty());
    EXPECT_EQ(reader().hexInfo(), fits.info);
    EXPECT_EQ(reader().allItems("8CBA").size(), 1u);
    EXPECT_EQ(reader().allItems("8CBC").size(), 1u);
    const auto& check = reader().keyCheck();
    EXPECT_TRUE(check.cipherKeyFits);
    EXPECT_TRUE(check.macKeyFits);
    EXPECT_EQ(check.blockMacFailures, 0);
    EXPECT_TRUE(check.signChecked);
    EXPECT_TRUE(check.signFits);
    // One CBC chain over both blocks deciphers to the file's bytes.
    EXPECT_EQ(reader().clearImage(), fits.clear);
    const auto sign = reader().lastItems("8C86");
    EXPECT_EQ(platform::hexFromBytes(sign.at("DF8600")), "B1B2B3B4");
    EXPECT_EQ(platform::hexFromBytes(sign.at("DF6B")), "0004");
    EXPECT_EQ(std::vector<std::string>(reader().steps().begin(), reader().steps().begin() + 5),
              (std::vector<std::string>{"8C50", "8CBE", "8CBA", "8CBC", "8C82"}));
    for (const auto& line : lines->lines()) EXPECT_EQ(line.find(kBaseKey), std::string::npos) << line;
    ASSERT_FALSE(delegate->progress.empty());
    EXPECT_EQ(delegate->progress.back(), 100.0f);
}

// The check step starts 1.5 s after the reader entered update mode; a stop in that wait calls it off.
TEST_F(OTAUpdateByHexTest, CheckStep_AfterModeChange_DelayedAndStoppable) {
    const HexImage image = hexImage(0x20, info("0004", ""));
    controller->startLocalFirmwareUpdateWithData(input(image.text));
    settle();
    EXPECT_EQ(reader().mode(), 1);
    scheduler->runFor(1400ms);
    EXPECT_EQ(reader().allItems("8CBE").size(), 0u);
    scheduler->runFor(200ms);
    EXPECT_EQ(reader().allItems("8CBE").size(), 1u);
    runToEnd();
    expectOneEnd("localFirmware", 0, "Update success");

    delegate->calls.clear();
    freshReader();
    prepareReader();
    controller->startLocalFirmwareUpdateWithData(input(image.text));
    settle();
    scheduler->runFor(1s);
    controller->stop();
    scheduler->runFor(5s);
    expectOneEnd("localFirmware", 6, "Stopped");
    EXPECT_EQ(reader().allItems("8CBE").size(), 0u);

    // A link failure in the wait, and a new update at once on a slow reader: the old wait starts nothing in it.
    delegate->calls.clear();
    freshReader();
    prepareReader();
    controller->startLocalFirmwareUpdateWithData(input(image.text));
    settle();
    scheduler->runFor(500ms);
    controller->instantStopOtaAction();
    settle();
    expectOneEnd("localFirmware", 3, "Device communication failed, OTA process has been stopped.");
    delegate->calls.clear();
    flow->answerDelay = 2s;
    controller->startLocalFirmwareUpdateWithData(input(image.text));
    scheduler->runFor(1200ms);
    EXPECT_EQ(reader().allItems("8CBE").size(), 0u);
    runToEnd();
    expectOneEnd("localFirmware", 0, "Update success");
    EXPECT_EQ(reader().allItems("8CBE").size(), 1u);
}

// Which image fits which reader, and the failures of the text, the reader and the battery.
TEST_F(OTAUpdateByHexTest, Compatibility_Table_ChoiceOrFailure) {
    struct Case {
        const char* name;
        std::string readerMcu;
        std::vector<std::string> infos;
        bool config;
        unsigned result;
        std::string message;
        std::string uid = "0123456789ABCDEF01234567";
        const char* battery = "80";
        bool tlv = true;
        bool lowerCaseEnd = false;
    };
    const std::string fw = "The input firmware hex is not compatible with the device. (";
    const Case cases[] = {
        {"two images for other MCUs", "0103", {info("0004", "DF8629020201"), info("0004", "DF8629020202")}, false, 9,
         fw + "F0103H0201F0103H0202)"},
        {"reader without MCU, image 0105", "", {info("0004", "DF8629020105")}, false, 9, fw + "M0000H0105)"},
        {"reader without MCU, image 0205", "", {info("0004", "DF8629020205")}, false, 0, "Update success"},
        {"reader 0203 without image MCU", "0303", {info("0004", "")}, false, 9, fw + "F0303M0000)"},
        {"MCU list, second entry", "0103", {info("0004", "DF863E0402030103")}, false, 0, "Update success"},
        {"configuration image for a firmware update", "0103", {info("0012", "")}, false, 9, fw + "01)"},
        {"firmware image for a configuration update", "0103", {info("0004", "")}, true, 10,
         "The input config hex is not compatible with the device. (01)"},
        {"configuration update", "0103", {info("0012", "")}, true, 0, "Update success"},
        {"no DF861D", "0103", {"DF861E020004"}, false, 9, "The input firmware hex is not valid. (01)"},
        {"lower-case end record", "0103", {info("0004", "")}, false, 5, "Invalid hex file (04)", "0123456789ABCDEF01234567",
         "80", true, true},
        {"UID of 23 characters", "0103", {info("0004", "")}, false, 5, "Invalid uid", "0123456789ABCDEF0123456"},
        {"battery 49", "0103", {info("0004", "")}, false, 2,
         "Please connect to power source. Please charge up the device to 50% or above before doing OTA.",
         "0123456789ABCDEF01234567", "49"},
        {"older reader", "", {info("0004", "")}, false, 9, fw + "01)", "0123456789ABCDEF01234567", "80", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        delegate->calls.clear();
        freshReader();
        prepareReader();
        reader().mcuId = k.readerMcu;
        reader().uid = k.uid;
        flow->tlv = k.tlv;
        flow->deviceInfo["batteryPercentage"] = k.battery;
        std::string text;
        std::uint8_t seed = 1;
        for (const auto& i : k.infos) text += hexImage(seed++, i).text;
        if (k.lowerCaseEnd) text.replace(text.find(":00000001FF"), 11, ":00000001ff");
        if (k.config) controller->startLocalConfigUpdateWithData(input(text));
        else controller->startLocalFirmwareUpdateWithData(input(text));
        runToEnd();
        expectOneEnd(k.config ? "localConfig" : "localFirmware", k.result, k.message);
        EXPECT_EQ(reader().allItems("8CBA").empty(), k.result != 0);
        if (k.result == 0) {
            EXPECT_TRUE(reader().keyCheck().signFits);
        }
    }
}

// Every update makes new keys: two runs of one file send different wrapped PLKs and block MACs.
TEST_F(OTAUpdateByHexTest, TwoRuns_SameFile_FreshKeysEachTime) {
    const HexImage image = hexImage(0x30, info("0004", ""));
    std::vector<std::string> plks, macs;
    for (int run = 0; run < 2; ++run) {
        delegate->calls.clear();
        freshReader();
        prepareReader();
        controller->startLocalFirmwareUpdateWithData(input(image.text));
        runToEnd();
        expectOneEnd("localFirmware", 0, "Update success");
        EXPECT_EQ(reader().clearImage(), image.clear);
        plks.push_back(platform::hexFromBytes(reader().lastItems("8CBA").at("DF6F")));
        macs.push_back(platform::hexFromBytes(reader().imageBlocks().at(0).mac));
    }
    EXPECT_NE(plks[0], plks[1]);
    EXPECT_NE(macs[0], macs[1]);
}

}  // namespace
