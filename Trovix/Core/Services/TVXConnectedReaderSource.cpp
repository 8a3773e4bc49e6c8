#include "Trovix/Core/Services/TVXConnectedReaderSource.h"

#include <atomic>

namespace trovix {

namespace {

std::atomic<std::shared_ptr<TVXConnectedReaderSource>>& installed() {
    static std::atomic<std::shared_ptr<TVXConnectedReaderSource>> source;
    return source;
}

}  // namespace

TVXConnectedReaderSource::~TVXConnectedReaderSource() = default;

std::shared_ptr<TVXConnectedReaderSource> TVXConnectedReaderSource::sharedInstance() { return installed().load(); }

void TVXConnectedReaderSource::setSharedInstance(std::shared_ptr<TVXConnectedReaderSource> source) {
    installed().store(std::move(source));
}

std::shared_ptr<TrovixCardReader> TVXConnectedReaderSource::currentConnectedReader() {
    // The source is asked with no lock held: it may build the reader stack on first use.
    auto source = sharedInstance();
    return source ? source->connectedReader() : nullptr;
}

}  // namespace trovix
