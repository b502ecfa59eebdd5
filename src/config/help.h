// The help text of -h and --help, and the further sections of the manual
// page, which is written from the same text (doc/make_manpage.cpp).
#pragma once

#include <span>
#include <string>

#include "config/options.h"

// The help text, line by line: the usage line, then the lines of the
// settings table's rows, section by section under their headings. Each
// entry ends in a newline (a heading also begins with one).
extern const char *const USAGE_LINE;
const char *help_heading(HelpSection section);
template <typename Visit>
void for_each_help_line(Visit visit) {
  visit(USAGE_LINE);
  for (const HelpSection section : {HelpSection::switches, HelpSection::long_options, HelpSection::split_runs}) {
    visit(help_heading(section));
    for (const SettingRow &row : setting_rows())
      if (row.section == section)
        for (const char *line : row.help) visit(line);
  }
}
// The whole help text.
std::string help_text();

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
