// EmvDevice3_UpdateControllerLink: what the current-protocol controller
// tells the reader update controller once it has attached itself
// (`EmvDevice3_MainController::setOTAController`). The attached object is an
// ordinary record object (`platform::ObjectRef`); it is reached only when it
// is one of these and only through the operations it answers (`answers`),
// so an object that answers none is carried but never called.
//
// Called on the thread the causing reader answer or link event came on (the
// main thread, the central's queue or the accessory session thread); an
// implementation hops to its own queue when it needs one. A call may come
// with the protocol's lock held: an implementation may call the protocol
// controller back on the same thread, but must not wait on another thread.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Value.h"

namespace trovix {

class EmvDevice3_UpdateControllerLink : public virtual platform::Object {
public:
    enum class Operation {
        receiveOTAResponse,
        instantStopOtaAction,
        handleSessionError,
        updateConnectionStatus,
        Count
    };

    explicit EmvDevice3_UpdateControllerLink(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : linkAnswered_(answered) {}
    ~EmvDevice3_UpdateControllerLink() override = default;
    bool answers(Operation op) const { return linkAnswered_.answers(op); }

    // A reader answer for the update controller: a device-information record
    // {"deviceInfoDict", "deviceInfoDict_RawTLV", "isTlvCommandFormat"}, an
    // update reply {"otaDict_EmvDevice", "isTlvCommandFormat"} or a legacy
    // record {"deviceInfoDict" or "otaData_ZR0", "isTlvCommandFormat": NO}.
    virtual void receiveOTAResponse(const platform::Dictionary&) {}
    // Stops a running update at once.
    virtual void instantStopOtaAction() {}
    // {"ZAZezovaSessionError": 245..248, "errorMessage": text}
    virtual void handleSessionError(const platform::Dictionary&) {}
    // {"status": "onAudioPlugged" or "onAudioUnplugged"}
    virtual void updateConnectionStatus(const platform::Dictionary&) {}

private:
    CH3_OptionalOperations<Operation> linkAnswered_;
};

}  // namespace trovix
