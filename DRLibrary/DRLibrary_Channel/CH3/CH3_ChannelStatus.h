// The channel status carried in bits 0-2 of a C11 frame's status byte, both
// ways: what the host reports to the reader and what the reader reports back.
// Texts: CH3_UtilityController::getChannelStatusDesc.
#pragma once

namespace trovix {

enum CH3_ChannelStatus : int {
    CH3_ChannelStatus_Success = 0,
    CH3_ChannelStatus_CrcError = 1,
    CH3_ChannelStatus_LengthError = 2,
    CH3_ChannelStatus_DecryptionError = 3,
    CH3_ChannelStatus_Timeout = 4,
    CH3_ChannelStatus_ChannelBufferFull = 5,
    CH3_ChannelStatus_BlockIndexError = 6,
    CH3_ChannelStatus_ChannelAckError = 7,
};

}  // namespace trovix
