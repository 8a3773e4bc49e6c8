// CH3_AE_ManchesterState: the audio receiver's bit-to-byte assembly, its
// three states (0 idle, 1 preamble, 2 data) and the end of a packet, either
// by silence (the packet is what was gathered when the state leaves data) or
// by the length field the packet's first byte announces (CH3_AudioPacket):
//
//   first byte          header H   length field L
//   0x15..0x19, 0x20    4          bytes 1 and 2, little-endian
//   0x55                6          bytes 2 and 3, little-endian
//   0xF1                3          byte 1
//   0xF2                4          byte 1
//   any other           the packet is dropped at its first byte
//
// L is capped at 2,000; the length is checked from the fifth byte on, so a
// packet shorter than five bytes completes at its fifth. Two 2,048-byte
// buffers swap at every finished packet; a finished packet waits until it is
// taken (GetPacket) and a packet finished meanwhile is dropped.
//
// Also keeps the bit timing: T = 44,100 / data rate samples per bit, and the
// limits derived from it. Plain object, owned by its real-time decoder; runs
// on the audio render thread and allocates nothing.
#pragma once

#include <cstdint>

namespace trovix {

class CH3_AE_ManchesterState {
public:
    static constexpr int kBufferSize = 2048;
    static constexpr int kMaxLength = 2000;

    CH3_AE_ManchesterState();

    void ReceiveBit(int bit);  // 0, 1, or 2 for no value
    void CheckPacketComplete();
    void ChangeState(int state);
    int GetPacket(std::uint8_t* destination, int capacity);
    void SetDataRate(int dataRate);
    void SetEndDetectingMethod(int method);  // 0 by silence, 1 by length; others ignored
    void Reset();

    int state() const { return state_; }
    bool packetReady() const { return packetReady_; }
    int dataRate() const { return dataRate_; }
    int sampleRate() const { return sampleRate_; }
    int endMethod() const { return endMethod_; }
    int bytesFilled() const { return bytesFilled_; }

    // Samples per bit and its limits.
    double T = 11.025;
    double T025 = 0, T040 = 0, T060 = 0, T075 = 0, T125 = 0, T175 = 0, T225 = 0, T6 = 0;

private:
    int state_ = 0;
    bool packetReady_ = false;
    int sampleRate_ = 44100;
    int dataRate_ = 4000;
    int endMethod_ = 0;
    std::uint8_t buffers_[2][kBufferSize] = {};
    int filling_ = 0;
    int bytesFilled_ = 0;
    std::uint8_t mask_ = 0x80;
    int finishedLength_ = 0;
    int firstByte_ = 0;
    int lengthField_ = 0;
    std::uint8_t headerLength_ = 0;
};

}  // namespace trovix
