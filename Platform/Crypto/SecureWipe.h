// Overwrites secret bytes (keys, key texts) with zeros before their memory is
// given back, in a way the compiler may not drop as a dead store. Pure
// functions, any thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstddef>
#include <string>

namespace platform {

void secureWipe(void* data, std::size_t length);
// Zeros every byte the buffer or text holds, then empties it.
void secureWipe(Bytes& bytes);
void secureWipe(std::string& text);

// Wipes a local buffer or text when its scope ends, on every return path.
template <class Secret>
class WipeOnExit {
public:
    explicit WipeOnExit(Secret& secret) : secret_(secret) {}
    ~WipeOnExit() { secureWipe(secret_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Secret& secret_;
};

}  // namespace platform
