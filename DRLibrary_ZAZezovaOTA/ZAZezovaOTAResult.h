// The result number of every update controller callback. 0 is success;
// every other number is a failure. Delivered to listeners as an unsigned
// number; a number beyond the list is carried as it came.
#pragma once

namespace trovix {

enum ZAZezovaOTAResult : unsigned {
    ZAZezovaOTAResult_Success = 0,
    ZAZezovaOTAResult_SetupError = 1,
    ZAZezovaOTAResult_BatteryLowError = 2,
    ZAZezovaOTAResult_DeviceCommError = 3,
    ZAZezovaOTAResult_ServerCommError = 4,
    ZAZezovaOTAResult_Failed = 5,
    ZAZezovaOTAResult_Stopped = 6,
    ZAZezovaOTAResult_NoUpdateRequired = 7,
    ZAZezovaOTAResult_InvalidControllerStateError = 8,
    ZAZezovaOTAResult_IncompatibleFirmwareHex = 9,
    ZAZezovaOTAResult_IncompatibleConfigHex = 10,
};

}  // namespace trovix
