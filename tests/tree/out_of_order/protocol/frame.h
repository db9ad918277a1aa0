#pragma once

// The bottom layer reaching up.
#include "comm/kcomm.h"
