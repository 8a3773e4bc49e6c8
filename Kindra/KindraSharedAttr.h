// Public text constants for the host app: the user-default keys and
// notification names the bridge and its reader manager use, and the
// platform's merchant base URLs for testing and production (build settings,
// KINDRA_HOST_URL_TEST and KINDRA_HOST_URL_PROD). The library's own code uses
// the same texts directly. Any thread.
#pragma once

#include <string>

namespace kindra {

class KindraSharedAttr {
public:
    // User-default key of the reader serial number; the bridge's set-up reads it.
    static constexpr const char* cardReaderSerialNumberKey = "cardReaderSerialNumber";
    static constexpr const char* cardReaderStateKey = "cardReaderState";
    static constexpr const char* cardReaderTerminalIDKey = "cardReaderTerminalID";
    static constexpr const char* cardReaderTerminalPwdKey = "cardReaderTerminalPwd";
    // User-default flag written by the reader manager.
    static constexpr const char* cardReaderAvailableKey = "cardReaderAvailable";
    static constexpr const char* cardReaderDisconnectNotice = "com.Ulvane.RDRDisconnect.Notification";
    static constexpr const char* cardReaderDeviceReadyNotice = "com.Ulvane.RDRDeviceReady.Notification";

    // The merchant base URLs (their paths end in "/merchant").
    static const std::string& cardReaderHostURLTEST();
    static const std::string& cardReaderHostURLPROD();
};

}  // namespace kindra
