// The example host app's bridge mode (argument "bridge"): a card read
// through the reader bridge, submitted to the payment platform. It runs
// alone in its process: the bridge's terminal must be the first terminal the
// SDK is given.
#pragma once

// Answers the process's exit status.
int runBridgeMode();
