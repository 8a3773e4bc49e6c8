// CH3_AudioLink: what the channel controller asks of the audio-jack link,
// grouped by the three objects behind it: the shared audio session object
// (session set-up and activation, route and permission answers, the system
// volume), the play-and-record unit (start, stop, decoder settings, the last
// answer and its bit rate) and the waveform generator (output settings,
// commands and tones). The audio classes implement it; the channel controller
// gets a fresh link (a new unit and generator over the shared session) from
// the provider installed with CH3_GenericChannelController::setAudioLinkProvider
// each time it builds its child objects (none installed: no audio link, which
// the signal gate treats as no headset).
//
// The session object's event code (the audio events the controller turns
// into channel events) is observed through `setAudioEventObserver`; the
// decoder's "kNotif_SignalStart_AE" and "kNotif_SignalEnd_AE" arrive on the
// default notification center. The owner is the channel controller; any
// thread may call it.
#pragma once

#include "Platform/Records/Hex.h"

#include <functional>
#include <string>

namespace trovix {

class CH3_AudioLink {
public:
    virtual ~CH3_AudioLink();

    // ---- Audio session object
    virtual void setupAudioSession() = 0;
    virtual void setupAudioVolume(double volume) = 0;
    virtual bool activateAudioSession() = 0;
    virtual bool deactivateAudioSession() = 0;
    virtual void removeAudioSessionPropertyListener() = 0;
    virtual bool IsHeadSetPluggedIn() = 0;
    virtual bool isDevicePresent() = 0;
    virtual bool isAllowMicrophoneUsage() = 0;
    virtual bool IsOtherAudioIsPlaying() = 0;
    virtual void setDetectDeviceChange(bool detect) = 0;
    virtual void hideSystemVolumePopupAndSaveCurrentVolume(const std::string& caller) = 0;
    virtual void showSystemVolumePopupAndRestoreVolume(const std::string& caller) = 0;
    virtual void enablePollingVolumeInBackground(bool enable) = 0;
    virtual void enableRestoreVolumeInBackground(bool enable) = 0;
    virtual void startPollingUpdateAudioVolume(const std::string& caller) = 0;
    virtual void stopPollingUpdateAudioVolume(const std::string& caller) = 0;
    // The last audio event code; `observer` runs (on the changing thread)
    // each time it is set. An empty observer removes it.
    virtual int objAudioEventCode() const = 0;
    virtual void setAudioEventObserver(std::function<void()> observer) = 0;
    virtual std::string getAudioEngineVersion() const = 0;

    // ---- Play-and-record unit
    virtual void startPlayerAndRecorder() = 0;
    virtual void stopPlayerAndRecorderAndReset() = 0;
    virtual void setDecodeMethod_EndDetectByLength() = 0;
    virtual void setDecodeMethod_EndDetectBySlience() = 0;
    virtual void SetDataRate(double dataRate) = 0;
    virtual void SetDataRate(double dataRate, double dataRate2) = 0;
    virtual void setBatchMode(int mode) = 0;
    virtual platform::Bytes getSignalResult() = 0;
    virtual double getSignalFrequency() = 0;
    virtual std::string getAudioDecoderVersion() const = 0;

    // ---- Waveform generator
    virtual void setAudioCallbackCode(int code) = 0;
    virtual void setCmdOutputFrequency(double bitsPerSecond) = 0;
    virtual double getSampleRate() const = 0;
    virtual void GenerateTone_PlayNonStopPowerFreq() = 0;
    virtual void GenerateTone_PlayZero() = 0;
    virtual void GenerateTone_Command(const platform::Bytes& frame, int wavLength) = 0;
    virtual void GenerateTone_Command(const platform::Bytes& frame, int wavLength, int mode) = 0;
    virtual void GenerateTone_FreqAndCommand(double frequency, double playTimeInSecond, const platform::Bytes& frame,
                                             int wavLength) = 0;
    virtual void GenerateTone_Frequency(double frequency, double playTimeInSecond) = 0;
    virtual void GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                        double playTimeInSecond2) = 0;
};

}  // namespace trovix
