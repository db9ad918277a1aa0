#pragma once

#include "protocol/kcan_frame.h"

// Stores the value of a response in the scan table row of its sender and Elster index; true
// when a row took it. Requests and senders without rows change nothing.
bool update_scan_value(const KCanFrame& frame);
