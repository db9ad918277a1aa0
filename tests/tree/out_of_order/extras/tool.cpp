// A folder that the order does not name.
#include "protocol/frame.h"
