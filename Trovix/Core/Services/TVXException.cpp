/*
 * Composes the exception's what() text from its name and reason.
 */
#include "Trovix/Core/Services/TVXException.h"

namespace trovix {

// The base is initialised before the members, so it reads both strings before they are moved from.
// Name "A" with reason "b" gives "A: b"; an empty reason gives just "A".
TVXException::TVXException(std::string name, std::string reason)
    : std::runtime_error(reason.empty() ? name : name + ": " + reason),
      name_(std::move(name)),
      reason_(std::move(reason)) {}

}  // namespace trovix
