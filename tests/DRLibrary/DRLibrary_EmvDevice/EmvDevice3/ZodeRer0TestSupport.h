// The fixture of the ZodeRer0 host command and receive path tests: the legacy
// fixture with the ZodeRer controller bound over the test Bluetooth classic
// link, a recorder that also takes the session, battery, link and amount
// reports (with whether they came on the main queue), and the legacy frames
// the host wrote.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/OldProtocolTestSupport.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_LegacyControllers.h"
#include "Simulators/SimulatedZodeRerReader.h"

namespace oldtest {

using simulators::SimulatedReaderCodec;
using simulators::SimulatedZodeRerReader;

inline trovix::EmvDevice3_ZROldProtocl_CmdTempData& zrData() {
    return trovix::EmvDevice3_ZROldProtocl_CmdTempData::sharedInstance();
}

class ZodeRerRecorder : public RecordingOldDelegate {
public:
    std::vector<bool> errorOnMain;  // per error report
    void onZodeRer0Error(int e, const std::optional<std::string>& m) override {
        errorOnMain.push_back(platform::Scheduler::current()->currentQueue().get() ==
                              &platform::Scheduler::current()->mainQueue());
        RecordingOldDelegate::onZodeRer0Error(e, m);
    }
    void onZodeRer0SessionError(const std::optional<Dictionary>& d) override {
        const Dictionary e = d.value_or(Dictionary{});
        add("sessionError " + std::to_string(e.signedInteger(trovix::kEmvDevice3_Wrapper_EnumValue1).valueOr(-1)) + " " +
            e.textOr(trovix::kEmvDevice3_Wrapper_StringData1));
    }
    void onZodeRer0SessionInitialized() override { add("sessionInitialized"); }
    void onZodeRer0BatteryLow(int s) override { add("batteryLow " + std::to_string(s)); }
    void onZodeRer0RequestConfirmAmount() override { add("requestConfirmAmount"); }
};

class ZodeRer0Fixture : public OldProtocolFixture {
protected:
    void SetUp() override {
        OldProtocolFixture::SetUp();
        zrRecorder = std::make_shared<ZodeRerRecorder>();
        recorder = zrRecorder;
    }
    // The legacy frames written to the Bluetooth classic link since the last
    // clear, put back together from the link's blocks.
    std::vector<SimulatedReaderCodec::C05> written() const {
        Bytes stream;
        for (const auto& w : accessory->writes) stream.insert(stream.end(), w.data.begin(), w.data.end());
        std::vector<SimulatedReaderCodec::C05> out;
        std::size_t start = 0;
        for (std::size_t i = 0; i < stream.size(); ++i) {
            if (stream[i] == 0xAA && i == start) continue;
            if (stream[i] == 0xCC) {
                ++i;  // the escaped byte
                continue;
            }
            if (stream[i] != 0xBB) continue;
            const Bytes one(stream.begin() + static_cast<std::ptrdiff_t>(start),
                            stream.begin() + static_cast<std::ptrdiff_t>(i + 1));
            if (auto raw = SimulatedReaderCodec::unstuff(one))
                if (auto f = SimulatedReaderCodec::parseC05(*raw)) out.push_back(*f);
            start = i + 1;
        }
        return out;
    }
    // The written frames other than acknowledgements, as "ID:data" hex.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& f : written())
            if (f.cmdID != 0xF1) out.push_back(platform::hexFromBytes(Bytes{f.cmdID}) + ":" + platform::hexFromBytes(f.data));
        return out;
    }
    std::vector<std::string> acks() const {
        std::vector<std::string> out;
        for (const auto& f : written())
            if (f.cmdID == 0xF1) out.push_back(platform::hexFromBytes(f.data));
        return out;
    }
    // Ends the exchange and forgets what was written and reported.
    void clear() {
        zr->ResetTimerAndResetTempData();
        scheduler->runFor(1ms);
        accessory->writes.clear();
        recorder->take();
        zrRecorder->errorOnMain.clear();
        zr->takeDecodedFrames();
    }
    // A request as the protocol controller forwards it.
    void perform(const std::string& operation, const Value& input = Value()) {
        trovix::EmvDevice3_OldProtocl_LegacyControllers::sharedInstance()->perform(3, operation, input);
    }
    // A frame from the reader as the channel hands it over.
    void receive(int cmdID, const Bytes& payload, int status = 0) {
        zr->onDataReceivedDataCResendByte(static_cast<std::uint8_t>(cmdID), payload, static_cast<std::uint8_t>(status));
    }
    void waiting() { main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse); }

    std::shared_ptr<ZodeRerRecorder> zrRecorder;
};

}  // namespace oldtest
