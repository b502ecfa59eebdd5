// Permutation test: the ring of score rows, local and overall P values.
#pragma once

#include "fenrog.h"
