// The card-reader controller over the link fixture, for tests that run one
// after another in one process. The controller is the process's: a test
// gets it with the facade's events (the link fixture gave the protocol
// controller its recorder, and a controller made by an earlier test does not
// take them back by itself), and leaves it with no reader, handler or bus
// listener of its own.
#pragma once

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"

#include <memory>

namespace trovix_test {

inline std::shared_ptr<trovix::TVXCardReaderController> cardReaderControllerOnTop() {
    auto controller = trovix::TVXCardReaderController::sharedController();
    controller->getZAZezovaControllerInstance()->setDelegate(controller->eventDispatch());
    return controller;
}

// Once the test's link is closed (LinkFixture::TearDown closes it).
inline void resetCardReaderController() { trovix::TVXCardReaderController::sharedController()->resetForTesting(); }

}  // namespace trovix_test
