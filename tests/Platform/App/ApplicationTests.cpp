/*
 * Drives an application object through its lifecycle reports and checks both the state it holds
 * and the notifications it posts. The first test uses its own center, so nothing it registers
 * outlives it; the second goes through the process-wide objects and has to undo what it changes.
 */
#include "Platform/App/Application.h"
#include "Platform/App/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace platform;

// Each report posts its name; "will" reports see the old state, "did" reports the new one.
TEST(Application, Reports_FullCycle_PostNamesWithDocumentedState) {
    NotificationCenter center;
    Application app(center);
    std::vector<std::pair<std::string, ApplicationState>> seen;
    for (const char* name : {UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                             UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification})
        center.addObserverForName(name, [&](const Notification& n) {
            EXPECT_TRUE(n.userInfo.empty());
            EXPECT_EQ(n.object, nullptr);
            // The state is read during delivery, which is what tells a report posted before the
            // change from one posted after it.
            seen.emplace_back(n.name, app.applicationState());
        });

    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    app.applicationWillResignActive();
    EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
    app.applicationDidEnterBackground();
    EXPECT_TRUE(app.isInBackground());
    app.applicationWillEnterForeground();
    // Entering the foreground gives Inactive, not Active; only the next report completes the
    // return.
    EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
    EXPECT_FALSE(app.isInBackground());
    app.applicationDidBecomeActive();
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);

    const std::vector<std::pair<std::string, ApplicationState>> expected = {
        {"UIApplicationWillResignActiveNotification", ApplicationState::Active},
        {"UIApplicationDidEnterBackgroundNotification", ApplicationState::Background},
        {"UIApplicationWillEnterForegroundNotification", ApplicationState::Background},
        {"UIApplicationDidBecomeActiveNotification", ApplicationState::Active},
    };
    // Comparing whole vectors also checks order and count: a report posted twice would give five
    // entries and fail.
    EXPECT_EQ(seen, expected);
}

// The shared application posts on the default center.
TEST(Application, SharedApplication_Report_PostsOnDefaultCenter) {
    int calls = 0;
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        UIApplicationDidEnterBackgroundNotification, [&](const Notification&) { ++calls; });
    Application::sharedApplication().applicationDidEnterBackground();
    EXPECT_TRUE(Application::sharedApplication().isInBackground());
    // Puts the shared state back to Active; this posts another name, so calls stays 1.
    Application::sharedApplication().applicationDidBecomeActive();
    // The callback holds a reference to the local calls, and the default center outlives this
    // test.
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(calls, 1);
}
