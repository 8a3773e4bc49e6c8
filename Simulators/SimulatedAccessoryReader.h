// The simulated card reader as a Bluetooth classic accessory: a
// FakeAccessoryDevice listed with a name and a vendor protocol string, and
// behind it the same link-independent script and codec as the Bluetooth LE
// reader (a SimulatedReader made with no Bluetooth LE environment). It takes
// the session, puts together what the stream delivers, answers the start-up
// command, unstuffs AABB legacy frames, acknowledges C11 commands and plays
// its script (answers whole, in pieces or not at all); on cue it refuses the
// session, fails a write or drops the link.
//
//     auto reader = SimulatedAccessoryReader::make(accessories);
//     reader->script().onCommand("8000").ack().answer(payload);
//
// Owned by the test (shared). Hears the phone on the thread that writes (the
// session thread) and answers from the script's own queue; any thread.
#pragma once

#include "Platform/Accessory/Fake/FakeAccessoryDevicePeer.h"
#include "Platform/Accessory/Fake/FakeAccessoryEnvironment.h"
#include "Simulators/SimulatedReader.h"

#include <memory>
#include <string>
#include <vector>

namespace simulators {

class SimulatedAccessoryReader : public platform::FakeAccessoryDevicePeer,
                                 public std::enable_shared_from_this<SimulatedAccessoryReader> {
public:
    struct Options {
        std::string name = "DEROV Reader";
        std::vector<std::string> protocolStrings{"com.derov"};
        // Script behaviour: reply delay, start-up answer, acknowledgements.
        SimulatedReader::Options script;
    };

    static std::shared_ptr<SimulatedAccessoryReader> make(
        const std::shared_ptr<platform::FakeAccessoryEnvironment>& environment, Options options);
    static std::shared_ptr<SimulatedAccessoryReader> make(
        const std::shared_ptr<platform::FakeAccessoryEnvironment>& environment);

    // The script, and what the reader received (writes as the stream took
    // them, on channel "stream"; frames; commands; acknowledgements).
    SimulatedReader& script() { return *script_; }
    const std::shared_ptr<platform::FakeAccessoryDevice>& device() const { return device_; }
    std::shared_ptr<platform::Accessory> accessory() const { return device_->accessory(); }

    // ---- Cues
    void refuseSessions(bool refuse) { device_->setRefusesSession(refuse); }
    void failNextWrite() { device_->failNextWrite(); }
    void dropLink() { device_->disconnect(); }

    // ---- FakeAccessoryDevicePeer
    void accessorySessionOpened(platform::FakeAccessoryDevice& device, const std::string& protocolString) override;
    void accessorySessionClosed(platform::FakeAccessoryDevice& device) override;
    void accessoryDidReceive(platform::FakeAccessoryDevice& device, const platform::Bytes& data) override;

private:
    SimulatedAccessoryReader() = default;

    std::shared_ptr<SimulatedReader> script_;
    std::shared_ptr<platform::FakeAccessoryDevice> device_;
};

}  // namespace simulators
