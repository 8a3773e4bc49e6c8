#include "Trovix/Core/Services/TVXConnectedReaderSource.h"

#include <mutex>

namespace trovix {

namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<TVXConnectedReaderSource> source;
};

Slot& slot() {
    static Slot s;
    return s;
}

}  // namespace

TVXConnectedReaderSource::~TVXConnectedReaderSource() = default;

std::shared_ptr<TVXConnectedReaderSource> TVXConnectedReaderSource::sharedInstance() {
    std::lock_guard lock(slot().mutex);
    return slot().source;
}

void TVXConnectedReaderSource::setSharedInstance(std::shared_ptr<TVXConnectedReaderSource> source) {
    std::lock_guard lock(slot().mutex);
    slot().source = std::move(source);
}

std::shared_ptr<TrovixCardReader> TVXConnectedReaderSource::currentConnectedReader() {
    // Asked outside the lock: the source may build the reader stack on first use.
    auto source = sharedInstance();
    return source ? source->connectedReader() : nullptr;
}

}  // namespace trovix
