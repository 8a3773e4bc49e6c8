/*
 * Plays the device end of an accessory link for tests. attach() makes a fresh Accessory for the
 * connection, openSession() builds a stream pair for it, and detach() ends both; in between,
 * send() feeds the input stream through the task queue, and receiveWrite() logs what the phone
 * wrote and passes it to the peer. One mutex guards the mutable state and is released before data
 * or an end goes to a stream and before the peer or the environment is called, so these may call
 * back into the device.
 */
#include "Platform/Accessory/Fake/FakeAccessoryDevice.h"

#include "Platform/Accessory/Fake/FakeAccessoryEnvironment.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace platform {

FakeAccessoryDevice::FakeAccessoryDevice(std::string name, std::vector<std::string> protocolStrings)
    : name_(std::move(name)), protocolStrings_(std::move(protocolStrings)) {}

std::shared_ptr<Accessory> FakeAccessoryDevice::accessory() const {
    std::lock_guard lock(mutex_);
    return accessory_;
}

void FakeAccessoryDevice::setRefusesSession(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesSession_ = refuses;
}

void FakeAccessoryDevice::setOutputSpacePerEvent(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    spacePerEvent_ = bytes;
}

std::size_t FakeAccessoryDevice::outputSpacePerEvent() const {
    std::lock_guard lock(mutex_);
    return spacePerEvent_;
}

void FakeAccessoryDevice::setSpaceInterval(Duration interval) {
    std::lock_guard lock(mutex_);
    spaceInterval_ = interval;
}

Duration FakeAccessoryDevice::spaceInterval() const {
    std::lock_guard lock(mutex_);
    return spaceInterval_;
}

void FakeAccessoryDevice::failNextWrite() {
    std::lock_guard lock(mutex_);
    failNextWrite_ = true;
}

bool FakeAccessoryDevice::takeWriteFailure() {
    std::lock_guard lock(mutex_);
    // Reading clears the flag, so several failNextWrite() calls before one write still fail just
    // that write.
    return std::exchange(failNextWrite_, false);
}

void FakeAccessoryDevice::setPeer(std::weak_ptr<FakeAccessoryDevicePeer> peer) {
    std::lock_guard lock(mutex_);
    peer_ = std::move(peer);
}

std::shared_ptr<FakeAccessoryDevicePeer> FakeAccessoryDevice::peer() const {
    std::lock_guard lock(mutex_);
    // Held weakly, so the answer is null once the peer is gone.
    return peer_.lock();
}

std::shared_ptr<TaskQueue> FakeAccessoryDevice::queue() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

void FakeAccessoryDevice::send(const Bytes& data, std::vector<std::size_t> pieces, Duration gap, Duration delay) {
    std::vector<Bytes> parts;
    std::size_t at = 0;
    // Ten bytes with pieces {3, 4} become 3, 4 and 3, due at delay, delay + gap and delay + 2 gap.
    // A size beyond the end is cut to what is left, and sizes after that are unused.
    for (std::size_t size : pieces) {
        if (at >= data.size()) break;
        const std::size_t end = std::min(data.size(), at + size);
        parts.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    if (at < data.size()) parts.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    auto q = queue();
    // Before the first attach() there is no queue and the data is dropped.
    if (!q) return;
    std::weak_ptr<FakeAccessoryDevice> weak = weak_from_this();
    for (std::size_t k = 0; k < parts.size(); ++k)
        q->postAfter(delay + gap * static_cast<Duration::rep>(k), [weak, piece = parts[k]] {
            auto self = weak.lock();
            if (!self) return;
            std::shared_ptr<FakeAccessoryInputStream> input;
            {
                // The stream is looked up on delivery, not on sending: a piece still waiting when
                // the link drops is lost, or goes to a newer session if one is open by then.
                std::lock_guard lock(self->mutex_);
                input = self->input_.lock();
            }
            if (input) input->receive(piece);
        });
}

void FakeAccessoryDevice::disconnect() {
    std::shared_ptr<FakeAccessoryEnvironment> environment;
    {
        std::lock_guard lock(mutex_);
        environment = environment_.lock();
    }
    if (environment) environment->removeDevice(shared_from_this());
}

bool FakeAccessoryDevice::hasOpenSession() const {
    std::lock_guard lock(mutex_);
    auto input = input_.lock();
    // A stream that is gone and one that is closed both count as no session.
    return input && input->streamStatus() != StreamStatus::Closed;
}

std::vector<FakeAccessoryDevice::Write> FakeAccessoryDevice::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<std::string> FakeAccessoryDevice::sessionProtocols() const {
    std::lock_guard lock(mutex_);
    return sessionProtocols_;
}

void FakeAccessoryDevice::clearWrites() {
    std::lock_guard lock(mutex_);
    writes_.clear();
}

void FakeAccessoryDevice::attach(std::weak_ptr<FakeAccessoryEnvironment> environment,
                                 std::shared_ptr<TaskQueue> queue, unsigned connectionID) {
    std::lock_guard lock(mutex_);
    environment_ = std::move(environment);
    queue_ = std::move(queue);
    // A new object per connection: openSession() compares pointers, so an Accessory kept from an
    // earlier connection is refused.
    accessory_ = std::make_shared<Accessory>(name_, protocolStrings_, connectionID, std::string(), modelNumber_,
                                             manufacturer_);
}

void FakeAccessoryDevice::setModelNumberAndManufacturer(std::string modelNumber, std::string manufacturer) {
    std::lock_guard lock(mutex_);
    modelNumber_ = std::move(modelNumber);
    manufacturer_ = std::move(manufacturer);
}

void FakeAccessoryDevice::detach() {
    std::shared_ptr<FakeAccessoryInputStream> input;
    std::shared_ptr<FakeAccessoryOutputStream> output;
    {
        std::lock_guard lock(mutex_);
        // With the pointers cleared first, hasOpenSession() is already false and pieces still
        // queued find no stream by the time the streams hear of the end.
        accessory_.reset();
        input = input_.lock();
        output = output_.lock();
        input_.reset();
        output_.reset();
    }
    if (input) input->end();
    if (output) output->end();
    // A session whose input stream was released before the link dropped brings no call here.
    if (auto p = peer(); p && input) p->accessorySessionClosed(*this);
}

std::shared_ptr<AccessorySession> FakeAccessoryDevice::openSession(const std::shared_ptr<Accessory>& accessory,
                                                                   const std::string& protocolString) {
    std::shared_ptr<FakeAccessoryInputStream> input;
    std::shared_ptr<FakeAccessoryOutputStream> output;
    {
        std::lock_guard lock(mutex_);
        if (refusesSession_ || accessory != accessory_) return nullptr;
        if (std::find(protocolStrings_.begin(), protocolStrings_.end(), protocolString) == protocolStrings_.end())
            return nullptr;
        input = std::make_shared<FakeAccessoryInputStream>();
        output = std::make_shared<FakeAccessoryOutputStream>(weak_from_this());
        // Weak here, while the session returned below owns the streams, so dropping the session
        // can release them.
        input_ = input;
        output_ = output;
        sessionProtocols_.push_back(protocolString);
    }
    // input_ is set by now, so the peer may answer with send() from inside this call.
    if (auto p = peer()) p->accessorySessionOpened(*this, protocolString);
    return std::make_shared<AccessorySession>(accessory, protocolString, input, output);
}

void FakeAccessoryDevice::receiveWrite(const Bytes& data) {
    {
        std::lock_guard lock(mutex_);
        // Logged before the peer hears of it, so writes() called from the peer includes this one.
        // The time is the scheduler's, the clock that send() delays should be compared with.
        writes_.push_back(Write{Scheduler::current()->now(), data});
    }
    if (auto p = peer()) p->accessoryDidReceive(*this, data);
}

}  // namespace platform
