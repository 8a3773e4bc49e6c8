// The links a fuzz target of the reader stack puts under the channel
// controller in place of the audio jack and Bluetooth classic: they take
// every call and keep nothing, so that millions of runs in one process stay
// flat in memory. The fuzz targets' counterpart of the channel tests' links.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AccessoryLink.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AudioLink.h"

namespace fuzzsupport {

using platform::Bytes;

class QuietAudioLink : public trovix::CH3_AudioLink {
public:
    void setupAudioSession() override {}
    void setupAudioVolume(double) override {}
    bool activateAudioSession() override { return true; }
    bool deactivateAudioSession() override { return true; }
    void removeAudioSessionPropertyListener() override {}
    bool IsHeadSetPluggedIn() override { return false; }
    bool isDevicePresent() override { return false; }
    bool isAllowMicrophoneUsage() override { return true; }
    bool IsOtherAudioIsPlaying() override { return false; }
    void setDetectDeviceChange(bool) override {}
    void hideSystemVolumePopupAndSaveCurrentVolume(const std::string&) override {}
    void showSystemVolumePopupAndRestoreVolume(const std::string&) override {}
    void enablePollingVolumeInBackground(bool) override {}
    void enableRestoreVolumeInBackground(bool) override {}
    void startPollingUpdateAudioVolume(const std::string&) override {}
    void stopPollingUpdateAudioVolume(const std::string&) override {}
    int objAudioEventCode() const override { return 0; }
    void setAudioEventObserver(std::function<void()>) override {}
    std::string getAudioEngineVersion() const override { return "fuzz"; }
    void startPlayerAndRecorder() override {}
    void stopPlayerAndRecorderAndReset() override {}
    void setDecodeMethod_EndDetectByLength() override {}
    void setDecodeMethod_EndDetectBySlience() override {}
    void SetDataRate(double) override {}
    void SetDataRate(double, double) override {}
    void setBatchMode(int) override {}
    Bytes getSignalResult() override { return {}; }
    double getSignalFrequency() override { return 7350; }
    std::string getAudioDecoderVersion() const override { return "fuzz"; }
    void setAudioCallbackCode(int) override {}
    void setCmdOutputFrequency(double) override {}
    double getSampleRate() const override { return 44100; }
    void GenerateTone_PlayNonStopPowerFreq() override {}
    void GenerateTone_PlayZero() override {}
    void GenerateTone_Command(const Bytes&, int) override {}
    void GenerateTone_Command(const Bytes&, int, int) override {}
    void GenerateTone_FreqAndCommand(double, double, const Bytes&, int) override {}
    void GenerateTone_Frequency(double, double) override {}
    void GenerateTone_Frequency(double, double, double, double) override {}
};

// No Bluetooth classic reader: the Bluetooth LE link is the one in use.
class AbsentAccessoryLink : public trovix::CH3_AccessoryLink {
public:
    void setDelegate(std::weak_ptr<trovix::CH3_BT2_GenericBTv2ControllerDelegate>) override {}
    void setObjDRProjectCode(int) override {}
    bool isConnectedBTv2Device() const override { return false; }
    bool isConnectedBTv2DeviceWithProtocolOfDEROV() const override { return false; }
    platform::ObjectRef getConnectedEAAccessory() const override { return nullptr; }
    void scanBTv2Device(const std::vector<std::string>&, const std::vector<std::string>&, int) override {}
    void stopScanBTv2() override {}
    void connectBTv2Device(const platform::Value&) override {}
    void closeBTv2SessionAndReset() override {}
    void sendBTv2Data(const Bytes&, int) override {}
    void releaseSharedController() override {}
};

}  // namespace fuzzsupport
