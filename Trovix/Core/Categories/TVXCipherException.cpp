/*
 * Turns a status number into an exception by finding its row in a fixed table, which supplies the
 * name, the text and the stored status.
 */
#include "Trovix/Core/Categories/TVXCipherException.h"

namespace trovix {

TVXCipherException::TVXCipherException(std::string name, std::string reason)
    : TVXException(std::move(name), std::move(reason)) {}

TVXCipherException TVXCipherException::forStatus(int status) {
    struct Entry {
        int status;
        const char* name;
        const char* reason;
    };
    static constexpr Entry kTable[] = {
        {kParamError, "IllegalParameterValueException", "Illegal parameter value."},
        {kBufferTooSmall, "InsufficentBufferException", "Insufficent buffer provided for specified operation."},
        {kMemoryFailure, "MemoryAllocationFailure.", "Memory allocation failure."},
        {kAlignmentError, "InputAlignmentException", "Input size was not aligned properly. "},
        {kDecodeError, "DecryptionException.", "Input data did not decode or decrypt properly."},
        {kUnimplemented, "FunctionNotImplementedException", "Function not implemented for the current algorithm."},
    };
    // The first row doubles as the fallback, so kParamError must stay at the top: status 7 matches
    // no row and gets this one.
    const Entry* found = &kTable[0];
    for (const Entry& e : kTable) {
        if (e.status == status) found = &e;
    }
    TVXCipherException exception(found->name, found->reason);
    // Taken from the row, not the argument, so that status() agrees with name() after a fallback.
    exception.status_ = found->status;
    return exception;
}

}  // namespace trovix
