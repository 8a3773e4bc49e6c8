// The gateway terminal: the one CoreTerminal of the process through which
// the gateway SDK is configured and every gateway operation is requested.
// So far it holds the host's configuration file side: the gateway URLs by
// mode, a custom URL entry and the integration token read from the main
// bundle's "payconfig.xml", with the terminal as the file's parse delegate.
//
// The URL and token slots keep their values from earlier reads: an entry
// missing from the file leaves its slot as it was. The token and the last
// character run seen (which may be the untrimmed token) are secrets: kept
// out of the property table and never logged.
//
// The singleton lives for the process. Reads of the file are serialised by
// the terminal; fields are read and written under the object's lock.
#pragma once

#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Platform/Resources/XmlEventReader.h"

#include <mutex>

namespace trovix {

class GDRLTerminal : public CoreTerminal, public platform::XmlEventReaderDelegate {
public:
    static GDRLTerminal& singleton();

    GDRLTerminal() = default;

    // The mode, and with it the debug logger's mode: any non-zero mode turns
    // debug mode on, 0 turns it off (and deletes the log file).
    void setMode(int mode);
    // Mode 1 (test URL, debug mode on) or 0.
    void setDebug(bool debug);

    // retrieveUrlFromResourceFile: records the name, reads the file, then
    // by `mode`: 2 the development URL, 1 the test URL, otherwise the custom
    // entry when a name is given, else the live URL. Nothing when the file
    // does not read; no fallback between slots.
    Text retrieveUrlFromResourceFile(const Text& customName);
    Text retrieveUrlFromResourceFile() { return retrieveUrlFromResourceFile(std::nullopt); }
    // The token the file gives (trimmed), or the one an earlier read left;
    // nothing when the file does not read.
    Text retrieveIsvTokenFromResourceFile();

    // The file's parse callbacks.
    void didStartElement(const std::string& name, const platform::XmlAttributes& attributes) override;
    void foundCharacters(const std::string& run) override;
    void didEndElement(const std::string& name) override;

    CORE_PROPERTY(Text, tempElement, setTempElement)
    CORE_PROPERTY(Text, nebrikLiveUrl, setNebrikLiveUrl)
    CORE_PROPERTY(Text, nebrikDevUrl, setNebrikDevUrl)
    CORE_PROPERTY(Text, nebrikTestUrl, setNebrikTestUrl)
    CORE_PROPERTY(Text, customUrl, setCustomUrl)
    CORE_PROPERTY(Text, retrievedIsvToken, setRetrievedIsvToken)
    CORE_PROPERTY(Text, customUrlResourceName, setCustomUrlResourceName)
    CORE_PROPERTY(Text, parsedAtribute, setParsedAtribute)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    // Reads the main bundle's configuration file into the slots.
    bool parseResourceFile();

    std::mutex parseLock_;
    Text tempElement_{};
    Text nebrikLiveUrl_{};
    Text nebrikDevUrl_{};
    Text nebrikTestUrl_{};
    Text customUrl_{};
    Text retrievedIsvToken_{};
    Text customUrlResourceName_{};
    Text parsedAtribute_{};
};

}  // namespace trovix
