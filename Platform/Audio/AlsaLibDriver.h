// The ALSA driver on alsa-lib: the product backend of AlsaDriver. Devices
// open through AlsaHandles (so through the configuration AlsaAudioDevices
// may carry); a handle is alsa-lib's own snd_pcm_t or mixer. Stateless; any
// thread, one thread at a time per handle.
#pragma once

#include "Platform/Audio/AlsaDriver.h"

namespace platform {

class AlsaLibDriver : public AlsaDriver {
public:
    int openPcm(Pcm** pcm, const std::string& name, bool capture, bool nonBlocking) override;
    int configurePcm(Pcm* pcm, const PcmSettings& settings, PcmGranted* granted) override;
    int link(Pcm* a, Pcm* b) override;
    int prepare(Pcm* pcm) override;
    int start(Pcm* pcm) override;
    long readFrames(Pcm* pcm, void* into, std::size_t frames) override;
    long writeFrames(Pcm* pcm, const void* from, std::size_t frames) override;
    int resume(Pcm* pcm) override;
    int drop(Pcm* pcm) override;
    void closePcm(Pcm* pcm) override;
    int requestRealtimeScheduling(int priority) override;
    JackRead readJacks(const std::string& control, std::vector<Jack>* jacks) override;
    std::vector<std::string> cardControls() override;
    Mixer* openMixer(const std::string& control, const std::string& element) override;
    void closeMixer(Mixer* mixer) override;
    int playbackVolume(Mixer* mixer, float* volume) override;
    int setPlaybackVolume(Mixer* mixer, float volume) override;
    bool hasCaptureVolume(Mixer* mixer) override;
    int setCaptureVolume(Mixer* mixer, float volume) override;
};

}  // namespace platform
