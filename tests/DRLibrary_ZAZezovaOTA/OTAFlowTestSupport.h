// The fixture of the update's end-to-end flows: the process's update
// controller bound to a facade double that stands where the protocol
// controller hands commands and replies across, the simulated reader's
// update side answering every reader step with its own codec, and the
// loopback terminal-management service (real HTTPS on 127.0.0.1) answering
// every web step from the test's script. Virtual time drives the controller;
// the service answers within each request.
#pragma once

#include "DRLibrary_ZAZezovaOTA/OTAControllerTestSupport.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedTerminalManagement.h"
#include "Simulators/SimulatedUpdateReader.h"

#include <chrono>
#include <functional>
#include <map>

namespace otatest {

using platform::Bytes;
using simulators::SimulatedTerminalManagement;
using simulators::SimulatedUpdateReader;
using Reply = SimulatedTerminalManagement::Reply;

inline trovix::derovOTA_UtilityController& util() { return trovix::derovOTA_UtilityController::sharedInstance(); }

// The methods the service took, in order, and the requests of one of them.
inline std::vector<std::string> methodsOf(const SimulatedTerminalManagement& service) {
    std::vector<std::string> out;
    for (const auto& r : service.requests()) out.push_back(r.method);
    return out;
}
inline std::vector<SimulatedTerminalManagement::Request> requestsOf(const SimulatedTerminalManagement& service,
                                                                    const std::string& method) {
    std::vector<SimulatedTerminalManagement::Request> out;
    for (const auto& r : service.requests())
        if (r.method == method) out.push_back(r);
    return out;
}

// An image the service enciphers for `reader`: blocks of 512 bytes as one
// CBC chain under its TPEK, each block MACed under its TMACK, both keys under
// the reader's transport key (set here).
struct ServiceImage {
    Bytes clear;
    std::string encFW;  // "blocks|macs"
    std::map<std::string, std::string> members;
};
inline ServiceImage serviceImage(SimulatedUpdateReader& reader, int blocks, const std::string& type) {
    const Bytes tpek = platform::bytesFromHex("0123456789ABCDEFFEDCBA987654321089ABCDEF01234567");
    const Bytes tmack = platform::bytesFromHex("1032547698BADCFEEFCDAB89674523010F1E2D3C4B5A6978");
    reader.transportKey = platform::bytesFromHex("00112233445566778899AABBCCDDEEFF");
    ServiceImage image;
    for (int i = 0; i < blocks * 512; ++i) image.clear.push_back(static_cast<std::uint8_t>(i * 13 + 7));
    const Bytes enciphered = SimulatedUpdateReader::tdes(true, true, tpek, image.clear);
    std::string macs;
    for (int b = 0; b < blocks; ++b) {
        const Bytes block(enciphered.begin() + b * 512, enciphered.begin() + (b + 1) * 512);
        macs += platform::hexFromBytes(SimulatedUpdateReader::x919(tmack, block));
    }
    image.encFW = platform::hexFromBytes(enciphered) + "|" + macs;
    image.members = {
        {"EncFW", image.encFW},
        {"EncTPEK", platform::hexFromBytes(SimulatedUpdateReader::tdes(true, false, reader.transportKey, tpek))},
        {"TPEKKCV", platform::hexFromBytes(SimulatedUpdateReader::checkValue(tpek))},
        {"EncTMACK", platform::hexFromBytes(SimulatedUpdateReader::tdes(true, false, reader.transportKey, tmack))},
        {"TMACKKCV", platform::hexFromBytes(SimulatedUpdateReader::checkValue(tmack))},
        {"FWType", type},
        {"FWSize", util().convertIntTo4ByteString(blocks * 512)},
        {"FWMAC", "0011223344556677"}};
    return image;
}

// The protocol controller's part: the device information from the reader's
// identity, every update command to the simulated reader and its reply back,
// after `answerDelay` of virtual time.
class FlowFacade : public RecordingOTAFacade {
public:
    void sendOTACommand(const Value& command) override {
        RecordingOTAFacade::sendOTACommand(command);
        const Dictionary c = *command.ifDictionary();
        std::optional<Dictionary> response;
        if (c.text("function").valueOr("") == "getDeviceInfo") {
            Dictionary info;
            for (const auto& [key, value] : deviceInfo) info.set(key, Value(value));
            if (!reader->uid.empty()) info.set("uid", Value(reader->uid));
            response = Dictionary{{"deviceInfoDict", Value(info)}, {"isTlvCommandFormat", Value(tlv)}};
            if (tlv) {
                Dictionary raw;
                if (!reader->mcuId.empty()) raw.set("DF8629", Value(reader->mcuId));
                response->set("deviceInfoDict_RawTLV", Value(raw));
            }
        } else if (const auto data = c.bytes("otaData_EmvDevice").optional()) {
            const auto reply = reader->answerTlv(*data);
            sentAt.emplace_back(reader->steps().back(), platform::Scheduler::current()->now());
            if (reply) {
                Dictionary items = util().decodeTlv(util().nsDataToHexString(*reply));
                if (alterTlvReply) alterTlvReply(items);
                response = Dictionary{{"otaDict_EmvDevice", Value(items)}, {"isTlvCommandFormat", Value(true)}};
            }
        } else if (const auto text = c.text("otaData_ZR0").optional()) {
            if (const auto reply = reader->answerOneByte(util().hexStringToBytes(*text)))
                response = Dictionary{{"otaData_ZR0", Value(*reply)}, {"isTlvCommandFormat", Value(false)}};
        }
        if (!response) return;
        auto controller = ZAZezovaOTAController::sharedController();
        if (answerDelay.count() == 0) return controller->receiveOTAResponse(*response);
        platform::Scheduler::current()->mainQueue().postAfter(
            answerDelay, [controller, r = *response] { controller->receiveOTAResponse(r); });
    }

    bool tlv = true;
    std::map<std::string, std::string> deviceInfo;
    std::shared_ptr<SimulatedUpdateReader> reader = std::make_shared<SimulatedUpdateReader>();
    std::function<void(Dictionary&)> alterTlvReply;
    // When each TLV command reached the reader (virtual time).
    std::vector<std::pair<std::string, platform::TimePoint>> sentAt;
    std::chrono::milliseconds answerDelay{0};
};

class OTAFlowFixture : public OTAControllerFixture {
protected:
    void SetUp() override {
        OTAControllerFixture::SetUp();
        flow = std::make_shared<FlowFacade>();
        ASSERT_TRUE(controller->setZAZezovaController(flow));
        freshReader();
        flow->deviceInfo = {{"pinKsn", "FFFF0000000000000001"}, {"productID", "0100"}, {"vendorID", "DV"},
                            {"firmwareVersion", "1.0"}, {"deviceSettingVersion", "D1"},
                            {"terminalSettingVersion", "T1"}, {"batteryPercentage", "80"}};
    }
    // A new simulated reader with the test's identity, certificates and keys.
    void freshReader() {
        flow->reader = std::make_shared<SimulatedUpdateReader>();
        reader().uid = "0123456789ABCDEF01234567";
        reader().caCertificates = {{Bytes{0xA1, 0xA2}, Bytes{0xA3}}, {Bytes{0xB1}}};
        reader().terminalCertificate = {Bytes{0xC1}, Bytes{0xC2}};
        reader().keys.encRkek = Bytes(16, 0x11);
        reader().keys.encRkekHash = Bytes(8, 0x22);
        reader().keys.encK1 = Bytes(16, 0x33);
        reader().keys.encTsk = Bytes(16, 0x44);
        reader().keys.tskKcv = Bytes{0x12, 0x34, 0x56};
        reader().keys.encTmack = Bytes(16, 0x55);
        reader().keys.tmackKcv = Bytes{0xAB, 0xCD, 0xEF};
    }
    void TearDown() override {
        OTAControllerFixture::TearDown();
        service.reset();
    }
    SimulatedUpdateReader& reader() { return *flow->reader; }

    // The controller's requests go to the loopback service.
    void useService() {
        service = std::make_unique<SimulatedTerminalManagement>();
        platform::CurlHttpClient::Settings settings;
        settings.trustedCertificates = service->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        ASSERT_TRUE(controller->setOTAServerURLWithResult(service->baseURL()));
    }
    // Login, session, token and key exchange of a remote operation.
    // With `refuseAuthentication` the service ends the operation once the
    // reader is in update mode.
    void scriptSession(std::map<std::string, std::string> token, bool refuseAuthentication = false) {
        service->onMethod("Login", Reply::members({{"LoginToken", "LT-1"}}));
        service->onMethod("CreateNewSession", Reply::members({{"SessionID", "S-1"}}));
        service->onMethod("GetToken", Reply::members(token));
        service->onMethod("AuthenticateTerminal",
                          refuseAuthentication
                              ? Reply::members({{"ResponseCode", "0009"}, {"ResponseMessage", "Stop here"}})
                              : Reply::members({{"EncK1", std::string(128, 'E')}, {"SignedHashEncK1", std::string(128, 'F')}}));
        service->onMethod("ExchangeRKEK", Reply::members({}));
        service->onMethod("ExchangeK1", Reply::members({{"RKEKKCV", "A1B2C3"}}));
    }

    // An image enciphered for this test's reader.
    ServiceImage serviceImage(int blocks, const std::string& type) { return otatest::serviceImage(reader(), blocks, type); }

    // Runs until the operation has reported (at most `limit` of virtual time).
    void runToEnd(std::chrono::seconds limit = std::chrono::seconds(900)) {
        for (auto t = std::chrono::seconds(0); t < limit && delegate->calls.empty(); t += std::chrono::seconds(1))
            scheduler->runFor(std::chrono::seconds(1));
        scheduler->runFor(std::chrono::seconds(2));
    }
    std::vector<std::string> methods() const { return otatest::methodsOf(*service); }
    std::vector<SimulatedTerminalManagement::Request> requestsOf(const std::string& method) const {
        return otatest::requestsOf(*service, method);
    }
    std::size_t stepCount(const std::string& step) const {
        std::size_t n = 0;
        for (const auto& s : flow->reader->steps()) n += s == step;
        return n;
    }
    // The one callback, as "result message".
    void expectOneEnd(const std::string& callback, unsigned result, const std::string& message) {
        ASSERT_EQ(delegate->calls.size(), 1u) << (delegate->calls.size() > 1 ? delegate->calls[1].message : "");
        EXPECT_EQ(delegate->calls[0].callback, callback);
        EXPECT_EQ(delegate->calls[0].result, result);
        EXPECT_EQ(delegate->calls[0].message, message);
        EXPECT_EQ(controller->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Idle);
    }

    std::shared_ptr<FlowFacade> flow;
    std::unique_ptr<SimulatedTerminalManagement> service;
};

}  // namespace otatest
