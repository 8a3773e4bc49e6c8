// What the gateway SDK needs to talk to the gateway for one terminal: its
// credentials, CoreCurrency number, terminal type ("CHP" or "INTERNET"), the
// authentication token, the gateway's base URL, the token requirements, the
// integration token from the host's configuration file, the offline switch
// and the mode (0 live or a custom URL, 1 test, 2 development). The gateway
// terminal is a CoreTerminal; the REST connector reads these fields for
// every request and builds its paths on getTerminalURL.
//
// `secret`, `token` and `isvToken` are secrets: they are not in the class's
// property table (so no dump by property name shows them) and are never
// written to a log line, an export or an error text.
//
// Fields are set on the caller's thread during configuration and read on
// the gateway worker; each accessor runs under the object's lock.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

#include <string>

namespace trovix {

class CoreTerminal : public CorePropertyObject {
public:
    CoreTerminal() = default;
    // initWithTerminalId:secret:currency:terminalType:token:
    CoreTerminal(Text terminalId, Text secret, int currency, Text terminalType, Text token);
    // initWithTerminalId:secret:currency:terminalType: (no token)
    CoreTerminal(Text terminalId, Text secret, int currency, Text terminalType);
    // initWithTerminalId:secret:terminalType: (currency 0, no token)
    CoreTerminal(Text terminalId, Text secret, Text terminalType);

    // The base URL as it is (no check for a trailing "/"), followed by the
    // path: "/terminal/" (the base of every operation path),
    // "/authentication", "/qsapi/3.8/" and "/rsapi/3.8/". An unset URL counts
    // as an empty text.
    std::string getTerminalURL() const;
    std::string getAuthorizationURL() const;
    std::string getDrosselSaleUrl() const;
    std::string getDrosselReportingUrl() const;

    CORE_PROPERTY(Text, terminalId, setTerminalId)
    CORE_PROPERTY(Text, secret, setSecret)
    CORE_PROPERTY(int, currency, setCurrency)
    CORE_PROPERTY(Text, terminalType, setTerminalType)
    CORE_PROPERTY(Text, token, setToken)
    CORE_PROPERTY(Text, url, setUrl)
    CORE_PROPERTY(BooleanNumber, requiresTokenForRefunds, setRequiresTokenForRefunds)
    CORE_PROPERTY(BooleanNumber, requiresTokenForReporting, setRequiresTokenForReporting)
    CORE_PROPERTY(BooleanNumber, requiresTokenForTerminalUpdate, setRequiresTokenForTerminalUpdate)
    CORE_PROPERTY(Text, isvToken, setIsvToken)
    CORE_PROPERTY(bool, offlineSdkMode, setOfflineSdkMode)
    int getMode() const { return readGuarded(mode_); }
    void setMode(int mode) { writeGuarded(mode_, mode); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::string urlWithPath(const char* path) const;

    Text terminalId_{};
    Text secret_{};
    int currency_{};
    Text terminalType_{};
    Text token_{};
    Text url_{};
    BooleanNumber requiresTokenForRefunds_{};
    BooleanNumber requiresTokenForReporting_{};
    BooleanNumber requiresTokenForTerminalUpdate_{};
    Text isvToken_{};
    bool offlineSdkMode_{};
    int mode_{};
};

}  // namespace trovix
