// Pattern mining: the pattern tree, its pools, growth, lateral links,
// scores and the search for the best patterns.
#pragma once

#include "fenrog.h"
