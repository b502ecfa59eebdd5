// Command line: the switches and long options with their values, read
// into the settings as the settings table describes them, from left to
// right.
#pragma once

#include "base/memory.h"
#include "base/files.h"
#include "config/settings.h"

// Reads the data file's own parameter lines into the settings, at the
// place of the data file's name on the command line (the data layer
// knows how; the command line only says when).
using DataFileParameters = void (*)(Settings &settings, const char *data_file);

// The parameter files of -P are noted in `read`.
void parse_command_line(Settings &settings, ReadFiles &read, int argc, char **argv,
                        DataFileParameters data_file_parameters);
// The command line of fenrog merge (after the word "merge"): the part
// files, in any order, and the destinations of the reports (-L, -R, -N,
// -M, the tables and the plot) and the memory quota; every other setting
// comes from the parts.
void parse_merge_command_line(Settings &settings, int argc, char **argv, AccountedVector<const char *> &parts);
// The help text of -h and --help, and the end of the run that shows it.
[[noreturn]] void display_help();
