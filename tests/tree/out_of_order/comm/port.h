#pragma once

#include "platform/serial_device.h"
#include "units/serial_monitor.h"

// The toolkit, and the serial port unit beyond its monitor.
#include "toolkit/timer.h"
#include "units/console_wnd.h"
