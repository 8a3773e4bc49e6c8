/*
 * Moves bytes between the two streams of one accessory session and a delegate. The accessory and
 * protocol string are set first, then openSession reads them, makes the session and schedules its
 * streams on the session thread. From there, stream events pull input in and drain the write
 * buffer; a new write also posts a drain, so both routes meet in writeRawBT2Data. Stream reads,
 * stream writes and delegate calls run without the lock, so the code checks afterwards that the
 * session is still the one it started with.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_EADSessionController.h"

#include "Platform/Accessory/Accessory.h"
#include "Platform/Accessory/AccessorySession.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace trovix {

using platform::Bytes;

std::shared_ptr<CH3_BT2_EADSessionController> CH3_BT2_EADSessionController::sharedController() {
    // Built with new because the constructor is private and out of reach for std::make_shared. A
    // function-local static is initialised once even when threads race here.
    static const std::shared_ptr<CH3_BT2_EADSessionController> instance(new CH3_BT2_EADSessionController());
    return instance;
}

CH3_BT2_EADSessionController::CH3_BT2_EADSessionController()
    : threadBTv2_(platform::Scheduler::current()->makeRunLoopThread("threadBTv2")) {}

CH3_BT2_EADSessionController::~CH3_BT2_EADSessionController() = default;

void CH3_BT2_EADSessionController::setDelegate(std::weak_ptr<CH3_BT2_EADSessionControllerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<CH3_BT2_EADSessionControllerDelegate> CH3_BT2_EADSessionController::delegate() const {
    std::lock_guard lock(mutex_);
    // The strong reference keeps the delegate alive for the call its user makes after the lock is
    // gone.
    return delegate_.lock();
}

void CH3_BT2_EADSessionController::setAccessory(std::shared_ptr<platform::Accessory> accessory) {
    std::lock_guard lock(mutex_);
    accessory_ = std::move(accessory);
}

void CH3_BT2_EADSessionController::setProtocolString(std::string protocolString) {
    std::lock_guard lock(mutex_);
    protocolString_ = std::move(protocolString);
}

std::shared_ptr<platform::Accessory> CH3_BT2_EADSessionController::accessory() const {
    std::lock_guard lock(mutex_);
    return accessory_;
}

std::string CH3_BT2_EADSessionController::protocolString() const {
    std::lock_guard lock(mutex_);
    return protocolString_;
}

bool CH3_BT2_EADSessionController::hasSession() const {
    std::lock_guard lock(mutex_);
    return session_ != nullptr;
}

int CH3_BT2_EADSessionController::maxSendDataBlockSize() const {
    std::lock_guard lock(mutex_);
    return maxSendDataBlockSize_;
}

bool CH3_BT2_EADSessionController::openSession() {
    // This also empties both buffers, so bytes left from an earlier session, or written while none
    // was open, do not go out on the new one.
    closeSession();
    auto accessory = this->accessory();
    const std::string protocol = protocolString();
    if (accessory) accessory->setDelegate(weak_from_this());
    auto session = platform::AccessorySession::make(accessory, protocol);
    if (!session) {
        if (auto d = delegate()) d->onBTv2Error(0);
        return false;
    }
    {
        // Stored before the streams open: streamHandleEvent drops events while session_ is null,
        // so an early event would otherwise be lost.
        std::lock_guard lock(mutex_);
        session_ = session;
    }
    const std::weak_ptr<platform::StreamDelegate> self = weak_from_this();
    for (platform::Stream* stream : {static_cast<platform::Stream*>(session->inputStream().get()),
                                     static_cast<platform::Stream*>(session->outputStream().get())}) {
        if (!stream) continue;
        // Delegate and run loop are set before open(), so the first events have a receiver and a
        // thread to arrive on.
        stream->setDelegate(self);
        stream->scheduleInRunLoop(threadBTv2_);
        stream->open();
    }
    return true;
}

void CH3_BT2_EADSessionController::closeSession() {
    std::shared_ptr<platform::AccessorySession> session;
    {
        std::lock_guard lock(mutex_);
        // Taking the session out under the lock makes a second or concurrent close find null and
        // return below, so one caller alone closes the streams. The buffers are dropped even when
        // no session is open.
        session.swap(session_);
        writeData_.reset();
        readBTv2Data_.reset();
    }
    if (!session) return;
    for (platform::Stream* stream : {static_cast<platform::Stream*>(session->inputStream().get()),
                                     static_cast<platform::Stream*>(session->outputStream().get())}) {
        if (!stream) continue;
        stream->close();
        stream->removeFromRunLoop();
        stream->setDelegate({});
    }
}

void CH3_BT2_EADSessionController::accessoryDidDisconnect(platform::Accessory& accessory) {
    {
        std::lock_guard lock(mutex_);
        // Only the accessory of the open session closes it.
        if (!session_ || session_->accessory().get() != &accessory) return;
    }
    // Called after the locked block, since closeSession takes the same non-recursive mutex.
    closeSession();
}

// ---------------------------------------------------------------- writing

void CH3_BT2_EADSessionController::writeBTv2Data(const Bytes& data, int maxSendDataBlockSize) {
    if (data.empty()) return;
    {
        std::lock_guard lock(mutex_);
        // The latest call sets the block size for the whole buffer, bytes of earlier writes
        // included. An empty write has already returned and leaves the size as it was.
        maxSendDataBlockSize_ = maxSendDataBlockSize > 0 ? maxSendDataBlockSize : kDefaultMaxSendDataBlockSize;
        if (!writeData_) writeData_.emplace();
        writeData_->insert(writeData_->end(), data.begin(), data.end());
    }
    // The stream is not written here: posting keeps stream writes on the session thread, whichever
    // thread the caller is on.
    requestDrain();
}

void CH3_BT2_EADSessionController::requestDrain() {
    std::weak_ptr<CH3_BT2_EADSessionController> weak = weak_from_this();
    threadBTv2_->post([weak] {
        if (auto self = weak.lock()) self->writeRawBT2Data();
    });
}

void CH3_BT2_EADSessionController::writeRawBT2Data() {
    // Sends block after block until the buffer is empty or the stream stops taking bytes. With 250
    // bytes and a limit of 100, full writes go out as 100, 100 and 50; if the second write takes
    // only 60, the remaining 90 form the next block.
    for (;;) {
        std::shared_ptr<platform::OutputStream> output;
        Bytes block;
        {
            std::lock_guard lock(mutex_);
            if (!session_ || !writeData_ || writeData_->empty()) return;
            output = session_->outputStream();
            // With no room the method returns instead of waiting; the next space-available event
            // calls it again.
            if (!output || !output->hasSpaceAvailable()) return;
            const std::size_t n =
                std::min(writeData_->size(), static_cast<std::size_t>(std::max(1, maxSendDataBlockSize_)));
            // A copy, so that callers can append to the buffer while the write runs unlocked.
            block.assign(writeData_->begin(), writeData_->begin() + static_cast<std::ptrdiff_t>(n));
        }
        const long written = output->write(block.data(), block.size());
        // The failed block stays in the buffer, and a later write or space-available event tries
        // it again.
        if (written < 0) {
            if (auto d = delegate()) d->onBTv2Error(2);
            return;
        }
        // Nothing was taken, so looping on would spin.
        if (written == 0) return;
        std::lock_guard lock(mutex_);
        // The buffer may have been dropped meanwhile (session closed).
        if (!writeData_ || !session_ || session_->outputStream() != output) return;
        // Bytes leave the buffer only after the stream took them. Writers append at the back, so
        // the front is still the block just sent.
        const std::size_t taken = std::min(writeData_->size(), static_cast<std::size_t>(written));
        writeData_->erase(writeData_->begin(), writeData_->begin() + static_cast<std::ptrdiff_t>(taken));
    }
}

// ---------------------------------------------------------------- reading

void CH3_BT2_EADSessionController::readRawBT2Data() {
    std::shared_ptr<platform::InputStream> input;
    {
        std::lock_guard lock(mutex_);
        if (!session_) return;
        input = session_->inputStream();
    }
    if (!input) return;
    Bytes piece(kReadPieceSize);
    Bytes got;
    // Gathers what is there before reporting: 2500 waiting bytes, read in full pieces, come as
    // 1024, 1024 and 452.
    while (input->hasBytesAvailable()) {
        const long n = input->read(piece.data(), piece.size());
        if (n <= 0) break;
        got.insert(got.end(), piece.begin(), piece.begin() + n);
    }
    Bytes all;
    {
        std::lock_guard lock(mutex_);
        // Closed or replaced during the read: the bytes just read are discarded.
        if (!session_ || session_->inputStream() != input) return;
        if (!readBTv2Data_) readBTv2Data_.emplace();
        readBTv2Data_->insert(readBTv2Data_->end(), got.begin(), got.end());
        // The swap hands over what was buffered earlier together with the new bytes, in order of
        // arrival, and leaves the buffer empty.
        all.swap(*readBTv2Data_);
    }
    if (all.empty()) return;
    if (auto d = delegate()) d->onBTv2RawDataReceived(all);
}

std::optional<Bytes> CH3_BT2_EADSessionController::readBTv2Data(std::size_t count) {
    std::lock_guard lock(mutex_);
    // Too few bytes leave the buffer untouched. With a buffer present, a count of 0 answers an
    // empty piece, not none.
    if (!readBTv2Data_ || readBTv2Data_->size() < count) return std::nullopt;
    Bytes out(readBTv2Data_->begin(), readBTv2Data_->begin() + static_cast<std::ptrdiff_t>(count));
    readBTv2Data_->erase(readBTv2Data_->begin(), readBTv2Data_->begin() + static_cast<std::ptrdiff_t>(count));
    return out;
}

std::size_t CH3_BT2_EADSessionController::readBytesAvailable() const {
    std::lock_guard lock(mutex_);
    return readBTv2Data_ ? readBTv2Data_->size() : 0;
}

void CH3_BT2_EADSessionController::streamHandleEvent(platform::Stream& stream, platform::StreamEvent event) {
    bool isInput = false;
    bool isOutput = false;
    {
        std::lock_guard lock(mutex_);
        if (!session_) return;
        // The matches are worked out under the lock and acted on after it, because both handlers
        // lock the mutex themselves.
        isInput = session_->inputStream().get() == &stream;
        isOutput = session_->outputStream().get() == &stream;
    }
    if (isInput && event == platform::StreamEvent::HasBytesAvailable) readRawBT2Data();
    if (isOutput && event == platform::StreamEvent::HasSpaceAvailable) writeRawBT2Data();
    // Open completed, error and end are not acted on.
}

}  // namespace trovix
