/*
 * Packs bits into bytes, highest bit first, in one of two buffers and decides when a packet is
 * complete. By length, each full byte triggers the check of header and length; by silence, leaving
 * the data state closes the packet. Either way the buffers swap, and GetPacket reads the one not
 * being filled.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_ManchesterState.h"

#include <algorithm>
#include <cstring>

namespace trovix {

CH3_AE_ManchesterState::CH3_AE_ManchesterState() {
    Reset();
}

void CH3_AE_ManchesterState::Reset() {
    state_ = 0;
    packetReady_ = false;
    std::memset(buffers_, 0, sizeof buffers_);
    filling_ = 0;
    bytesFilled_ = 0;
    mask_ = 0x80;
    finishedLength_ = 0;
    firstByte_ = 0;
    lengthField_ = 0;
    headerLength_ = 0;
    // Must precede SetDataRate, which derives T from it: 44,100 / 4,000 = 11.025.
    sampleRate_ = 44100;
    SetDataRate(4000);
}

void CH3_AE_ManchesterState::SetDataRate(int dataRate) {
    dataRate_ = dataRate;
    if (dataRate <= 0) return;  // a switched-off decoder keeps its timing
    T = static_cast<double>(sampleRate_) / dataRate;
    T025 = 0.25 * T;
    T040 = 0.4 * T;
    T060 = 0.6 * T;
    T075 = 0.75 * T;
    T125 = 1.25 * T;
    T175 = 1.75 * T;
    T225 = 2.25 * T;
    T6 = 6 * T;
}

void CH3_AE_ManchesterState::SetEndDetectingMethod(int method) {
    if (method == 0 || method == 1) endMethod_ = method;
}

void CH3_AE_ManchesterState::ReceiveBit(int bit) {
    std::uint8_t& byte = buffers_[filling_][bytesFilled_];
    // Zeros are written as well as ones, because the buffers are not cleared between packets.
    if (bit == 1)
        byte = static_cast<std::uint8_t>(byte | mask_);
    else if (bit == 0)
        byte = static_cast<std::uint8_t>(byte & ~mask_);
    mask_ = static_cast<std::uint8_t>(mask_ >> 1);
    if (mask_ != 0) return;
    mask_ = 0x80;
    // The index stops at 2,047, so surplus bytes overwrite the last entry instead of running past
    // the buffer.
    if (bytesFilled_ < kBufferSize - 1) ++bytesFilled_;
    if (endMethod_ == 1) CheckPacketComplete();
}

void CH3_AE_ManchesterState::CheckPacketComplete() {
    const std::uint8_t* b = buffers_[filling_];
    if (bytesFilled_ == 1) {
        firstByte_ = b[0];
        if ((firstByte_ >= 0x15 && firstByte_ <= 0x19) || firstByte_ == 0x20)
            headerLength_ = 4;
        else if (firstByte_ == 0x55)
            headerLength_ = 6;
        else if (firstByte_ == 0xF1)
            headerLength_ = 3;
        else if (firstByte_ == 0xF2)
            headerLength_ = 4;
        else
            ChangeState(0);  // not a packet we know: dropped
        return;
    }
    // Four bytes are the first count at which both length bytes of a 0x55 packet are present.
    if (bytesFilled_ == 4) {
        if (firstByte_ == 0x55)
            lengthField_ = b[2] | b[3] << 8;
        else if (firstByte_ == 0xF1 || firstByte_ == 0xF2)
            lengthField_ = b[1];
        else
            lengthField_ = b[1] | b[2] << 8;
        lengthField_ = std::min(lengthField_, kMaxLength);
        return;
    }
    // A first byte of 0x15 with length 10 completes at 4 + 10 = 14 bytes.
    if (bytesFilled_ >= 5 && bytesFilled_ >= headerLength_ + lengthField_) {
        const int length = headerLength_ + lengthField_;
        ChangeState(0);
        // If the previous packet is still untaken there is no swap, and the next packet overwrites
        // this one.
        if (!packetReady_) {
            filling_ ^= 1;
            finishedLength_ = length;
            packetReady_ = true;
        }
    }
}

void CH3_AE_ManchesterState::ChangeState(int state) {
    if (state == state_) return;
    const int previous = state_;
    state_ = state;
    if (state == 2) return;
    if (state == 1) {
        // A new preamble also withdraws a finished packet that was not taken.
        packetReady_ = false;
        bytesFilled_ = 0;
        firstByte_ = lengthField_ = 0;
        headerLength_ = 0;
        mask_ = 0x80;
        return;
    }
    // Only whole bytes count: 20 bits give a length of 2, and fewer than 8 a ready packet of
    // length 0.
    if (previous == 2 && endMethod_ == 0 && !packetReady_) {
        filling_ ^= 1;
        finishedLength_ = bytesFilled_;
        packetReady_ = true;
    }
    bytesFilled_ = 0;
    mask_ = 0x80;
}

int CH3_AE_ManchesterState::GetPacket(std::uint8_t* destination, int capacity) {
    // Bytes beyond the capacity are not delivered later, since the packet then counts as taken.
    const int n = std::max(0, std::min(finishedLength_, capacity));
    std::memcpy(destination, buffers_[filling_ ^ 1], static_cast<std::size_t>(n));
    packetReady_ = false;
    return n;
}

}  // namespace trovix
