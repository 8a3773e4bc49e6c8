#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "Platform/Resources/Bundle.h"
#include "Platform/Resources/PropertyList.h"
#include "Platform/Text/Date.h"
#include "Trovix/Core/Categories/NSDateHelper.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Endpoint/TVXEndpoint.h"
#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"
#include "Trovix/Core/Events/TVXDEROVDeviceErrorDelegate.h"
#include "Trovix/Core/Events/TVXDEROVTransactionCompletionEventDelegate.h"
#include "Trovix/Core/Events/TVXDEROVTransactionNotificationEventDelegate.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"

namespace trovix {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kStepTimeout = "60";

template <class L>
std::shared_ptr<TVXDEROVEventListener> makeListener() {
    return std::make_shared<L>();
}

bool isKind(const TVXDEROVEventListener* l, bool withNotifications) {
    return dynamic_cast<const TVXDEROVTransactionCompletionEventDelegate*>(l) ||
           dynamic_cast<const TVXDEROVDeviceErrorDelegate*>(l) ||
           (withNotifications && dynamic_cast<const TVXDEROVTransactionNotificationEventDelegate*>(l));
}

}  // namespace

TVXDEROVTransactionWorkflow::TVXDEROVTransactionWorkflow(std::shared_ptr<TVXTransaction> transaction)
    : TVXTransactionWorkflow(std::move(transaction)),
      terminal_(TrovixTerminal::currentInstance()),
      eventDispatch_(TVXCardReaderController::sharedController()->eventDispatch()) {}

TVXDEROVTransactionWorkflow::~TVXDEROVTransactionWorkflow() = default;

std::shared_ptr<ZAZezovaController> TVXDEROVTransactionWorkflow::facade() const {
    return TVXCardReaderController::sharedController()->getZAZezovaControllerInstance();
}

std::shared_ptr<TVXEmvTransaction> TVXDEROVTransactionWorkflow::emvTransaction() const {
    return std::dynamic_pointer_cast<TVXEmvTransaction>(transaction());
}

TVXDEROVTransactionWorkflow::Listener TVXDEROVTransactionWorkflow::sharedListener(
    TVXDEROVEventListener& listener) const {
    if (!eventDispatch_) return nullptr;
    for (const auto& l : eventDispatch_->getSubscribers())
        if (l.get() == &listener) return l;
    return nullptr;
}

void TVXDEROVTransactionWorkflow::report(bool success, std::shared_ptr<TVXMeaningfulMessage> record) {
    // One ending per run: a late second ending (two final callbacks under one
    // delivery snapshot) is dropped.
    if (reported_) return;
    reported_ = true;
    if (resultHandler_) resultHandler_(success, std::move(record));
}

void TVXDEROVTransactionWorkflow::readerEvent(std::shared_ptr<TVXMeaningfulMessage> message) const {
    if (readerEventHandler_) readerEventHandler_(std::move(message));
}

// ---------------------------------------------------------------- runs

void TVXDEROVTransactionWorkflow::execute(TVXWorkflowResultHandler resultHandler,
                                          TVXReaderEventHandler readerEventHandler) {
    resultHandler_ = std::move(resultHandler);
    readerEventHandler_ = std::move(readerEventHandler);
    reported_ = false;
    currentAction_ = "execute:cardReaderEvent:";
    startEmv();
}

void TVXDEROVTransactionWorkflow::execute(TVXWorkflowResultHandler handler) {
    currentAction_ = "execute:";
    auto endpoint = terminal_ ? terminal_->endpoint() : nullptr;
    if (!endpoint || !transaction()) {
        if (handler) handler(false, TVXErrorHandlerService::validationFailedError());
        return;
    }
    endpoint->submitTransaction(transaction(), [handler](std::shared_ptr<TVXGatewayResponse> response,
                                                         std::shared_ptr<TVXMeaningfulError> error) {
        if (handler) handler(response && response->isApproved(), std::move(error));
    });
}

void TVXDEROVTransactionWorkflow::cancelTransaction() {
    auto f = facade();
    if (!f) return;
    if (currentAction_ == "setAmount") f->cancelSetAmount();
    else if (currentAction_ == "onWaitingForCard:") f->cancelCheckCard();
    else if (currentAction_ == "onRequestPinEntry:") f->cancelPinEntry();
    else if (currentAction_ == "onRequestSelectApplication:") f->cancelSelectApplication();
}

// ---------------------------------------------------------------- configuration

std::string TVXDEROVTransactionWorkflow::numericCurrencyCode() const {
    static const std::string kDefault = "840";
    const auto& t = transaction();
    if (!t || !t->currency()) return kDefault;
    auto bundle = platform::Bundle::mainBundle();
    const auto path = bundle ? bundle->pathForResource("CurrencyCodes", "plist") : std::nullopt;
    if (!path) return kDefault;
    const auto root = platform::PropertyList::readFile(*path);
    const Array* rows = root ? root->ifArray() : nullptr;
    if (!rows) return kDefault;
    for (const Value& row : *rows) {
        const Dictionary* d = row.ifDictionary();
        if (!d) continue;
        const auto ccy = d->text("Ccy");
        if (!ccy || ccy.value() != *t->currency()) continue;
        // The first matching row decides.
        const auto number = d->text("CcyNbr");
        return number ? number.value() : kDefault;
    }
    return kDefault;
}

Dictionary TVXDEROVTransactionWorkflow::getDefaultEMVConfiguration() const {
    const auto& t = transaction();
    std::optional<std::string> currency = t ? t->currency() : std::nullopt;
    unsigned checkCardMode = 0;
    if (auto reader = TVXCardReaderController::sharedController()->connectedReader())
        checkCardMode = TVXDEROVUtility::getCheckCardModeFromCardInterface(reader->cardInterface());
    Dictionary config{
        {"terminalTime", NSDateHelper::terminalDateString(platform::Date::now())},
        {"checkCardTimeout", kStepTimeout},
        {"setAmountTimeout", kStepTimeout},
        {"selectApplicationTimeout", kStepTimeout},
        {"onlineProcessTimeout", kStepTimeout},
        {"pinEntryTimeout", kStepTimeout},
        {"emvOption", Value(static_cast<unsigned>(1))},
        {"transactionType", Value(static_cast<unsigned>(0))},
        {"cashbackAmount", "0"},
        {"disableQuickChip", Value(1)},
        {"currencyCharacters", TVXDEROVUtility::getCurrencyCharactersForCurrencyCode(currency)},
        {"currencyCode", numericCurrencyCode()},
        {"checkCardMode", Value(checkCardMode)},
    };
    if (t && t->totalAmount()) config.set("amount", t->totalAmount()->stringValue());
    return config;
}

// ---------------------------------------------------------------- listeners

void TVXDEROVTransactionWorkflow::teardown(const Listeners& listeners, bool removeNotificationListeners) {
    if (!eventDispatch_) return;
    for (const auto& l : listeners) eventDispatch_->removeSubscriber(l);
    Listeners collected;
    for (const auto& l : eventDispatch_->getSubscribers())
        if (isKind(l.get(), removeNotificationListeners)) collected.push_back(l);
    eventDispatch_->removeSubscribers(collected);
    if (removeNotificationListeners) choiceListeners_.clear();
}

void TVXDEROVTransactionWorkflow::setValueForUndefinedKey(const Value&, const std::string&) {}

Value TVXDEROVTransactionWorkflow::valueForUndefinedKey(const std::string&) const { return Value(); }

}  // namespace trovix
