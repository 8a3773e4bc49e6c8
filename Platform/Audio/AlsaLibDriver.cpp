/*
 * Carries out the AlsaDriver calls with alsa-lib, mostly by casting the opaque handle back and
 * passing the library's result on. A PCM goes through openPcm, then configurePcm, which negotiates
 * the format and leaves it ready to run, and ends in closePcm. A mixer handle is a heap-allocated
 * LibMixer that pairs the open mixer with its one element; openMixer makes it and closeMixer must
 * free it. Volumes cross this interface as 0.0 to 1.0 and are converted to and from the element's
 * own range here.
 */
#include "Platform/Audio/AlsaLibDriver.h"

#include "Platform/Audio/AlsaHandles.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace platform {

namespace {

// Pcm is only declared, never defined: a handle is the snd_pcm_t pointer itself under another
// type, so it must come from this driver's openPcm.
snd_pcm_t* pcmOf(AlsaDriver::Pcm* pcm) { return reinterpret_cast<snd_pcm_t*>(pcm); }

// An open mixer with the one element asked for.
struct LibMixer {
    snd_mixer_t* mixer = nullptr;
    snd_mixer_elem_t* elem = nullptr;
};
LibMixer* mixerOf(AlsaDriver::Mixer* mixer) { return reinterpret_cast<LibMixer*>(mixer); }

// Clamps volume to 0 to 1 and maps it to the nearest step of the range: on 0 to 87, 0.5 gives
// lround(43.5) = 44 and 1.5 gives 87.
long scaled(float volume, long min, long max) {
    const double v = volume < 0 ? 0.0 : volume > 1 ? 1.0 : static_cast<double>(volume);
    return min + std::lround(v * static_cast<double>(max - min));
}

}  // namespace

int AlsaLibDriver::openPcm(Pcm** pcm, const std::string& name, bool capture, bool nonBlocking) {
    snd_pcm_t* p = nullptr;
    const int rc = alsa::openPcm(&p, name, capture, nonBlocking);
    *pcm = rc == 0 ? reinterpret_cast<Pcm*>(p) : nullptr;
    return rc;
}

// Starts from everything the device can do and narrows it call by call, so each choice limits the
// ones after it. Access, format and channels must match exactly or the call fails; rate, period
// and buffer take the nearest value, and the caller has to check granted.
int AlsaLibDriver::configurePcm(Pcm* handle, const PcmSettings& s, PcmGranted* granted) {
    snd_pcm_t* pcm = pcmOf(handle);
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int rc = snd_pcm_hw_params_any(pcm, hw);
    if (rc < 0) return rc;
    unsigned rate = s.rate;
    snd_pcm_uframes_t period = s.periodFrames;
    int dir = 0;
    // A plug layer converts the rate when the card cannot take ours; a bare
    // device offers its nearest, which the caller then judges.
    if ((rc = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) < 0 ||
        (rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (rc = snd_pcm_hw_params_set_format(pcm, hw, s.bigEndian ? SND_PCM_FORMAT_S16_BE : SND_PCM_FORMAT_S16_LE)) <
            0 ||
        (rc = snd_pcm_hw_params_set_channels(pcm, hw, s.channels)) < 0 ||
        (rc = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir)) < 0 ||
        (rc = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir)) < 0)
        return rc;
    // Based on the period just granted, not the one asked for: a period of 1024 gives max(2048,
    // 4096) = 4096 frames.
    snd_pcm_uframes_t buffer = std::max<snd_pcm_uframes_t>(s.bufferFrames, 4 * period);
    if ((rc = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0 || (rc = snd_pcm_hw_params(pcm, hw)) < 0)
        return rc;
    // Read back once the parameters are installed, so that granted holds the values in force.
    snd_pcm_hw_params_get_rate(hw, &rate, &dir);
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    granted->rate = rate;
    granted->periodFrames = period;
    granted->bufferFrames = buffer;

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // Playback could never reach a threshold larger than the buffer and so would not start by
    // itself: 1024 asked for with a buffer of 768 becomes 768.
    const snd_pcm_uframes_t threshold = std::min<snd_pcm_uframes_t>(s.startThreshold, buffer);
    if ((rc = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
        (rc = snd_pcm_sw_params_set_start_threshold(pcm, sw, threshold)) < 0 ||
        (rc = snd_pcm_sw_params_set_avail_min(pcm, sw, period)) < 0 || (rc = snd_pcm_sw_params(pcm, sw)) < 0)
        return rc;
    return snd_pcm_prepare(pcm);
}

int AlsaLibDriver::link(Pcm* a, Pcm* b) { return snd_pcm_link(pcmOf(a), pcmOf(b)); }
int AlsaLibDriver::prepare(Pcm* pcm) { return snd_pcm_prepare(pcmOf(pcm)); }
int AlsaLibDriver::start(Pcm* pcm) { return snd_pcm_start(pcmOf(pcm)); }

long AlsaLibDriver::readFrames(Pcm* pcm, void* into, std::size_t frames) {
    return snd_pcm_readi(pcmOf(pcm), into, frames);
}

long AlsaLibDriver::writeFrames(Pcm* pcm, const void* from, std::size_t frames) {
    return snd_pcm_writei(pcmOf(pcm), from, frames);
}

int AlsaLibDriver::resume(Pcm* pcm) { return snd_pcm_resume(pcmOf(pcm)); }
int AlsaLibDriver::drop(Pcm* pcm) { return snd_pcm_drop(pcmOf(pcm)); }

void AlsaLibDriver::closePcm(Pcm* pcm) {
    if (!pcm) return;
    // The result is ignored, since a PCM that was never linked has nothing to undo.
    snd_pcm_unlink(pcmOf(pcm));
    snd_pcm_close(pcmOf(pcm));
}

int AlsaLibDriver::requestRealtimeScheduling(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    // The pthread call returns a positive error number instead of setting errno; negated, it fits
    // the driver's convention, and 0 stays 0.
    return -pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

AlsaDriver::JackRead AlsaLibDriver::readJacks(const std::string& control, std::vector<Jack>* jacks) {
    jacks->clear();
    snd_ctl_t* ctl = nullptr;
    if (alsa::openControl(&ctl, control) < 0) return JackRead::NoControl;
    snd_ctl_elem_list_t* list = nullptr;
    snd_ctl_elem_list_alloca(&list);
    // Listing takes two passes: the first, with no space in the list, yields just the count, and
    // the second fills in the ids. A control without elements counts as Read, with no jacks.
    bool readable = snd_ctl_elem_list(ctl, list) == 0;
    const unsigned count = readable ? snd_ctl_elem_list_get_count(list) : 0;
    if (readable && count > 0)
        readable = snd_ctl_elem_list_alloc_space(list, count) == 0 && snd_ctl_elem_list(ctl, list) == 0;
    // Bounded by the ids actually filled in, which can be fewer than count if elements went away
    // between the passes.
    for (unsigned i = 0; readable && count > 0 && i < snd_ctl_elem_list_get_used(list); ++i) {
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
            // Leaves the loop rather than the function, so that the list and the control are still
            // released below. jacks may already hold earlier entries, so callers must go by the
            // returned value.
            readable = false;
            break;
        }
        jacks->push_back({name, snd_ctl_elem_value_get_boolean(value, 0) != 0});
    }
    if (count > 0) snd_ctl_elem_list_free_space(list);
    snd_ctl_close(ctl);
    return readable ? JackRead::Read : JackRead::Unreadable;
}

std::vector<std::string> AlsaLibDriver::cardControls() {
    std::vector<std::string> cards;
    // Given -1, snd_card_next finds the first card; after the last it sets -1 again, which ends
    // the loop. Card numbers may have gaps.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) cards.push_back("hw:" + std::to_string(card));
    return cards;
}

AlsaDriver::Mixer* AlsaLibDriver::openMixer(const std::string& control, const std::string& element) {
    auto* m = new LibMixer;
    m->elem = alsa::openMixerElement(control, element, &m->mixer);
    // openMixerElement leaves no mixer open when it returns null, so only the wrapper is deleted.
    if (!m->elem) {
        delete m;
        return nullptr;
    }
    return reinterpret_cast<Mixer*>(m);
}

void AlsaLibDriver::closeMixer(Mixer* mixer) {
    LibMixer* m = mixerOf(mixer);
    if (!m) return;
    if (m->mixer) snd_mixer_close(m->mixer);
    delete m;
}

int AlsaLibDriver::playbackVolume(Mixer* mixer, float* volume) {
    LibMixer* m = mixerOf(mixer);
    // The element's values are the mixer's copy: take in what changed since.
    const int events = snd_mixer_handle_events(m->mixer);
    if (events < 0) return events;
    if (!snd_mixer_selem_has_playback_volume(m->elem)) return -ENOENT;
    long min = 0, max = 0, value = 0;
    int rc = snd_mixer_selem_get_playback_volume_range(m->elem, &min, &max);
    if (rc < 0) return rc;
    // An empty range offers no volume to report and would make the division below divide by zero.
    if (max <= min) return -ENOENT;
    // The front left channel speaks for the whole element here, whereas setPlaybackVolume writes
    // every channel.
    if ((rc = snd_mixer_selem_get_playback_volume(m->elem, SND_MIXER_SCHN_FRONT_LEFT, &value)) < 0) return rc;
    *volume = static_cast<float>(value - min) / static_cast<float>(max - min);
    return 0;
}

int AlsaLibDriver::setPlaybackVolume(Mixer* mixer, float volume) {
    LibMixer* m = mixerOf(mixer);
    if (!snd_mixer_selem_has_playback_volume(m->elem)) return -ENOENT;
    long min = 0, max = 0;
    const int rc = snd_mixer_selem_get_playback_volume_range(m->elem, &min, &max);
    if (rc < 0) return rc;
    return snd_mixer_selem_set_playback_volume_all(m->elem, scaled(volume, min, max));
}

bool AlsaLibDriver::hasCaptureVolume(Mixer* mixer) { return snd_mixer_selem_has_capture_volume(mixerOf(mixer)->elem); }

int AlsaLibDriver::setCaptureVolume(Mixer* mixer, float volume) {
    LibMixer* m = mixerOf(mixer);
    // An element without a capture volume gives -ENOENT, the same answer setPlaybackVolume gives
    // for a missing playback volume.
    if (!snd_mixer_selem_has_capture_volume(m->elem)) return -ENOENT;
    long min = 0, max = 0;
    const int rc = snd_mixer_selem_get_capture_volume_range(m->elem, &min, &max);
    if (rc < 0) return rc;
    return snd_mixer_selem_set_capture_volume_all(m->elem, scaled(volume, min, max));
}

}  // namespace platform
