#pragma once

#include <string>

// The device path of a port name: "COMn" in any case is the path in the environment variable
// COMn (upper case), or /dev/ttyS<n-1> when that is unset or empty; a name beginning with '/'
// is a path as it stands; any other name lies below /dev/ ("pts/3" is /dev/pts/3).
std::string serial_port_path(const char* name);
