// The numbers of the gateway SDK's events and which listener takes each.
#pragma once

#include <algorithm>
#include <array>

namespace trovix {

namespace CoreRequestType {
inline constexpr int DEVICE_REQUEST = 0;
inline constexpr int SALE = 1;
inline constexpr int SECURE_CARD = 2;
inline constexpr int SALE_RESPONSE = 3;
inline constexpr int SECURE_CARD_RESPONSE = 4;
inline constexpr int REFUND = 5;
inline constexpr int REFUND_RESPONSE = 6;
inline constexpr int MESSAGE = 7;
inline constexpr int SIGNATURE_REQUIRED = 8;
inline constexpr int ERROR = 10;
inline constexpr int LOGIN_REQUIRED = 11;
inline constexpr int LOGIN_URL = 12;
inline constexpr int LIST_TRANSACTIONS = 13;
inline constexpr int TRANSACTION_LIST = 14;
inline constexpr int RETRIEVE_SETTINGS = 15;
inline constexpr int SETTINGS_RECEIVED = 16;
inline constexpr int UPDATE_TRANSACTION = 17;
inline constexpr int TERMINAL_UPDATE = 18;
inline constexpr int DEVICE_CONNECTED = 19;
inline constexpr int DEVICE_DISCONNECTED = 20;
inline constexpr int SETTINGS_RETRIEVED = 21;
inline constexpr int CANCEL_TRANSACTION = 23;
inline constexpr int DEVICE_ERROR = 24;
inline constexpr int SELECT_APPLICATION = 25;
inline constexpr int SELECT_BT_DEVICE = 26;
inline constexpr int DEVICE_CONNECTION_ERROR = 28;
inline constexpr int TRANSACTION_FINISHED = 29;
inline constexpr int TRANSACTION_REVERSAL = 30;
inline constexpr int REVERSAL_RESPONSE = 31;
inline constexpr int PRINT_RECEIPT = 32;
inline constexpr int DEVICE_INFO = 33;
inline constexpr int INIT_DEVICE = 34;
inline constexpr int REQUEST_AMOUNT = 35;
inline constexpr int UPDATE_RESPONSE = 36;
inline constexpr int OFFLINE_SALE = 37;
inline constexpr int TERMINAL_OFFLINE = 38;

// The message number posted after a cancel emptied the queue.
inline constexpr int kMessageCancelled = 71;

// Routing, in registration order: the fan-out to the host's listeners, the
// gateway connector and the terminal listener.
inline constexpr std::array<int, 21> kFanOutNumbers{7, 29, 3, 4, 8, 12, 14, 6, 10, 21, 20,
                                                    19, 24, 25, 26, 28, 31, 33, 35, 36, 37};
inline constexpr std::array<int, 9> kConnectorNumbers{1, 2, 5, 11, 13, 17, 15, 18, 30};
inline constexpr std::array<int, 11> kTerminalListenerNumbers{16, 10, 3, 20, 19, 23, 32, 31, 34, 0, 38};

// A request not yet carried out: a gateway request or a request to the
// reader device. A cancel drops these; results, errors and messages stay.
constexpr bool isPendingRequest(int number) {
    return number == DEVICE_REQUEST ||
           std::find(kConnectorNumbers.begin(), kConnectorNumbers.end(), number) != kConnectorNumbers.end();
}
}  // namespace CoreRequestType

}  // namespace trovix
