#include "TemporaryBundle.h"

#include "Platform/Resources/Bundle.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Endpoint/TrovixEndpoint.h"
#include "Trovix/Core/Services/MethodNotImplementedException.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Core/User/TVXUser.h"
#include "Trovix/Trovix.h"

#include <gtest/gtest.h>

using namespace trovix;

namespace {

// Each test runs in its own process, so the product object starts fresh.
class Terminal : public ::testing::Test {
protected:
    void TearDown() override { platform::Bundle::setMainBundleDirectory(""); }
};

}  // namespace

// The editions' constructor helper stores the credentials and sets the endpoint's URL when there is one.
TEST_F(Terminal, AssignTerminalID_WithAndWithoutEndpoint_StoresCredentials) {
    TrovixTerminal bare;
    bare.assignTerminalID("T1", "K1", "https://gw.example");
    EXPECT_EQ(bare.terminalID(), "T1");
    EXPECT_EQ(bare.terminalKey(), "K1");
    EXPECT_EQ(bare.endpoint(), nullptr);

    auto endpoint = std::make_shared<TrovixEndpoint>();
    TrovixTerminal withEndpoint(endpoint);
    withEndpoint.assignTerminalID("T2", "K2", "https://gw.example/v2");
    EXPECT_EQ(endpoint->gatewayUrl(), "https://gw.example/v2");
    EXPECT_EQ(endpoint->getGatewayURL(), "https://gw.example/v2");
    endpoint->setGatewayURL("https://other");
    EXPECT_EQ(endpoint->gatewayUrl(), "https://other");
}

// Until the product class holds a terminal, currentInstance is nil.
TEST_F(Terminal, CurrentInstance_BeforeAndAfterInitialisation_FollowsProductClass) {
    auto terminal = std::make_shared<TrovixTerminal>();
    Trovix::initializeWithTerminal(terminal);
    EXPECT_EQ(TrovixTerminal::currentInstance(), terminal);
}

// A user made after initialisation becomes the terminal's user; a second one replaces it.
TEST_F(Terminal, CreateUser_AfterInitialisation_RegistersAndReplaces) {
    trovix_test::TemporaryBundle host(
        "<key>CFBundleURLTypes</key><array><dict>"
        "<key>CFBundleURLName</key><string>com.example.shop</string>"
        "<key>CFBundleURLSchemes</key><array><string>shopapp</string><string>second</string></array>"
        "</dict></array>");
    platform::Bundle::setMainBundleDirectory(host.path());
    auto terminal = std::make_shared<TrovixTerminal>();
    Trovix::initializeWithTerminal(terminal);

    auto first = TVXUser::createWithUsername("ann", "secret");
    EXPECT_EQ(terminal->user(), first);
    EXPECT_EQ(first->username(), "ann");
    EXPECT_EQ(first->password(), "secret");
    EXPECT_EQ(first->appBundleUrlScheme(), "shopapp");
    EXPECT_EQ(first->appBundleUrl(), "shopapp://com.example.shop");

    auto second = TVXUser::createWithUsername("bob", "pw");
    EXPECT_EQ(terminal->user(), second);
}

// A user made before the product class has a terminal is registered nowhere; a later initialisation is ignored.
TEST_F(Terminal, CreateUser_BeforeInitialisation_RegisteredNowhere) {
    auto user = TVXUser::createWithUsername("ann", "pw");
    auto terminal = std::make_shared<TrovixTerminal>();
    Trovix::initializeWithTerminal(terminal);
    EXPECT_EQ(TrovixTerminal::currentInstance(), nullptr);
    EXPECT_EQ(terminal->user(), nullptr);
}

// The URL scheme and URL for the shapes of URL types a host app may declare.
TEST_F(Terminal, UserInitialize_UrlTypeShapes_SchemeAndUrlAsFarAsDeclared) {
    struct Case {
        const char* body;
        std::optional<std::string> scheme;
        std::optional<std::string> url;
    };
    const std::vector<Case> cases{
        {"", std::nullopt, std::nullopt},
        {"<key>CFBundleURLTypes</key><array/>", std::nullopt, std::nullopt},
        {"<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLName</key><string>n</string></dict></array>",
         std::nullopt, std::nullopt},
        {"<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key><array><string>s</string></array>"
         "</dict></array>",
         "s", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        trovix_test::TemporaryBundle host(c.body);
        platform::Bundle::setMainBundleDirectory(host.path());
        auto user = TVXUser::createWithUsername("u", "p");
        EXPECT_EQ(user->appBundleUrlScheme(), c.scheme);
        EXPECT_EQ(user->appBundleUrl(), c.url);
    }
}

// The base authenticate operations return without calling their handlers.
TEST_F(Terminal, Authenticate_BaseClasses_NeverCallHandler) {
    int calls = 0;
    TrovixTerminal terminal(std::make_shared<TrovixEndpoint>());
    terminal.authenticate([&](bool, std::shared_ptr<TVXMeaningfulError>) { ++calls; });
    terminal.endpoint()->authenticateTerminal([&](bool, std::shared_ptr<TVXMeaningfulError>) { ++calls; });
    EXPECT_EQ(calls, 0);
}

// The base endpoint's submit writes its error line and raises MethodNotImplementedException.
TEST_F(Terminal, SubmitTransaction_BaseEndpoint_LogsAndRaises) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture, platform::LogLevel::Error);
    TrovixEndpoint endpoint("https://gw");
    int calls = 0;
    EXPECT_THROW(endpoint.submitTransaction(nullptr, [&](auto, auto) { ++calls; }), MethodNotImplementedException);
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(capture->messages().size(), 1u);
    EXPECT_EQ(capture->messages()[0].message, "-----> Not Implemented");
    EXPECT_EQ(capture->messages()[0].function, "-[TrovixEndpoint submitTransaction:resultHandler:]");
    platform::Log::removeDestination(capture);
}
