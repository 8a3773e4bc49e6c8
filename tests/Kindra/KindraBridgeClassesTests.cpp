// The bridge's terminal, endpoint and gateway response answer the SDK
// locally and at once; the bridge's transaction class is in the SDK's keyed
// coding table and comes back from the store's archive as itself.
#include "Kindra/KindraEMVTransaction.h"
#include "Kindra/KindraEndpoint.h"
#include "Kindra/KindraGWResponse.h"
#include "Kindra/KindraTerminal.h"
#include "Platform/App/NotificationCenter.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Persistence/TVXCipherTransformer.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include <gtest/gtest.h>

namespace {

using kindra::KindraEMVTransaction;
using kindra::KindraEndpoint;
using kindra::KindraGWResponse;
using kindra::KindraTerminal;
using trovix::TVXGatewayResponse;
using trovix::TVXMeaningfulError;

struct Answer {
    bool success;
    bool error;
};

// A terminal with no identifier, key, URL or endpoint authenticates inside the call, with success and no error.
TEST(KindraTerminalTest, Authenticate_NothingSet_SuccessInsideCall) {
    auto terminal = std::make_shared<KindraTerminal>();
    std::vector<Answer> answers;
    terminal->authenticate([&](bool ok, std::shared_ptr<TVXMeaningfulError> e) { answers.push_back({ok, e != nullptr}); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].success);
    EXPECT_FALSE(answers[0].error);
    EXPECT_FALSE(terminal->endpoint());
    // With an endpoint: it is not asked.
    auto endpoint = std::make_shared<KindraEndpoint>();
    KindraTerminal withEndpoint(endpoint);
    EXPECT_EQ(withEndpoint.endpoint(), endpoint);
    withEndpoint.authenticate([&](bool ok, std::shared_ptr<TVXMeaningfulError>) { answers.push_back({ok, false}); });
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_FALSE(endpoint->authHandler());
}

// Submissions are answered inside the call with a new approved response; the endpoint keeps the last transaction and handler.
TEST(KindraEndpointTest, SubmitTransaction_AbsentThenTwo_ApprovedEachOnceLastKept) {
    KindraEndpoint endpoint(std::string("https://platform.example/txns"));
    EXPECT_EQ(endpoint.gatewayUrl(), std::optional<std::string>("https://platform.example/txns"));
    EXPECT_FALSE(endpoint.transaction());
    EXPECT_FALSE(endpoint.holdResultHandler());

    std::vector<std::shared_ptr<TVXGatewayResponse>> responses;
    int errors = 0;
    auto handler = [&](std::shared_ptr<TVXGatewayResponse> r, std::shared_ptr<TVXMeaningfulError> e) {
        responses.push_back(r);
        errors += e != nullptr;
    };
    endpoint.submitTransaction(nullptr, handler);
    ASSERT_EQ(responses.size(), 1u);
    ASSERT_TRUE(std::dynamic_pointer_cast<KindraGWResponse>(responses[0]));
    EXPECT_TRUE(responses[0]->isApproved());
    EXPECT_FALSE(endpoint.transaction());

    auto first = std::make_shared<KindraEMVTransaction>(trovix::TVXTransactionType::SALE);
    auto second = std::make_shared<KindraEMVTransaction>(trovix::TVXTransactionType::SALE);
    second->setTotalAmount(trovix::TVXAmount::amountWithDouble(3.5));
    int firstCalls = 0, secondCalls = 0;
    endpoint.submitTransaction(first, [&](auto, auto) { ++firstCalls; });
    endpoint.submitTransaction(second, [&](auto r, auto) {
        ++secondCalls;
        responses.push_back(r);
    });
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(endpoint.transaction(), second);
    ASSERT_TRUE(endpoint.holdResultHandler());
    EXPECT_EQ(second->totalAmount()->stringValue(), "3.5");  // the transaction is not changed
    // The kept handler is the second one: calling it reaches only it.
    endpoint.holdResultHandler()(nullptr, nullptr);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 2);
    EXPECT_NE(responses[1], responses[0]);  // a new response per submission

    bool authenticated = false;
    endpoint.authenticateTerminal([&](bool ok, std::shared_ptr<TVXMeaningfulError> e) { authenticated = ok && !e; });
    EXPECT_TRUE(authenticated);
    EXPECT_TRUE(endpoint.authHandler());
}

// Every bridge response is approved and carries the 11-character text "EMV Payload", whatever it was made from.
TEST(KindraGWResponseTest, Response_PlainOrFromRaw_ApprovedFixedPayload) {
    for (const auto& response : {std::make_shared<KindraGWResponse>(),
                                 std::make_shared<KindraGWResponse>(platform::Value("raw")),
                                 std::make_shared<KindraGWResponse>(platform::Value())}) {
        EXPECT_TRUE(response->isApproved());
        EXPECT_EQ(response->getEmvPayload(), "EMV Payload");
        EXPECT_EQ(response->getEmvPayload().size(), 11u);
        EXPECT_FALSE(response->approvalCode());
        EXPECT_FALSE(response->uniqueRef());
    }
    EXPECT_EQ(KindraGWResponse(platform::Value("raw")).transactionResponse(), platform::Value("raw"));
}

// A stored bridge transaction comes back from the store's archive as a bridge transaction, SDK fields restored, own fields fresh.
TEST(KindraEMVTransactionCodingTest, ArchiveRoundTrip_StoredSale_RestoredAsBridgeTransaction) {
    trovix::TVXUtilities::setStorePassword(std::string("bridge store password"));
    KindraTerminal terminal;  // the bridge's entry point registers its class
    auto sale = std::make_shared<KindraEMVTransaction>(trovix::TVXTransactionType::SALE);
    sale->setTotalAmount(trovix::TVXAmount::amountWithDouble(1.0));
    sale->setCurrency(std::string("USD"));
    sale->setKsn(std::string("FFFF9876543210E00007"));
    ASSERT_TRUE(trovix::TVXKeyedCoding::archivedClassNamed("KindraEMVTransaction"));

    std::string error;
    auto archive = trovix::TVXCipherTransformer::transformedValue(*sale, &error);
    ASSERT_TRUE(archive) << error;
    auto restored =
        std::dynamic_pointer_cast<KindraEMVTransaction>(trovix::TVXCipherTransformer::reverseTransformedValue(*archive, &error));
    ASSERT_TRUE(restored) << error;
    EXPECT_EQ(restored->internalID(), sale->internalID());
    EXPECT_EQ(restored->transactionType(), trovix::TVXTransactionType::SALE);
    EXPECT_EQ(restored->totalAmount()->stringValue(), "1");
    EXPECT_EQ(restored->currency(), std::optional<std::string>("USD"));
    EXPECT_EQ(restored->ksn(), sale->ksn());
    EXPECT_FALSE(restored->resultMessage());
    EXPECT_FALSE(restored->delegate());
    EXPECT_EQ(&restored->notificationCenter(), &platform::NotificationCenter::defaultCenter());
    trovix::TVXUtilities::setStorePassword(std::nullopt);
}

}  // namespace
