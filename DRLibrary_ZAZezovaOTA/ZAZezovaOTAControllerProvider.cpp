/*
 * Keeps one process-wide source function behind a mutex and asks it for the update controller on
 * demand. The lock covers only swapping or copying the source, never running it.
 */
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerProvider.h"

#include <mutex>

namespace trovix {

namespace {

// Function-local statics: a Registration in another file may run first.
std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}
ZAZezovaOTAControllerProvider::Source& installedSource() {
    static ZAZezovaOTAControllerProvider::Source s;
    return s;
}

}  // namespace

ZAZezovaOTAControllerProvider::Source ZAZezovaOTAControllerProvider::setSource(Source source) {
    std::lock_guard lock(sourceMutex());
    // The old source is handed back, so a caller can restore it later.
    Source previous = std::move(installedSource());
    installedSource() = std::move(source);
    return previous;
}

ZAZezovaOTAControllerProvider::Source ZAZezovaOTAControllerProvider::sourceOf(
    std::shared_ptr<ZAZezovaOTAControllerInterface> controller) {
    // The lambda owns a reference, so the object lives as long as this source or a copy of it.
    return [controller = std::move(controller)] { return controller; };
}

std::shared_ptr<ZAZezovaOTAControllerInterface> ZAZezovaOTAControllerProvider::sharedController() {
    Source source;
    {
        // Copying under the lock lets the source run unlocked; one that called back into the
        // provider would otherwise deadlock on this non-recursive mutex.
        std::lock_guard lock(sourceMutex());
        source = installedSource();
    }
    return source ? source() : nullptr;
}

std::shared_ptr<ZAZezovaOTAControllerInterface> ZAZezovaOTAControllerInterface::sharedController() {
    return ZAZezovaOTAControllerProvider::sharedController();
}

}  // namespace trovix
