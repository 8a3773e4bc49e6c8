// The transaction of one bridge card read: an SDK EMV transaction (amounts,
// currency, the connected reader and, after the swipe, the card data) that
// runs the connected reader's transaction workflow with two steps of its own:
// - the completion step turns the workflow's outcome and the card data into
//   the swipe record (SwipeDict: "status", "message", "track", "ksn") and the
//   card-holder record (CardInfo: its five card fields) and hands both to the
//   master;
// - the reader-event step sorts every reader message by its text (swipe
//   prompt, timeout, unresponsive reader, anything else), posts the swipe
//   prompt as status 0 and reports everything else to the master as a reader
//   issue.
// The bridge's endpoint approves every submission, so the outcome comes from
// the workflow's success flag and the text of the last reader message: a run
// the workflow reports as failed (a cancelled card check), or whose last
// message speaks of a timeout or a cancel, is "failed".
//
// Each run ends once for the master: either the finished read
// (`didCompleteCardProcess`) or one ending issue. A reader error is the
// ending issue (sorted by its text as any message; "Card reader not
// connected" gives `swiperDisconnected`, 5), and so is the reader's
// disconnect that the workflow reports as its ending (5 with the same
// text). Reader messages before the ending are reported as they come, as
// ever. Once the run has ended, or the master has ended the read itself
// (`abandonRead`, for a host cancel or the card-wait limit), later reports
// of the run are dropped with a debug line.
//
// Made by KindraMaster, which keeps it until the next read; it holds the
// master (its delegate) strongly. While it runs it holds its workflow, and
// the workflow holds it and the run's two steps; it lets go of the workflow
// when the run ends (the completion step, or a reader error). Its class is in
// the SDK's keyed-coding table (stored and restored like the SDK's own
// transactions). Card data, key serial numbers and card-holder names never
// reach a log line. Main thread only; no lock.
#pragma once

#include "Kindra/CardStatus.h"
#include "Platform/Records/Value.h"
#include "Trovix/Core/Response/TVXMeaningfulMessage.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"

#include <memory>

namespace platform {
class NotificationCenter;
}  // namespace platform

namespace kindra {

class KindraMaster;

class KindraEMVTransaction : public trovix::TVXEmvTransaction,
                             public std::enable_shared_from_this<KindraEMVTransaction> {
public:
    // The swipe record of one run, shared by its two steps.
    using SwipeDict = platform::Dictionary;

    // initWithCoder: own fields as after initWithType:, the SDK fields left
    // for the keyed decoder to restore.
    KindraEMVTransaction();
    // initWithType: no message, no delegate, the default notification center;
    // the connected reader as card reader.
    explicit KindraEMVTransaction(trovix::TVXTransactionType type);
    ~KindraEMVTransaction() override;

    // Does nothing; the completion is never called.
    void execute(trovix::TVXTransactionResultHandler completion) override;
    // Starts the read on the connected reader's workflow and returns. The
    // completion is called once, with APPROVED or FAILED and no error, when
    // the workflow's run ends (a reader error, a disconnect and a refused
    // run give FAILED); the reader-event handler is never called. Without a connected reader (or a
    // reader without reader steps) the run is a reader issue (status 4) and
    // the completion gets FAILED at once.
    void execute(trovix::TVXTransactionResultHandler completion, trovix::TVXReaderEventHandler cardReaderEvent) override;

    // ---- The run's steps (public for the bridge's tests)
    // The workflow's result: `approved` is its success flag, `record` its
    // message or error record.
    void completionStep(bool approved, const std::shared_ptr<SwipeDict>& swipeDict,
                        const trovix::TVXTransactionResultHandler& completion,
                        const std::shared_ptr<trovix::TVXMeaningfulMessage>& record = nullptr);
    // One reader message (none: a message without text).
    void readerEventStep(std::shared_ptr<trovix::TVXMeaningfulMessage> message,
                         const std::shared_ptr<SwipeDict>& swipeDict);
    // The read started by `execute` has not ended yet.
    bool isReadOpen() const { return run_ == Run::Open; }
    // The master ends the read on its side: nothing more of this run is
    // reported (the workflow still ends its run with the reader).
    void abandonRead() { run_ = Run::Over; }
    // The five card fields by name, unset ones as null values.
    platform::Dictionary cardInfo() const;
    // The encrypted track (track 1, else track 2; a lone space counts as
    // none), or "N/A".
    std::string trackForRecord() const;

    // ---- Fields
    const std::shared_ptr<trovix::TVXMeaningfulMessage>& resultMessage() const { return resultMessage_; }
    void setResultMessage(std::shared_ptr<trovix::TVXMeaningfulMessage> v) { resultMessage_ = std::move(v); }
    const std::shared_ptr<KindraMaster>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<KindraMaster> v) { delegate_ = std::move(v); }
    platform::NotificationCenter& notificationCenter() const { return *notificationCenter_; }

    // Adds the class to the SDK's keyed-coding table (once per process; true
    // when it is there). The bridge's entry points call it: the master and
    // the terminal, so that the class is known before a bridge transaction
    // is stored or listed.
    static bool registerCodedClass();

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    void postStatus(CardStatus status) const;
    // The run's ending issue, told to the master once.
    void endWithIssue(SwipeDict& record, CardStatus status);

    std::shared_ptr<trovix::TVXMeaningfulMessage> resultMessage_;
    std::shared_ptr<KindraMaster> delegate_;
    // The default notification center (set in the constructors).
    platform::NotificationCenter* notificationCenter_;
    // Over: the run's reports are dropped. None (steps run without
    // `execute`) reports as Open does.
    enum class Run { None, Open, Over };
    Run run_ = Run::None;
};

}  // namespace kindra
