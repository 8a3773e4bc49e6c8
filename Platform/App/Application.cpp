/*
 * Stores the life-cycle state the host app reports and turns each report into a synchronous
 * notification. No transition is checked: a report sets its state whatever the old one was.
 */
#include "Platform/App/Application.h"
#include "Platform/App/NotificationCenter.h"

namespace platform {

Application& Application::sharedApplication() {
    // The default center is not destroyed at exit, so the reference held here stays valid until
    // the process ends.
    static Application application(NotificationCenter::defaultCenter());
    return application;
}

Application::Application(NotificationCenter& center) : center_(center) {}

void Application::applicationWillResignActive() {
    center_.postNotificationName(UIApplicationWillResignActiveNotification);
    state_ = ApplicationState::Inactive;
}

void Application::applicationDidEnterBackground() {
    state_ = ApplicationState::Background;
    center_.postNotificationName(UIApplicationDidEnterBackgroundNotification);
}

void Application::applicationWillEnterForeground() {
    center_.postNotificationName(UIApplicationWillEnterForegroundNotification);
    state_ = ApplicationState::Inactive;
}

void Application::applicationDidBecomeActive() {
    state_ = ApplicationState::Active;
    center_.postNotificationName(UIApplicationDidBecomeActiveNotification);
}

}  // namespace platform
