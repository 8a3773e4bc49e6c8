// The frame validator's result states (CH3_ValidateSignalResult).
#pragma once

namespace trovix {

enum CH3_ValidationState : int {
    CH3_ValidationState_None = 0,      // nothing pending
    CH3_ValidationState_Accepted = 1,  // a legacy frame (or raw input) was accepted
    CH3_ValidationState_CrcError = 2,
    CH3_ValidationState_LengthError = 3,  // also a wrong special check byte
    CH3_ValidationState_OtherError = 4,   // no check sets it; delivery still maps it
    CH3_ValidationState_C11Result = 5,    // a C11 result record is ready (accepted or not)
};

}  // namespace trovix
