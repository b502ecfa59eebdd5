// Parameter files: the start-up files, -P files and the parameter lines
// of the data file, with the search path of directories.
#pragma once

#include "base/files.h"
#include "config/settings.h"

// Reads a parameter file (found under its name, else for a plain name in
// the search path) into the settings, and notes it among the files read.
void read_parameters(Settings &settings, ReadFiles &read, const char *filename);
// Applies one parameter line: its keyword and the fields after it.
void parse_param_line(Settings &settings, char *rest, const char *keyword);
