// The failure the store's AES routine raises when the cipher refuses its
// input: `name()` is the failure's name (for example
// "InputAlignmentException") and `reason()` its fixed text. Raised for input
// of the wrong shape (a caller mistake) and for data that does not decipher
// under the key. Plain value type.
#pragma once

#include <stdexcept>
#include <string>

namespace trovix {

class TVXCipherException : public std::runtime_error {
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

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }
    int status() const { return status_; }

private:
    std::string name_;
    std::string reason_;
    int status_ = 0;
};

}  // namespace trovix
