// The fixture of the reader bridge's tests: the link fixture (virtual time,
// fake central, the protocol controller and the channel below it) with the
// card-reader controller on top, a simulated reader of a known model that the
// tests connect by its serial number, a host delegate and a notification ear
// that record what the bridge tells the host app, and the reader scripts of
// the bridge's road, built with the simulated reader's own codec.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3LinkTestSupport.h"
#include "Kindra/CardStatus.h"
#include "Kindra/KindraBTMgr.h"
#include "Kindra/KindraGlobals.h"
#include "Kindra/KindraMaster.h"
#include "Kindra/KindraMasterDelegate.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Storage/UserDefaults.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Trovix/Core/Reader/CardReaderTestSupport.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Trovix.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kindratest {

using emvtest::tlv;
using emvtest::operator+;
using emvtest::hexOf;

using namespace std::chrono_literals;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using simulators::SimulatedPayloadCodec;
using simulators::SimulatedPayloadReader;

inline constexpr const char* kSerial = "DEROV 4711";

// The card data of the scripted swipe (encrypted tracks as upper-case hex).
inline constexpr const char* kEncTrack1 = "5A1C9E0D44F1B2C3A4B5C6D7E8F90011223344556677";
inline constexpr const char* kEncTrack2 = "7B2E1F30A4C5D6E7F8091A2B3C4D5E6F";
inline constexpr const char* kKsn = "FFFF9876543210E00007";
inline constexpr const char* kHolderName = "LOVELACE/ADA";

// What the host app hears from the master.
class RecordingHost : public kindra::KindraMasterDelegate {
public:
    struct Read {
        Dictionary gatewayDict;
        kindra::CardStatus status;
        Dictionary cardInfo;
    };
    struct Issue {
        std::string message;
        std::uint64_t status;
        bool operator==(const Issue&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Issue& i) {
            return out << "(\"" << i.message << "\", " << i.status << ")";
        }
    };
    std::vector<Read> reads;
    std::vector<Issue> issues;

    void didCompleteCardRead(Dictionary gatewayDict, kindra::CardStatus status, Dictionary cardInfo) override {
        reads.push_back({std::move(gatewayDict), status, std::move(cardInfo)});
    }
    void didReceiveCardIssue(std::string message, kindra::CardStatus status) override {
        issues.push_back({std::move(message), status.value});
    }
};

// Every flow text and status number posted, in one list ("status 7").
class NotificationEar {
public:
    NotificationEar() {
        auto& center = platform::NotificationCenter::defaultCenter();
        flowToken_ = center.addObserverForName(kindra::TransactionFlowNotification, [this](const platform::Notification& n) {
            EXPECT_FALSE(n.object);
            EXPECT_EQ(n.userInfo.size(), 1u);
            events.push_back(n.userInfo.textOr(kindra::kFlowKey, "<no flow>"));
        });
        statusToken_ =
            center.addObserverForName(kindra::TransactionStatusNotification, [this](const platform::Notification& n) {
                EXPECT_FALSE(n.object);
                EXPECT_EQ(n.userInfo.size(), 1u);
                const auto status = n.userInfo.unsignedInteger(kindra::kStatusKey);
                events.push_back(status ? "status " + std::to_string(status.value()) : "<no status>");
            });
    }
    ~NotificationEar() {
        platform::NotificationCenter::defaultCenter().removeObserver(flowToken_);
        platform::NotificationCenter::defaultCenter().removeObserver(statusToken_);
    }
    NotificationEar(const NotificationEar&) = delete;
    NotificationEar& operator=(const NotificationEar&) = delete;

    std::vector<std::string> events;

private:
    platform::NotificationToken flowToken_ = 0;
    platform::NotificationToken statusToken_ = 0;
};

// Every user default gone, as in a fresh process without a data directory.
inline void clearUserDefaults() {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    for (const auto& key : defaults.dictionaryRepresentation().keys()) defaults.removeObjectForKey(key);
}

// The bridge's process-wide objects as a fresh process has them, for the next
// test of the same process: the reader manager, the master, the SDK's
// terminal, the card-reader controller's handlers and the bridge's globals.
// Called once the test's link is closed (LinkFixture::TearDown closes it).
inline void resetBridgeState() {
    kindra::KindraBTMgr::sharedInstance()->resetForTesting();
    kindra::KindraMaster::sharedInstance()->resetForTesting();
    trovix_test::resetCardReaderController();
    trovix::Trovix::resetForTesting();
    kindra::sharedURL.reset();
    kindra::isTestMode = true;
    kindra::apiKey.reset();
    clearUserDefaults();
}

inline std::shared_ptr<trovix::TVXCardReaderController> cardReaderControllerOnTop() {
    return trovix_test::cardReaderControllerOnTop();
}

class BridgeFixture : public emvtest::LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        readerController = cardReaderControllerOnTop();
        reader = readerAnsweringInit(platform::bytesFromHex("D30430353030"), named(kSerial));
        simulators::SimulatedDeviceInformation::script(*reader,
                                                       simulators::SimulatedDeviceInformation::tagsForModel("ZRC20"));
        scheduler->runUntilIdle();
    }
    void TearDown() override {
        LinkFixture::TearDown();
        resetBridgeState();
    }

    static simulators::SimulatedReader::Options named(const std::string& name) {
        simulators::SimulatedReader::Options o;
        o.name = name;
        return o;
    }
    static void saveSerial(const std::string& serial = kSerial) {
        platform::UserDefaults::standardUserDefaults().setString(serial, "cardReaderSerialNumber");
    }
    // The host app connects the reader by its serial number.
    void connectBySerial() {
        readerController->connectToBluetoothReaderWithSerial(kSerial);
        scheduler->runFor(5s);
        ASSERT_TRUE(readerController->isReaderConnected());
    }

    // ---- Reader scripts of the bridge's road. The reader takes the start
    // command (0x8200) and asks for a card with the swipe prompt (check-card
    // mode 01); what follows differs.
    SimulatedPayloadReader& promptsSwipe() {
        return reader->onPayload("8200").answer("0201", 0x00, tlv("DE", "00")).answer("023E", 0x00, tlv("DF0E", "01"));
    }
    // A swiped card: encrypted tracks 1 and 2, the key serial number, the
    // masked number and the card-holder name.
    void scriptSwipeWithTracks() {
        promptsSwipe().answer("0102", 0x00,
                              tlv("DF50", "02") + tlv("C4", "541333FFFFFF4444") + tlv("5F20", hexOf(kHolderName)) +
                                  tlv("DF07", kKsn) + tlv("D0", kEncTrack1) + tlv("D1", kEncTrack2));
    }
    // A swiped card that brought no track data and no key serial number.
    void scriptSwipeWithoutTrackData() {
        promptsSwipe().answer("0102", 0x00, tlv("DF50", "02") + tlv("C4", "541333FFFFFF4444"));
    }
    // The reader shows TIMEOUT (display text 0x2B) while waiting for a card.
    void scriptTimeoutText() { promptsSwipe().answer("0008", 0x00, tlv("DF0D", "2B")); }
    // The reader cancels the card check after the prompt.
    void scriptCancelledCardCheck() {
        promptsSwipe().answer("0011", 0x00, tlv("DE", "00") + tlv("DF59", "8100"));
    }
    // The reader reports a communication channel error (channel status 7).
    void signalCommunicationError() {
        reader->sendChannelStatus(7);
        scheduler->runFor(1s);
    }

    // The start command's TLV data as the reader took it.
    std::vector<std::string> taken(const std::string& id) const {
        return emvtest::takenPayloads(*reader, id);
    }

    std::shared_ptr<trovix::TVXCardReaderController> readerController;
    std::shared_ptr<SimulatedPayloadReader> reader;
};

}  // namespace kindratest
