// The channel controller's receive path on raw link input: the pieces the
// Bluetooth LE and classic links hand up, as they come, under project code 7
// (AA ... BB stuffed frames: splitting at BB AA, unstuffing, the 0.15 s
// re-check) or 13 (the C11 stream: frame lengths, the start-up answer where a
// frame may begin, stuffed legacy answers to Init, the 1.4 s flush), with the
// frame checks after them and the deliveries to the protocol controller.
//
// Input: a first byte (bit 0: code 13 else 7), then pieces, each a byte
// (bit 0: from Bluetooth classic; bits 1-7: virtual milliseconds x 4 to wait
// before it) and a run of bytes. After the last piece the flush time passes.
// The channel controller is made once per process; each input starts with
// nothing buffered.
#include "fuzz/FuzzFlags.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzReaderLinks.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelControllerDelegate.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Log.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace trovix;
using namespace std::chrono_literals;
using platform::Bytes;
using platform::Dictionary;

namespace {

// The protocol controller above the channel, as far as the receive path
// needs one: it counts what it is handed.
class CountingProtocol : public CH3_GenericChannelControllerDelegate {
public:
    void onEvent(int) override { ++events; }
    void onAudioStateChange(int) override {}
    void onDataReceivedDataCResendByte(std::uint8_t, const Bytes&, std::uint8_t) override { ++frames; }
    void onDataReceived(const Dictionary&) override { ++frames; }
    std::size_t events = 0;
    std::size_t frames = 0;
};

struct Stack {
    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeBluetoothEnvironment> environment;
    std::shared_ptr<CH3_GenericChannelController> channel;
    std::shared_ptr<CountingProtocol> protocol;

    Stack() {
        platform::Log::removeAllDestinations();  // millions of runs: no log lines
        scheduler = platform::VirtualScheduler::install();
        environment = platform::FakeBluetoothEnvironment::install();
        auto audio = std::make_shared<fuzzsupport::QuietAudioLink>();
        auto accessory = std::make_shared<fuzzsupport::AbsentAccessoryLink>();
        CH3_GenericChannelController::setAudioLinkProvider([audio] { return audio; });
        CH3_GenericChannelController::setAccessoryLinkProvider([accessory] { return accessory; });
        channel = CH3_GenericChannelController::sharedController();
        protocol = std::make_shared<CountingProtocol>();
        channel->setDelegate(protocol);
        CH3_BT4_GenericBTv4Controller::sharedInstance();
        scheduler->runUntilIdle();
    }
};

Stack& stack() {
    static Stack* s = new Stack();  // lives to the end of the process, as the reader stack does
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::addDefaultFlags(argc, argv, {"-detect_leaks=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Stack& s = stack();
    s.channel->clearTempReceivedBTData();
    s.channel->cleartempReceivedLevel2_BTData();
    s.scheduler->runUntilIdle();

    fuzzsupport::FuzzInput in(data, size);
    s.channel->setDRProjectCode(in.byte() & 1 ? 13 : 7);
    for (int pieces = 0; !in.done() && pieces < 128; ++pieces) {
        const std::uint8_t how = in.byte();
        s.scheduler->runFor((how >> 1) * 4ms);
        const Bytes piece = in.run();
        if (how & 1)
            s.channel->onBTv2DataReceived(piece);
        else
            s.channel->onBTv4DataReceived(piece);
    }
    // The re-checks and the flush of what is left.
    s.scheduler->runFor(3s);
    return 0;
}
