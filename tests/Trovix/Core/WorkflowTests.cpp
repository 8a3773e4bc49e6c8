#include "CoreTestDoubles.h"

#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Core/Transaction/TVXCardTransaction.h"
#include "Trovix/Core/Workflow/TVXKeyedTransactionWorkflow.h"
#include "Trovix/Trovix.h"

#include <gtest/gtest.h>

using namespace trovix;
using namespace trovix_test;

namespace {

struct Answer {
    bool success;
    std::shared_ptr<TVXMeaningfulMessage> record;
};

// Collects every handler call.
struct Answers {
    std::vector<Answer> calls;
    TVXWorkflowResultHandler handler() {
        return [this](bool s, std::shared_ptr<TVXMeaningfulMessage> r) { calls.push_back({s, std::move(r)}); };
    }
};

std::int64_t codeOf(const Answer& a) {
    auto e = std::dynamic_pointer_cast<TVXMeaningfulError>(a.record);
    return e ? e->code() : -1;
}

}  // namespace

// The base workflow's cancel changes nothing.
TEST(TransactionWorkflow, CancelTransaction_Base_ChangesNothing) {
    auto t = std::make_shared<TVXTransaction>(TVXTransactionType::SALE);
    TVXTransactionWorkflow w(t);
    w.cancelTransaction();
    EXPECT_EQ(w.transaction(), t);
    EXPECT_EQ(t->pendingStatus(), TVXTransactionStatus::UNKNOWN);
}

// The keyed workflow submits to the terminal current at its start and reports the response's verdict.
TEST(KeyedTransactionWorkflow, Execute_EndpointAnswers_ReportsVerdictAndError) {
    auto endpoint = std::make_shared<FakeEndpoint>();
    auto terminal = std::make_shared<TrovixTerminal>(endpoint);
    Trovix::initializeWithTerminal(terminal);
    auto t = std::make_shared<TVXCardTransaction>(TVXTransactionType::SALE);
    TVXKeyedTransactionWorkflow w(t);
    EXPECT_EQ(w.terminal(), terminal);

    Answers answers;
    w.execute(answers.handler());
    ASSERT_EQ(endpoint->submissions.size(), 1u);
    EXPECT_EQ(endpoint->submissions[0].transaction, t);
    EXPECT_TRUE(answers.calls.empty());
    endpoint->submissions[0].handler(std::make_shared<ApprovingOnCodeResponse>("A"), nullptr);
    ASSERT_EQ(answers.calls.size(), 1u);
    EXPECT_TRUE(answers.calls[0].success);
    EXPECT_EQ(answers.calls[0].record, nullptr);
    // A second answer from the endpoint is dropped.
    endpoint->submissions[0].handler(nullptr, nullptr);
    EXPECT_EQ(answers.calls.size(), 1u);

    // (no response, an error) reports (NO, that error) unchanged.
    Answers failed;
    w.execute(failed.handler());
    auto error = std::make_shared<TVXMeaningfulError>("Server", 998483, "Server error", "detail");
    endpoint->submissions[1].handler(nullptr, error);
    ASSERT_EQ(failed.calls.size(), 1u);
    EXPECT_FALSE(failed.calls[0].success);
    EXPECT_EQ(failed.calls[0].record, error);

    // A declining response without an error is (NO, nothing).
    Answers declined;
    w.execute(declined.handler());
    endpoint->submissions[2].handler(std::make_shared<ApprovingOnCodeResponse>("D"), nullptr);
    ASSERT_EQ(declined.calls.size(), 1u);
    EXPECT_FALSE(declined.calls[0].success);
}

// A workflow made before the product class holds a terminal answers once with 11016 and sends nothing.
TEST(KeyedTransactionWorkflow, Execute_NoTerminal_AnswersOnceWithError) {
    TVXKeyedTransactionWorkflow w(std::make_shared<TVXTransaction>(TVXTransactionType::SALE));
    EXPECT_EQ(w.terminal(), nullptr);
    Answers answers;
    w.execute(answers.handler());
    ASSERT_EQ(answers.calls.size(), 1u);
    EXPECT_FALSE(answers.calls[0].success);
    EXPECT_EQ(codeOf(answers.calls[0]), 11016);
}

// A terminal without an endpoint, and a type the endpoint does not send, are answered at once.
TEST(KeyedTransactionWorkflow, Execute_NoEndpointOrUnsupportedType_AnswersOnceWithError) {
    auto t = std::make_shared<TVXTransaction>(TVXTransactionType::AUTHONLY);
    TVXKeyedTransactionWorkflow w(t);
    w.setTerminal(std::make_shared<TrovixTerminal>());
    Answers noEndpoint;
    w.execute(noEndpoint.handler());
    ASSERT_EQ(noEndpoint.calls.size(), 1u);
    EXPECT_EQ(codeOf(noEndpoint.calls[0]), 11016);

    auto endpoint = std::make_shared<FakeEndpoint>();
    endpoint->unsupported = {TVXTransactionType::AUTHONLY, TVXTransactionType::CAPTURE, TVXTransactionType::ADMIN};
    w.setTerminal(std::make_shared<TrovixTerminal>(endpoint));
    Answers unsupported;
    w.execute(unsupported.handler());
    ASSERT_EQ(unsupported.calls.size(), 1u);
    EXPECT_FALSE(unsupported.calls[0].success);
    EXPECT_EQ(codeOf(unsupported.calls[0]), 11009);
    EXPECT_TRUE(endpoint->submissions.empty());
}
