// The link event codes the channel controller reports through its
// delegate's onEvent, and the audio states of onAudioStateChange.
#pragma once

namespace trovix {

enum CH3_ChannelEvent : int {
    CH3_ChannelEvent_NoAudioDevice = 0,     // the signal checks found no headset
    CH3_ChannelEvent_AudioSession1 = 1,     // audio session events (5, 6)
    CH3_ChannelEvent_AudioSession2 = 2,     // (7)
    CH3_ChannelEvent_AudioSession3 = 3,     // (8)
    CH3_ChannelEvent_AudioInterrupted = 5,  // (103: an interruption began)
    CH3_ChannelEvent_AudioResourcesReleased = 7,
    CH3_ChannelEvent_AudioStopped = 8,
    CH3_ChannelEvent_AudioSession9 = 9,    // (202)
    CH3_ChannelEvent_AudioSession10 = 10,  // (10)
    CH3_ChannelEvent_AudioSession11 = 11,  // (501)
    CH3_ChannelEvent_FrameCrcError = 12,
    CH3_ChannelEvent_FrameLengthError = 13,
    CH3_ChannelEvent_FrameOtherError = 14,
};

enum CH3_AudioState : int {
    CH3_AudioState_Stopped = 0,
    CH3_AudioState_Idle = 1,
    CH3_AudioState_CommandSent = 2,
    CH3_AudioState_AnswerBegun = 3,
    CH3_AudioState_AnswerEnded = 4,
};

}  // namespace trovix
