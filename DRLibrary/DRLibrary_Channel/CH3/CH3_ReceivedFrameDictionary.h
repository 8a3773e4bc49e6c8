// The keys of the record the channel controller hands its delegate's
// onDataReceived for each C11 frame, start-up answer, legacy frame seen under
// the current protocol, swipe packet or raw Bluetooth classic input. Each
// constant holds its own name.
#pragma once

namespace trovix {

struct CH3_ReceivedFrameDictionary {
    // Accepted C11 frame.
    static constexpr const char* firstByte = "firstByte";                                    // number: the Status byte
    static constexpr const char* isResend = "isResend";                                      // bool: Status bit 6
    static constexpr const char* isEnabledChannelEncryption = "isEnabledChannelEncryption";  // bool: bit 7
    static constexpr const char* maxBlockIndex = "maxBlockIndex";          // number: Block high nibble
    static constexpr const char* currentBlockIndex = "currentBlockIndex";  // number: Block low nibble
    static constexpr const char* channelStatus = "channelStatus";          // number: Status bits 0-2
    static constexpr const char* channelDataLength = "channelDataLength";  // number: Len
    static constexpr const char* channelData = "channelData";              // bytes
    static constexpr const char* wholeReceivedData = "wholeReceivedData";  // bytes: the frame as received
    // Rejected C11 frame: this key with one of the three texts.
    static constexpr const char* ChannelValidationError = "ChannelValidationError";
    static constexpr const char* ChannelValidationError_Format = "ChannelValidationError_Format";
    static constexpr const char* ChannelValidationError_Length = "ChannelValidationError_Length";
    static constexpr const char* ChannelValidationError_Crc = "ChannelValidationError_Crc";
    // Forms that let the current protocol switch or pass things on.
    static constexpr const char* SwitchAPI_isSwiperCommand = "SwitchAPI_isSwiperCommand";
    static constexpr const char* SwitchAPI_isBT0x66StartUpResponse = "SwitchAPI_isBT0x66StartUpResponse";
    static constexpr const char* SwitchAPI_OldCommandData = "SwitchAPI_OldCommandData";
    static constexpr const char* SwitchAPI_isReceivedOldFirmwareCommand = "SwitchAPI_isReceivedOldFirmwareCommand";
    static constexpr const char* isSendBT2DataWithoutCommandProtocol = "isSendBT2DataWithoutCommandProtocol";
    static constexpr const char* BT2Data = "BT2Data";
};

}  // namespace trovix
