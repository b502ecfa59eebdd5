// Parameter files: the start-up files, -P files and the parameter lines
// of the data file, with the search path of directories.
#pragma once

#include "fenrog.h"

// Value conversions and setting writers shared with the command line.

// A long clamped to the 32-bit range.
int32_t saturate_int32(long value);
// Whether the whole text is a decimal integer (after leading blanks); value
// gets it saturated to 32 bits.
bool whole_int32(const char *text, int32_t *value);

// Largest values of the settings that size the reports' layout: decimals of
// every real, and blanks between the pattern list's marker columns.
constexpr int32_t MAX_PRECISION = 30;
constexpr int32_t MAX_FIELD_SPACING = 100;
// A seed clamped to the range from the smallest signed to the largest
// unsigned 32-bit value; negative seeds give their 32-bit pattern.
uint32_t seed_value(long value);
// Sets a destination: the word `suppress` gives mode 0, `standard`
// mode 1, anything else names a file (mode 2).
void set_destination(const char *value, const char *suppress, const char *standard, int32_t *mode, const char **name);
// Appends a directory to the search path; a full path stops with `too_many`.
void add_path_directory(const char *dir, const char *too_many);

// Gives every setting its default again (for running many inputs in one
// process, as the fuzzing harnesses do). The first call takes the defaults
// and must come before any setting is read.
void restore_default_settings();
