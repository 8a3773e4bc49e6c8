/*
 * Holds the process-wide ALSA names behind a mutex; `names` hands out a copy, so a caller's set
 * stays consistent while another thread replaces the names.
 */
#include "Platform/Audio/AlsaAudioDevices.h"

#include <mutex>

namespace platform {

namespace {
std::mutex& namesMutex() {
    static std::mutex m;
    return m;
}
AlsaAudioDevices::Names& current() {
    static AlsaAudioDevices::Names n;
    return n;
}
}  // namespace

AlsaAudioDevices::Names AlsaAudioDevices::names() {
    std::lock_guard lock(namesMutex());
    return current();
}

void AlsaAudioDevices::setNames(Names names) {
    std::lock_guard lock(namesMutex());
    current() = std::move(names);
}

}  // namespace platform
