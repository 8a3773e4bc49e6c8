/*
 * Drives one card read from the reader's workflow to the delegate. The two-handler `execute` gives
 * the workflow two lambdas that share one swipe record: reader messages go to `readerEventStep`,
 * the final result to `completionStep`. Both consult `run_`, so whichever ends the read first
 * silences later reports to the delegate, while the caller's completion handler is still called.
 * The last accepted reader message is kept in `resultMessage_`, because `completionStep` judges
 * the outcome by its text as well as by the workflow's flag.
 */
#include "Kindra/KindraEMVTransaction.h"

#include "DRLibrary/Wrapper/ZAZezovaControllerEnum.h"
#include "Kindra/KindraGlobals.h"
#include "Kindra/KindraMaster.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Logging/Log.h"
#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"

#include <algorithm>
#include <cctype>

namespace kindra {

namespace {

using trovix::TVXMeaningfulMessage;
using trovix::TVXTransactionStatus;

// Fills "track" and "ksn" when there is no card data, so both keys hold text in every record that
// is reported.
constexpr const char* kNotAvailable = "N/A";

std::string lowerCased(std::string text) {
    // The lambda takes unsigned char because `std::tolower` is undefined for negative char values,
    // which bytes above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Case-sensitive, so callers lower the text first and pass lower-case parts. Empty text contains
// none of them.
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A card field that holds something other than the reader's one-space filler.
bool isFilled(const std::optional<std::string>& text) { return text && *text != " "; }

// An absent text still becomes a value, so its key stays in the dictionary and the host can tell
// null from a missing entry.
platform::Value textOrNull(const std::optional<std::string>& text) {
    return text ? platform::Value(*text) : platform::Value();
}

// The reader layer's error of this type ("Card reader not connected": the
// reader went during the read; "Card reader busy": another run holds it).
bool isReaderError(const std::shared_ptr<TVXMeaningfulMessage>& record, trovix::ZAZezovaErrorType type) {
    // A null record or a plain message fails this cast and counts as no reader error.
    auto error = std::dynamic_pointer_cast<trovix::TVXMeaningfulError>(record);
    if (!error) return false;
    // The record is compared with a freshly built error of the wanted type; code and message must
    // both agree, so a shared code alone is not a match.
    const auto expected = trovix::TVXDEROVUtility::errorForDEROVErrorType(type);
    return error->code() == expected->code() && error->message() == expected->message();
}

}  // namespace

// `postStatus` dereferences the center without a check, so every constructor has to set the
// pointer. The transaction does not own it.
KindraEMVTransaction::KindraEMVTransaction() : notificationCenter_(&platform::NotificationCenter::defaultCenter()) {}

KindraEMVTransaction::KindraEMVTransaction(trovix::TVXTransactionType type)
    : TVXEmvTransaction(type), notificationCenter_(&platform::NotificationCenter::defaultCenter()) {}

KindraEMVTransaction::~KindraEMVTransaction() = default;

bool KindraEMVTransaction::registerCodedClass() {
    // The function-local static registers on the first call only; later calls return that first
    // result.
    static const bool registered = trovix::TVXKeyedCoding::registerArchivedClass<KindraEMVTransaction>();
    return registered;
}

const platform::ClassDescription& KindraEMVTransaction::describedClass() {
    using E = KindraEMVTransaction;
    // No coded fields of its own: the message, the delegate and the
    // notification center belong to the run, not to the stored record.
    static const platform::ClassDescription table =
        platform::PropertyTable<E>("KindraEMVTransaction", "Kindra", &trovix::TVXEmvTransaction::describedClass())
            .factory([] { return std::make_shared<E>(); })
            .build();
    return table;
}

void KindraEMVTransaction::execute(trovix::TVXTransactionResultHandler) {}

void KindraEMVTransaction::execute(trovix::TVXTransactionResultHandler completion, trovix::TVXReaderEventHandler) {
    auto swipeDict = std::make_shared<SwipeDict>();
    // Drops the workflow of an earlier run first, so that without a connected reader none is left
    // behind.
    setTransactionWorkflow(nullptr);
    // The transaction must already be owned by a shared_ptr, otherwise this throws.
    auto self = shared_from_this();
    std::shared_ptr<trovix::TVXDEROVTransactionWorkflow> workflow;
    if (auto reader = trovix::TVXCardReaderController::sharedController()->connectedReader()) {
        auto made = reader->transactionWorkflow(self);
        setTransactionWorkflow(made);
        // A workflow of another type gives null here and takes the same path as no reader at all.
        workflow = std::dynamic_pointer_cast<trovix::TVXDEROVTransactionWorkflow>(made);
    }
    // Must come before the check below: after an earlier run `run_` may still be Over, and
    // `readerEventStep` would then drop the issue.
    run_ = Run::Open;
    if (!workflow) {
        // No reader to read with: nothing can run, so the run ends here.
        setTransactionWorkflow(nullptr);
        platform::logWarning("KindraEMVTransaction: no connected reader with reader steps; read not started");
        // This is a plain message, not an error, and its text matches none of the sorted words, so
        // it is reported as "failed" with `transactionFailed` and does not end the run by itself.
        readerEventStep(std::make_shared<TVXMeaningfulMessage>(platform::Value("KindraEMVTransaction"),
                                                               std::string("Card reader is not connected"),
                                                               std::nullopt),
                        swipeDict);
        // Set by hand because the plain message above left the run open. It precedes the
        // completion, so a handler that asks `isReadOpen` gets false.
        run_ = Run::Over;
        if (completion) completion(TVXTransactionStatus::FAILED, nullptr);
        return;
    }
    // The local `workflow` keeps the object alive during this call even if a step clears the
    // member before it returns. Both lambdas hold `self`, so the transaction outlives a caller
    // that lets go of it.
    workflow->execute(
        [self, swipeDict, completion](bool success, std::shared_ptr<TVXMeaningfulMessage> record) {
            self->completionStep(success, swipeDict, completion, record);
        },
        [self, swipeDict](std::shared_ptr<TVXMeaningfulMessage> message) {
            self->readerEventStep(std::move(message), swipeDict);
        });
}

std::string KindraEMVTransaction::trackForRecord() const {
    // Track 1 wins when filled. With track 1 as " " and track 2 as "ABC", the result is "ABC".
    if (isFilled(encTrack1())) return *encTrack1();
    if (isFilled(encTrack2())) return *encTrack2();
    return kNotAvailable;
}

platform::Dictionary KindraEMVTransaction::cardInfo() const {
    return platform::Dictionary{{"cardHolderName", textOrNull(cardHolderName())},
                                {"cardExpiryMonth", textOrNull(cardExpiryMonth())},
                                {"cardExpiryYear", textOrNull(cardExpiryYear())},
                                {"cardType", textOrNull(cardType())},
                                {"cardNumber", textOrNull(cardNumber())}};
}

void KindraEMVTransaction::completionStep(bool approved, const std::shared_ptr<SwipeDict>& swipeDict,
                                          const trovix::TVXTransactionResultHandler& completion,
                                          const std::shared_ptr<TVXMeaningfulMessage>& record) {
    // The run is over: the workflow goes (it keeps itself alive until this
    // call returns), which ends the pair.
    auto keep = shared_from_this();
    auto workflow = transactionWorkflow();
    setTransactionWorkflow(nullptr);
    // Every path out of this method calls this exactly once. The status given here follows the
    // workflow's flag alone; the text check further down only affects the swipe record.
    const auto finish = [&] {
        if (completion) completion(approved ? TVXTransactionStatus::APPROVED : TVXTransactionStatus::FAILED, nullptr);
    };
    if (run_ == Run::Over) {
        // Its ending was told already (a reader error), or the master ended
        // the read (a host cancel, the card-wait limit).
        platform::logDebug("KindraEMVTransaction: the workflow's result after the read ended dropped");
        return finish();
    }
    // Without a record both checks are false and the run is judged by its last reader message.
    const bool notConnected = isReaderError(record, trovix::ZAZezovaErrorType_CommLinkUninitialized);
    if (notConnected || isReaderError(record, trovix::ZAZezovaErrorType_DeviceBusy)) {
        // The reader went away during the read, or another run holds it.
        SwipeDict& issue = *swipeDict;
        issue.set("status", "failed");
        issue.set("message", textOrNull(record->message()));
        issue.set("track", kNotAvailable);
        issue.set("ksn", kNotAvailable);
        endWithIssue(issue, notConnected ? swiperDisconnected : transactionFailed);
        return finish();
    }
    // Only Open becomes Over. None stays None, so steps called without `execute` go on reporting.
    if (run_ == Run::Open) run_ = Run::Over;

    const std::string track = trackForRecord();
    const std::string ksnText = ksn() ? *ksn() : std::string(kNotAvailable);
    const platform::Dictionary info = cardInfo();

    // This is the last message `readerEventStep` accepted, not the `record` argument. Absent text
    // or a single space means failed, even when the workflow approved.
    const std::optional<std::string> text = resultMessage_ ? resultMessage_->message() : std::nullopt;
    bool failed = !approved;  // a run the workflow failed (a cancelled card check) never counts as read
    if (!text || *text == " ") {
        failed = true;
    } else {
        // Lowering makes the match ignore case: an approved run whose last text is "Transaction
        // Cancelled" contains "cancel" and is recorded as failed.
        const std::string lower = lowerCased(*text);
        failed = failed || contains(lower, "timeout") || contains(lower, "cancel");
    }
    const char* outcome = failed ? "failed" : "success";
    platform::logDebug(std::string("KindraEMVTransaction: card read ended, ") + outcome);

    // Posted for failed reads too, and before the delegate gets the record.
    postStatus(transactionProcessing);
    SwipeDict& result = *swipeDict;
    // An earlier reader issue may have written to this same dictionary; setting all four keys
    // leaves nothing of it.
    result.set("status", outcome);
    result.set("message", textOrNull(text));
    result.set("track", track);
    result.set("ksn", ksnText);
    if (delegate_) delegate_->didCompleteCardProcess(result, transactionProcessing, info);
    finish();
}

void KindraEMVTransaction::readerEventStep(std::shared_ptr<TVXMeaningfulMessage> message,
                                           const std::shared_ptr<SwipeDict>& swipeDict) {
    auto keep = shared_from_this();
    if (run_ == Run::Over) {
        platform::logDebug("KindraEMVTransaction: a reader message after the read ended dropped");
        return;
    }
    // A reader error is the run's ending: the workflow's result that follows
    // reports nothing more.
    const bool ending = static_cast<bool>(std::dynamic_pointer_cast<trovix::TVXMeaningfulError>(message));

    // Stored before any sorting, so a swipe prompt also counts as the last message when
    // `completionStep` reads it.
    resultMessage_ = message;
    const std::optional<std::string> text = message ? message->message() : std::nullopt;
    const std::string lower = text ? lowerCased(*text) : std::string();
    // The first match wins. "Please Swipe Card" ends here: status posted, record untouched, run
    // still open.
    if (contains(lower, "swipe")) {
        postStatus(waitingForSwipe);
        return;
    }
    SwipeDict& record = *swipeDict;
    CardStatus status = transactionFailed;
    // Recognised by code and message rather than by a word in the text, and tested before the word
    // searches so that they cannot claim it.
    if (ending && isReaderError(message, trovix::ZAZezovaErrorType_CommLinkUninitialized)) {
        record.set("status", "failed");
        record.set("message", textOrNull(text));
        status = swiperDisconnected;
    } else if (contains(lower, "timeout")) {
        // The host sees fixed wording here: "Reader TIMEOUT" is reported as "Device Timeout", with
        // "Timeout" rather than "failed" as status.
        record.set("status", "Timeout");
        record.set("message", "Device Timeout");
        status = transactionTimeout;
    } else if (contains(lower, "unresponsive") || contains(lower, "cannot reach")) {
        record.set("status", "failed");
        record.set("message", "Device unresponsive, please try to turn on/off device to try again");
        status = swiperUnResponsive;
    } else {
        record.set("status", "failed");
        record.set("message", textOrNull(text));
    }
    record.set("track", kNotAvailable);
    record.set("ksn", kNotAvailable);
    // Errors close the run; other messages leave it open, so several issues can reach the delegate
    // before the ending.
    if (ending) return endWithIssue(record, status);
    platform::logDebug("KindraEMVTransaction: reader issue, status " + std::to_string(status.value));
    if (delegate_) delegate_->didReceiveReaderIssue(record, status);
}

void KindraEMVTransaction::endWithIssue(SwipeDict& record, CardStatus status) {
    // Closed before the delegate is told, so a report that arrives during that call is already
    // dropped.
    if (run_ == Run::Open) run_ = Run::Over;
    platform::logDebug("KindraEMVTransaction: card read ended with a reader issue, status " +
                       std::to_string(status.value));
    if (delegate_) delegate_->didReceiveReaderIssue(record, status);
}

// Posted without a sender, so observers must not filter by one. The status travels as its number
// under `kStatusKey`.
void KindraEMVTransaction::postStatus(CardStatus status) const {
    notificationCenter_->postNotificationName(TransactionStatusNotification, nullptr,
                                              platform::Dictionary{{kStatusKey, platform::Value(status.value)}});
}

}  // namespace kindra
