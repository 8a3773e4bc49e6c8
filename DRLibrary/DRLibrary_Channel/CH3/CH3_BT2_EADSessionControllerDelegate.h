// What the accessory session controller reports to the Bluetooth classic
// link controller: link errors (0 no session, 2 a stream write failed), raw
// bytes sent (never sent) and the bytes read at one bytes-available event.
// Called on the thread that opened the session (error 0) or on the session
// thread. Held weakly.
#pragma once

#include "Platform/Records/Hex.h"

namespace trovix {

class CH3_BT2_EADSessionControllerDelegate {
public:
    virtual ~CH3_BT2_EADSessionControllerDelegate();
    virtual void onBTv2Error(int code);
    virtual void onBTv2RawDataSent(const platform::Bytes& data);
    virtual void onBTv2RawDataReceived(const platform::Bytes& data);
};

}  // namespace trovix
