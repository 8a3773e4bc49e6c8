// What the channel controller (CH3_GenericChannelController) hands the
// protocol controller that is its delegate: every frame the reader sends
// (checked legacy frames with their command ID, C11 records), link and audio
// events, audio plug changes and raw Bluetooth classic bytes. Implemented by
// the current-protocol controller and the two legacy controllers.
// `onEvent` and `onAudioStateChange` are required; the others are optional
// and called only when answered. Called on the thread that validated the
// frame or raised the event (main thread, send-and-decode thread, or the
// link's own thread; see CH3_GenericChannelController). Held weakly.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trovix {

class CH3_GenericChannelControllerDelegate {
public:
    enum class Operation {
        onEvent,
        onAudioStateChange,
        onDataReceivedData,
        onDataReceivedDataCResendByte,
        onDataReceivedDataCmdDataDict,
        onDataReceived,
        onDevicePlugged,
        onDeviceUnplugged,
        onBTv2RawDataSent,
        onBTv2RawDataReceived,
        onBTv2DataReceived,
        Count
    };

    explicit CH3_GenericChannelControllerDelegate(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : answered_(answered) {}
    virtual ~CH3_GenericChannelControllerDelegate();
    bool answers(Operation op) const { return answered_.answers(op); }

    // A CH3_ChannelEvent: 0 no audio device, 1-3, 5, 9-11 audio session events,
    // 7 audio resources released, 8 audio stopped, 12-14 frame errors.
    virtual void onEvent(int event) = 0;
    // a CH3_AudioState: 0 stopped, 1 idle, 2 command sent, 3 answer begun, 4 answer ended
    virtual void onAudioStateChange(int audioState) = 0;
    // onDataReceived:data: (legacy frame: command ID, payload)
    virtual void onDataReceivedData(std::uint8_t cmdID, const platform::Bytes& data);
    // onDataReceived:data:cResendByte: (plus the frame's status byte)
    virtual void onDataReceivedDataCResendByte(std::uint8_t cmdID, const platform::Bytes& data,
                                               std::uint8_t cResendByte);
    // onDataReceived:data:cmdDataDict: (plus the result record)
    virtual void onDataReceivedDataCmdDataDict(std::uint8_t cmdID, const platform::Bytes& data,
                                               const platform::Dictionary& cmdDataDict);
    // onDataReceived: a CH3_ReceivedFrameDictionary (C11 frames, SwitchAPI_ records, raw input)
    virtual void onDataReceived(const platform::Dictionary& dict);
    // an audio device was plugged in (when detection is on)
    virtual void onDevicePlugged();
    // the audio device was unplugged (when detection is on)
    virtual void onDeviceUnplugged();
    // raw Bluetooth classic bytes sent
    virtual void onBTv2RawDataSent(const platform::Bytes& data);
    // raw Bluetooth classic bytes received
    virtual void onBTv2RawDataReceived(const platform::Bytes& data);
    // onBTv2DataReceived:data: (declared, never called)
    virtual void onBTv2DataReceived(std::uint8_t cmdID, const platform::Bytes& data);

private:
    CH3_OptionalOperations<Operation> answered_;
};

}  // namespace trovix
