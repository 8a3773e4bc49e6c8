/*
 * Ties an accessory, a protocol string and a stream pair into one session whose end closes both
 * streams.
 */
#include "Platform/Accessory/AccessorySession.h"

#include "Platform/Accessory/AccessoryManager.h"

namespace platform {

AccessorySession::AccessorySession(std::shared_ptr<Accessory> accessory, std::string protocolString,
                                   std::shared_ptr<InputStream> input, std::shared_ptr<OutputStream> output)
    : accessory_(std::move(accessory)),
      protocolString_(std::move(protocolString)),
      input_(std::move(input)),
      output_(std::move(output)) {}

AccessorySession::~AccessorySession() {
    // Others may still share the streams, so releasing the pointers would not be enough to close
    // them; either may be null.
    if (input_) input_->close();
    if (output_) output_->close();
}

std::shared_ptr<AccessorySession> AccessorySession::make(const std::shared_ptr<Accessory>& accessory,
                                                         const std::string& protocolString) {
    if (!accessory) return nullptr;
    return AccessoryManager::sharedAccessoryManager()->openSession(accessory, protocolString);
}

}  // namespace platform
