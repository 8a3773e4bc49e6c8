#include "Platform/Audio/AlsaAudioSession.h"

#include "Platform/Audio/AlsaAudioDevices.h"
#include "Platform/Audio/AlsaHandles.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <string>

namespace platform {

namespace {

// The playback volume of the element, 0..1; -1 without it.
float readVolume(snd_mixer_elem_t* elem) {
    long min = 0, max = 0, value = 0;
    if (!snd_mixer_selem_has_playback_volume(elem)) return -1;
    snd_mixer_selem_get_playback_volume_range(elem, &min, &max);
    if (max <= min || snd_mixer_selem_get_playback_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0) return -1;
    return static_cast<float>(value - min) / static_cast<float>(max - min);
}

struct Mixer {
    snd_mixer_t* mixer = nullptr;
    snd_mixer_elem_t* elem = nullptr;
    explicit Mixer(const std::string& element) {
        elem = alsa::openMixerElement(AlsaAudioDevices::names().control, element, &mixer);
    }
    ~Mixer() {
        if (mixer) snd_mixer_close(mixer);
    }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
};

}  // namespace

bool AlsaAudioSession::setCategoryPlayAndRecord(std::string*) { return true; }

bool AlsaAudioSession::isInputAvailable() {
    snd_pcm_t* pcm = nullptr;
    int rc = alsa::openPcm(&pcm, AlsaAudioDevices::names().capture, true, true);
    if (rc == 0) snd_pcm_close(pcm);
    return rc == 0 || rc == -EBUSY;
}

bool AlsaAudioSession::isInputGainSettable() {
    Mixer m(AlsaAudioDevices::names().inputGainElement);
    return m.elem && snd_mixer_selem_has_capture_volume(m.elem);
}

bool AlsaAudioSession::setInputGain(float gain) {
    Mixer m(AlsaAudioDevices::names().inputGainElement);
    if (!m.elem || !snd_mixer_selem_has_capture_volume(m.elem)) return false;
    long min = 0, max = 0;
    snd_mixer_selem_get_capture_volume_range(m.elem, &min, &max);
    long value = min + std::lround(static_cast<double>(gain) * static_cast<double>(max - min));
    return snd_mixer_selem_set_capture_volume_all(m.elem, value) == 0;
}

bool AlsaAudioSession::setActive(bool active, std::string* error) {
    if (!active) {
        std::lock_guard lock(mutex_);
        active_ = false;
        return true;
    }
    snd_pcm_t* pcm = nullptr;
    int rc = alsa::openPcm(&pcm, AlsaAudioDevices::names().playback, false, true);
    if (rc == 0) snd_pcm_close(pcm);
    std::lock_guard lock(mutex_);
    otherAudioPlaying_ = rc == -EBUSY;
    active_ = rc == 0;
    if (rc != 0 && error) *error = snd_strerror(rc);
    return rc == 0;
}

bool AlsaAudioSession::isOtherAudioPlaying() {
    std::lock_guard lock(mutex_);
    return otherAudioPlaying_;
}

std::optional<std::string> AlsaAudioSession::currentRouteName() {
    snd_ctl_t* ctl = nullptr;
    if (alsa::openControl(&ctl, AlsaAudioDevices::names().control) < 0) return "HeadsetInOut";
    snd_ctl_elem_list_t* list = nullptr;
    snd_ctl_elem_list_alloca(&list);
    bool readable = snd_ctl_elem_list(ctl, list) == 0;
    const unsigned count = readable ? snd_ctl_elem_list_get_count(list) : 0;
    if (readable && count > 0)
        readable = snd_ctl_elem_list_alloc_space(list, count) == 0 && snd_ctl_elem_list(ctl, list) == 0;
    bool anyJack = false, headphone = false, mic = false;
    for (unsigned i = 0; readable && i < snd_ctl_elem_list_get_used(list); ++i) {
        const std::string name = snd_ctl_elem_list_get_name(list, i);
        if (snd_ctl_elem_list_get_interface(list, i) != SND_CTL_ELEM_IFACE_CARD ||
            name.find(" Jack") == std::string::npos)
            continue;
        snd_ctl_elem_value_t* value = nullptr;
        snd_ctl_elem_value_alloca(&value);
        snd_ctl_elem_id_t* id = nullptr;
        snd_ctl_elem_id_alloca(&id);
        snd_ctl_elem_list_get_id(list, i, id);
        snd_ctl_elem_value_set_id(value, id);
        if (snd_ctl_elem_read(ctl, value) < 0) {
            readable = false;
            break;
        }
        const bool plugged = snd_ctl_elem_value_get_boolean(value, 0) != 0;
        if (name.find("Headphone") != std::string::npos) {
            anyJack = true;
            headphone = headphone || plugged;
        } else if (name.find("Mic") != std::string::npos) {
            anyJack = true;
            mic = mic || plugged;
        }
    }
    if (count > 0) snd_ctl_elem_list_free_space(list);
    snd_ctl_close(ctl);
    if (!readable) return std::nullopt;
    if (!anyJack || (headphone && mic)) return "HeadsetInOut";
    if (headphone) return "Headphone";
    return "Speaker";
}

bool AlsaAudioSession::requestRecordPermission(std::function<void(bool)> answer) {
    if (answer) answer(true);
    return true;
}

float AlsaAudioSession::outputVolume() {
    Mixer m(AlsaAudioDevices::names().volumeElement);
    if (!m.elem) return 0;
    const float v = readVolume(m.elem);
    return v < 0 ? 0 : v;
}

bool AlsaAudioSession::hasVolumeControl() {
    Mixer m(AlsaAudioDevices::names().volumeElement);
    return m.elem && readVolume(m.elem) >= 0;
}

bool AlsaAudioSession::setOutputVolume(float volume) {
    Mixer m(AlsaAudioDevices::names().volumeElement);
    if (!m.elem || readVolume(m.elem) < 0) return false;
    long min = 0, max = 0;
    snd_mixer_selem_get_playback_volume_range(m.elem, &min, &max);
    const double clamped = volume < 0 ? 0.0 : volume > 1 ? 1.0 : static_cast<double>(volume);
    return snd_mixer_selem_set_playback_volume_all(m.elem, min + std::lround(clamped * static_cast<double>(max - min))) ==
           0;
}

void AlsaAudioSession::setInterruptionObserver(InterruptionObserver observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void AlsaAudioSession::reportInterruption(Interruption interruption) {
    InterruptionObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = observer_;
        if (interruption == Interruption::Began) active_ = false;
    }
    if (observer) observer(interruption);
}

}  // namespace platform
