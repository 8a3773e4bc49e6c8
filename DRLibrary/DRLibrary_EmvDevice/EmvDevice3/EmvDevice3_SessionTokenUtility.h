// EmvDevice3_SessionTokenUtility: the single holder of the host-to-reader
// session. The app hands the driver a vendor token (an 8-byte secret shared
// with the reader firmware); the reader answers Init with its session mode
// (DF8303) and a random number enciphered under a key made from the vendor
// token, followed by a key check value (DF826F). This class checks that
// answer, derives the session token from the random number, and deciphers
// and enciphers command data under the token. Neither side ever sends the
// vendor token or the session token.
//
// Session states, read from `sessionTokenDict`: none; requested (vendor token
// and mode "00" stored); established (a session token is stored).
//
// One process-wide instance (`sharedInstance`), living until the process
// ends. The app thread and the decoding thread both touch the session data,
// so it is guarded by the protocol's recursive lock (EmvDevice3_CmdTempData).
// The delayed error report is scheduled on, and cancelled from, the queue of
// the thread that handled the answer. The vendor token, the random number and
// the session token never reach a log line.
#pragma once

#include "Platform/Dispatch/NamedTaskTable.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>

namespace trovix {

class EmvDevice3_SessionTokenUtility {
public:
    static constexpr const char* kVendorTokenKey = "kEmvDevice3_SessionToken_VendorTokenHexString";
    static constexpr const char* kModeKey = "kEmvDevice3_SessionToken_ModeHexString";
    static constexpr const char* kSessionTokenKey = "kEmvDevice3_SessionToken_SessionTokenHexString";
    // The reader's session mode and its enciphered random number with check value.
    static constexpr const char* kTagSessionMode = "DF8303";
    static constexpr const char* kTagEncRandomNumberAndKcv = "DF826F";
    // Delay of the "mode not supported" report.
    static constexpr double kSessionErrorDelaySeconds = 1.2;

    static EmvDevice3_SessionTokenUtility& sharedInstance();
    EmvDevice3_SessionTokenUtility(const EmvDevice3_SessionTokenUtility&) = delete;
    EmvDevice3_SessionTokenUtility& operator=(const EmvDevice3_SessionTokenUtility&) = delete;

    // The caller name only names the caller for diagnostics.
    std::string getCurrentVendorToken(const std::string& callFrom) const;
    std::string getCurrentSessionMode(const std::string& callFrom) const;
    // The session token hex text; empty when none.
    std::string getCurrentSessionToken(const std::string& callFrom) const;
    platform::Bytes getCurrentSessionTokenData(const std::string& callFrom) const;
    void setCurrentVendorToken(const std::string& token, const std::string& callFrom);
    void setCurrentSessionMode(const std::string& mode, const std::string& callFrom);
    void setCurrentSessionToken(const std::string& token, const std::string& callFrom);
    void setSessionTokenTempData(const std::string& key, const std::string& value, const std::string& callFrom);
    std::string getSessionTokenTempData(const std::string& key, const std::string& callFrom) const;
    void removeSessionTokenTempData(const std::string& key, const std::string& callFrom);
    // Back to state none.
    void clearSessionTokenData(const std::string& callFrom);
    bool isSessionInitialized() const;

    // The reader's Init answer (tag -> value hex), while a vendor token is
    // stored: a SessionTokenResultDict {EnumValue1, StringData1, "errorMessage"}
    // with an empty message on success (the token is then stored), or nothing
    // when the error (245) is reported 1.2 s later.
    std::optional<platform::Dictionary> handleSessionTokenTlvDict_AllCmdFormat(const platform::Dictionary& tlvDict);
    // {"sessionToken" (on success), StringData1 and "errorMessage"}.
    platform::Dictionary getSessionTokenDict(const std::string& mode, const std::string& encRandomNumberAndKcv,
                                             const std::string& vendorToken) const;
    // Hands the waiting session error to the protocol controller.
    void triggerCallback_onSessionError();

    // A received current-protocol payload deciphered (DES-CBC, zero vector,
    // under the session token) with its PKCS#7 padding removed; nothing when
    // there is no token, the data is not whole blocks or any pad byte is wrong.
    std::optional<platform::Bytes> getDecryptCommandData_EmvDevice(const platform::Bytes& data) const;
    // Legacy body: CRC-8 appended, PKCS#7-padded, DES-CBC enciphered.
    platform::Bytes getEncryptedCommandData_OldFormat(const platform::Bytes& body) const;
    // Legacy received body: nothing when not enciphered (acknowledgement F1 or
    // status bit 0x40 clear); else {EnumValue1, StringData1, "errorMessage",
    // "commandDataString"} with an empty message on success.
    std::optional<platform::Dictionary> getDecryptCommandDict_OldFormat(std::uint8_t cCommand, std::uint8_t cStatusByte,
                                                                         const std::string& commandDataString) const;

    // Strict PKCS#7 removal for 8-byte blocks: every pad byte must hold the
    // pad count (1 to 8); nothing otherwise.
    static std::optional<platform::Bytes> removePkcs7Padding(const platform::Bytes& data);

    static const platform::NamedTaskTable<EmvDevice3_SessionTokenUtility>& namedTasks();

private:
    EmvDevice3_SessionTokenUtility() = default;
    void debug(const std::string& line) const;

    platform::Dictionary sessionTokenDict_;
    platform::Dictionary tempSessionErrorDict_;
};

}  // namespace trovix
