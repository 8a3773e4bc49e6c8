// CH3_CommandFormatBuilder: builds the channel frames every command leaves the
// host in (C04 and C05 for the one-byte legacy commands and the Init "P", C11
// for the current protocol's payload commands) and holds the settings of the
// current reader family (the DRProjectCode row: audio rates, volume, which
// links exist, command history), together with the debug text and playing
// time of the last frame built.
//
// Owned by the channel controller. Frames are built on the send-and-decode
// thread while the settings are read from the main thread too, so every field
// is guarded by the builder's lock.
//
// Frame forms by project code: 13 the current protocol (C11; Init "P" in
// C05), 7 the ZodeRer legacy protocol (C05), 4 the ZodIdiza legacy protocol
// (C04 for command format 1, else C05); any other code frames nothing through
// the legacy dispatcher.
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace trovix {

class CH3_CommandFormatBuilder {
public:
    // Command IDs with a fixed meaning in the frames.
    static constexpr std::uint8_t kCmdID_InitP = 0x50;
    static constexpr std::uint8_t kCmdID_BTStartUp = 0x55;
    static constexpr std::uint8_t kCmdID_Ack = 0xF1;
    // Command format of the current protocol's Init "P".
    static constexpr int kCommandFormat_InitP = 0x50;

    CH3_CommandFormatBuilder() = default;
    CH3_CommandFormatBuilder(const CH3_CommandFormatBuilder&) = delete;
    CH3_CommandFormatBuilder& operator=(const CH3_CommandFormatBuilder&) = delete;

    // ---- Settings of the current reader family
    int DRProjectCode() const;
    void setDRProjectCode(int code);
    int audioCallbackCode() const;
    void setAudioCallbackCode(int code);
    double outputFrequency() const;
    void setOutputFrequency(double bitsPerSecond);
    double inputFrequency() const;
    void setInputFrequency(double bitsPerSecond);
    double audioVolume() const;
    void setAudioVolume(double volume);
    // Seconds the last framed command takes to play.
    double signalPlayingTime() const;
    // The labelled hex dump of the last frame built (never logged by the
    // channel layer; it may hold a vendor token of an Init in clear).
    std::string Debug_SendHexString() const;
    bool ishideSystemVolumePopupAndSaveCurrentVolume() const;
    void setIshideSystemVolumePopupAndSaveCurrentVolume(bool v);
    bool isEnableCommandHistory() const;
    void setIsEnableCommandHistory(bool v);
    bool isEnableAudio() const;
    void setIsEnableAudio(bool v);
    bool isEnableBTv2() const;
    void setIsEnableBTv2(bool v);
    bool isEnableBTv4() const;
    void setIsEnableBTv4(bool v);
    int subProtocolVersion() const;
    void setSubProtocolVersion(int v);

    // Writes the row of DRProjectCode into the settings; a code outside the
    // table (above 13, or negative) changes nothing.
    void setDefaultSettingByDRProjectCode();

    // ---- Legacy-form frames
    // The dispatcher by project code (see the class comment); an empty frame
    // where the code frames nothing.
    platform::Bytes getWholeCommandData(std::uint8_t cmdID, bool isResend, const platform::Bytes& data,
                                        int isRequirePreamble, int isRequireDummy, int commandFormat,
                                        const platform::Dictionary* commandDataDict);
    platform::Bytes getWholeCommandData(std::uint8_t cmdID, bool isResend, const platform::Bytes& data,
                                        int isRequirePreamble, int isRequireDummy);
    platform::Bytes getWholeCommandData(std::uint8_t cmdID, bool isResend, const platform::Bytes& data);
    // Preamble of 80 zero bytes, sync 01, CmdID, Len (FF for 1B and 21), data,
    // CRC-8 over CmdID, Len and data, one 00.
    platform::Bytes getWholeCommandData_C04(std::uint8_t cmdID, bool isResend, const platform::Bytes& data);
    // numOfPreamble zero bytes and (when any) sync 01, CmdID, Status and Len
    // (both absent for F1), data, CRC-8, numOfDummy zero bytes. Command 55:
    // the data is the frame.
    platform::Bytes getWholeCommandData_C05(std::uint8_t cmdID, bool isResend, const platform::Bytes& data,
                                            int numOfPreamble, int numOfDummy, int commandFormat,
                                            const platform::Dictionary* commandDataDict);

    // ---- Current-protocol frames (command records, CH3_CommandDictionary)
    // {"channelData": bytes, "commandDebugLog": text, "sendRemarks": text}:
    // command ID bytes, status byte, length, data, CRC-8; PKCS#7-padded and
    // DES-CBC encrypted under "sessionToken" when "isEnabledChannelEncryption".
    // "channelData" is empty when the encryption was refused (a token shorter
    // than 8 bytes).
    platform::Dictionary getChannelData_C11(const platform::Dictionary& commandDict);
    // The C11 frame (or the C05 Init frame for "apiCommandID" "50"); empty
    // when a command's channel data could not be built.
    platform::Bytes getWholeCommandData_C11(const platform::Dictionary& commandDict);

    // signalPlayingTime = byteCount x 8 / outputFrequency (0 while no output
    // rate is set).
    void updataSignalPlayingTime(int byteCount);

private:
    // getChannelData_C11's three parts, without the record around them.
    struct ChannelData {
        platform::Bytes channelData;
        std::string commandDebugLog;
        std::string sendRemarks;
    };
    ChannelData buildChannelData_C11(const platform::Dictionary& commandDict);
    void recordFrame(std::string debugText, std::size_t frameLength);

    mutable std::mutex mutex_;
    int DRProjectCode_ = 0;
    int audioCallbackCode_ = 0;
    double outputFrequency_ = 0;
    double inputFrequency_ = 0;
    double audioVolume_ = 1.0;
    double signalPlayingTime_ = 0;
    std::string Debug_SendHexString_;
    bool ishideSystemVolumePopupAndSaveCurrentVolume_ = true;
    bool isEnableCommandHistory_ = false;
    bool isEnableAudio_ = false;
    bool isEnableBTv2_ = false;
    bool isEnableBTv4_ = false;
    int subProtocolVersion_ = 0;
};

}  // namespace trovix
