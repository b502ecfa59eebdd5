// Parameter files: the start-up files, -P files and the parameter lines
// of the data file, with the search path of directories.
#pragma once

#include "fenrog.h"
