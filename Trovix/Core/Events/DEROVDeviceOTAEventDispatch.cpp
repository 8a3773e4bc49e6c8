/*
 * Turns each callback of the update controller into an operation and an argument array, then hands
 * both to fireDeviceEvent, which delivers them to the subscribers. The array follows the order in
 * the operation's name, with the result at index 0. A missing payload still takes its slot, so
 * handlers can read by fixed index.
 */
#include "Trovix/Core/Events/DEROVDeviceOTAEventDispatch.h"

namespace trovix {

namespace {

using Op = ZAZezovaOTAControllerDelegate::Operation;
using platform::Value;

// The cast fixes the kind of number that handlers get, so they must read it back as unsigned.
Value number(ZAZezovaOTAResult result) { return Value(static_cast<unsigned>(result)); }
template <class T>
Value opt(const std::optional<T>& v) {
    // Tests for presence, not content: a text that is present but empty arrives as an empty text,
    // and only an absent one becomes the default Value.
    return v ? Value(*v) : Value();
}

}  // namespace

void DEROVDeviceOTAEventDispatch::onReturnRemoteKeyInjectionResult(ZAZezovaOTAResult r, const Text& m) {
    fireDeviceEvent(Op::onReturnRemoteKeyInjectionResult_responseMessage_, {number(r), opt(m)});
}
void DEROVDeviceOTAEventDispatch::onReturnRemoteFirmwareUpdateResult(ZAZezovaOTAResult r, const Text& m) {
    fireDeviceEvent(Op::onReturnRemoteFirmwareUpdateResult_responseMessage_, {number(r), opt(m)});
}
void DEROVDeviceOTAEventDispatch::onReturnRemoteConfigUpdateResult(ZAZezovaOTAResult r, const Text& m) {
    fireDeviceEvent(Op::onReturnRemoteConfigUpdateResult_responseMessage_, {number(r), opt(m)});
}
void DEROVDeviceOTAEventDispatch::onReturnLocalFirmwareUpdateResult(ZAZezovaOTAResult r, const Text& m) {
    fireDeviceEvent(Op::onReturnLocalFirmwareUpdateResult_responseMessage_, {number(r), opt(m)});
}
void DEROVDeviceOTAEventDispatch::onReturnLocalConfigUpdateResult(ZAZezovaOTAResult r, const Text& m) {
    fireDeviceEvent(Op::onReturnLocalConfigUpdateResult_responseMessage_, {number(r), opt(m)});
}
void DEROVDeviceOTAEventDispatch::onReturnTargetVersionResult(ZAZezovaOTAResult r,
                                                              const std::optional<platform::Dictionary>& data) {
    // Index 1 holds the dictionary here, and no message text follows.
    fireDeviceEvent(Op::onReturnTargetVersionResult_data_, {number(r), opt(data)});
}
void DEROVDeviceOTAEventDispatch::onReturnSetTargetVersionResult(ZAZezovaOTAResult r, const Text& m) {
    fireDeviceEvent(Op::onReturnSetTargetVersionResult_responseMessage_, {number(r), opt(m)});
}
void DEROVDeviceOTAEventDispatch::onReturnTargetVersionListResult(ZAZezovaOTAResult r,
                                                                  const std::optional<platform::Array>& list,
                                                                  const Text& m) {
    // The list takes index 1, so the message sits at index 2, not at index 1 as in the other
    // callbacks that carry one.
    fireDeviceEvent(Op::onReturnTargetVersionListResult_list_responseMessage_, {number(r), opt(list), opt(m)});
}
void DEROVDeviceOTAEventDispatch::onReturnOTAProgress(float percent) {
    // Stored first: a handler may read either this or the delivered number.
    firmwareUpdateProgress_ = percent;
    // Widening to double keeps the float's exact value: 37.5f arrives as 37.5, but 0.1f arrives as
    // about 0.100000001, so it is not equal to the double 0.1.
    fireDeviceEvent(Op::onReturnOTAProgress_, {Value(static_cast<double>(percent))});
}

}  // namespace trovix
