#pragma once

#include "comm/kcomm.h"

// The serial-port part of the serial CAN drivers: the one place where the window build,
// whose drivers show their traffic in a monitor window, puts its monitor port class.
// The console programs show no monitor, so their drivers sit on the plain port.
using CanDriverPort = KComm;
