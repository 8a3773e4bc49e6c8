/*
 * Opens PCM, control and mixer handles, resolving names either in a configuration text that
 * AlsaAudioDevices supplies or in the system's configuration. Each open first builds a Config,
 * which mutes the library's error output and parses the text, and whose tree is freed when the
 * open returns. openMixerElement goes through openControl, so mixers follow the same
 * configuration.
 */
#include "Platform/Audio/AlsaHandles.h"

#include "Platform/Audio/AlsaAudioDevices.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace platform::alsa {

namespace {

// alsa-lib writes its own error lines to the standard error; our callers get
// the error codes instead.
void quiet(const char*, int, const char*, int, const char*, ...) {}

void silenceLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(quiet); });
}

// The configuration text as an ALSA tree; null for the system's (or when the
// text cannot be read, which then opens nothing).
struct Config {
    snd_config_t* tree = nullptr;
    bool given = false;
    bool bad = false;
    Config() {
        silenceLibrary();
        auto names = AlsaAudioDevices::names();
        if (!names.configuration) return;
        // Set before parsing, so that a text that cannot be read makes the open fail with -EINVAL
        // instead of falling back to the system's devices.
        given = true;
        snd_input_t* in = nullptr;
        if (snd_input_buffer_open(&in, names.configuration->data(), static_cast<ssize_t>(names.configuration->size())) <
                0 ||
            snd_config_top(&tree) < 0 || snd_config_load(tree, in) < 0)
            bad = true;
        if (in) snd_input_close(in);
    }
    ~Config() {
        // A load that failed partway leaves a tree as well, which is freed here.
        if (tree) snd_config_delete(tree);
    }
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;
};

}  // namespace

int openPcm(snd_pcm_t** pcm, const std::string& name, bool capture, bool nonBlocking) {
    const snd_pcm_stream_t stream = capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    const int mode = nonBlocking ? SND_PCM_NONBLOCK : 0;
    Config config;
    if (config.bad) return -EINVAL;
    if (config.given) return snd_pcm_open_lconf(pcm, name.c_str(), stream, mode, config.tree);
    return snd_pcm_open(pcm, name.c_str(), stream, mode);
}

int openControl(snd_ctl_t** ctl, const std::string& name) {
    Config config;
    if (config.bad) return -EINVAL;
    if (config.given) return snd_ctl_open_lconf(ctl, name.c_str(), 0, config.tree);
    return snd_ctl_open(ctl, name.c_str(), 0);
}

snd_mixer_elem_t* openMixerElement(const std::string& control, const std::string& element, snd_mixer_t** mixer) {
    *mixer = nullptr;
    // Built up in layers, ctl, hctl, then mixer, because snd_mixer_attach would look the control
    // up by name in the system's configuration.
    snd_ctl_t* ctl = nullptr;
    if (openControl(&ctl, control) < 0) return nullptr;
    snd_hctl_t* hctl = nullptr;
    if (snd_hctl_open_ctl(&hctl, ctl) < 0) {
        snd_ctl_close(ctl);
        return nullptr;
    }
    if (snd_mixer_open(mixer, 0) < 0) {
        // Closing the hctl closes the ctl under it too.
        snd_hctl_close(hctl);
        *mixer = nullptr;
        return nullptr;
    }
    if (snd_mixer_attach_hctl(*mixer, hctl) < 0) {
        snd_hctl_close(hctl);
        snd_mixer_close(*mixer);
        *mixer = nullptr;
        return nullptr;
    }
    // From here the mixer owns hctl (and hctl the ctl).
    if (snd_mixer_selem_register(*mixer, nullptr, nullptr) < 0 || snd_mixer_load(*mixer) < 0) {
        snd_mixer_close(*mixer);
        *mixer = nullptr;
        return nullptr;
    }
    // The id's index stays 0, so of several elements with this name the one numbered 0 is found.
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_name(id, element.c_str());
    snd_mixer_elem_t* elem = snd_mixer_find_selem(*mixer, id);
    if (!elem) {
        snd_mixer_close(*mixer);
        *mixer = nullptr;
    }
    // The element belongs to the mixer and is valid only until *mixer is closed.
    return elem;
}

}  // namespace platform::alsa
