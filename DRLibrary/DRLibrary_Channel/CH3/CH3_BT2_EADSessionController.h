// CH3_BT2_EADSessionController: owns the one accessory session of the
// Bluetooth classic link and its two streams. Writes go through a buffer
// that the session thread drains in blocks of at most `maxSendDataBlockSize`
// bytes as the output stream has room; input is read in pieces of 1024 bytes
// at each bytes-available event and handed to the delegate as one piece.
//
// Process-wide (`sharedController`), made on first use with its session
// thread ("threadBTv2", a run-loop thread of the Scheduler, so tests run it
// in virtual time), which lives for the process. The streams are scheduled
// on that thread, so stream events, reads and drains run there; writes are
// appended on the caller's thread. The write buffer and the session state
// are guarded by one lock, never held while calling out. Only the streams of
// the session it opened are read: events of a closed session are ignored.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_EADSessionControllerDelegate.h"
#include "Platform/Accessory/AccessoryDelegate.h"
#include "Platform/Accessory/StreamDelegate.h"
#include "Platform/Records/Hex.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class Accessory;
class AccessorySession;
class TaskQueue;
}  // namespace platform

namespace trovix {

class CH3_BT2_EADSessionController : public platform::StreamDelegate,
                                     public platform::AccessoryDelegate,
                                     public std::enable_shared_from_this<CH3_BT2_EADSessionController> {
public:
    static constexpr int kDefaultMaxSendDataBlockSize = 100;
    static constexpr std::size_t kReadPieceSize = 1024;

    static std::shared_ptr<CH3_BT2_EADSessionController> sharedController();
    ~CH3_BT2_EADSessionController() override;

    void setDelegate(std::weak_ptr<CH3_BT2_EADSessionControllerDelegate> delegate);
    void setAccessory(std::shared_ptr<platform::Accessory> accessory);
    void setProtocolString(std::string protocolString);
    std::shared_ptr<platform::Accessory> accessory() const;
    std::string protocolString() const;

    // Closes an open session first; answers whether a session exists after.
    // No session: onBTv2Error 0 to the delegate.
    bool openSession();
    void closeSession();
    bool hasSession() const;

    void writeBTv2Data(const platform::Bytes& data, int maxSendDataBlockSize);
    // The first `count` buffered bytes, taken off the buffer; nothing when
    // fewer are buffered.
    std::optional<platform::Bytes> readBTv2Data(std::size_t count);
    std::size_t readBytesAvailable() const;
    int maxSendDataBlockSize() const;
    const std::shared_ptr<platform::TaskQueue>& threadBTv2() const { return threadBTv2_; }
    bool isKeepThreadAlive() const { return true; }

    // ---- platform::AccessoryDelegate, platform::StreamDelegate
    void accessoryDidDisconnect(platform::Accessory& accessory) override;
    void streamHandleEvent(platform::Stream& stream, platform::StreamEvent event) override;

private:
    CH3_BT2_EADSessionController();
    std::shared_ptr<CH3_BT2_EADSessionControllerDelegate> delegate() const;
    void writeRawBT2Data();
    void readRawBT2Data();
    void requestDrain();

    const std::shared_ptr<platform::TaskQueue> threadBTv2_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::Accessory> accessory_;
    std::shared_ptr<platform::AccessorySession> session_;
    std::string protocolString_;
    std::optional<platform::Bytes> writeData_;
    std::optional<platform::Bytes> readBTv2Data_;
    std::weak_ptr<CH3_BT2_EADSessionControllerDelegate> delegate_;
    int maxSendDataBlockSize_ = kDefaultMaxSendDataBlockSize;
};

}  // namespace trovix
