// The help text of -h and --help, and the further sections of the manual
// page, which is written from the same text (doc/make_manpage.cpp).
#pragma once

#include <span>

// The help text, line by line; each entry ends in a newline.
std::span<const char *const> help_lines();

// A section of the manual page beyond the options. A paragraph is plain
// text; one that begins with two blanks is an example shown as it stands,
// one that holds a tab is a tagged item (the tag before the tab).
struct ManSection {
  const char *title;
  std::span<const char *const> paragraphs;
};

std::span<const ManSection> man_sections();

// One line on what the program does (the manual page's NAME line).
extern const char *const PROGRAM_SUMMARY;
