// Command line: the switches, their values and the help text.
#pragma once

#include "fenrog.h"
