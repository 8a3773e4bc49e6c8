// The interface of the SDK's identity towards a payment gateway. The product
// class keeps the one current terminal for the life of the process; every
// part of the SDK reaches it through `Trovix::currentTerminal()`.
#pragma once

#include "Platform/Value.h"

namespace trovix {

class TVXTerminal : public platform::Object {
public:
    ~TVXTerminal() override;
};

}  // namespace trovix
