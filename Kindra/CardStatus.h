// The ten statuses of a bridge card read, posted on
// "TransactionStatusNotification" and given to the host app's delegate. The
// numbers are a contract with the platform client, which numbers its own
// statuses the same way. This library posts or reports 0, 1, 2, 4, 7, 8 and
// 9; never 3 (`transactionSuccessful`), which only the platform's submission
// gives. A plain value.
#pragma once

#include <cstdint>

namespace kindra {

struct CardStatus {
    std::uint64_t value = 0;

    constexpr bool operator==(const CardStatus&) const = default;
};

inline constexpr CardStatus waitingForSwipe{0};
inline constexpr CardStatus transactionTimeout{1};
inline constexpr CardStatus swipeCompleted{2};
inline constexpr CardStatus transactionSuccessful{3};
inline constexpr CardStatus transactionFailed{4};
inline constexpr CardStatus swiperDisconnected{5};
inline constexpr CardStatus transactionCancelled{6};
inline constexpr CardStatus cardReaderNotConnected{7};
inline constexpr CardStatus swiperUnResponsive{8};
inline constexpr CardStatus transactionProcessing{9};

}  // namespace kindra
