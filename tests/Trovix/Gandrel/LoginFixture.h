// The hosted login wired for tests: the gateway edition of GandrelFixture, a
// host app bundle declaring the URL scheme "shopapp" (name
// "com.example.shop"), every web view a ScriptedWebView, the console
// captured, and the user. Every line written, to the log or the console, is
// scanned at the end for the password, the token, the terminal key and the
// signed page address.
#pragma once

#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Fake/CapturingConsoleSink.h"
#include "Platform/WebView/Fake/ScriptedWebView.h"
#include "Trovix/Core/TemporaryBundle.h"
#include "Trovix/Gandrel/GandrelFixture.h"
#include "Trovix/Gandrel/User/TVXGandrelUser.h"
#include "support/TestPaths.h"

#include <filesystem>
#include <functional>

namespace gandreltest {

// Name and password with a quote, a backslash, a line break and U+2028 each.
inline const std::string kLoginUsername = "o'neil\\\n\u2028ann";
inline const std::string kLoginPassword = "pa'ss\\wo\nrd\u2028!";
inline constexpr const char* kLoginToken = "TOKEN-5c1e9f77";
inline constexpr const char* kAppScheme = "shopapp";
inline constexpr const char* kAppUrl = "shopapp://com.example.shop";

// One call of a login's completion handler.
struct LoginAnswer {
    bool ok;
    std::shared_ptr<TVXMeaningfulError> error;
};

class LoginTest : public GandrelTest {
protected:
    void SetUp() override {
        GandrelTest::SetUp();
        std::filesystem::copy_file(std::string(TROVIX_TEST_DATA_DIR) + "/Nebrik/payconfig/AllEntries/payconfig.xml",
                                   std::filesystem::path(host.path()) / "payconfig.xml");
        platform::Bundle::setMainBundleDirectory(host.path());
        page = std::make_shared<platform::ScriptedWebView>();  // on the virtual scheduler
        platform::WebView::setFactory([this] { return page; });
        platform::ConsoleOutput::setSink(console);
    }
    void TearDown() override {
        GandrelTest::TearDown();
        platform::WebView::setFactory({});
        platform::ConsoleOutput::setSink(nullptr);
        for (const auto& lines : {log->lines(), console->lines()})
            for (const auto& line : lines)
                for (const std::string& secret : secrets())
                    if (!secret.empty()) {
                        EXPECT_EQ(line.find(secret), std::string::npos) << line;
                    }
    }
    virtual std::vector<std::string> secrets() const {
        std::vector<std::string> out{kLoginPassword, kLoginToken, "s3cr3t-key"};
        for (const auto& address : page->loads()) out.push_back(address);
        return out;
    }

    // The login page: a first form with the two fields and the "login" button, sent to `action`.
    static platform::ScriptedPage loginPage(std::string action) {
        return {"<html><body><form>Sign in</form></body></html>",
                platform::ScriptedForm{std::move(action), {{"username", ""}, {"password", ""}}, "login"}};
    }
    trovix::TVXSuccessHandler recordLogin() {
        return [this](bool ok, std::shared_ptr<TVXMeaningfulError> e) { logins.push_back({ok, std::move(e)}); };
    }
    bool consoleHas(const std::string& part) const {
        for (const auto& line : console->lines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    trovix_test::TemporaryBundle host{
        "<key>CFBundleURLTypes</key><array><dict>"
        "<key>CFBundleURLName</key><string>com.example.shop</string>"
        "<key>CFBundleURLSchemes</key><array><string>shopapp</string></array>"
        "</dict></array>"};
    std::shared_ptr<platform::ScriptedWebView> page;
    std::shared_ptr<platform::CapturingConsoleSink> console = std::make_shared<platform::CapturingConsoleSink>();
    std::vector<LoginAnswer> logins;
};

}  // namespace gandreltest
