// Configuration: the entries that set the gateway URL and credentials, and
// the host's configuration file (gateway URLs by mode, the integration
// token).
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/rest-connector-gd/src/CoreErrorType.h"
#include "Platform/Logging/Log.h"
#include "Platform/Logging/Redaction.h"
#include "Platform/Resources/Bundle.h"

namespace trovix {

namespace {

// The six characters std::isspace accepts in the "C" locale, compared directly so that the answer
// depends neither on the current locale nor on the sign of `char`.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Narrows the range from both ends. For " ab\n", `begin` stops at 1 and `end` at 3, so substr(1,
// 2) gives "ab"; an all-blank text ends with `begin == end` and gives an empty string.
std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

void postError(GDRLTerminal& terminal, CoreErrorType error) {
    terminal.sendToQueue(CoreRequestType::ERROR,
                         std::make_shared<platform::Dictionary>(platform::Dictionary{
                             {"error", platform::Value(static_cast<std::int64_t>(error))}}));
}

// An absent text and an empty one count alike as missing; the optional is tested first because it
// may not be dereferenced when absent.
bool isPresent(const CorePropertyObject::Text& text) { return text && !text->empty(); }

}  // namespace

void GDRLTerminal::reloadBinRanges() {
    auto& util = CoreUtil::singleton();
    auto ranges = util.retrieveBinRangesFromResourceFile();
    // An absent or empty list is not passed on, so it cannot replace the custom ranges already
    // set.
    if (ranges && !ranges->empty()) util.setCustomBinRanges(std::move(ranges));
}

// Without a URL the terminal keeps its earlier URL, credentials and token, and an error event is
// posted instead of a settings request. The bin ranges are reloaded in both cases.
void GDRLTerminal::initWithCustomUrlConfiguration(const Text& terminalId, const Text& secret, const Text& url) {
    if (isPresent(url)) {
        platform::logInfo(platform::Redaction::redactText("NEBRIK URL : " + *url));
        setUrl(url);
        setTerminalId(terminalId);
        setSecret(secret);
        setIsvToken(retrieveIsvTokenFromResourceFile());
        // Comes last because the event carries the terminal itself: a listener may run on the
        // controller's queue at once and must find the URL, credentials and token already stored.
        retrieveSettings();
    } else {
        postError(*this, kCoreErrorTypeInvalidUrl);
    }
    reloadBinRanges();
}

void GDRLTerminal::initWithConfigurationAndUrl(const Text& terminalId, const Text& secret, const Text& customName) {
    initWithCustomUrlConfiguration(terminalId, secret, retrieveUrlFromResourceFile(customName));
}

void GDRLTerminal::initWithConfiguration(const Text& terminalId, const Text& secret) {
    debug("initWithConfiguration");
    initWithConfigurationAndUrl(terminalId, secret, std::nullopt);
}

void GDRLTerminal::initWithConfigurationWithTerminalType(const Text& terminalId, const Text& secret, bool internet) {
    debug("initWithConfiguration");
    // Set before the settings request is queued, for the same reason as the credentials.
    setTerminalType(std::string(internet ? "INTERNET" : "CHP"));
    initWithConfigurationAndUrl(terminalId, secret, std::nullopt);
}

// A missing argument is refused outright: nothing is stored and nothing is
// announced, so the host never sees settings it did not give.
bool GDRLTerminal::initWithConfigurationWithSettings(const Text& terminalId, const Text& secret,
                                                     const std::shared_ptr<CoreSettings>& settings) {
    debug("initWithConfiguration with settings");
    // Tests presence alone: an empty terminal id or secret passes, a null settings object does
    // not.
    if (!terminalId || !secret || !settings) {
        postError(*this, kCoreErrorTypeIncorrectSettings);
        return false;
    }
    const Text url = retrieveUrlFromResourceFile();
    if (!isPresent(url)) {
        postError(*this, kCoreErrorTypeNoUrlInConfiguration);
        return false;
    }
    platform::logInfo(std::string("SDK version : ") + kSdkVersion);
    platform::logInfo(platform::Redaction::redactText("NEBRIK URL : " + *url));
    if (isvToken()) setIsvToken(retrieveIsvTokenFromResourceFile());
    setUrl(url);
    setTerminalId(terminalId);
    setSecret(secret);
    setTerminalType(std::string("CHP"));
    setSettings(settings);
    // The host supplied the settings, so the event announcing them is posted directly and no
    // RETRIEVE_SETTINGS request goes out. It follows the setters, so its listeners see the new
    // state.
    sendObjectToQueue(CoreRequestType::SETTINGS_RETRIEVED, "settings", platform::Value(settings));
    return true;
}

void GDRLTerminal::retrieveSettings() {
    debug("retrieveSettings");
    auto data = std::make_shared<platform::Dictionary>();
    // The lock gives null when no shared_ptr owns the terminal; the key is then left out.
    if (auto self = weak_from_this().lock()) data->set("coreTerminal", platform::Value(self));
    sendToQueue(CoreRequestType::RETRIEVE_SETTINGS, std::move(data));
}

// The terminal is its own XML handler: parsed values arrive through didStartElement,
// foundCharacters and didEndElement and end up in its fields, not in a return value.
bool GDRLTerminal::parseResourceFile() {
    const auto path = platform::Bundle::mainBundle()->pathForResource("payconfig", "xml");
    if (!path) return false;
    return platform::XmlEventReader::parseFile(*path, *this);
}

CorePropertyObject::Text GDRLTerminal::retrieveUrlFromResourceFile(const Text& customName) {
    // A parse writes into fields of the terminal, so the lock is held from storing the custom name
    // until the result is read; another parse in between could change both.
    std::lock_guard lock(parseLock_);
    // Must precede the parse, since didEndElement compares each entry's name with it.
    setCustomUrlResourceName(customName);
    if (!parseResourceFile()) return std::nullopt;
    // The mode outranks the custom name: in mode 1 a call with a custom name still returns the
    // test URL. The name counts in the default case alone.
    switch (getMode()) {
    case 2:
        return nebrikDevUrl();
    case 1:
        return nebrikTestUrl();
    default:
        return customName ? customUrl() : nebrikLiveUrl();
    }
}

CorePropertyObject::Text GDRLTerminal::retrieveIsvTokenFromResourceFile() {
    std::lock_guard lock(parseLock_);
    if (!parseResourceFile()) return std::nullopt;
    return retrievedIsvToken();
}

void GDRLTerminal::didStartElement(const std::string& name, const platform::XmlAttributes& attributes) {
    if (name != "string") {
        setParsedAtribute(std::string());
        return;
    }
    const auto it = attributes.find("name");
    // A "string" element without a name leaves the attribute absent, which makes didEndElement
    // skip it.
    setParsedAtribute(it != attributes.end() ? Text(it->second) : std::nullopt);
}

void GDRLTerminal::foundCharacters(const std::string& run) { setTempElement(run); }

// Pairs the name kept from the start tag with the text kept from the character data: <string
// name="gatewayDevUrl">u</string> stores "u" as the development URL.
void GDRLTerminal::didEndElement(const std::string& name) {
    if (name != "string") return;
    const Text attribute = parsedAtribute();
    if (!attribute) return;
    const Text text = tempElement();
    // Two names feed one field, here and in the test branch; if the file holds both, the later
    // entry wins.
    if (*attribute == "gatewayUrl" || *attribute == "gatewayLiveUrl") {
        setNebrikLiveUrl(text);
    } else if (*attribute == "gatewayDebugUrl" || *attribute == "gatewayTestUrl") {
        setNebrikTestUrl(text);
    } else if (*attribute == "gatewayDevUrl") {
        setNebrikDevUrl(text);
    } else if (customUrlResourceName() && *attribute == *customUrlResourceName()) {
        setCustomUrl(text);
    } else if (*attribute == "isvToken") {
        // The token is trimmed because XML text keeps the line breaks and indentation around it;
        // the URLs are stored as read.
        setRetrievedIsvToken(text ? Text(trimmed(*text)) : std::nullopt);
    }
}

}  // namespace trovix
