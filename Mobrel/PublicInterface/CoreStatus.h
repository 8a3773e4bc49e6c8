// The ten statuses of a reader sale, numbered as the reader bridge numbers
// them (a contract with it). This library reports only
// `transactionSuccessful` (3) and `transactionFailed` (4). A plain value.
#pragma once

#include <cstdint>

namespace mobrel {

struct CoreStatus {
    std::uint64_t value = 0;

    constexpr bool operator==(const CoreStatus&) const = default;
};

inline constexpr CoreStatus waitingForSwipe{0};
inline constexpr CoreStatus transactionTimeout{1};
inline constexpr CoreStatus swipeCompleted{2};
inline constexpr CoreStatus transactionSuccessful{3};
inline constexpr CoreStatus transactionFailed{4};
inline constexpr CoreStatus swiperDisconnected{5};
inline constexpr CoreStatus transactionCancelled{6};
inline constexpr CoreStatus cardReaderNotConnected{7};
inline constexpr CoreStatus swiperUnResponsive{8};
inline constexpr CoreStatus transactionProcessing{9};

}  // namespace mobrel
