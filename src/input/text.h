// The data file's own parameter lines, read by the text reader's rules.
#pragma once

#include "config/settings.h"

// Reads the parameter lines of a data file (those whose first field
// begins with "!") into the settings; a PLINK binary file or a VCF named
// as the data file is refused with the option that reads it.
void read_datafile_parameters(Settings &settings, const char *filename);
