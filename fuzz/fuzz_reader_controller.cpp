// The reader protocol controller's receive engine, fed through the link: a
// simulated Bluetooth LE reader behind the fake central sends what the input
// scripts (ReaderScript.h) while the host sends commands, holds or asks for
// a session and lets virtual time pass. So the channel ACKs and NACKs, the
// blocks and their reassembly, the payload checks, deciphering, the session
// handshake, the tag decoder and the card and EMV reply decoders run
// together, on the controller's own threads in virtual time.
//
// The stack is made once per process, as the host app has it; every input
// starts from an idle controller with a known reader, no session and empty
// buffers, on a link that is up (brought up again when the input dropped it).
#include "fuzz/FuzzFlags.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzReaderLinks.h"
#include "fuzz/ReaderScript.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BTv4ScanAndConnectionDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CmdTempData.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainControllerDelegate.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Log.h"
#include "Simulators/SimulatedPayloadCodec.h"
#include "Simulators/SimulatedReader.h"
#include "Simulators/SimulatedReaderCodec.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace trovix;
using namespace std::chrono_literals;
using fuzzsupport::ReaderStep;
using platform::Bytes;
using platform::Dictionary;
using simulators::SimulatedPayloadCodec;
using simulators::SimulatedReader;
using simulators::SimulatedReaderCodec;

namespace {

constexpr const char* kProductIDKey = "kEmvDevice3_currDeviceInfoDictionary_deviceProductID";

// The facade, as far as the controller needs one: it takes every record.
class CountingFacade : public EmvDevice3_MainControllerDelegate {
public:
    void onEmvDeviceGenericCallback(const Dictionary&) override { ++records; }
    void onEmvDeviceReturnBT2Data(const Bytes&) override { ++records; }
    std::size_t records = 0;
};

// Takes the link while it comes up, so that no start-up exchange runs.
class LinkWatcher : public CH3_BTv4ScanAndConnectionDelegate {
public:
    void onBTv4DeviceConnected() override { connected = true; }
    bool connected = false;
};

struct Stack {
    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeBluetoothEnvironment> environment;
    std::shared_ptr<CH3_GenericChannelController> channel;
    std::shared_ptr<EmvDevice3_MainController> main;
    std::shared_ptr<CountingFacade> facade;
    std::shared_ptr<LinkWatcher> watcher;
    std::shared_ptr<SimulatedReader> reader;

    Stack() {
        platform::Log::removeAllDestinations();  // millions of runs: no log lines
        scheduler = platform::VirtualScheduler::install();
        environment = platform::FakeBluetoothEnvironment::install();
        auto audio = std::make_shared<fuzzsupport::QuietAudioLink>();
        auto accessory = std::make_shared<fuzzsupport::AbsentAccessoryLink>();
        CH3_GenericChannelController::setAudioLinkProvider([audio] { return audio; });
        CH3_GenericChannelController::setAccessoryLinkProvider([accessory] { return accessory; });
        channel = CH3_GenericChannelController::sharedController();
        CH3_BT4_GenericBTv4Controller::sharedInstance();
        scheduler->runUntilIdle();
        main = EmvDevice3_MainController::sharedController();
        facade = std::make_shared<CountingFacade>();
        main->setDelegate(facade);
        watcher = std::make_shared<LinkWatcher>();
        reader = SimulatedReader::make(environment);
        scheduler->runUntilIdle();
    }

    void connect() {
        if (reader->isConnected()) return;
        channel->setBTv4ScanAndConnectionDelegate(watcher);
        if (auto found = channel->retrievePeripheralsWithUUID(reader->device()->identifier()); found && !found->empty())
            channel->connectBTv4(platform::Value(found->front()), 10, 5);
        scheduler->runFor(1s);
        channel->setBTv4ScanAndConnectionDelegate(main);
    }

    // An idle controller with a known reader, no session, nothing buffered.
    void reset() {
        connect();
        auto& data = EmvDevice3_CmdTempData::sharedInstance();
        main->resetEmvDeviceController(true);
        EmvDevice3_SessionTokenUtility::sharedInstance().clearSessionTokenData("fuzz");
        data.setAllReceivedDataDict({});
        data.setOneTimeCallbackDict({});
        data.setContinuousNackCounter(0);
        channel->clearTempReceivedBTData();
        EmvDevice3_CommModeController::sharedController().setCommMode("fuzz", 3);
        main->updateControllerState("fuzz", EmvDevice3_MainController::kState_Idle);
        data.setCurrDeviceInfoDictionaryWithKey(kProductIDKey, "0500ABCD");
        scheduler->runUntilIdle();
        reader->clearRecord();
        token.clear();
        facade->records = 0;
    }

    void request(const char* name, const Bytes& tlv) {
        if (!main->isAllowToSendCommand(name, "fuzz", std::nullopt)) return;
        main->clearTempCommandDataAndDictionary();
        EmvDevice3_CmdTempData::sharedInstance().updateOutCmdDictionary([&](Dictionary& d) {
            d.set("apiCommandName", name);
            d.set("apiCommandID", EmvDevice3_FormatProtocol::sharedInstance().commandID(name));
            d.set("apiCommandData", tlv);
        });
        main->generateCommandBlock();
    }

    void pending(const char* name) {
        EmvDevice3_CmdTempData::sharedInstance().updateOutCmdDictionary([&](Dictionary& d) {
            d.set("apiCommandName", name);
            d.set("apiCommandID", EmvDevice3_FormatProtocol::sharedInstance().commandID(name));
        });
    }

    // A payload message of the reader, as its codec frames it.
    void message(fuzzsupport::FuzzInput& in) {
        const std::uint16_t id = in.word();
        const std::uint8_t status = in.byte();
        const std::uint8_t flags = in.byte();
        const std::size_t blockSize = in.byte();
        const Bytes tlv = in.longRun();
        char idHex[5];
        std::snprintf(idHex, sizeof idHex, "%04X", id);
        Bytes channelData = SimulatedReaderCodec::payloadCommand(idHex, tlv, status);
        const bool encipher = (flags & 1) && !token.empty();
        if (encipher) channelData = SimulatedPayloadCodec::encipher(channelData, token);
        const std::uint8_t frameStatus = static_cast<std::uint8_t>((encipher ? 0x80 : 0x00) | (flags & 2 ? 0x40 : 0));
        std::vector<Bytes> frames;
        if (blockSize == 0 || channelData.size() <= blockSize) {
            frames.push_back(SimulatedReaderCodec::c11Frame(channelData, frameStatus, 0));
        } else {
            const std::size_t count = std::min<std::size_t>((channelData.size() + blockSize - 1) / blockSize, 16);
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t from = i * blockSize;
                const std::size_t to = i + 1 == count ? channelData.size() : std::min(channelData.size(), from + blockSize);
                frames.push_back(SimulatedReaderCodec::c11Frame(
                    Bytes(channelData.begin() + static_cast<long>(from), channelData.begin() + static_cast<long>(to)),
                    frameStatus, static_cast<std::uint8_t>((count - 1) << 4 | i)));
            }
        }
        if (flags & 4) std::reverse(frames.begin(), frames.end());
        if ((flags & 8) && frames.size() > 1) frames.pop_back();
        for (const auto& frame : frames) {
            reader->send(frame);
            scheduler->runFor(10ms);
        }
    }

    void run(const std::uint8_t* data, std::size_t size) {
        fuzzsupport::FuzzInput in(data, size);
        for (int steps = 0; !in.done() && steps < 64; ++steps) {
            switch (static_cast<ReaderStep>(in.byte() % fuzzsupport::kReaderStepCount)) {
            case ReaderStep::Raw: reader->send(in.run()); break;
            case ReaderStep::Frame: {
                const std::uint8_t status = in.byte();
                const std::uint8_t block = in.byte();
                reader->send(SimulatedReaderCodec::c11Frame(in.run(), status, block));
                break;
            }
            case ReaderStep::Message: message(in); break;
            case ReaderStep::Status: {
                const std::uint8_t status = in.byte();
                reader->send(SimulatedReaderCodec::c11Frame({}, status & 0x07, in.byte()));
                break;
            }
            case ReaderStep::Command: {
                const char* name = fuzzsupport::kReaderScriptCommands[in.byte() % fuzzsupport::kReaderScriptCommandCount];
                request(name, in.run());
                break;
            }
            case ReaderStep::Session: {
                const bool established = in.byte() & 1;
                const Bytes value = in.bytes(8);
                auto& session = EmvDevice3_SessionTokenUtility::sharedInstance();
                if (established && value.size() == 8) {
                    token = value;
                    session.setCurrentSessionToken(platform::hexFromBytes(value), "fuzz");
                } else {
                    session.setCurrentVendorToken(platform::hexFromBytes(value), "fuzz");
                    session.setCurrentSessionMode("00", "fuzz");
                }
                break;
            }
            case ReaderStep::Wait: scheduler->runFor(in.byte() * 20ms); break;
            case ReaderStep::Pending:
                pending(fuzzsupport::kReaderScriptCommands[in.byte() % fuzzsupport::kReaderScriptCommandCount]);
                break;
            case ReaderStep::Count: break;
            }
            scheduler->runFor(40ms);
        }
        // Every wait the input started ends: block waits, resends, delayed reports.
        scheduler->runFor(12s);
    }

    Bytes token;  // the session token the reader enciphers under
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
    s.reset();
    s.run(data, size);
    return 0;
}
