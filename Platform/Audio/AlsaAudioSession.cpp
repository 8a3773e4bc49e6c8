/*
 * Answers audio session questions (device presence, route, gain, volume) by asking the shared ALSA
 * driver, and reports a lost device as an interruption. Mixer calls go through `withElement`,
 * which keeps a mixer open between calls and reopens it after an error. `deviceVanished` starts an
 * interruption: the serial queue tells the observer, then polls until playback and capture are
 * both present and tells it the end. The flags, the held mixers and the remembered jack control
 * share one mutex, which is released before the observer is called.
 */
#include "Platform/Audio/AlsaAudioSession.h"

#include "Platform/Audio/AlsaAudioDevices.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

#include <cerrno>
#include <string>

namespace platform {

namespace {

// A device is there when it opens, or is busy with another stream.
bool devicePresent(AlsaDriver& driver, const std::string& name, bool capture, int* rc = nullptr) {
    AlsaDriver::Pcm* pcm = nullptr;
    const int r = driver.openPcm(&pcm, name, capture, true);
    if (r == 0) driver.closePcm(pcm);
    if (rc) *rc = r;
    return r == 0 || r == -EBUSY;
}

bool isHeadphone(const AlsaDriver::Jack& j) { return j.name.find("Headphone") != std::string::npos; }
// A jack called "Headphone Mic" counts as a headphone, not as a mic, so one jack cannot make a
// headset by itself.
bool isMic(const AlsaDriver::Jack& j) { return !isHeadphone(j) && j.name.find("Mic") != std::string::npos; }

bool hasAudioJack(const std::vector<AlsaDriver::Jack>& jacks) {
    for (const auto& j : jacks)
        if (isHeadphone(j) || isMic(j)) return true;
    return false;
}

std::string routeOf(const std::vector<AlsaDriver::Jack>& jacks) {
    bool headphone = false, mic = false;
    for (const auto& j : jacks) {
        headphone = headphone || (isHeadphone(j) && j.plugged);
        mic = mic || (isMic(j) && j.plugged);
    }
    if (headphone && mic) return "HeadsetInOut";
    if (headphone) return "Headphone";
    return "Speaker";
}

// The control device of the card a PCM name points at ("hw:1,0",
// "plughw:CARD=PCH,DEV=0", "sysdefault:PCH" give "hw:1", "hw:PCH", "hw:PCH");
// empty for names without a card ("default", "pulse").
std::string cardControlOf(const std::string& pcmName) {
    const auto colon = pcmName.find(':');
    if (colon == std::string::npos) return {};
    // "plughw:CARD=PCH,DEV=0" becomes "CARD=PCH,DEV=0", then "CARD=PCH" at the comma, then "PCH"
    // without its five-character prefix; a bare "hw:" leaves nothing and gives the empty result.
    std::string card = pcmName.substr(colon + 1);
    card = card.substr(0, card.find(','));
    if (card.rfind("CARD=", 0) == 0) card = card.substr(5);
    if (card.empty()) return {};
    return "hw:" + card;
}

}  // namespace

AlsaAudioSession::AlsaAudioSession() : queue_(Scheduler::current()->makeSerialQueue("alsa audio session")) {}

AlsaAudioSession::~AlsaAudioSession() {
    std::lock_guard lock(mutex_);
    returnPoll_.cancel();
    closeElement(volume_);
    closeElement(gain_);
}

bool AlsaAudioSession::setCategoryPlayAndRecord(std::string*) { return true; }

bool AlsaAudioSession::isInputAvailable() {
    return devicePresent(*AlsaDriver::shared(), AlsaAudioDevices::names().capture, true);
}

bool AlsaAudioSession::setActive(bool active, std::string* error) {
    if (!active) {
        std::lock_guard lock(mutex_);
        active_ = false;
        return true;
    }
    int rc = 0;
    // Probed before taking the mutex, so a slow open does not hold up the other calls. Success
    // gives active; -EBUSY gives inactive with other audio playing; another error gives inactive
    // with neither.
    devicePresent(*AlsaDriver::shared(), AlsaAudioDevices::names().playback, false, &rc);
    std::lock_guard lock(mutex_);
    otherAudioPlaying_ = rc == -EBUSY;
    active_ = rc == 0;
    if (rc != 0 && error) *error = "audio output cannot be opened (error " + std::to_string(-rc) + ")";
    return rc == 0;
}

bool AlsaAudioSession::isOtherAudioPlaying() {
    std::lock_guard lock(mutex_);
    return otherAudioPlaying_;
}

// ---------------------------------------------------------------- route

std::optional<std::string> AlsaAudioSession::currentRouteName() {
    std::lock_guard lock(mutex_);
    return routeLocked();
}

// Needs mutex_ held, since it reads and updates jackControl_. No value means a control could not
// be read; HeadsetInOut is also the answer when the search ends without finding jacks.
std::optional<std::string> AlsaAudioSession::routeLocked() {
    const auto names = AlsaAudioDevices::names();
    auto driver = AlsaDriver::shared();
    std::vector<AlsaDriver::Jack> jacks;
    const auto read = driver->readJacks(names.control, &jacks);
    if (read == AlsaDriver::JackRead::Unreadable) return std::nullopt;
    if (read == AlsaDriver::JackRead::Read && hasAudioJack(jacks)) return routeOf(jacks);

    // No jacks there (a sound server's control has none): those of the card
    // the devices name, else of the first card that has them (the one found
    // last time first).
    std::string named = cardControlOf(names.playback);
    if (named.empty()) named = cardControlOf(names.capture);
    // Two layers of optional: an empty outer one means no usable jacks here; a filled outer one
    // with an empty inner one means unreadable, so the route is unknown and the search stops.
    auto readCard = [&](const std::string& control, bool mustRead) -> std::optional<std::optional<std::string>> {
        const auto r = driver->readJacks(control, &jacks);
        if (r == AlsaDriver::JackRead::Unreadable && mustRead) return std::optional<std::string>();
        if (r != AlsaDriver::JackRead::Read || !hasAudioJack(jacks)) return std::nullopt;
        return std::optional<std::string>(routeOf(jacks));
    };
    if (!named.empty()) {
        if (auto route = readCard(named, true)) return *route;
        return "HeadsetInOut";
    }
    if (!jackControl_.empty()) {
        // An unreadable remembered card ends the search with no route but stays remembered; one
        // that no longer has audio jacks is forgotten and the cards are searched again.
        if (auto route = readCard(jackControl_, true)) return *route;
        jackControl_.clear();
    }
    for (const auto& control : driver->cardControls()) {
        if (auto route = readCard(control, false)) {
            jackControl_ = control;
            return *route;
        }
    }
    return "HeadsetInOut";
}

bool AlsaAudioSession::requestRecordPermission(std::function<void(bool)> answer) {
    if (answer) answer(true);
    return true;
}

// ---------------------------------------------------------------- mixer

template <class Op>
int AlsaAudioSession::withElement(HeldElement& held, const std::string& element, Op op) {
    // Runs `op` on the held mixer, opening it if needed, with mutex_ held by the caller. If `op`
    // fails with, say, -ENODEV on a mixer held from before, the mixer is closed, opened anew and
    // `op` is tried once more; a second such failure is returned with the mixer closed.
    const auto control = AlsaAudioDevices::names().control;
    auto driver = AlsaDriver::shared();
    const bool same = held.driver == driver && held.control == control && held.element == element;
    if (!same) {
        closeElement(held);
        held.failedOpenAt.reset();
    }
    int rc = -ENOENT;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!held.mixer) {
            const TimePoint now = Scheduler::current()->now();
            // After a failed open, calls within kMixerRetryPeriod get -ENOENT without trying the
            // driver again.
            if (attempt == 0 && held.failedOpenAt && now - *held.failedOpenAt < kMixerRetryPeriod) return -ENOENT;
            held.driver = driver;
            held.control = control;
            held.element = element;
            held.mixer = driver->openMixer(control, element);
            if (!held.mixer) {
                held.failedOpenAt = now;
                return -ENOENT;
            }
            held.failedOpenAt.reset();
        }
        rc = op(*driver, held.mixer);
        // -ENOENT: the element is there but lacks that volume, which no
        // reopening changes.
        if (rc >= 0 || rc == -ENOENT) return rc;
        closeElement(held);
    }
    return rc;
}

void AlsaAudioSession::closeElement(HeldElement& held) {
    // Closed through the driver that opened it, which may no longer be the shared one; the null
    // below makes a second close do nothing.
    if (held.mixer && held.driver) held.driver->closeMixer(held.mixer);
    held.mixer = nullptr;
}

bool AlsaAudioSession::isInputGainSettable() {
    const auto element = AlsaAudioDevices::names().inputGainElement;
    std::lock_guard lock(mutex_);
    return withElement(gain_, element, [](AlsaDriver& d, AlsaDriver::Mixer* m) {
               // A missing capture volume is given as -ENOENT so that withElement does not take it
               // for a stale mixer and reopen it.
               return d.hasCaptureVolume(m) ? 0 : -ENOENT;
           }) == 0;
}

bool AlsaAudioSession::setInputGain(float gain) {
    const auto element = AlsaAudioDevices::names().inputGainElement;
    std::lock_guard lock(mutex_);
    return withElement(gain_, element,
                       [gain](AlsaDriver& d, AlsaDriver::Mixer* m) { return d.setCaptureVolume(m, gain); }) == 0;
}

float AlsaAudioSession::outputVolume() {
    const auto element = AlsaAudioDevices::names().volumeElement;
    float volume = 0;
    std::lock_guard lock(mutex_);
    const int rc = withElement(volume_, element,
                               [&volume](AlsaDriver& d, AlsaDriver::Mixer* m) { return d.playbackVolume(m, &volume); });
    // 0 also stands for a volume that cannot be read; hasVolumeControl tells the two apart.
    return rc == 0 ? volume : 0;
}

bool AlsaAudioSession::hasVolumeControl() {
    const auto element = AlsaAudioDevices::names().volumeElement;
    float volume = 0;
    std::lock_guard lock(mutex_);
    return withElement(volume_, element,
                       [&volume](AlsaDriver& d, AlsaDriver::Mixer* m) { return d.playbackVolume(m, &volume); }) == 0;
}

bool AlsaAudioSession::setOutputVolume(float volume) {
    const auto element = AlsaAudioDevices::names().volumeElement;
    std::lock_guard lock(mutex_);
    return withElement(volume_, element, [volume](AlsaDriver& d, AlsaDriver::Mixer* m) {
               return d.setPlaybackVolume(m, volume);
           }) == 0;
}

// ---------------------------------------------------------------- interruptions

void AlsaAudioSession::setInterruptionObserver(InterruptionObserver observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

bool AlsaAudioSession::isInterrupted() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
}

void AlsaAudioSession::deviceVanished() {
    std::weak_ptr<AlsaAudioSession> weak = weak_from_this();
    {
        std::lock_guard lock(mutex_);
        // Repeated reports during one interruption are dropped, as are those for a session no
        // shared_ptr owns.
        if (interrupted_ || weak.expired()) return;
        interrupted_ = true;
        active_ = false;
    }
    logWarning("Audio device gone; waiting for it to return");
    queue_->post([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Began is told before polling starts on the same serial queue, so Ended cannot overtake
        // it.
        self->tell(Interruption::Began);
        std::lock_guard lock(self->mutex_);
        if (!self->interrupted_) return;
        self->returnPoll_.cancel();
        self->returnPoll_ = self->queue_->postRepeating(kReturnPollPeriod, [weak] {
            if (auto s = weak.lock()) s->pollForReturn();
        });
    });
}

void AlsaAudioSession::pollForReturn() {
    const auto names = AlsaAudioDevices::names();
    auto driver = AlsaDriver::shared();
    // Busy counts as back, but both directions must be there: playback alone keeps the
    // interruption going.
    if (!devicePresent(*driver, names.playback, false) || !devicePresent(*driver, names.capture, true)) return;
    {
        std::lock_guard lock(mutex_);
        if (!interrupted_) return;
        // active_ stays false here; it takes a successful setActive(true) to set it again.
        interrupted_ = false;
        returnPoll_.cancel();
        // A card that comes back may come back under another number.
        closeElement(volume_);
        closeElement(gain_);
        // Without this, a failed open just before the return would still hold off the first mixer
        // call.
        volume_.failedOpenAt.reset();
        gain_.failedOpenAt.reset();
        jackControl_.clear();
    }
    logInfo("Audio device back");
    tell(Interruption::Ended);
}

void AlsaAudioSession::tell(Interruption interruption) {
    InterruptionObserver observer;
    {
        std::lock_guard lock(mutex_);
        // The copy lets the observer run without mutex_, so it may call back into the session; an
        // observer being replaced meanwhile can still get this one call.
        observer = observer_;
    }
    if (observer) observer(interruption);
}

}  // namespace platform
