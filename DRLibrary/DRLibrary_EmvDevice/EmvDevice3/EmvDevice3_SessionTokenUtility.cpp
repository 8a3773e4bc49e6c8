/*
 * Derives a session token from the reader's handshake reply, keeps it, and uses it to encrypt and
 * decrypt command bodies. The vendor token and session mode must be stored first, because
 * handleSessionTokenTlvDict_AllCmdFormat compares the mode and checks the reply against the vendor
 * token before it saves a session token. Until one is stored, getDecryptCommandDict_OldFormat
 * answers encrypted bodies with an error record. The stored texts share one dictionary, guarded by
 * the mutex of EmvDevice3_CmdTempData. A missing or different reader mode is reported later by a
 * delayed task instead of being returned.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_DES_SC.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_TripleDES_SC.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CmdTempData.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionSettings.h"
#include "Platform/Dispatch/Scheduler.h"

#include <cctype>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// The same text also goes under the wrapper's string key. An empty message is what marks success
// in the records built here.
constexpr const char* kErrorMessage = "errorMessage";

// The lock belongs to EmvDevice3_CmdTempData and is recursive, so a thread that already holds it
// can still call the accessors here.
std::recursive_mutex& sessionMutex() { return EmvDevice3_CmdTempData::sharedInstance().mutex(); }

bool isHexOfLength(const std::string& text, std::size_t digits) {
    if (text.size() != digits) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// X followed by X XOR the key mask: a double-length triple-DES key (K1 K2 K1).
Bytes handshakeKey(const Bytes& x) {
    Bytes key = x;
    const Bytes mask = EmvDevice3_SessionSettings::keyMask();
    // The loop runs over x while key grows, so eight bytes become sixteen: byte 12 under mask byte
    // 0F adds 1D. An x of another length gives a key of another length, which is why the caller
    // checks the size of the decrypted random number.
    for (std::size_t i = 0; i < x.size() && i < mask.size(); ++i) key.push_back(x[i] ^ mask[i]);
    return key;
}

Bytes xorBytes(const Bytes& a, const Bytes& b) {
    Bytes out(a.size());
    // The result has the length of a; where b is shorter, the bytes of a pass through unchanged.
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] ^ (i < b.size() ? b[i] : 0);
    return out;
}

Dictionary resultRecord(int number, const std::string& message) {
    return Dictionary{{kEmvDevice3_Wrapper_EnumValue1, number},
                      {kEmvDevice3_Wrapper_StringData1, message},
                      {kErrorMessage, message}};
}

// Delayed work goes to the queue the caller is running on, and to the main queue when the calling
// thread has none.
std::shared_ptr<platform::TaskQueue> currentQueueOrMain() {
    auto scheduler = platform::Scheduler::current();
    auto queue = scheduler->currentQueue();
    if (queue) return queue;
    // The main queue is owned by its scheduler; share its lifetime.
    return std::shared_ptr<platform::TaskQueue>(scheduler, &scheduler->mainQueue());
}

}  // namespace

EmvDevice3_SessionTokenUtility& EmvDevice3_SessionTokenUtility::sharedInstance() {
    static EmvDevice3_SessionTokenUtility* instance = new EmvDevice3_SessionTokenUtility();  // never released
    return *instance;
}

// Delayed tasks are found by name, so the text here must match the one used to post and to cancel
// the task.
const platform::NamedTaskTable<EmvDevice3_SessionTokenUtility>& EmvDevice3_SessionTokenUtility::namedTasks() {
    static const platform::NamedTaskTable<EmvDevice3_SessionTokenUtility> table{
        {"triggerCallback_onSessionError", &EmvDevice3_SessionTokenUtility::triggerCallback_onSessionError},
    };
    return table;
}

void EmvDevice3_SessionTokenUtility::debug(const std::string& line) const {
    EmvDevice3_MainController::printDebugMessage(line);
}

// ---------------------------------------------------------------- stored data

std::string EmvDevice3_SessionTokenUtility::getSessionTokenTempData(const std::string& key, const std::string&) const {
    std::lock_guard lock(sessionMutex());
    return sessionTokenDict_.textOr(key);
}

void EmvDevice3_SessionTokenUtility::setSessionTokenTempData(const std::string& key, const std::string& value,
                                                             const std::string&) {
    std::lock_guard lock(sessionMutex());
    sessionTokenDict_.set(key, value);
}

void EmvDevice3_SessionTokenUtility::removeSessionTokenTempData(const std::string& key, const std::string&) {
    std::lock_guard lock(sessionMutex());
    sessionTokenDict_.remove(key);
}

std::string EmvDevice3_SessionTokenUtility::getCurrentVendorToken(const std::string& callFrom) const {
    return getSessionTokenTempData(kVendorTokenKey, callFrom);
}
std::string EmvDevice3_SessionTokenUtility::getCurrentSessionMode(const std::string& callFrom) const {
    return getSessionTokenTempData(kModeKey, callFrom);
}
std::string EmvDevice3_SessionTokenUtility::getCurrentSessionToken(const std::string& callFrom) const {
    return getSessionTokenTempData(kSessionTokenKey, callFrom);
}
// The token is stored as hex text; 16 digits give the 8-byte key used for commands.
Bytes EmvDevice3_SessionTokenUtility::getCurrentSessionTokenData(const std::string& callFrom) const {
    return platform::bytesFromHex(getCurrentSessionToken(callFrom));
}
void EmvDevice3_SessionTokenUtility::setCurrentVendorToken(const std::string& token, const std::string& callFrom) {
    setSessionTokenTempData(kVendorTokenKey, token, callFrom);
}
void EmvDevice3_SessionTokenUtility::setCurrentSessionMode(const std::string& mode, const std::string& callFrom) {
    setSessionTokenTempData(kModeKey, mode, callFrom);
}
void EmvDevice3_SessionTokenUtility::setCurrentSessionToken(const std::string& token, const std::string& callFrom) {
    setSessionTokenTempData(kSessionTokenKey, token, callFrom);
}

void EmvDevice3_SessionTokenUtility::clearSessionTokenData(const std::string&) {
    // This drops the vendor token and session mode along with the session token, so both must be
    // set again before the next handshake.
    std::lock_guard lock(sessionMutex());
    sessionTokenDict_.clear();
}

bool EmvDevice3_SessionTokenUtility::isSessionInitialized() const {
    return !getCurrentSessionToken("isSessionInitialized").empty();
}

// ---------------------------------------------------------------- handshake

Dictionary EmvDevice3_SessionTokenUtility::getSessionTokenDict(const std::string&, const std::string& encRandomNumberAndKcv,
                                                               const std::string& vendorToken) const {
    auto failure = [](const std::string& message) {
        return Dictionary{{kEmvDevice3_Wrapper_StringData1, message}, {kErrorMessage, message}};
    };
    // The 22 digits are 11 bytes: eight of encrypted random number and three of check value.
    // Malformed input answers S02, while a reply that does not match the vendor token answers S01.
    if (!isHexOfLength(encRandomNumberAndKcv, 22) || !isHexOfLength(vendorToken, 16))
        return failure("Invalid vendorToken (S02)");
    const Bytes field = platform::bytesFromHex(encRandomNumberAndKcv);
    const Bytes encRandom(field.begin(), field.begin() + 8);
    const Bytes kcv(field.begin() + 8, field.end());
    const Bytes vendorKey = handshakeKey(platform::bytesFromHex(vendorToken));

    const Bytes random = CH3_Encryption_TripleDES_SC::decrypt(encRandom, vendorKey);
    // The decrypted random number serves as a key in its turn. Encrypting the check block with it
    // must reproduce the reader's check value, which shows that both sides hold the same vendor
    // token.
    const Bytes check = CH3_Encryption_TripleDES_SC::encrypt(EmvDevice3_SessionSettings::checkBlock(),
                                                             handshakeKey(random));
    // The size tests must stay in front of the comparison, which reads three bytes from check.
    if (random.size() != 8 || check.size() < 3 || !std::equal(kcv.begin(), kcv.end(), check.begin()))
        return failure("Invalid vendorToken (S01)");
    // The token is never sent in the reply: it is the random number XOR the token mask, encrypted
    // under the vendor key, so both sides can work it out alone.
    const Bytes token =
        CH3_Encryption_TripleDES_SC::encrypt(xorBytes(random, EmvDevice3_SessionSettings::tokenMask()), vendorKey);
    if (token.size() != 8) return failure("Invalid vendorToken (S01)");
    return Dictionary{{"sessionToken", platform::hexFromBytes(token)},
                      {kEmvDevice3_Wrapper_StringData1, ""},
                      {kErrorMessage, ""}};
}

std::optional<Dictionary> EmvDevice3_SessionTokenUtility::handleSessionTokenTlvDict_AllCmdFormat(
    const Dictionary& tlvDict) {
    const std::string vendorToken = getCurrentVendorToken("handleSessionTokenTlvDict_AllCmdFormat");
    const std::string mode = getCurrentSessionMode("handleSessionTokenTlvDict_AllCmdFormat");
    const std::string readerMode = tlvDict.textOr(kTagSessionMode);
    const std::string encData = tlvDict.textOr(kTagEncRandomNumberAndKcv);

    // This number also stands in the record of a successful handshake. Callers have to look at the
    // message, which is empty only on success.
    int number = EmvDevice3_GlobalEnum_SessionError_InvalidOrMissingSession;
    std::string message;
    // The tests go from the general to the particular: no mode from the reader, a different mode,
    // no encrypted data, and only then the derivation. The first that fails decides number and
    // message.
    if (readerMode.empty()) {
        debug("⚠️ Session Error - Firmware do not support session mode");
        number = EmvDevice3_GlobalEnum_SessionError_NotSupported;
        message = "Firmware do not support session mode.";
    } else {
        debug("sessionTokenMode_API: " + mode);
        debug("sessionTokenMode_FW: " + readerMode);
        if (readerMode != mode) {
            debug("⚠️ Session Error - Session mode not match");
            number = EmvDevice3_GlobalEnum_SessionError_NotSupported;
            message = "Session token mode do not match with current firmware.";
        } else if (encData.empty()) {
            debug("⚠️ Session Error - Missing tagID_encData");
            message = "Invalid session (S03).";
        } else {
            const Dictionary derived = getSessionTokenDict(mode, encData, vendorToken);
            message = derived.textOr(kErrorMessage);
            if (message.empty()) {
                // The token is saved only after the check value has matched; a failed derivation
                // leaves the stored one as it was.
                setCurrentSessionToken(derived.textOr("sessionToken"), "handleSessionTokenTlvDict_AllCmdFormat");
            } else {
                debug("⚠️ Session Error - Failed to decrypt randomNumber");
                number = EmvDevice3_GlobalEnum_SessionError_InvalidVendorToken;
            }
        }
    }

    auto queue = currentQueueOrMain();
    // An error report still waiting from an earlier handshake is withdrawn first, whatever this
    // one gives, so an outdated failure is not announced after a newer result.
    queue->cancelDelayedTask(this, "triggerCallback_onSessionError");
    Dictionary record = resultRecord(number, message);
    if (number == EmvDevice3_GlobalEnum_SessionError_NotSupported) {
        {
            std::lock_guard lock(sessionMutex());
            // The record must be in place before the task is posted, because the task takes no
            // argument and reads it from here when it runs.
            tempSessionErrorDict_ = record;
        }
        queue->postNamedAfter(platform::durationFromSeconds(kSessionErrorDelaySeconds), *this,
                              "triggerCallback_onSessionError");
        // No value means that the error will arrive through the session error callback, so the
        // caller has nothing to report itself.
        return std::nullopt;
    }
    return record;
}

void EmvDevice3_SessionTokenUtility::triggerCallback_onSessionError() {
    Dictionary record;
    {
        std::lock_guard lock(sessionMutex());
        // The record is copied under the lock and passed on after its release, so this method does
        // not hold the mutex while the callback runs.
        record = tempSessionErrorDict_;
    }
    EmvDevice3_MainController::sharedController()->triggerCallback_onSessionError(record);
}

// ---------------------------------------------------------------- session data

std::optional<Bytes> EmvDevice3_SessionTokenUtility::removePkcs7Padding(const Bytes& data) {
    // Padded data is never empty and fills whole 8-byte blocks, so other sizes are refused before
    // the last byte is read.
    if (data.empty() || data.size() % 8 != 0) return std::nullopt;
    const std::uint8_t count = data.back();
    // The last byte tells how many bytes to remove, and each of them must hold that same count. A
    // block ending in 03 03 03 leaves five bytes; a block of eight 08 leaves an empty result,
    // which is not the same as no result.
    if (count < 1 || count > 8) return std::nullopt;
    for (std::size_t i = data.size() - count; i < data.size(); ++i)
        if (data[i] != count) return std::nullopt;
    return Bytes(data.begin(), data.end() - count);
}

std::optional<Bytes> EmvDevice3_SessionTokenUtility::getDecryptCommandData_EmvDevice(const Bytes& data) const {
    const Bytes key = getCurrentSessionTokenData("getDecryptCommandData_EmvDevice");
    // A missing token gives an empty key and stops here, as does data that is not made of whole
    // blocks.
    if (key.size() < 8 || data.empty() || data.size() % 8 != 0) return std::nullopt;
    const Bytes plain = CH3_Encryption_DES_SC::decrypt_CBC(data, key);
    // Output of another length than the input is taken as a failed decryption.
    if (plain.size() != data.size()) return std::nullopt;
    return removePkcs7Padding(plain);
}

Bytes EmvDevice3_SessionTokenUtility::getEncryptedCommandData_OldFormat(const Bytes& body) const {
    Bytes data = body;
    // The checksum covers the bare body and is added before the padding, so the receiving side
    // removes the padding first and then checks the last byte. A 5-byte body grows to 6 with the
    // checksum and to 8 with two padding bytes of 02.
    data.push_back(CH3_FrameChecks::CalculateCrc8(body));
    data = CH3_UtilityController::sharedController().appendPKCS7PaddingWithData(data);
    return CH3_Encryption_DES_SC::encrypt_CBC(data, getCurrentSessionTokenData("getEncryptedCommandData_OldFormat"));
}

std::optional<Dictionary> EmvDevice3_SessionTokenUtility::getDecryptCommandDict_OldFormat(
    std::uint8_t cCommand, std::uint8_t cStatusByte, const std::string& commandDataString) const {
    // No value means that the body is not encrypted, not that something failed. Command F1 is
    // exempt, and other commands count as encrypted only with bit 40 set in the status byte: 41
    // goes on, 81 returns here.
    if (cCommand == 0xF1 || (cStatusByte & 0x40) == 0) return std::nullopt;
    auto failure = [](int number, const std::string& message) {
        Dictionary d = resultRecord(number, message);
        // Failures carry an empty body, so callers find the key in each record this method
        // returns.
        d.set("commandDataString", "");
        return d;
    };
    // Testing for a token first gives a missing session its own error number; otherwise it would
    // look like a body that failed to decrypt.
    if (!isSessionInitialized())
        return failure(EmvDevice3_GlobalEnum_SessionError_InvalidSession, "SessionNotInitialized (W03)");
    // A body that does not decipher to whole, well-padded blocks fails like a
    // wrong CRC: nothing of it can be trusted.
    const auto plain = getDecryptCommandData_EmvDevice(platform::bytesFromHex(commandDataString));
    if (!plain) return failure(EmvDevice3_GlobalEnum_SessionError_InvalidOrMissingSession, "Invalid session (W01)");
    // A body of padding alone decrypts to nothing. It has to be caught before the lines below take
    // the last byte as the checksum.
    if (plain->empty())
        return failure(EmvDevice3_GlobalEnum_SessionError_InvalidOrMissingSession, "Invalid session (W02)");
    const Bytes body(plain->begin(), plain->end() - 1);
    if (CH3_FrameChecks::CalculateCrc8(body) != plain->back())
        return failure(EmvDevice3_GlobalEnum_SessionError_InvalidOrMissingSession, "Invalid session (W01)");
    // As in the handshake, the number is the same as for a failure, and the empty message marks
    // success.
    Dictionary ok = resultRecord(EmvDevice3_GlobalEnum_SessionError_InvalidOrMissingSession, "");
    ok.set("commandDataString", platform::hexFromBytes(body));
    return ok;
}

}  // namespace trovix
