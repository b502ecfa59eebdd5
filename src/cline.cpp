#include "cline.h"

#include <cstdlib>

// TODO(config): command-line parsing.
void parse_command_line(int, char **) { abort(); }
void display_help() { exit(-1); }
