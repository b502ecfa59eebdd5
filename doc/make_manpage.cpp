// Writes the manual page fenrog.1 from the help text of -h and the
// further sections kept beside it (src/config/help.cpp).
//
// Usage: fenrog_manpage OUTPUT
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "config/help.h"
#include "base/version.h"

namespace {

// Text as roff reads it: backslashes, minus signs and double quotes
// escaped, and a control character at the start of a line defused.
std::string roff(std::string_view text) {
  std::string s;
  bool line_start = true;
  for (const char c : text) {
    if (line_start && (c == '.' || c == '\'')) s += "\\&";
    switch (c) {
      case '\\': s += "\\e"; break;
      case '-': s += "\\-"; break;
      case '"': s += "\\(dq"; break;
      case '\t': s += ' '; break;
      default: s += c;
    }
    line_start = c == '\n';
  }
  return s;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The colon that separates an option from its description: the first one
// after white space (the colon of "(n|:label)" belongs to the option).
size_t description_colon(std::string_view line) {
  for (size_t i = 1; i + 1 < line.size(); ++i)
    if (line[i] == ':' && isspace(static_cast<unsigned char>(line[i - 1])) && line[i + 1] == ' ') return i;
  return std::string_view::npos;
}

// An option line becomes a tagged paragraph, the option in bold; a
// continuation line (it begins with blanks) a line of its own under it; a
// heading line (it begins with a newline) a subsection.
void write_option_line(FILE *out, std::string_view line) {
  if (line.starts_with('\n')) {
    line.remove_prefix(1);
    const std::string_view title = line.substr(0, line.find('\n'));
    fprintf(out, ".SS %s\n", roff(trim(title.substr(0, title.rfind(':')))).c_str());
    return;
  }
  if (line.starts_with(' ')) {
    fprintf(out, ".br\n%s\n", roff(trim(line)).c_str());
    return;
  }
  const size_t colon = description_colon(line);
  const std::string_view tag = trim(line.substr(0, colon));
  const size_t blank = tag.find(' ');
  fprintf(out, ".TP\n\\fB%s\\fR", roff(tag.substr(0, blank)).c_str());
  if (blank != std::string_view::npos) fprintf(out, " %s", roff(trim(tag.substr(blank))).c_str());
  fprintf(out, "\n%s\n", roff(trim(line.substr(colon + 1))).c_str());
}

void write_options(FILE *out) {
  for_each_help_line([out](const char *line) {
    if (line != USAGE_LINE) write_option_line(out, line);
  });
}

void write_example(FILE *out, std::string_view text) {
  fputs(".PP\n.RS 4\n.nf\n", out);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.starts_with("  ")) line.remove_prefix(2);
    fprintf(out, "%s\n", roff(line).c_str());
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  fputs(".fi\n.RE\n", out);
}

void write_paragraph(FILE *out, std::string_view text) {
  if (text.starts_with("  ")) {
    write_example(out, text);
    return;
  }
  const size_t tab = text.find('\t');
  if (tab == std::string_view::npos) {
    fprintf(out, ".PP\n%s\n", roff(text).c_str());
    return;
  }
  fprintf(out, ".TP\n.B %s\n%s\n", roff(text.substr(0, tab)).c_str(), roff(text.substr(tab + 1)).c_str());
}

void write_manpage(FILE *out) {
  fprintf(out, ".TH FENROG 1 \"\" \"fenrog %s\" \"User Commands\"\n.nh\n", FENROG_VERSION);
  fprintf(out, ".SH NAME\nfenrog \\- %s\n", roff(PROGRAM_SUMMARY).c_str());
  std::string_view usage = trim(USAGE_LINE);
  usage.remove_prefix(usage.find("fenrog") + 6);
  fprintf(out, ".SH SYNOPSIS\n.B fenrog\n%s\n", roff(trim(usage)).c_str());
  for (const ManSection &section : man_sections()) {
    fprintf(out, ".SH %s\n", section.title);
    if (section.paragraphs.empty())
      write_options(out);
    else
      for (const char *paragraph : section.paragraphs) write_paragraph(out, paragraph);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("Usage: fenrog_manpage OUTPUT\n", stderr);
    return 2;
  }
  FILE *out = fopen(argv[1], "w");
  if (out == nullptr) {
    perror(argv[1]);
    return 1;
  }
  write_manpage(out);
  if (fclose(out) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
