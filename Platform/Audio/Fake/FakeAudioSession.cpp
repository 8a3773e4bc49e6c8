/*
 * Plays the audio session from plain fields under one mutex, with no hardware involved. A test
 * sets what the session will answer and reads back what was asked of it, while the code under test
 * uses the AudioSession calls. Observers and permission answers are picked up under the lock but
 * called after it is released, so they may call back into the session.
 */
#include "Platform/Audio/Fake/FakeAudioSession.h"

namespace platform {

void FakeAudioSession::setCategoryFails(bool fails) {
    std::lock_guard lock(mutex_);
    categoryFails_ = fails;
}
void FakeAudioSession::setInputAvailable(bool available) {
    std::lock_guard lock(mutex_);
    inputAvailable_ = available;
}
void FakeAudioSession::setInputGainSettable(bool settable) {
    std::lock_guard lock(mutex_);
    gainSettable_ = settable;
}
void FakeAudioSession::setActivationFails(bool fails) {
    std::lock_guard lock(mutex_);
    activationFails_ = fails;
}
void FakeAudioSession::setOtherAudioPlaying(bool playing) {
    std::lock_guard lock(mutex_);
    otherAudio_ = playing;
}
void FakeAudioSession::setRoutes(std::vector<std::optional<std::string>> routes) {
    std::lock_guard lock(mutex_);
    routes_ = std::move(routes);
    // A new list is answered from its first entry, however far the old one had been read.
    routeIndex_ = 0;
}
// With nullopt, requests are refused outright. When answersAtOnce is false, the answer is held
// until answerPermission, which uses the permission as it stands at that moment.
void FakeAudioSession::setRecordPermission(std::optional<bool> granted, bool answersAtOnce) {
    std::lock_guard lock(mutex_);
    permission_ = granted;
    permissionAtOnce_ = answersAtOnce;
}
void FakeAudioSession::answerPermission() {
    std::function<void(bool)> answer;
    bool granted = false;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the slot, so a held answer runs once and a second call does nothing.
        answer.swap(pendingAnswer_);
        granted = permission_.value_or(false);
    }
    if (answer) answer(granted);
}
void FakeAudioSession::setVolumeControl(bool present) {
    std::lock_guard lock(mutex_);
    volumeControl_ = present;
}
void FakeAudioSession::setHardwareVolume(float volume) {
    std::lock_guard lock(mutex_);
    hardwareVolume_ = volume;
}
void FakeAudioSession::beginInterruption() {
    InterruptionObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = observer_;
        // Cleared before the observer runs, so the observer already finds the session inactive.
        // This does not count as a deactivation.
        active_ = false;
    }
    if (observer) observer(Interruption::Began);
}
// Leaves the session inactive; it becomes active again only through setActive.
void FakeAudioSession::endInterruption() {
    InterruptionObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = observer_;
    }
    if (observer) observer(Interruption::Ended);
}

bool FakeAudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}
bool FakeAudioSession::categorySet() const {
    std::lock_guard lock(mutex_);
    return categorySet_;
}
float FakeAudioSession::inputGain() const {
    std::lock_guard lock(mutex_);
    return inputGain_;
}
std::vector<float> FakeAudioSession::volumesSet() const {
    // Returned as a copy, so the caller can read it without the lock while more volumes are
    // recorded.
    std::lock_guard lock(mutex_);
    return volumesSet_;
}
int FakeAudioSession::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}
int FakeAudioSession::deactivations() const {
    std::lock_guard lock(mutex_);
    return deactivations_;
}
int FakeAudioSession::routeReads() const {
    std::lock_guard lock(mutex_);
    return routeReads_;
}

bool FakeAudioSession::setCategoryPlayAndRecord(std::string* error) {
    std::lock_guard lock(mutex_);
    // A refusal leaves categorySet_ as it was, so an earlier success still shows.
    if (categoryFails_) {
        if (error) *error = "category refused";
        return false;
    }
    categorySet_ = true;
    return true;
}
bool FakeAudioSession::isInputAvailable() {
    std::lock_guard lock(mutex_);
    return inputAvailable_;
}
bool FakeAudioSession::isInputGainSettable() {
    std::lock_guard lock(mutex_);
    return gainSettable_;
}
bool FakeAudioSession::setInputGain(float gain) {
    std::lock_guard lock(mutex_);
    // A refused gain leaves the stored one untouched; an accepted one is kept as given, without
    // clamping.
    if (!gainSettable_) return false;
    inputGain_ = gain;
    return true;
}
bool FakeAudioSession::setActive(bool active, std::string* error) {
    std::lock_guard lock(mutex_);
    if (active) {
        // Counts attempts, not successes: two refused activations and one accepted make 3. A
        // refusal leaves active_ unchanged, and deactivation cannot fail.
        ++activations_;
        if (activationFails_) {
            if (error) *error = "activation refused";
            return false;
        }
    } else {
        ++deactivations_;
    }
    active_ = active;
    return true;
}
bool FakeAudioSession::isOtherAudioPlaying() {
    std::lock_guard lock(mutex_);
    return otherAudio_;
}
std::optional<std::string> FakeAudioSession::currentRouteName() {
    std::lock_guard lock(mutex_);
    ++routeReads_;
    // An empty list means no route, which is an empty name; an unreadable route has to be listed
    // as nullopt.
    if (routes_.empty()) return std::string();
    auto route = routes_[routeIndex_];
    // Stops at the last entry, so the routes A, B are answered as A, B, B and so on.
    if (routeIndex_ + 1 < routes_.size()) ++routeIndex_;
    return route;
}
bool FakeAudioSession::requestRecordPermission(std::function<void(bool)> answer) {
    bool granted = false;
    {
        std::lock_guard lock(mutex_);
        // No answer is kept or run in this case, as the interface promises for false.
        if (!permission_) return false;
        if (!permissionAtOnce_) {
            pendingAnswer_ = std::move(answer);
            return true;
        }
        granted = *permission_;
    }
    if (answer) answer(granted);
    return true;
}
float FakeAudioSession::outputVolume() {
    std::lock_guard lock(mutex_);
    return hardwareVolume_;
}
bool FakeAudioSession::hasVolumeControl() {
    std::lock_guard lock(mutex_);
    return volumeControl_;
}
bool FakeAudioSession::setOutputVolume(float volume) {
    std::lock_guard lock(mutex_);
    if (!volumeControl_) return false;
    hardwareVolume_ = volume;
    // Records accepted calls only, in order; setHardwareVolume changes the volume without an entry
    // here, so a test can tell the two apart.
    volumesSet_.push_back(volume);
    return true;
}
void FakeAudioSession::setInterruptionObserver(InterruptionObserver observer) {
    std::lock_guard lock(mutex_);
    // An empty observer is stored as it is; the interruption methods test for it before calling.
    observer_ = std::move(observer);
}

}  // namespace platform
