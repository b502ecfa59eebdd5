// Run control and reports: the run sequence, the result and
// null-distribution reports, report headers and the pattern list.
#pragma once

#include "fenrog.h"

// The whole run; returns the exit status of a normal end.
int run_fenrog(int argc, char **argv);
