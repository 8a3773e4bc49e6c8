// Opening ALSA PCM and control devices by name, through the configuration
// AlsaAudioDevices names (a configuration text of its own, or the system's).
// Used only by the ALSA session and unit; any thread.
#pragma once

#include <string>

// The ALSA handle types, as alsa-lib declares them (its headers stay in our
// sources).
typedef struct _snd_pcm snd_pcm_t;
typedef struct _snd_ctl snd_ctl_t;
typedef struct _snd_mixer snd_mixer_t;
typedef struct _snd_mixer_elem snd_mixer_elem_t;

namespace platform::alsa {

// 0 or a negative ALSA error.
// Capture or playback; blocking or not.
int openPcm(snd_pcm_t** pcm, const std::string& name, bool capture, bool nonBlocking);
int openControl(snd_ctl_t** ctl, const std::string& name);
// The playback volume element named `element` on `control`; null when the
// control or the element is absent. Close the mixer with snd_mixer_close.
snd_mixer_elem_t* openMixerElement(const std::string& control, const std::string& element, snd_mixer_t** mixer);

}  // namespace platform::alsa
