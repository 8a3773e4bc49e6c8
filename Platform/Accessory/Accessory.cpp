/*
 * Keeps an accessory's fixed description and its connection state. The description is const and
 * read without a lock, while the mutex guards connected_ and delegate_. An accessory starts
 * connected and can only go to disconnected, once.
 */
#include "Platform/Accessory/Accessory.h"

namespace platform {

Accessory::Accessory(std::string name, std::vector<std::string> protocolStrings, unsigned connectionID,
                     std::string address, std::string modelNumber, std::string manufacturer)
    : name_(std::move(name)),
      protocolStrings_(std::move(protocolStrings)),
      connectionID_(connectionID),
      address_(std::move(address)),
      modelNumber_(std::move(modelNumber)),
      manufacturer_(std::move(manufacturer)) {}

Accessory::~Accessory() = default;

bool Accessory::isConnected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

void Accessory::setDelegate(std::weak_ptr<AccessoryDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<AccessoryDelegate> Accessory::delegate() const {
    std::lock_guard lock(mutex_);
    // Null when no delegate was set or it is gone; otherwise the returned pointer keeps it alive
    // during use.
    return delegate_.lock();
}

void Accessory::markDisconnected() {
    {
        std::lock_guard lock(mutex_);
        // Of several calls, even concurrent ones, only the first gets past this check, so the
        // delegate is told at most once.
        if (!connected_) return;
        connected_ = false;
    }
    // Runs after the lock is released, because delegate() takes the same non-recursive mutex, and
    // so does isConnected() if the callback asks; it then gets false.
    if (auto d = delegate()) d->accessoryDidDisconnect(*this);
}

}  // namespace platform
