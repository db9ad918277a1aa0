#pragma once

#include "toolkit/timer.h"
