// CH3_GenericChannelController: the receive paths. Bluetooth input is put
// together into frames (the AABB-stuffed frames of project code 7, the C11
// stream of code 13), every frame is checked by the validator and the result
// is delivered to the delegate on the checking thread.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelEvent.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ValidateSignalResult.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using DelegateOp = CH3_GenericChannelControllerDelegate::Operation;
using BTv4Op = CH3_BTv4ScanAndConnectionDelegate::Operation;

namespace {

// The C11 reassembly forgets a partial frame after 1.4 s (the single-precision
// value) without input; the AABB reassembly looks again every 0.15 s.
const platform::Duration kC11FlushDelay = platform::durationFromSeconds(static_cast<double>(1.4f));
const platform::Duration kAABBCheckDelay = platform::durationFromSeconds(0.15);

// How deep the calling thread is inside a frame check (deliveries found
// meanwhile wait until the check is over).
thread_local int tlsValidationDepth = 0;

std::string hexOf(const Bytes& data) { return platform::hexFromBytes(data); }

bool startsWithStartUpAnswer(const Bytes& b, std::size_t at) {
    const Bytes& answer = CH3_ValidateSignalResult::startUpAnswer();
    return b.size() >= at + answer.size() &&
           std::equal(answer.begin(), answer.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// The length of the frame at the start of a C11 stream buffer, or 0 while it
// is not complete yet: the start-up answer (10 bytes), a stuffed legacy
// answer to the Init "P" (AA 51 ... or AA F1 50 ..., up to the first BB that
// no CC escapes), else a C11 frame (byte 2 x 256 + byte 3 + 5).
std::size_t c11FrameLength(const Bytes& b) {
    if (startsWithStartUpAnswer(b, 0)) return CH3_ValidateSignalResult::startUpAnswer().size();
    if (b.size() > 2 && b[0] == 0xAA && (b[1] == 0x51 || (b[1] == 0xF1 && b[2] == 0x50))) {
        for (std::size_t i = 1; i < b.size(); ++i) {
            if (b[i] == 0xCC) {
                ++i;  // the escaped byte
            } else if (b[i] == 0xBB) {
                return i + 1;
            }
        }
        return 0;
    }
    if (b.size() < 4) return 0;
    const std::size_t length = static_cast<std::size_t>(b[2]) * 256 + b[3] + 5;
    return b.size() >= length ? length : 0;
}

}  // namespace

Bytes CH3_GenericChannelController::tempReceivedBTData() const {
    std::lock_guard lock(mutex_);
    return tempReceivedBTData_;
}

// ---------------------------------------------------------------- link input

void CH3_GenericChannelController::takeStartUpAnswer(Bytes& piece, bool isBTv2Data) {
    // Only where a new frame may begin: at the start of a piece while no
    // frame is being put together and no earlier piece waits in the queue.
    // Anywhere else the bytes belong to a frame (its data may hold them, or
    // match at an odd nibble of the hex text); the reassembly finds an answer
    // that follows a frame in the same piece, or that came in pieces.
    {
        std::lock_guard lock(mutex_);
        if (!tempReceivedBTData_.empty() || queuedBTPieces_ > 0) return;
    }
    if (!startsWithStartUpAnswer(piece, 0)) return;
    const std::size_t n = CH3_ValidateSignalResult::startUpAnswer().size();
    const Bytes answer(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    validateSignalResult(static_cast<int>(answer.size()), answer, isBTv2Data);
}

void CH3_GenericChannelController::queueBluetoothPiece(const Bytes& piece, int code) {
    if (piece.empty()) return;
    {
        std::lock_guard lock(mutex_);
        ++queuedBTPieces_;
    }
    const char* task = code == 7 ? "handleAnalyseByteStuffingData_AABB:" : "handleAnalyseByteStuffingData_C11:";
    if (!addToThread(*this, kSendAndDecodeThreadName, task, Value(piece))) takeQueuedBTPiece();
}

void CH3_GenericChannelController::takeQueuedBTPiece() {
    std::lock_guard lock(mutex_);
    if (queuedBTPieces_ > 0) --queuedBTPieces_;
}

void CH3_GenericChannelController::onBTv2DataReceived(const Bytes& data) {
    bool raw = false;
    {
        std::lock_guard lock(mutex_);
        raw = isSendBT2DataWithoutCommandProtocol_;
    }
    if (raw) {
        clearTempReceivedBTData();
        auto validator = objValidateSignalResult();
        runValidation([&] { validator->validateSignalResult_BT2WithoutCommandProtocol(data); });
        return;
    }
    const int code = objDRProjectCode();
    if (code != 7 && code != 13) {
        validateSignalResult(static_cast<int>(data.size()), data, true);
        return;
    }
    Bytes piece = data;
    takeStartUpAnswer(piece, true);
    queueBluetoothPiece(piece, code);
}

void CH3_GenericChannelController::onBTv4DataReceived(const Bytes& data) {
    const int code = objDRProjectCode();
    if (code != 7 && code != 13) return;  // other codes: dropped
    Bytes piece = data;
    // A start-up answer is checked at once, on the link's queue.
    takeStartUpAnswer(piece, false);
    queueBluetoothPiece(piece, code);
}

void CH3_GenericChannelController::restartNamedTimer(const char* name, platform::Duration delay) {
    sendAndDecodeThread_->cancelDelayedTask(this, name);
    sendAndDecodeThread_->postNamedAfter(delay, *this, name);
}

// ---------------------------------------------------------------- AABB frames (code 7)

void CH3_GenericChannelController::handleAnalyseByteStuffingData_AABB(const Value& data) {
    takeQueuedBTPiece();
    const Bytes* piece = data.ifBytes();
    if (!piece) return;
    bool complete = false;
    {
        std::lock_guard lock(mutex_);
        if (tempReceivedBTData_.empty() && (piece->empty() || piece->front() != 0xAA)) return;
        tempReceivedBTData_.insert(tempReceivedBTData_.end(), piece->begin(), piece->end());
        const Bytes& b = tempReceivedBTData_;
        const std::size_t n = b.size();
        if (n >= 3 && b[n - 1] == 0xBB) {
            // Complete when the run of CC right before the final BB (not
            // counting byte 0) has even length, so the BB is not escaped.
            std::size_t run = 0;
            for (std::size_t i = n - 1; i > 1 && b[i - 1] == 0xCC; --i) ++run;
            complete = run % 2 == 0;
        }
    }
    restartNamedTimer(kTask_AABBCheck, kAABBCheckDelay);
    if (complete) {
        sendAndDecodeThread_->cancelDelayedTask(this, kTask_AABBCheck);
        validateByteStuffingForBT_AABB();
    }
}

bool CH3_GenericChannelController::validateHeaderForBT(const std::string& hex) {
    return hex.size() >= 4 && hex.compare(0, 2, "AA") == 0;
}

bool CH3_GenericChannelController::validateFooterForBT(const std::string& hex) {
    auto endsWith = [&hex](const char* tail) {
        const std::size_t n = std::char_traits<char>::length(tail);
        return hex.size() >= n && hex.compare(hex.size() - n, n, tail) == 0;
    };
    return endsWith("CCCCBB") || (endsWith("BB") && !endsWith("CCBB"));
}

void CH3_GenericChannelController::validateByteStuffingForBT_AABB() {
    sendAndDecodeThread_->cancelDelayedTask(this, kTask_AABBCheck);
    Bytes buffer;
    {
        std::lock_guard lock(mutex_);
        buffer.swap(tempReceivedBTData_);
    }
    if (buffer.empty()) return;

    // Split between frames: at every BB AA that stands on a byte boundary.
    // (Each occurrence is checked; a "BBAA" in the hex text that straddles two
    // bytes, as in 0B BA A0, is frame content, not a boundary.)
    std::vector<Bytes> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < buffer.size(); ++i) {
        if (buffer[i] == 0xBB && buffer[i + 1] == 0xAA) {
            pieces.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                                buffer.begin() + static_cast<std::ptrdiff_t>(i + 1));
            start = i + 1;
        }
    }
    pieces.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(start), buffer.end());

    // The last piece without its end is a frame still on its way (the reader
    // paused inside it): it stays buffered for the pieces to come.
    Bytes unfinished;
    if (!validateFooterForBT(hexOf(pieces.back()))) {
        unfinished = std::move(pieces.back());
        pieces.pop_back();
    }
    {
        std::lock_guard lock(mutex_);
        tempReceivedBTData_.insert(tempReceivedBTData_.begin(), unfinished.begin(), unfinished.end());
    }

    const bool isBTv2 = isConnectedBTv2Device();
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const std::string hex = hexOf(pieces[k]);
        if (!validateHeaderForBT(hex) || !validateFooterForBT(hex)) continue;
        if (hex.size() <= 5) continue;  // "BTLog LenErr %d" with k
        const Bytes inner(pieces[k].begin() + 1, pieces[k].end() - 1);
        const Bytes frame = CH3_ValidateSignalResult::unescapeStuffedBytes(inner);
        validateSignalResult(static_cast<int>(frame.size()), frame, isBTv2);
    }
    if (!tempReceivedBTData().empty()) restartNamedTimer(kTask_AABBCheck, kAABBCheckDelay);
}

// ---------------------------------------------------------------- C11 stream (code 13)

void CH3_GenericChannelController::handleAnalyseByteStuffingData_C11(const Value& data) {
    takeQueuedBTPiece();
    const Bytes* piece = data.ifBytes();
    if (!piece) return;
    restartNamedTimer(kTask_ClearBTData, kC11FlushDelay);
    {
        std::lock_guard lock(mutex_);
        tempReceivedBTData_.insert(tempReceivedBTData_.end(), piece->begin(), piece->end());
    }
    // Every complete frame in the buffer is handed on; what follows the last
    // one waits for the next piece.
    for (;;) {
        Bytes frame;
        {
            std::lock_guard lock(mutex_);
            Bytes& b = tempReceivedBTData_;
            const std::size_t length = c11FrameLength(b);
            if (length == 0) break;
            frame.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length));
            b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length));
        }
        validateSignalResult(static_cast<int>(frame.size()), frame, false);
    }
}

void CH3_GenericChannelController::clearTempReceivedBTData() {
    std::lock_guard lock(mutex_);
    tempReceivedBTData_.clear();
}

void CH3_GenericChannelController::cleartempReceivedLevel2_BTData() {
    std::lock_guard lock(mutex_);
    tempReceivedLevel2_BTData_.clear();
}

void CH3_GenericChannelController::clearTempReceivedBTDataAfterDelay() {
    restartNamedTimer(kTask_ClearBTData, kC11FlushDelay);
}

void CH3_GenericChannelController::validateByteStuffing_C08(const Bytes& data) {
    if (!data.empty() && (data[0] == 0xF0 || data[0] == 0xF1)) {
        validateSignalResult(static_cast<int>(data.size()), data, false);
        return;
    }
    relayBTv4(BTv4Op::onBTv4Error, true, [](auto& d) { d.onBTv4Error(8, ""); });
}

// ---------------------------------------------------------------- checking and delivery

void CH3_GenericChannelController::runValidation(const std::function<void()>& check) {
    std::vector<Delivery> ready;
    {
        std::lock_guard lock(validationMutex_);
        ++tlsValidationDepth;
        try {
            check();
        } catch (...) {
            --tlsValidationDepth;
            throw;
        }
        --tlsValidationDepth;
        if (tlsValidationDepth == 0) ready.swap(pendingDeliveries_);
    }
    for (const auto& delivery : ready) deliver(delivery);
}

void CH3_GenericChannelController::validateSignalResult(int length, const Bytes& data, bool isBTv2Data) {
    runValidation([&] { validateNow(length, data, isBTv2Data); });
}

void CH3_GenericChannelController::validateNow(int, const Bytes& data, bool isBTv2Data) {
    {
        std::lock_guard lock(mutex_);
        receivedAudioData_ = data;
    }
    auto validator = objValidateSignalResult();
    switch (objDRProjectCode()) {
    case 4:
    case 7: validator->validateSignalResult_C05(data); break;
    case 13: validator->validateSignalResult_C11(data, isBTv2Data); break;
    default: break;
    }
}

int CH3_GenericChannelController::validateSignalResult_C11(const Bytes& data, bool isBTv2Data) {
    int answer = 0;
    auto validator = objValidateSignalResult();
    runValidation([&] { answer = validator->validateSignalResult_C11(data, isBTv2Data); });
    return answer;
}

void CH3_GenericChannelController::KvoResultHandler_ValidateSignalResult() {
    takeValidationResult(*objValidateSignalResult());
}

void CH3_GenericChannelController::takeValidationResult(CH3_ValidateSignalResult& validator) {
    Delivery d;
    d.state = validator.getCmdOrAckValidationState();
    d.cmdID = validator.cCmdID();
    d.resendByte = validator.cResendByte();
    d.result = validator.commandDataResult();
    d.dict = validator.sharedCommandDataResultDict();
    // The state goes back to "nothing pending" with every delivery.
    validator.SetCmdOrAckValidationState(CH3_ValidationState_None);
    if (tlsValidationDepth > 0) {
        pendingDeliveries_.push_back(std::move(d));  // validationMutex_ is held
        return;
    }
    deliver(d);
}

void CH3_GenericChannelController::deliver(const Delivery& delivery) {
    if (isEnableCommandHistory())
        appendHistory(Dictionary{{"cCmdID", static_cast<int>(delivery.cmdID)}, {"isReceived", true}});
    auto d = delegate();
    static const Dictionary kNoRecord;
    const Dictionary& record = delivery.dict ? *delivery.dict : kNoRecord;
    switch (delivery.state) {
    case CH3_ValidationState_Accepted:
        if (!d) return;
        if (d->answers(DelegateOp::onDataReceivedData)) d->onDataReceivedData(delivery.cmdID, delivery.result);
        if (d->answers(DelegateOp::onDataReceivedDataCResendByte))
            d->onDataReceivedDataCResendByte(delivery.cmdID, delivery.result, delivery.resendByte);
        if (d->answers(DelegateOp::onDataReceivedDataCmdDataDict))
            d->onDataReceivedDataCmdDataDict(delivery.cmdID, delivery.result, record);
        if (d->answers(DelegateOp::onDataReceived)) d->onDataReceived(record);
        break;
    case CH3_ValidationState_CrcError:
    case CH3_ValidationState_LengthError:
    case CH3_ValidationState_OtherError:
        if (d) d->onEvent(CH3_ChannelEvent_FrameCrcError + (delivery.state - CH3_ValidationState_CrcError));
        clearChildControllerTempData();
        break;
    case CH3_ValidationState_C11Result:
        if (d && d->answers(DelegateOp::onDataReceived)) d->onDataReceived(record);
        break;
    default: clearChildControllerTempData(); break;
    }
}

}  // namespace trovix
