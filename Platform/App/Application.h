// The app's life-cycle state as the host app reports it. On Linux nothing
// tells a library that its app goes to the background, so the host app calls
// the four report operations at its own transitions; each one updates the
// state and posts its notification (no object, empty user info) on the
// notification center, on the calling thread:
//
//   report                          notification name                               state
//   applicationWillResignActive     "UIApplicationWillResignActiveNotification"     Inactive, after the post
//   applicationDidEnterBackground   "UIApplicationDidEnterBackgroundNotification"   Background, before the post
//   applicationWillEnterForeground  "UIApplicationWillEnterForegroundNotification"  Inactive, after the post
//   applicationDidBecomeActive      "UIApplicationDidBecomeActiveNotification"      Active, before the post
//
// ("will" reports post while the old state still holds, "did" reports after
// the new one is set.) The state starts Active. Reports are taken in any order
// the host app sends them. Any thread.
#pragma once

#include <atomic>

namespace platform {

class NotificationCenter;

inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";

enum class ApplicationState { Active, Inactive, Background };

class Application {
public:
    // The process's application, posting on the default notification center.
    static Application& sharedApplication();

    // An application posting on `center` (tests).
    explicit Application(NotificationCenter& center);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    ApplicationState applicationState() const { return state_.load(); }
    bool isInBackground() const { return applicationState() == ApplicationState::Background; }

    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();

private:
    NotificationCenter& center_;
    std::atomic<ApplicationState> state_{ApplicationState::Active};
};

}  // namespace platform
