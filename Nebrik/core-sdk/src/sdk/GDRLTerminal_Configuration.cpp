// The host's configuration file: gateway URLs by mode and the integration
// token.
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"

#include "Platform/Resources/Bundle.h"

namespace trovix {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

bool GDRLTerminal::parseResourceFile() {
    const auto path = platform::Bundle::mainBundle()->pathForResource("payconfig", "xml");
    if (!path) return false;
    return platform::XmlEventReader::parseFile(*path, *this);
}

CorePropertyObject::Text GDRLTerminal::retrieveUrlFromResourceFile(const Text& customName) {
    std::lock_guard lock(parseLock_);
    setCustomUrlResourceName(customName);
    if (!parseResourceFile()) return std::nullopt;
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
    setParsedAtribute(it != attributes.end() ? Text(it->second) : std::nullopt);
}

void GDRLTerminal::foundCharacters(const std::string& run) { setTempElement(run); }

void GDRLTerminal::didEndElement(const std::string& name) {
    if (name != "string") return;
    const Text attribute = parsedAtribute();
    if (!attribute) return;
    const Text text = tempElement();
    if (*attribute == "gatewayUrl" || *attribute == "gatewayLiveUrl") {
        setNebrikLiveUrl(text);
    } else if (*attribute == "gatewayDebugUrl" || *attribute == "gatewayTestUrl") {
        setNebrikTestUrl(text);
    } else if (*attribute == "gatewayDevUrl") {
        setNebrikDevUrl(text);
    } else if (customUrlResourceName() && *attribute == *customUrlResourceName()) {
        setCustomUrl(text);
    } else if (*attribute == "isvToken") {
        setRetrievedIsvToken(text ? Text(trimmed(*text)) : std::nullopt);
    }
}

}  // namespace trovix
