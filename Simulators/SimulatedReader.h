// A simulated Bluetooth LE card reader behind the fake central: a
// FakeBluetoothDevice that advertises the reader service "FFA0" with a name
// and a signal strength, offers "FFA2" (write), "FFA3" (write without
// response) and "FFA1" (notify) by default, and speaks the reader's side of
// the channel protocol with its own codec (SimulatedReaderCodec):
//
// - it answers the Bluetooth start-up command 5507003F000003E801CE with
//   6607003F000003E801BD;
// - it puts the written chunks back together into frames and records them;
// - it acknowledges every C11 command (a frame with channel data) with a
//   channel ACK, or a NACK when the frame's CRC is wrong;
// - it plays a script: exchanges taken in order, each started by the next
//   command with its command ID, each with its acknowledgement and its
//   answers, sent whole, in pieces, twice, with a bad CRC or not at all.
//
// A test then reads as the exchange it checks:
//
//     reader->onCommand("8000").ack().answer(payload, Delivery::inPieces({3, 9}));
//
// Later issues teach it the reader command protocol on top of this.
//
// Owned by the test (shared). Hears the phone on the fake central's queue and
// sends its answers from a serial queue of its own, at the scheduler's time;
// its record and script are guarded, so tests may read them from any thread.
#pragma once

#include "Platform/Bluetooth/Fake/FakeBluetoothDevice.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Dispatch/TaskHandle.h"
#include "Simulators/SimulatedReaderCodec.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class FakeBluetoothEnvironment;
class TaskQueue;
}  // namespace platform

namespace simulators {

class SimulatedReader : public platform::FakeBluetoothDevicePeer, public std::enable_shared_from_this<SimulatedReader> {
public:
    struct Options {
        std::string name = "DEROV BLE Reader";
        int rssi = -55;
        std::vector<std::string> advertisedServices{"FFA0"};
        // The characteristics of its "FFA0" service, in the order discovery
        // reports them.
        std::vector<std::string> characteristics{"FFA2", "FFA3", "FFA1"};
        std::string identifier;  // empty: a fresh one
        // From a command to the reader's first answer, and between answers.
        platform::Duration replyDelay = std::chrono::milliseconds(20);
        // Between the frames of one payload answer, and between held frames
        // when they are released (SimulatedPayloadReader).
        platform::Duration frameGap = std::chrono::milliseconds(10);
        bool answersStartUp = true;
        // Unscripted commands still get a channel ACK (or a NACK for a bad CRC).
        bool acknowledges = true;
    };

    // How one answer goes out on "FFA1".
    struct Delivery {
        enum class Mode { Whole, Pieces, Duplicated, BadCrc, None };
        Mode mode = Mode::Whole;
        // Pieces: the sizes of the leading pieces; what is left goes last.
        std::vector<std::size_t> pieces;
        // Between pieces, and between the two copies of a duplicated answer.
        platform::Duration gap = std::chrono::milliseconds(10);

        static Delivery whole() { return {}; }
        static Delivery inPieces(std::vector<std::size_t> sizes,
                                 platform::Duration gap = std::chrono::milliseconds(10)) {
            return {Mode::Pieces, std::move(sizes), gap};
        }
        static Delivery duplicated() { return {Mode::Duplicated, {}, std::chrono::milliseconds(10)}; }
        static Delivery badCrc() { return {Mode::BadCrc, {}, {}}; }
        static Delivery none() { return {Mode::None, {}, {}}; }
    };

    // One write the reader took, as it came.
    struct Write {
        platform::TimePoint at{};
        std::string characteristic;  // "FFA2" or "FFA3"
        platform::Bytes data;
        bool withResponse = true;
    };

    // One frame the reader put together from the writes.
    struct Frame {
        enum class Kind { StartUp, C11, Stuffed };
        Kind kind = Kind::C11;
        platform::TimePoint at{};
        platform::Bytes bytes;                         // as written (still stuffed)
        std::optional<SimulatedReaderCodec::C11> c11;  // Kind::C11
        std::optional<platform::Bytes> unstuffed;      // Kind::Stuffed, when well formed
    };

    static std::shared_ptr<SimulatedReader> make(const std::shared_ptr<platform::FakeBluetoothEnvironment>& environment,
                                                 Options options);
    static std::shared_ptr<SimulatedReader> make(
        const std::shared_ptr<platform::FakeBluetoothEnvironment>& environment);

    const std::shared_ptr<platform::FakeBluetoothDevice>& device() const { return device_; }
    const Options& options() const { return options_; }

    // ---- Script. `onCommand` starts an exchange, the calls after it fill it.
    // Four hex digits name a C11 command by its payload command ID ("8000"),
    // two a stuffed legacy frame by its command ID ("50"), "*" any command.
    SimulatedReader& onCommand(std::string commandId);
    SimulatedReader& ack();  // channel ACK (the default of an exchange)
    SimulatedReader& nack(std::uint8_t channelStatus = 1);
    SimulatedReader& noAck();
    // A C11 answer around `channelData`.
    SimulatedReader& answer(platform::Bytes channelData, Delivery delivery = Delivery::whole(),
                            std::uint8_t status = 0);
    // Bytes sent as they stand (a stuffed legacy answer, a swipe packet...).
    SimulatedReader& answerRaw(platform::Bytes bytes, Delivery delivery = Delivery::whole());
    // Every exchange has been played.
    bool scriptDone() const;
    // Command IDs that arrived with no exchange left for them.
    std::vector<std::string> unexpectedCommands() const;

    // ---- Unscripted sends, at once (plus the central's notification delay).
    void send(const platform::Bytes& bytes, Delivery delivery = Delivery::whole());
    void sendFrame(const platform::Bytes& channelData, Delivery delivery = Delivery::whole(), std::uint8_t status = 0);

    // ---- What it received
    std::vector<Write> writes() const;
    std::vector<Frame> frames() const;
    // The C11 frames with channel data (commands), and those without (the
    // host's channel ACKs and NACKs).
    std::vector<SimulatedReaderCodec::C11> commands() const;
    std::vector<SimulatedReaderCodec::C11> acknowledgements() const;
    bool notificationsOn() const;
    bool isConnected() const { return device_->isConnected(); }
    // Forgets what was received.
    void clearRecord();
    // Keeps only the last `limit` writes, frames and unexpected command IDs
    // (0, the default: all), so that a long run does not grow; `framesFrom`
    // still numbers every frame ever taken.
    void setRecordLimit(std::size_t limit);
    // The frames numbered `first` on (the first frame is number 0) that are
    // still kept, and the number of frames taken so far.
    std::vector<Frame> framesFrom(std::size_t first, std::size_t* taken) const;

    // ---- Other links (see SimulatedAccessoryReader): the script and codec do
    // not depend on the link. A reader made with no environment sends through
    // `transmitter` (each piece of a delivery, at its time, on the reader's
    // queue) and takes what the link carries through `receive`; `resetInput`
    // forgets a partial frame (a new session).
    void setTransmitter(std::function<void(const platform::Bytes&)> transmitter);
    void receive(const platform::Bytes& data, std::string channel);
    void resetInput();

    // ---- FakeBluetoothDevicePeer
    void deviceDidConnect(platform::FakeBluetoothDevice& device) override;
    void deviceDidDisconnect(platform::FakeBluetoothDevice& device) override;
    void deviceDidReceiveWrite(platform::FakeBluetoothDevice& device,
                               const platform::FakeBluetoothWrite& write) override;
    void deviceDidChangeNotifications(platform::FakeBluetoothDevice& device, const platform::BluetoothUUID& uuid,
                                      bool enabled) override;

private:
    struct Action {
        bool isC11 = true;
        platform::Bytes bytes;  // channel data (C11) or the raw bytes
        std::uint8_t status = 0;
        Delivery delivery;
    };
    struct Exchange {
        std::string commandId;
        enum class Ack { Ack, Nack, None } ackMode = Ack::Ack;
        std::uint8_t nackStatus = 1;
        std::vector<Action> actions;
    };

    explicit SimulatedReader(Options options);
    Exchange& current();
    void takeFrames();
    void handleFrame(const Frame& frame);
    void respond(const std::string& commandId, bool isC11, bool crcOk);
    // Sends `bytes` `delay` from now the way `delivery` says.
    void deliver(platform::Bytes bytes, const Delivery& delivery, platform::Duration delay);
    void armFlush();

    const Options options_;
    std::shared_ptr<platform::FakeBluetoothDevice> device_;
    std::shared_ptr<platform::TaskQueue> queue_;

    mutable std::mutex mutex_;
    std::deque<Exchange> script_;
    std::vector<std::string> unexpected_;
    platform::Bytes buffer_;
    platform::TaskHandle flush_;
    std::vector<Write> writes_;
    std::vector<Frame> frames_;
    std::size_t framesDropped_ = 0;  // taken before frames_[0]
    std::size_t recordLimit_ = 0;
    // Drops the oldest entries beyond the limit (with the lock).
    void trimRecord();
    bool notificationsOn_ = false;
    std::function<void(const platform::Bytes&)> transmitter_;
};

}  // namespace simulators
