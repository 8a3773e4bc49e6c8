/*
 * Keeps one process-wide session in a function-local static slot that is filled on first use.
 * Lookup and replacement take the same mutex, so threads racing for the first session all get the
 * same object.
 */
#include "Platform/Audio/AudioSession.h"

#include "Platform/Audio/AlsaAudioSession.h"

#include <mutex>

namespace platform {

namespace {
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<AudioSession>& sharedSession() {
    static std::shared_ptr<AudioSession> s;
    return s;
}
}  // namespace

AudioSession::~AudioSession() = default;

std::shared_ptr<AudioSession> AudioSession::shared() {
    std::lock_guard lock(sharedMutex());
    auto& s = sharedSession();
    if (!s) s = std::make_shared<AlsaAudioSession>();
    return s;
}

void AudioSession::setShared(std::shared_ptr<AudioSession> session) {
    std::lock_guard lock(sharedMutex());
    sharedSession() = std::move(session);
}

}  // namespace platform
