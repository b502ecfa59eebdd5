// Command line: the switches, their values and the help text.
#pragma once

#include "fenrog.h"

#include "base/accounted.h"

// The command line of fenrog merge (after the word "merge"): the part
// files, in any order, and the destinations of the reports (-L, -R, -N,
// -M, the tables and the plot) and the memory quota; every other setting
// comes from the parts.
void parse_merge_command_line(int argc, char **argv, AccountedVector<const char *> &parts);
