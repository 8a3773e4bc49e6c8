// What the host app implements to hear the outcome of a bridge card read.
// Any kind of object may implement it; KindraMaster holds it strongly. Both
// operations are called on the main thread.
#pragma once

#include "Kindra/CardStatus.h"
#include "Platform/Records/Value.h"

#include <string>

namespace kindra {

class KindraMasterDelegate {
public:
    virtual ~KindraMasterDelegate();

    // A successful read: the whole card record (a copy), `swipeCompleted` (2)
    // and the card-holder record. The record is not yet approved: the
    // platform's submission decides (its status 3).
    virtual void didCompleteCardRead(platform::Dictionary gatewayDict, CardStatus cardStatus,
                                     platform::Dictionary cardInfo) = 0;
    // A failed read or a reader issue: a text for the user and its status.
    virtual void didReceiveCardIssue(std::string message, CardStatus cardStatus) = 0;
};

}  // namespace kindra
