// AccessorySession: one open session with an accessory for one of its
// protocol strings, with its input and output streams (not yet scheduled or
// opened). `make` asks the current accessory manager; it answers null when
// the accessory is gone, does not offer the protocol, or refuses.
//
// Owned by whoever opened it; dropping it (after closing the streams) ends
// the session. Any thread.
#pragma once

#include "Platform/Accessory/Accessory.h"
#include "Platform/Accessory/InputStream.h"
#include "Platform/Accessory/OutputStream.h"

#include <memory>
#include <string>

namespace platform {

class AccessorySession {
public:
    AccessorySession(std::shared_ptr<Accessory> accessory, std::string protocolString,
                     std::shared_ptr<InputStream> input, std::shared_ptr<OutputStream> output);
    ~AccessorySession();
    AccessorySession(const AccessorySession&) = delete;
    AccessorySession& operator=(const AccessorySession&) = delete;

    static std::shared_ptr<AccessorySession> make(const std::shared_ptr<Accessory>& accessory,
                                                  const std::string& protocolString);

    const std::shared_ptr<Accessory>& accessory() const { return accessory_; }
    const std::string& protocolString() const { return protocolString_; }
    const std::shared_ptr<InputStream>& inputStream() const { return input_; }
    const std::shared_ptr<OutputStream>& outputStream() const { return output_; }

private:
    const std::shared_ptr<Accessory> accessory_;
    const std::string protocolString_;
    const std::shared_ptr<InputStream> input_;
    const std::shared_ptr<OutputStream> output_;
};

}  // namespace platform
