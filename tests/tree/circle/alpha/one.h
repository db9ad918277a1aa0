#pragma once

#include "gamma/three.h"
