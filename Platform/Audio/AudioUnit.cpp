/*
 * Makes audio units through a replaceable process-wide factory and falls back to the ALSA unit
 * when none is installed.
 */
#include "Platform/Audio/AudioUnit.h"

#include "Platform/Audio/AlsaAudioUnit.h"

#include <mutex>

namespace platform {

namespace {
std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
AudioUnit::Factory& installedFactory() {
    static AudioUnit::Factory f;
    return f;
}
}  // namespace

AudioUnit::~AudioUnit() = default;

std::shared_ptr<AudioUnit> AudioUnit::make(int* status) {
    Factory factory;
    {
        // Copied under the lock but called after it is released, so a factory may itself call make
        // or setFactory without deadlock.
        std::lock_guard lock(factoryMutex());
        factory = installedFactory();
    }
    int ignored = 0;
    if (!status) status = &ignored;
    *status = 0;
    if (factory) return factory(status);
    return std::make_shared<AlsaAudioUnit>();
}

void AudioUnit::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex());
    installedFactory() = std::move(factory);
}

}  // namespace platform
