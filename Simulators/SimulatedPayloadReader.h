// A simulated Bluetooth LE card reader that speaks the current reader
// protocol's payload commands on top of SimulatedReader: it stands between
// the fake device and a SimulatedReader (which keeps doing the link, the
// start-up answer and the channel acknowledgements), takes every C11 command
// the reader put together, deciphers it under its session token when the
// frame says so, parses the payload command with its own codec
// (SimulatedPayloadCodec) and records it; and it plays a script of payload
// answers: a status byte and TLV data, sent whole or in numbered blocks,
// enciphered under its token or in the clear.
//
//     reader->onPayload("8000").answer("0001", 0x00, tlv);
//
// An exchange may also answer from what the command carried
// (`answerFrom`), as a reader that approves or declines by the host's data.
//
// Standing exchanges (`always`) answer a command every time it comes when no
// scripted exchange is next for it; one without answers is a reader that
// acknowledges that command and then stays silent. An exchange may send only
// some blocks of an answer (`Answer::blocks`), NACK after it answered
// (`thenNack`), or hold its answers until the test gives the cue
// (`hold`, then `releaseHeld`): a late answer.
//
// Owned by the test (shared). Hears the phone on the fake central's queue and
// answers from a serial queue of its own, at the scheduler's time; its record
// and script are guarded.
#pragma once

#include "Simulators/SimulatedPayloadCodec.h"
#include "Simulators/SimulatedReader.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace simulators {

class SimulatedPayloadReader : public platform::FakeBluetoothDevicePeer,
                               public std::enable_shared_from_this<SimulatedPayloadReader> {
public:
    // One payload command the reader took.
    struct Received {
        platform::TimePoint at{};
        std::uint8_t channelStatus = 0;  // the C11 status byte of its (first) frame
        std::uint8_t block = 0;          // the C11 block byte of its last frame
        bool enciphered = false;
        bool decipheredOk = true;
        platform::Bytes channelData;  // as received (all blocks joined)
        platform::Bytes payload;      // deciphered when enciphered
        std::optional<SimulatedPayloadCodec::Payload> parsed;
    };

    struct Answer {
        std::string commandId;
        std::uint8_t status = 0;
        platform::Bytes data;
        std::size_t blockSize = 0;  // 0: whole
        std::optional<bool> enciphered;  // empty: when a token is held
        std::vector<int> blocks;         // the blocks sent, in this order; empty: all
    };

    static std::shared_ptr<SimulatedPayloadReader> make(
        const std::shared_ptr<platform::FakeBluetoothEnvironment>& environment,
        SimulatedReader::Options options = {});

    const std::shared_ptr<SimulatedReader>& reader() const { return reader_; }
    const std::shared_ptr<platform::FakeBluetoothDevice>& device() const { return reader_->device(); }

    // The session token it enciphers and deciphers under (empty: none).
    void setSessionToken(const platform::Bytes& token);

    // ---- Script: `onPayload` names a command ID ("8000"; "50" for Init),
    // the calls after it add its answers.
    SimulatedPayloadReader& onPayload(std::string commandId);
    // `blocks`: send only these blocks of the answer, in this order (empty: all).
    SimulatedPayloadReader& answer(std::string commandId, std::uint8_t status, platform::Bytes tlvData,
                                   std::size_t blockSize = 0, std::optional<bool> enciphered = std::nullopt,
                                   std::vector<int> blocks = {});
    // Answers chosen when the command arrives, from what it carried; they go
    // out after the exchange's fixed answers. Called where the command was
    // taken (the fake central's queue), without the reader's lock.
    using AnswerChooser = std::function<std::vector<Answer>(const Received&)>;
    SimulatedPayloadReader& answerFrom(AnswerChooser chooser);
    // A standing exchange for every command with this ID that no scripted
    // exchange takes; the calls after it add its answers.
    SimulatedPayloadReader& always(std::string commandId);
    // The last exchange sends a channel NACK with this status after its answers.
    SimulatedPayloadReader& thenNack(std::uint8_t channelStatus);
    // The last exchange keeps its answers until `releaseHeld`.
    SimulatedPayloadReader& hold();
    // Sends the held answers now, in order; answers how many frames went.
    std::size_t releaseHeld();
    bool scriptDone() const;

    // A payload answer sent at once, unscripted.
    void send(const Answer& answer);

    // ---- Reader-initiated messages, unscripted, shaped for the host's
    // receive engine: split into numbered blocks sent in any order (a block
    // repeated, skipped or never sent), marked as the reader's resend, or
    // with a bad channel CRC.
    struct MessageOptions {
        std::size_t blockSize = 0;    // 0: one block
        std::vector<int> blockOrder;  // the blocks to send, in this order; empty: all, in order
        bool resend = false;          // the channel status's resend flag
        std::optional<bool> enciphered;  // empty: when a token is held
        bool badChannelCrc = false;
        platform::Duration gap = std::chrono::milliseconds(10);  // between blocks
    };
    void sendMessage(const std::string& commandId, std::uint8_t status, const platform::Bytes& tlvData,
                     const MessageOptions& options);
    void sendMessage(const std::string& commandId, std::uint8_t status, const platform::Bytes& tlvData) {
        sendMessage(commandId, status, tlvData, MessageOptions{});
    }
    // A channel ACK (status 0) or NACK (status 1 to 7) naming a block.
    void sendChannelStatus(std::uint8_t channelStatus, int currentBlock = 0, int maxBlock = 0);

    // The host's channel ACKs and NACKs, with the block they name.
    struct HostAcknowledgement {
        std::uint8_t channelStatus;
        int currentBlock;
        int maxBlock;
        bool operator==(const HostAcknowledgement&) const = default;
    };
    std::vector<HostAcknowledgement> hostAcknowledgements() const;

    // ---- What it took
    std::vector<Received> received() const;
    std::vector<std::string> receivedCommandIds() const;
    // Keeps only the last `limit` commands taken, and as many writes and
    // frames in the reader and the device under it (0, the default: all).
    void setRecordLimit(std::size_t limit);

    // ---- FakeBluetoothDevicePeer (forwarded to the SimulatedReader)
    void deviceDidConnect(platform::FakeBluetoothDevice& device) override;
    void deviceDidDisconnect(platform::FakeBluetoothDevice& device) override;
    void deviceDidReceiveWrite(platform::FakeBluetoothDevice& device,
                               const platform::FakeBluetoothWrite& write) override;
    void deviceDidChangeNotifications(platform::FakeBluetoothDevice& device, const platform::BluetoothUUID& uuid,
                                      bool enabled) override;

private:
    struct Exchange {
        std::string commandId;
        std::vector<Answer> answers;
        AnswerChooser chooser;
        std::optional<std::uint8_t> nackAfter;
        bool held = false;
    };
    // The exchange the calls after `onPayload` or `always` fill (with the lock).
    Exchange& lastExchange();

    SimulatedPayloadReader() = default;
    void takeNewFrames();
    void took(Received received, const std::string& commandId);
    std::vector<platform::Bytes> framesOf(const Answer& answer) const;

    std::shared_ptr<SimulatedReader> reader_;
    std::shared_ptr<platform::TaskQueue> queue_;

    mutable std::mutex mutex_;
    platform::Bytes token_;
    std::deque<Exchange> script_;
    std::vector<Exchange> standing_;
    bool fillingStanding_ = false;
    std::vector<platform::Bytes> held_;
    std::vector<Received> received_;
    std::size_t recordLimit_ = 0;
    std::size_t framesSeen_ = 0;  // numbered as SimulatedReader::framesFrom does
    std::optional<Received> partial_;  // a command coming in blocks
};

}  // namespace simulators
