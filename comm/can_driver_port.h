#pragma once

#include "protocol/build_variant.h"

// The serial-port part of the serial CAN drivers. The window build puts its monitor port
// there, so that every driver shows its traffic in a monitor window of its own; the console
// programs, and a build without the window programs, show no monitor and sit on the plain
// port.
#if !QUENDEL_CONSOLE && QUENDEL_GUI
#include "comm/kcomm_vcl.h"
using CanDriverPort = KCommVCL;
#else
#include "comm/kcomm.h"
using CanDriverPort = KComm;
#endif
