/*
 * Holds one terminal's connection details and derives the gateway addresses from them. The two
 * shorter constructors delegate to the five-argument one, and none of them takes the base URL,
 * which has to be set afterwards. The four address getters share urlWithPath, which reads the URL
 * anew on each call, so a later setUrl takes effect on the next address. The property table
 * exposes the non-secret fields by name.
 */
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

CoreTerminal::CoreTerminal(Text terminalId, Text secret, int currency, Text terminalType, Text token)
    : terminalId_(std::move(terminalId)),
      secret_(std::move(secret)),
      currency_(currency),
      terminalType_(std::move(terminalType)),
      token_(std::move(token)) {}

CoreTerminal::CoreTerminal(Text terminalId, Text secret, int currency, Text terminalType)
    : CoreTerminal(std::move(terminalId), std::move(secret), currency, std::move(terminalType), std::nullopt) {}

// Currency stays 0 until setCurrency is called.
CoreTerminal::CoreTerminal(Text terminalId, Text secret, Text terminalType)
    : CoreTerminal(std::move(terminalId), std::move(secret), 0, std::move(terminalType), std::nullopt) {}

// Goes through the url accessor, so the read is guarded by the object's lock. With no URL set,
// getTerminalURL answers just "/terminal/", so a non-empty result does not prove that a URL was
// configured.
std::string CoreTerminal::urlWithPath(const char* path) const { return url().value_or(std::string()) + path; }

std::string CoreTerminal::getTerminalURL() const { return urlWithPath("/terminal/"); }
std::string CoreTerminal::getAuthorizationURL() const { return urlWithPath("/authentication"); }
std::string CoreTerminal::getDrosselSaleUrl() const { return urlWithPath("/qsapi/3.8/"); }
std::string CoreTerminal::getDrosselReportingUrl() const { return urlWithPath("/rsapi/3.8/"); }

// The secrets (secret, token, isvToken) are left out on purpose: a property
// table is what dumps and exports by name walk.
const platform::ClassDescription& CoreTerminal::describedClass() {
    using C = CoreTerminal;
    // A field added to the class stays out of this table until it is listed here; keep credentials
    // off the list.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreTerminal", NSObjectHelper::kSDKLibrary, nullptr)
            .property("terminalId", &C::terminalId, &C::setTerminalId)
            .property("currency", &C::currency, &C::setCurrency)
            .property("terminalType", &C::terminalType, &C::setTerminalType)
            .property("url", &C::url, &C::setUrl)
            .property("requiresTokenForRefunds", &C::requiresTokenForRefunds, &C::setRequiresTokenForRefunds)
            .property("requiresTokenForReporting", &C::requiresTokenForReporting, &C::setRequiresTokenForReporting)
            .property("requiresTokenForTerminalUpdate", &C::requiresTokenForTerminalUpdate,
                      &C::setRequiresTokenForTerminalUpdate)
            .property("offlineSdkMode", &C::offlineSdkMode, &C::setOfflineSdkMode)
            .property("mode", &C::getMode, &C::setMode)
            .build();
    return table;
}

}  // namespace trovix
