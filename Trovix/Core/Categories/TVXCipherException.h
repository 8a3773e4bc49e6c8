// The failure the store's AES routine raises when the cipher refuses its
// input: `name()` is the failure's name (for example
// "InputAlignmentException") and `reason()` its fixed text. Raised for input
// of the wrong shape (a caller mistake) and for data that does not decipher
// under the key. Plain value type.
#pragma once

#include "Trovix/Core/Services/TVXException.h"

#include <string>

namespace trovix {

class TVXCipherException : public TVXException {
public:
    // The cipher statuses the routine reports, by their platform numbers.
    enum Status {
        kParamError = -4300,
        kBufferTooSmall = -4301,
        kMemoryFailure = -4302,
        kAlignmentError = -4303,
        kDecodeError = -4304,
        kUnimplemented = -4305,
    };

    TVXCipherException(std::string name, std::string reason);
    // The exception for one of the statuses above (an unknown status gives
    // the illegal-parameter failure).
    static TVXCipherException forStatus(int status);

    int status() const { return status_; }

private:
    int status_ = 0;
};

}  // namespace trovix
