// One simulated Bluetooth classic accessory in a FakeAccessoryEnvironment,
// with the knobs a test turns: its name and protocol strings (any, also
// none), whether it refuses sessions, how much room its output stream offers
// per space event and how soon room comes back, a write that fails, and the
// device side: bytes sent to the phone whole or in chosen pieces, and the
// link dropped (also in the middle of a transfer).
//
// Made by the test (shared) and added to an environment, which connects it;
// every knob and query is safe from any thread.
#pragma once

#include "Platform/Accessory/Accessory.h"
#include "Platform/Accessory/AccessorySession.h"
#include "Platform/Accessory/Fake/FakeAccessoryDevicePeer.h"
#include "Platform/Accessory/Fake/FakeAccessoryStreams.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Dispatch/TaskQueue.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class FakeAccessoryEnvironment;

class FakeAccessoryDevice : public std::enable_shared_from_this<FakeAccessoryDevice> {
public:
    struct Write {
        TimePoint at{};
        Bytes data;
    };

    FakeAccessoryDevice(std::string name, std::vector<std::string> protocolStrings);
    FakeAccessoryDevice(const FakeAccessoryDevice&) = delete;
    FakeAccessoryDevice& operator=(const FakeAccessoryDevice&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<std::string>& protocolStrings() const { return protocolStrings_; }
    // The accessory object of the current connection (null while not connected).
    std::shared_ptr<Accessory> accessory() const;

    // ---- Knobs
    void setRefusesSession(bool refuses);
    // The model number and maker the next connection tells (a receipt
    // printer's, for example); both empty by default.
    void setModelNumberAndManufacturer(std::string modelNumber, std::string manufacturer);
    // Room per space event (0: no limit, the default).
    void setOutputSpacePerEvent(std::size_t bytes);
    std::size_t outputSpacePerEvent() const;
    // From running out of room to the next space event; default 10 ms.
    void setSpaceInterval(Duration interval);
    Duration spaceInterval() const;
    // The next write answers -1.
    void failNextWrite();
    bool takeWriteFailure();

    // ---- Device side
    void setPeer(std::weak_ptr<FakeAccessoryDevicePeer> peer);
    // Sends `data` to the phone `delay` from now, in pieces of these sizes
    // (what is left goes last), one every `gap`.
    void send(const Bytes& data, std::vector<std::size_t> pieces = {}, Duration gap = std::chrono::milliseconds(10),
              Duration delay = Duration::zero());
    // Drops the link (the environment no longer lists it).
    void disconnect();
    bool hasOpenSession() const;
    std::vector<Write> writes() const;
    std::vector<std::string> sessionProtocols() const;  // one entry per session opened
    void clearWrites();

    // ---- Called by the environment and the streams
    void attach(std::weak_ptr<FakeAccessoryEnvironment> environment, std::shared_ptr<TaskQueue> queue,
                unsigned connectionID);
    void detach();
    std::shared_ptr<AccessorySession> openSession(const std::shared_ptr<Accessory>& accessory,
                                                  const std::string& protocolString);
    void receiveWrite(const Bytes& data);
    std::shared_ptr<TaskQueue> queue() const;

private:
    std::shared_ptr<FakeAccessoryDevicePeer> peer() const;

    const std::string name_;
    const std::vector<std::string> protocolStrings_;
    mutable std::mutex mutex_;
    std::weak_ptr<FakeAccessoryEnvironment> environment_;
    std::shared_ptr<TaskQueue> queue_;
    std::shared_ptr<Accessory> accessory_;
    std::weak_ptr<FakeAccessoryDevicePeer> peer_;
    bool refusesSession_ = false;
    std::string modelNumber_;
    std::string manufacturer_;
    std::size_t spacePerEvent_ = 0;
    Duration spaceInterval_ = std::chrono::milliseconds(10);
    bool failNextWrite_ = false;
    std::weak_ptr<FakeAccessoryInputStream> input_;
    std::weak_ptr<FakeAccessoryOutputStream> output_;
    std::vector<Write> writes_;
    std::vector<std::string> sessionProtocols_;
};

}  // namespace platform
