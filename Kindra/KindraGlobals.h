// The reader bridge's public names and globals: the two notifications it
// posts on the default notification center (no sender object; the user info
// holds one entry, {"Flow": progress text} or {"Status": CardStatus number}),
// and the globals `sharedURL` (the base URL of the last card read, which the
// one-time set-up reads), `isTestMode` and `apiKey` (for the host app;
// nothing in the library reads them). Main thread only.
#pragma once

#include <optional>
#include <string>

namespace kindra {

inline constexpr const char* TransactionFlowNotification = "TransactionFlowNotification";
inline constexpr const char* TransactionStatusNotification = "TransactionStatusNotification";
inline constexpr const char* kFlowKey = "Flow";
inline constexpr const char* kStatusKey = "Status";

extern std::optional<std::string> sharedURL;
extern bool isTestMode;
extern std::optional<std::string> apiKey;

}  // namespace kindra
