// The fixture of the link tests: the channel fixture (virtual time, fake
// central, test accessory and audio links) with the protocol controller on
// top as the channel's delegate and the Bluetooth controller's, a recording
// facade, and nothing connected yet: the link comes up through the
// controller's own requests.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"

namespace emvtest {

using trovix::EmvDevice3_BluetoothController;
using trovix::EmvDevice3_CommModeController;

class LinkFixture : public channeltest::ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        accessory->connected = false;  // no Bluetooth classic reader
        main = EmvDevice3_MainController::sharedController();
        recorder = std::make_shared<RecordingDelegate>();
        main->setDelegate(recorder);
        scheduler->runUntilIdle();
    }
    void TearDown() override {
        ChannelFixture::TearDown();
        resetProtocolControllers();
    }

    EmvDevice3_CommModeController& modes() { return EmvDevice3_CommModeController::sharedController(); }
    EmvDevice3_BluetoothController& bluetooth() { return EmvDevice3_BluetoothController::sharedController(); }

    // A simulated payload reader that answers Init with this TLV.
    std::shared_ptr<SimulatedPayloadReader> readerAnsweringInit(const Bytes& initTlv = bytesFromHex("D30430353030"),
                                                                simulators::SimulatedReader::Options options = {}) {
        auto r = SimulatedPayloadReader::make(environment, std::move(options));
        r->onPayload("50").answer("5001", 0x00, initTlv);
        scheduler->runFor(100ms);
        return r;
    }

    // Connects `r` by its identifier and runs until the start-up exchange
    // and Init are over.
    void connectByUUID(const std::shared_ptr<SimulatedPayloadReader>& r) {
        main->connectBTv4withUUID(Value(r->device()->identifier()), 10);
        scheduler->runFor(3s);
    }

    std::shared_ptr<EmvDevice3_MainController> main;
    std::shared_ptr<RecordingDelegate> recorder;
};

}  // namespace emvtest
