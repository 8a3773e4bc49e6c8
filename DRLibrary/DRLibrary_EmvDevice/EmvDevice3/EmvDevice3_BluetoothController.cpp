#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"

namespace trovix {

EmvDevice3_BluetoothController& EmvDevice3_BluetoothController::sharedController() {
    static auto* instance = new EmvDevice3_BluetoothController();  // lives until the process ends
    return *instance;
}

}  // namespace trovix
