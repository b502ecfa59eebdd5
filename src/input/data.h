// Data file reader: the linkage, fenrog and fenro layouts.
#pragma once

#include "fenrog.h"
