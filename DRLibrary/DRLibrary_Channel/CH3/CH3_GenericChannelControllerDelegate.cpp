/*
 * Gives the optional callbacks empty bodies, so a delegate overrides just those it handles; what
 * answers() reports comes from the set passed to the constructor, not from which methods are
 * overridden.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelControllerDelegate.h"

namespace trovix {

// Defined out of line, which under the Itanium C++ ABI makes this the one translation unit that
// emits the vtable.
CH3_GenericChannelControllerDelegate::~CH3_GenericChannelControllerDelegate() = default;

// None of these defaults forwards to another, so overriding one form leaves the others discarding
// their data.
void CH3_GenericChannelControllerDelegate::onDataReceivedData(std::uint8_t, const platform::Bytes&) {}
void CH3_GenericChannelControllerDelegate::onDataReceivedDataCResendByte(std::uint8_t, const platform::Bytes&,
                                                                         std::uint8_t) {}
void CH3_GenericChannelControllerDelegate::onDataReceivedDataCmdDataDict(std::uint8_t, const platform::Bytes&,
                                                                         const platform::Dictionary&) {}
void CH3_GenericChannelControllerDelegate::onDataReceived(const platform::Dictionary&) {}
void CH3_GenericChannelControllerDelegate::onDevicePlugged() {}
void CH3_GenericChannelControllerDelegate::onDeviceUnplugged() {}
void CH3_GenericChannelControllerDelegate::onBTv2RawDataSent(const platform::Bytes&) {}
void CH3_GenericChannelControllerDelegate::onBTv2RawDataReceived(const platform::Bytes&) {}
void CH3_GenericChannelControllerDelegate::onBTv2DataReceived(std::uint8_t, const platform::Bytes&) {}

}  // namespace trovix
