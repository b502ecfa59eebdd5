// Field scanning: the blank-separated fields of a line, and whole numbers.
#pragma once

// The next field (NUL-terminated in place), or nullptr; the cursor moves
// past it.
char *extract_field(char **cursor);
// Whether the text holds a field (anything but blanks).
bool has_field(const char *text);
// The next field if it is a whole decimal integer, else null.
char *extract_long(char **cursor);
// The next field if strtod reads all of it, else null (the caller refuses
// the forms beyond the decimal notation: hexadecimal, infinity, NaN).
char *extract_double(char **cursor);

// Whether the whole text (after leading blanks) is an optional sign and
// decimal digits; value gets it as strtol reads it in base 10.
bool whole_long(const char *text, long *value);
// Whether the whole text (after leading blanks) is a real number in
// decimal notation.
bool decimal_notation(const char *text);
// A real in decimal notation whose value is finite; value gets it.
bool whole_decimal(const char *text, double *value);
