// The connector listener: runs the gateway operation a request event asks
// for (through RestConnector) and posts its result through the terminal, so
// a result reaches the terminal's current controller even after a new
// `init:`. A failed operation posts one error event carrying the gateway
// error record ({"error", "message"}) and nothing else; a request event that
// lacks its request object gets error 7 "Missing field: <key>" without a
// gateway call.
//
// Runs on the event runner's queue, one event at a time; the gateway calls
// block it. Owned by the terminal, which it sees weakly.
#pragma once

#include "Nebrik/core-sdk/src/sdk/event/CoreEventListener.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorError.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trovix {

class GDRLTerminal;

class RestConnectorListener : public CoreEventListener {
public:
    RestConnectorListener();

    static constexpr const char* LOG_NAME = "RestConnectorListener: ";

    void handle(const std::shared_ptr<GDRLEvent>& event) override;
    // Error event 10 with the record's "error" and "message"; an absent
    // error posts 10 without data.
    void processException(const std::optional<RestConnectorError>& error);

    // Kept for callers of the old interface; nothing reads the two URLs.
    void updateUrl(const std::string& base);
    std::optional<std::string> url() const;
    std::optional<std::string> auth_url() const;

    std::shared_ptr<GDRLTerminal> terminal() const;
    void setTerminal(const std::shared_ptr<GDRLTerminal>& terminal);

private:
    void runSale(const platform::Dictionary& data);
    void runTerminalUpdate(const platform::Dictionary& data);
    void post(int number, platform::Dictionary data);
    void missingField(const std::string& key);

    mutable std::mutex lock_;
    std::optional<std::string> url_;
    std::optional<std::string> authUrl_;
    std::weak_ptr<GDRLTerminal> terminal_;
};

}  // namespace trovix
