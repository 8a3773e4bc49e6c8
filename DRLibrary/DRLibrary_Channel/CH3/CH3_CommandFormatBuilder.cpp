/*
 * Turns command bytes and command records into channel frames, and keeps the reader settings those
 * frames are timed by. Legacy commands are sent to one of two frame forms by the project code.
 * Current-protocol records get an inner packet with its own CRC, optionally encrypted, which is
 * then wrapped in a channel header and an outer CRC. Each finished frame ends by storing its debug
 * text and playing time beside the settings, under the same mutex. That mutex is not recursive, so
 * nothing here may call another locking method while holding it. Setting a project code does not
 * load its settings; that is a separate call afterwards.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CommandFormatBuilder.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"

#include <cmath>
#include <cstdio>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;

namespace {

const CH3_UtilityController& util() { return CH3_UtilityController::sharedController(); }

std::string hex(const Bytes& b) { return platform::hexFromBytes(b); }
std::string hex1(std::uint8_t v) { return platform::hexFromBytes(&v, 1); }

// A stored bool is taken as it is and a number counts as true when it is not zero. A missing or
// null value, or one that is neither, gives the fallback, so a caller chooses what absence means.
bool flag(const Dictionary* dict, const char* key, bool fallback = false) {
    if (!dict) return fallback;
    const platform::Value* v = dict->get(key);
    if (!v || v->isNull()) return fallback;
    if (const bool* b = v->ifBool()) return *b;
    if (auto n = v->toDouble()) return *n != 0;
    return fallback;
}

// The integer reading comes first because a double is exact only for whole numbers up to 2^53. The
// 9.0e18 bound lies just under 2^63 (about 9.22e18), as converting a double outside the range of
// long long is undefined.
long long number(const Dictionary& dict, const char* key, long long fallback = 0) {
    const platform::Value* v = dict.get(key);
    if (!v) return fallback;
    if (auto n = v->toSigned()) return *n;
    // A fraction is cut off; a value no long long holds (or not a number) is
    // taken as absent rather than converted.
    if (auto d = v->toDouble())
        return std::isfinite(*d) && std::fabs(*d) < 9.0e18 ? static_cast<long long>(*d) : fallback;
    if (const bool* b = v->ifBool()) return *b ? 1 : 0;
    return fallback;
}

// Absent and non-text values both come back as an empty string, so a caller cannot tell them from
// a stored empty text.
std::string text(const Dictionary& dict, const char* key) {
    const platform::Value* v = dict.get(key);
    return v && v->ifText() ? *v->ifText() : std::string();
}

// "apiCommandData" is bytes; hex text is read as well.
Bytes bytes(const Dictionary& dict, const char* key) {
    const platform::Value* v = dict.get(key);
    if (!v) return {};
    if (const Bytes* b = v->ifBytes()) return *b;
    if (const std::string* t = v->ifText()) return util().hexStringToBytes(*t);
    return {};
}

// High byte first: 300 is 0x012C and gives 01 2C. Two bytes hold a length up to 65535.
Bytes twoBytes(std::size_t n) {
    return Bytes{static_cast<std::uint8_t>((n >> 8) & 0xFF), static_cast<std::uint8_t>(n & 0xFF)};
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The rows below fill this struct by position. The five flags at the end are all bools, so
// swapping two of them, here or in a row, would still compile and silently change a reader's
// settings.
struct ProjectRow {
    int audioCallbackCode;
    double outputFrequency;
    double inputFrequency;
    double audioVolume;
    bool hideVolumePopup;
    bool commandHistory;
    bool audio;
    bool btClassic;
    bool btLE;
};

// The volumes are single-precision values widened to double, as the readers
// were tuned with them.
constexpr double kVol8505 = static_cast<double>(0.8505f);
// Widened from float this is about 0.800000012, so comparing it with the double literal 0.8 would
// find them unequal.
constexpr double kVol8 = static_cast<double>(0.8f);

// The rows are static constants, so the returned pointer stays valid and is not to be freed. Codes
// 0 to 13 all have a row, some of them shared (0, 6 and 9; 11 and 12); any other code gives null,
// which the caller must check.
const ProjectRow* projectRow(int code) {
    static const ProjectRow kAudio4000{4, 4000, 2000, kVol8505, true, false, true, false, false};
    static const ProjectRow k1{3, 11025, 7350, 1.0, true, false, true, false, false};
    static const ProjectRow k2{3, 3000, 4000, 1.0, true, false, true, false, false};
    static const ProjectRow k3{1, 3100, 2000, kVol8, true, false, true, false, false};
    static const ProjectRow k4{3, 3000, 4000, kVol8505, true, true, true, false, false};
    static const ProjectRow k5{6, 3150, 2000, kVol8505, true, true, true, true, false};
    static const ProjectRow k7{3, 11025, 7350, kVol8505, true, true, true, true, true};
    static const ProjectRow k8{4, 4009, 2000, kVol8505, true, false, true, false, false};
    // This is the one row that leaves the volume popup flag off. Like the row for 11 and 12, it
    // enables btLE and neither audio nor btClassic.
    static const ProjectRow k10{5, 3000, 4000, 1.0, false, true, false, false, true};
    static const ProjectRow k11{4, 4009, 2000, kVol8505, true, false, false, false, true};
    static const ProjectRow k13{4, 11025, 7350, kVol8505, true, false, true, true, true};
    switch (code) {
    case 0: case 6: case 9: return &kAudio4000;
    case 1: return &k1;
    case 2: return &k2;
    case 3: return &k3;
    case 4: return &k4;
    case 5: return &k5;
    case 7: return &k7;
    case 8: return &k8;
    case 10: return &k10;
    case 11: case 12: return &k11;
    case 13: return &k13;
    default: return nullptr;
    }
}

}  // namespace

// ------------------------------------------------------------- settings

#define CH3_GUARDED_FIELD(Type, getter, setter, field)          \
    Type CH3_CommandFormatBuilder::getter() const {            \
        std::lock_guard lock(mutex_);                          \
        return field;                                          \
    }                                                          \
    void CH3_CommandFormatBuilder::setter(Type v) {            \
        std::lock_guard lock(mutex_);                          \
        field = v;                                             \
    }

// Each getter copies its field while the lock is held, and each setter replaces one field. Two
// getter calls are two separate lockings, so a setter on another thread may run between them.
CH3_GUARDED_FIELD(int, DRProjectCode, setDRProjectCode, DRProjectCode_)
CH3_GUARDED_FIELD(int, audioCallbackCode, setAudioCallbackCode, audioCallbackCode_)
CH3_GUARDED_FIELD(double, outputFrequency, setOutputFrequency, outputFrequency_)
CH3_GUARDED_FIELD(double, inputFrequency, setInputFrequency, inputFrequency_)
CH3_GUARDED_FIELD(double, audioVolume, setAudioVolume, audioVolume_)
CH3_GUARDED_FIELD(bool, ishideSystemVolumePopupAndSaveCurrentVolume, setIshideSystemVolumePopupAndSaveCurrentVolume,
                  ishideSystemVolumePopupAndSaveCurrentVolume_)
CH3_GUARDED_FIELD(bool, isEnableCommandHistory, setIsEnableCommandHistory, isEnableCommandHistory_)
CH3_GUARDED_FIELD(bool, isEnableAudio, setIsEnableAudio, isEnableAudio_)
CH3_GUARDED_FIELD(bool, isEnableBTv2, setIsEnableBTv2, isEnableBTv2_)
CH3_GUARDED_FIELD(bool, isEnableBTv4, setIsEnableBTv4, isEnableBTv4_)
CH3_GUARDED_FIELD(int, subProtocolVersion, setSubProtocolVersion, subProtocolVersion_)

#undef CH3_GUARDED_FIELD

double CH3_CommandFormatBuilder::signalPlayingTime() const {
    std::lock_guard lock(mutex_);
    return signalPlayingTime_;
}

// Returns a copy made under the lock; a reference would let the caller read the string while the
// next frame replaces it.
std::string CH3_CommandFormatBuilder::Debug_SendHexString() const {
    std::lock_guard lock(mutex_);
    return Debug_SendHexString_;
}

// Call this after setDRProjectCode, which stores the code alone. The code is read and the whole
// row written under one lock, so no getter can run halfway through. With an unknown code the
// earlier settings stay, and the sub-protocol version and last playing time are not touched in
// either case.
void CH3_CommandFormatBuilder::setDefaultSettingByDRProjectCode() {
    std::lock_guard lock(mutex_);
    const ProjectRow* row = projectRow(DRProjectCode_);
    if (!row) return;
    audioCallbackCode_ = row->audioCallbackCode;
    outputFrequency_ = row->outputFrequency;
    inputFrequency_ = row->inputFrequency;
    audioVolume_ = row->audioVolume;
    ishideSystemVolumePopupAndSaveCurrentVolume_ = row->hideVolumePopup;
    isEnableCommandHistory_ = row->commandHistory;
    isEnableAudio_ = row->audio;
    isEnableBTv2_ = row->btClassic;
    isEnableBTv4_ = row->btLE;
}

// Each byte counts as 8 bits at outputFrequency_ bits a second: 40 bytes at 4000 give 320 / 4000 =
// 0.08 s. It takes the lock itself, so the caller must not hold it.
void CH3_CommandFormatBuilder::updataSignalPlayingTime(int byteCount) {
    std::lock_guard lock(mutex_);
    // Before a project row is applied there is no output rate; a frame then
    // has no playing time rather than an infinite one.
    signalPlayingTime_ = outputFrequency_ > 0 ? byteCount * 8.0 / outputFrequency_ : 0.0;
}

void CH3_CommandFormatBuilder::recordFrame(std::string debugText, std::size_t frameLength) {
    {
        // The inner block releases the mutex before updataSignalPlayingTime locks it again.
        // Without that scope the second lock on the same thread would deadlock.
        std::lock_guard lock(mutex_);
        Debug_SendHexString_ = std::move(debugText);
    }
    updataSignalPlayingTime(static_cast<int>(frameLength));
}

// ------------------------------------------------------------- legacy forms

Bytes CH3_CommandFormatBuilder::getWholeCommandData(std::uint8_t cmdID, bool isResend, const Bytes& data,
                                                    int isRequirePreamble, int isRequireDummy, int commandFormat,
                                                    const Dictionary* commandDataDict) {
    // The code is read once, and its lock is released before a frame builder runs and takes the
    // lock in recordFrame.
    switch (DRProjectCode()) {
    case 13:
        // Under code 13 only the Init command has a legacy form. The caller's commandFormat is
        // replaced by the Init format, which sets the 80 bit in the status byte.
        if (cmdID != kCmdID_InitP) return {};
        return getWholeCommandData_C05(cmdID, isResend, data, isRequirePreamble ? 32 : 0, isRequireDummy ? 1 : 0,
                                       kCommandFormat_InitP, commandDataDict);
    case 7:
        return getWholeCommandData_C05(cmdID, isResend, data, isRequirePreamble ? 16 : 0, isRequireDummy ? 1 : 0,
                                       commandFormat, commandDataDict);
    case 4:
        // Format 1 goes to the C04 form, which has no place for a resend mark. Other formats
        // always get 16 preamble bytes and one dummy byte here, whatever the two isRequire
        // arguments say.
        if (commandFormat == 1) return getWholeCommandData_C04(cmdID, false, data);
        return getWholeCommandData_C05(cmdID, isResend, data, 16, 1, commandFormat, commandDataDict);
    default:
        return {};
    }
}

Bytes CH3_CommandFormatBuilder::getWholeCommandData(std::uint8_t cmdID, bool isResend, const Bytes& data,
                                                    int isRequirePreamble, int isRequireDummy) {
    // Format 0 with no dictionary leaves the 80, 40 and 20 status bits clear, except under code
    // 13, which forces the Init format. Under code 4 it selects the C05 form.
    return getWholeCommandData(cmdID, isResend, data, isRequirePreamble, isRequireDummy, 0, nullptr);
}

Bytes CH3_CommandFormatBuilder::getWholeCommandData(std::uint8_t cmdID, bool isResend, const Bytes& data) {
    return getWholeCommandData(cmdID, isResend, data, 1, 1);
}

// The frame is 85 bytes longer than the data: 80 zeros, sync, command ID, length, CRC and the
// closing zero. Four data bytes therefore make 89.
Bytes CH3_CommandFormatBuilder::getWholeCommandData_C04(std::uint8_t cmdID, bool /*isResend*/, const Bytes& data) {
    Bytes frame(80, 0x00);
    frame.push_back(0x01);
    // The length has one byte in this form. For 1B and 21 it is FF whatever the data size, and the
    // CRC below covers that FF as sent.
    const std::uint8_t len = (cmdID == 0x1B || cmdID == 0x21) ? 0xFF : static_cast<std::uint8_t>(data.size() & 0xFF);
    Bytes checked{cmdID, len};
    append(checked, data);
    const std::uint8_t crc = CH3_FrameChecks::CalculateCrc8(checked);
    append(frame, checked);
    frame.push_back(crc);
    frame.push_back(0x00);

    const std::string debug = hex(Bytes(80, 0x00)) + "01" + "(" + hex1(cmdID) + ")(" + hex1(len) + ")(" + hex(data) +
                              ")(" + hex1(crc) + ")00";
    recordFrame(debug, frame.size());
    return frame;
}

Bytes CH3_CommandFormatBuilder::getWholeCommandData_C05(std::uint8_t cmdID, bool isResend, const Bytes& data,
                                                        int numOfPreamble, int numOfDummy, int commandFormat,
                                                        const Dictionary* commandDataDict) {
    // Start-up data goes out with no preamble, header or CRC, but is still recorded so that the
    // debug text and playing time describe it.
    if (cmdID == kCmdID_BTStartUp) {
        recordFrame("🔵CH3_Sent >>> " + hex(data), data.size());
        return data;
    }
    // Negative counts become 0 before the conversion; cast directly to size_t they would ask for
    // an enormous buffer.
    const std::size_t preamble = numOfPreamble > 0 ? static_cast<std::size_t>(numOfPreamble) : 0;
    const std::size_t dummy = numOfDummy > 0 ? static_cast<std::size_t>(numOfDummy) : 0;

    Bytes frame(preamble, 0x00);
    std::string fields;
    // The sync byte marks the end of a preamble, so a frame without one starts at the command ID.
    // The debug text takes the hex here, while the frame holds only the zeros and the sync.
    if (preamble > 0) {
        frame.push_back(0x01);
        fields += hex(frame) + "(Sync)";
    }
    Bytes checked{cmdID};
    fields += hex1(cmdID) + "(CmdID)";
    // An acknowledgement carries neither status nor length; its data follows the command ID
    // directly.
    if (cmdID != kCmdID_Ack) {
        // Status bits: 01 resend, 80 Init format, 40 channel encryption, 20 TLV payload. A resend
        // with both dictionary keys present gives 01 + 40 + 20 = 61. For the Init format the
        // dictionary is not looked at, so only 80 or 81 can result.
        std::uint8_t status = isResend ? 0x01 : 0x00;
        if (commandFormat == kCommandFormat_InitP) {
            status |= 0x80;
        } else if (commandDataDict) {
            // Presence of the key counts, whatever its value.
            if (commandDataDict->contains("isEnabledChannelEncryption")) status |= 0x40;
            if (commandDataDict->contains("isPayloadWithTlvData")) status |= 0x20;
        }
        const Bytes len = twoBytes(data.size());
        checked.push_back(status);
        append(checked, len);
        fields += hex1(status) + (isResend ? "(🔂Status)" : "(Status)") + hex(len) + "(Length)";
    }
    append(checked, data);
    // The CRC runs over the command ID, status, length and data. Preamble and sync are already in
    // the frame and the dummy bytes come later, so neither is covered.
    const std::uint8_t crc = CH3_FrameChecks::CalculateCrc8(checked);
    append(frame, checked);
    frame.push_back(crc);
    frame.insert(frame.end(), dummy, 0x00);
    fields += hex(data) + "(Data)" + hex1(crc) + "(Crc)" + hex(Bytes(dummy, 0x00));

    // The logged length is the whole frame. With 32 preamble zeros, one dummy byte and 2 data
    // bytes it is 32 + 1 + 1 + 1 + 2 + 2 + 1 + 1 = 41.
    recordFrame("🔵CH3_Sent >>> [len:" + std::to_string(frame.size()) + "]" + fields, frame.size());
    return frame;
}

// ------------------------------------------------------------- current protocol

Dictionary CH3_CommandFormatBuilder::getChannelData_C11(const Dictionary& commandDict) {
    // Only the inner packet is built here, so the stored debug text and playing time of the last
    // frame stay as they were.
    ChannelData built = buildChannelData_C11(commandDict);
    Dictionary out;
    out.set("channelData", std::move(built.channelData));
    out.set("commandDebugLog", std::move(built.commandDebugLog));
    out.set("sendRemarks", std::move(built.sendRemarks));
    return out;
}

// Without a text ID the packet simply starts at the status byte; getWholeCommandData_C11 calls
// this only when the ID text is not empty.
CH3_CommandFormatBuilder::ChannelData CH3_CommandFormatBuilder::buildChannelData_C11(const Dictionary& commandDict) {
    const platform::Value* idValue = commandDict.get("apiCommandID");
    const std::string* idText = idValue ? idValue->ifText() : nullptr;
    const Bytes cmd = idText ? util().hexStringToBytes(*idText) : Bytes();
    const auto status = static_cast<std::uint8_t>(number(commandDict, "cCommandStatus") & 0xFF);
    // Command data held as bytes is read where it lies; hex text is converted.
    const platform::Value* dataValue = commandDict.get("apiCommandData");
    const Bytes* held = dataValue ? dataValue->ifBytes() : nullptr;
    const Bytes converted = held ? Bytes() : bytes(commandDict, "apiCommandData");
    // The reference points either into the caller's record or at the local copy, so large byte
    // data is not copied; the record must stay unchanged while this runs.
    const Bytes& data = held ? *held : converted;
    const std::uint8_t len[2] = {static_cast<std::uint8_t>((data.size() >> 8) & 0xFF),
                                 static_cast<std::uint8_t>(data.size() & 0xFF)};

    ChannelData out;
    Bytes plain;
    plain.reserve(cmd.size() + 1 + 2 + data.size() + 1);
    append(plain, cmd);
    plain.push_back(status);
    plain.insert(plain.end(), len, len + 2);
    append(plain, data);
    // The CRC is added before padding and encryption, so for an encrypted command it can be
    // checked only after decrypting.
    const std::uint8_t crc = CH3_FrameChecks::CalculateCrc8(plain);
    plain.push_back(crc);

    std::string& debug = out.commandDebugLog;
    // Two hex digits per byte, and the five labels add 34 characters, which fits the 40 set aside.
    // The text is made from the plain fields, so it stays readable for an encrypted command.
    debug.reserve(2 * plain.size() + 40);
    platform::appendHex(debug, cmd);
    debug += "(CmdID)";
    platform::appendHex(debug, &status, 1);
    debug += "(Status)";
    platform::appendHex(debug, len, 2);
    debug += "(Length)";
    platform::appendHex(debug, data);
    debug += "(Data)";
    platform::appendHex(debug, &crc, 1);
    debug += "(CRC)";

    if (flag(&commandDict, "isEnabledChannelEncryption")) {
        // Padding has to come before the cipher, since DES works on whole 8-byte blocks.
        out.channelData = util().appendPKCS7PaddingWithData(plain);
        const Bytes key = util().hexStringToBytes(text(commandDict, "sessionToken"));
        if (!key.empty()) {
            // Empty when the cipher refuses the token (shorter than 8 bytes).
            out.channelData = util().encrypt_DES(out.channelData, key, true);
            if (!out.channelData.empty()) out.sendRemarks = "🔐";
        }
    } else {
        out.channelData = std::move(plain);
    }
    return out;
}

// Chooses among four forms in this order: the Init frame, a raw block of a long command, a
// complete command, and a bare channel acknowledgement. The project code is not consulted.
Bytes CH3_CommandFormatBuilder::getWholeCommandData_C11(const Dictionary& commandDict) {
    const platform::Value* idValue = commandDict.get("apiCommandID");
    const std::string* idText = idValue ? idValue->ifText() : nullptr;
    const bool hasID = idText && !idText->empty();
    const bool resend = flag(&commandDict, "isResend");
    const bool audio = flag(&commandDict, "isAudioCommand");
    // The ID is compared as text. Init keeps its one dummy byte without audio too, while the
    // 32-byte preamble is for audio only.
    if (hasID && *idText == "50") {
        return getWholeCommandData_C05(kCmdID_InitP, resend, bytes(commandDict, "apiCommandData"), audio ? 32 : 0, 1,
                                       kCommandFormat_InitP, &commandDict);
    }

    const bool encrypted = flag(&commandDict, "isEnabledChannelEncryption");
    const auto channelStatus = static_cast<int>(number(commandDict, "intChannelStatus") & 0x07);
    const long long maxBlock = number(commandDict, "maxBlockIndex");
    const long long currentBlock = number(commandDict, "currentBlockIndex");
    // Bit 80 marks encryption, bit 40 a resend, and the low three bits hold the channel status: an
    // encrypted resend with status 2 gives C2.
    const auto status = static_cast<std::uint8_t>((encrypted ? 0x80 : 0) | (resend ? 0x40 : 0) | channelStatus);
    // The highest block index sits in the upper four bits and the current one in the lower four,
    // so block 1 of 3 gives 31. Each index has room for 0 to 15.
    const auto block = static_cast<std::uint8_t>(((maxBlock & 0x0F) << 4) | (currentBlock & 0x0F));

    // A block of a long command goes as it is; its data is read where it
    // lies when held as bytes.
    const platform::Value* dataValue = commandDict.get("apiCommandData");
    const Bytes* heldData = dataValue ? dataValue->ifBytes() : nullptr;
    const Bytes convertedData = heldData ? Bytes() : bytes(commandDict, "apiCommandData");
    const Bytes& data = heldData ? *heldData : convertedData;

    ChannelData built;
    std::string remark;
    // This test comes before the ID test, so a block gets no command ID, inner CRC or encryption
    // of its own even when the record names a command. With no data the record falls through to
    // the other two cases.
    if (maxBlock >= 1 && !data.empty()) {
        built.channelData = data;
        platform::appendHex(built.commandDebugLog, data);
        built.commandDebugLog += "(block " + std::to_string(currentBlock) + ")";
        remark = "BLOCK";
    } else if (hasID) {
        built = buildChannelData_C11(commandDict);
        // A command whose channel data could not be built (its encryption was
        // refused) must not go out looking like a channel acknowledgement.
        if (built.channelData.empty()) return {};
        remark = built.sendRemarks;
    } else {
        // With no ID the channel data stays empty. Without audio the frame is then 5 bytes:
        // status, block, a zero length and the CRC.
        remark = channelStatus == 0 ? "Ch.ACK" : "🚧 Ch.NAck";
    }
    const Bytes& channelData = built.channelData;
    const std::string& channelText = built.commandDebugLog;

    const std::size_t size = channelData.size();
    // The length counts the channel data as sent, so padding and encryption are already included.
    const std::uint8_t len[2] = {static_cast<std::uint8_t>((size >> 8) & 0xFF), static_cast<std::uint8_t>(size & 0xFF)};
    Bytes frame;
    frame.reserve((audio ? 33 : 0) + 1 + 4 + size + 1 + (audio ? 1 : 0));
    std::string fields;
    std::uint8_t vol = 0;
    if (audio) {
        frame.assign(32, 0x00);
        frame.push_back(0x01);
        // The volume byte stands between the sync and the header, and exists only in audio frames.
        vol = CH3_UtilityController::getVolumeByteByIPhoneModelNumber();
        frame.push_back(vol);
    }
    // The CRC covers the volume byte (audio), the header, the length and the data.
    const std::size_t checkedFrom = frame.size() - (audio ? 1 : 0);
    frame.push_back(status);
    frame.push_back(block);
    frame.insert(frame.end(), len, len + 2);
    append(frame, channelData);
    const std::uint8_t crc = CH3_getCRC8_CCITT(frame.data() + checkedFrom, static_cast<int>(frame.size() - checkedFrom));
    frame.push_back(crc);
    // The closing zero is added after the CRC is computed, so it is not covered.
    if (audio) frame.push_back(0x00);

    fields.reserve(channelText.size() + 64);
    // The text starts at the sync byte and omits the 32 preamble zeros, although the length logged
    // further down counts them.
    if (audio) {
        fields += "01";
        platform::appendHex(fields, &vol, 1);
        fields += vol == 0x10 ? "(Vol_7k)" : "(Vol_4k)";
    }
    char header[32];
    std::snprintf(header, sizeof header, "[%02X%02X(Header)]", status, block);
    fields += header;
    platform::appendHex(fields, len, 2);
    fields += "(Length)[";
    fields += channelText;
    fields += ']';
    platform::appendHex(fields, &crc, 1);
    fields += "(CRC)";
    if (audio) fields += "00";

    std::string debug;
    debug.reserve(fields.size() + remark.size() + 96);
    debug += "🔵CH3_Sent";
    if (!remark.empty()) {
        debug += '[';
        debug += remark;
        debug += ']';
    }
    debug += " >>> [len:";
    debug += std::to_string(frame.size());
    debug += "]:";
    // Full text is the default when the record has no such key. A frame without channel data is
    // always described in full, as the short form would have nothing to show.
    if (flag(&commandDict, "kEmvDevice3_currDeviceInfoDictionary_IsLogChannelCommand", true) || channelData.empty()) {
        debug += fields;
        debug += " (Ch.Status: ";
        debug += util().getChannelStatusDesc(channelStatus);
        debug += ") [B: ";
    } else {
        debug += channelText;
        debug += " [B ";
    }
    debug += std::to_string(currentBlock);
    debug += '/';
    debug += std::to_string(maxBlock);
    debug += ']';
    // Reached only for a finished frame; after a refused encryption the text and time of the
    // earlier frame remain.
    recordFrame(std::move(debug), frame.size());
    return frame;
}

}  // namespace trovix
