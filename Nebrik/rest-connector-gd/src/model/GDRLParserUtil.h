// Converts between the gateway SDK's objects and the wire messages:
// a read settings reply into CoreSettings (the entries are new objects;
// values pass over unchanged where the entry's field has their kind, texts
// to texts, numbers to numbers, and stay unset otherwise), and a sale
// request with its terminal into the sale message, its card part filled by
// the payment builder of the request's kind. Class-level functions, no
// state; they run on the gateway worker inside one connector operation.
//
// Card data (track data, PIN block, keyed number and security code, wallet
// payload, EMV data) is copied into the message unchanged and nowhere else:
// nothing here logs, and no error text carries it.
#pragma once

#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSecureCardResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactionSummary.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLRefund.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLReversal.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLSale.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLSecureCardResponse.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalConfiguration.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalUpdate.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionList.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionResponse.h"
#include "Nebrik/rest-connector-gd/src/model/TransactionUpdate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class CoreSale;
class CoreSaleAppleWallet;
class CoreSaleEmv;
class CoreSaleKeyed;
class CoreSaleTrack;
class CoreRefund;
class CoreReversal;
class CoreSetting;
class CoreTerminal;
class CoreTerminalUpdate;
class CoreUnreferencedRefund;
class CoreUpdate;

class GDRLParserUtil {
public:
    // Currency: the first code of the currency list by the currency table
    // (case-sensitive); 0 when the list is empty or the code unknown.
    static std::shared_ptr<CoreSettings> parseTerminalConfiguration(const GDRLTerminalConfiguration& configuration);

    static CorePropertyObject::SharedList<CoreTax> parseTerminalTaxes(const GDRLTerminalTaxes* taxes);
    // A tip's percentage and amount are copied only when set.
    static CorePropertyObject::SharedList<CoreTip> parseTerminalTips(const GDRLTerminalTips* tips);
    static CorePropertyObject::SharedList<CoreApplication> parseApplications(const GDRLApplications* applications);
    static CorePropertyObject::SharedList<CoreCaCertificate> parseCaCertificates(
        const GDRLCaCertificates* certificates);
    static CorePropertyObject::SharedList<CoreEmvTag> parseEmvTags(const GDRLEmvTags* tags);

    // ---- sale request to sale message (GDRLParserUtil_Sale.cpp)
    // A new sale message, never null: amount and currency, order id, type
    // fields, account, tax and tip with their computed amounts added into
    // the amount, the card part of the request's kind (tested in the order
    // track, contactless track included, EMV, keyed, wallet; another kind
    // gets none), the stored card's fields and the customer. Its one effect
    // on the request: the signature capture is encoded and then cleared, so
    // converting the same request twice gives no signature the second time.
    static std::shared_ptr<GDRLSale> parseCoreSale(const CoreSale& sale, const CoreTerminal& terminal);
    // The sale's tax list becomes a new one holding the tax; every tax in
    // it takes the currency of the sale's amount, and the amount grows by
    // the tax amounts (an unset one counts as 0). A sale without an amount
    // record gets one.
    static void addTax(GDRLSale& sale, std::shared_ptr<GDRLTax> tax);
    // The tip becomes the sale's tip and the sale's amount grows by the
    // tip's amount (an unset one counts as 0).
    static void addTip(GDRLSale& sale, std::shared_ptr<GDRLTip> tip);
    // A new order id: the first six characters of a random (version 4)
    // UUID in upper-case canonical text, so six upper-case hex digits.
    static std::string generateOrderId();

    // ---- payment builders (GDRLParserUtil_PaymentMethods.cpp)
    // Each gives the sale a new payment method (replacing any earlier one)
    // and fills at most one alternative; the entry mode is the wire text of
    // SWIPED, ICC or KEYED. "Present" means the field holds a value (an
    // empty text counts).
    // Swipe (a contactless stripe read too): track2, entry mode SWIPED.
    static void doTrackData(const CoreSaleTrack& request, GDRLSale& sale);
    // Chip: emv from the tag dictionary (in tag order) when present, else
    // emvTlv from the TLV text when present, else nothing; entry mode ICC.
    static void doEmv(const CoreSaleEmv& request, GDRLSale& sale);
    // Keyed: keyedAsTrack2 when encrypted data and key serial number are
    // both present, else keyedCard; the AVS record; entry mode KEYED.
    static void doKeyed(const CoreSaleKeyed& request, GDRLSale& sale);
    // Wallet: applePay, the account's terminal type "INTERNET"; no entry
    // mode, no device type.
    static void doApplePay(const CoreSaleAppleWallet& request, GDRLSale& sale);
    // The AVS record of a keyed request: none when address line and post
    // code are both null or empty, else a record with each that is not.
    static std::shared_ptr<GDRLAvs> returnAVS(const CoreSaleKeyed& request);
    // True for no text and for the empty text; blanks count as text.
    static bool isNullOrEmpty(const std::optional<std::string>& text);

    // ---- refunds and reversals (GDRLParserUtil_Refunds.cpp)
    // Each returns a new message, never null, with receiptDetailsRequired
    // true and the terminal's secret for signing; unset request fields stay
    // unset. A refund's amount is the request's as given, its currency the
    // letter code of the terminal's currency number (none outside the
    // table); autoReady and the operator only when set.
    // Referenced: the request's uniqueRef and reason; its order id is not
    // carried.
    static std::shared_ptr<GDRLRefund> parseCoreRefund(const CoreRefund& refund, const CoreTerminal& terminal);
    // Unreferenced: the order id when set (the empty text included), else a
    // generated one; a set card number (the empty text included) makes the
    // keyed card details and no track; otherwise a track marked as a
    // fallback with the request's key serial number, encrypted track,
    // brand and name. The security code is never read.
    static std::shared_ptr<GDRLRefund> parseCoreUnreferencedRefund(const CoreUnreferencedRefund& refund,
                                                                   const CoreTerminal& terminal);
    // The terminal's identifier and type (no operator), the request's
    // uniqueRef, deviceType and reason.
    static std::shared_ptr<GDRLReversal> parseCoreReversal(const CoreReversal& reversal,
                                                           const CoreTerminal& terminal);

    // ---- transaction replies (GDRLParserUtil_Responses.cpp)
    // Each returns a new response, never null, with uniqueRef, approvalCode,
    // avsResponseCode, dateTime, descriptionCode and code copied when they
    // are texts, and the currency number of the reply's letter code
    // (case-sensitive; 0 when missing or unknown). "cVVResponseCode" is not
    // carried. A number ("authorizedAmount", the receipt's
    // "transactionType") is read from a JSON number or a text that is wholly
    // a finite number; any other kind counts as absent.
    // Sale: the amount as "%.2f" ("0.00" when absent), the receipt's holder,
    // masked number and expiry, the request's card type, the stored card's
    // references, the input method from the receipt's "transactionType"
    // (1-6 give 0-5, anything else 0); only for a request of exactly the
    // class CoreSaleEmv the tag list: the reply's tags in order, then
    // "RECEIPT AID" (9F06) and "RECEIPT ARQC" (9F26) from the receipt's
    // "emvTags" (an empty value when missing).
    static std::shared_ptr<CoreSaleResponse> parseTransactionResponseCoreSale(const GDRLTransactionResponse& response,
                                                                              const CoreSale& sale);
    // Refund: the amount as the number's shortest plain decimal text (unset
    // when absent), the receipt's holder, masked number, brand and expiry.
    static std::shared_ptr<CoreRefundResponse> parseTransactionResponseCoreRefund(
        const GDRLTransactionResponse& response);
    // Reversal and update: the amount as "%.2f" ("0.00" when absent); no
    // card fields.
    static std::shared_ptr<CoreResponse> parseTransactionResponseCore(const GDRLTransactionResponse& response);
    // The number a reply value stands for, by the rule above.
    static std::optional<double> replyNumber(const GDJSONModel::Field& value);

    // ---- transaction update (GDRLParserUtil_Update.cpp)
    // A new update message, never null: the terminal's identifier and type,
    // the reference, always a receipt-contacts record holding the e-mail
    // address and mobile number that are set and not empty, the terminal's
    // secret; a signature record when the update has a capture (its text
    // when not empty; the capture is encoded and then cleared, in every
    // case); the issuer script results when `data` holds "scriptResult" (one
    // tag of "decimal", "description" and "scriptResult", and "ksn" when
    // given); a tip adjustment of the update's tip (percentage, type, amount,
    // the terminal currency's letter code when the table has it, type
    // "tip"). `data` is the update request's event data.
    static std::shared_ptr<TransactionUpdate> parseCoreUpdate(const CoreUpdate& update, const CoreTerminal& terminal,
                                                              const platform::Dictionary& data);

    // ---- transaction list (GDRLParserUtil_Responses.cpp)
    // One new entry per wire summary, in order, by the mapping of
    // CoreTransactions::summaryFromWireSummary; an empty list for none.
    static std::vector<std::shared_ptr<CoreTransactionSummary>> parseTransactionSummaries(
        const GDRLTransactionList::Summaries* summaries);

    // ---- stored cards (GDRLParserUtil_SecureCards.cpp)
    // The message of a register, update or remove: references, permitted
    // terminals and device type of the card, the terminal's identifier and
    // secret, the entry mode's wire text (none for a number outside the
    // table), a customer only when city, e-mail, region, country or IP
    // address is a non-empty text, the custom fields when the card has a
    // list, and the card data by kind, tested in the order EMV (tags when
    // the tag map is set, else TLV when set, else an empty token method),
    // track, keyed (with its security code, which the gateway expects for a
    // stored keyed card), card details (without one); no token method for a
    // card of no kind.
    static std::shared_ptr<GDRLSecureCard> parseCoreSecureCard(const CoreSecureCard& card,
                                                               const CoreTerminal& terminal);
    // The message signed for a stored-card read: the card's merchant
    // reference, the terminal's identifier and secret, nothing else.
    static std::shared_ptr<GDRLSecureCard> secureCardReadMessage(const CoreSecureCard& card,
                                                                 const CoreTerminal& terminal);
    // The reference and description of the reply, and its stored card when
    // it has one.
    static std::shared_ptr<CoreSecureCardResponse> parseSecureCardResponseCoreSecureCardResponse(
        const GDRLSecureCardResponse& response);
    // A stored card of a reply: the texts of the same names, the entry mode
    // number of its wire text (0 when missing or unknown), the customer's
    // contacts, the custom fields, and the card data by the token method's
    // kind; a keyed card comes back as card details when the entry mode is
    // "OCR", else as a keyed card, never with a security code.
    static std::shared_ptr<CoreSecureCard> parseSecureCard(const GDRLSecureCard& card);
    // ---- terminal settings update (GDRLParserUtil_TerminalUpdate.cpp)
    // Replaces the request's three lists with new ones converted from the
    // update object (each stored even when empty).
    static void parseCoreTerminalUpdate(const CoreTerminalUpdate& update, GDRLTerminalUpdate& request);
    // The kinds of change of parseSettingsArray.
    static constexpr std::int32_t kSettingCreate = 0;
    static constexpr std::int32_t kSettingUpdate = 1;
    static constexpr std::int32_t kSettingDelete = 2;
    // Appends one element per tax or tip of `settings` (others are skipped):
    // for delete a {"tax": uid} or {"tip": uid} dictionary, otherwise a new
    // tax-or-tip entry (a tax's name and percentage, a tip's type and
    // percentage, never its amount; the uid only for update).
    static void parseSettingsArray(platform::Array& list,
                                   const std::vector<std::shared_ptr<CoreSetting>>& settings, std::int32_t type);
};

}  // namespace trovix
