// End to end: chromosomes are boundaries. On the example fileset split
// into two chromosomes in the middle of its strongest signal, no pattern
// crosses the boundary, and each chromosome's scores, local P values,
// null distributions and pattern counts are those of a run of that
// chromosome alone with the same seed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"

namespace {

using Strings = std::vector<std::string>;

Strings lines_of(const std::string &text) {
  Strings lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

Strings split(const std::string &line, char separator) {
  Strings fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, separator);) fields.push_back(f);
  return fields;
}

Strings words(const std::string &line) {
  Strings w;
  std::istringstream in(line);
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The rows of a report without its header block, each without its first
// field (the marker number, which counts from the run's first marker).
Strings rows_without_number(const std::string &report) {
  Strings rows;
  for (const std::string &l : lines_of(report)) {
    if (l.empty() || l[0] == '#') continue;
    const Strings w = words(l);
    std::string row;
    for (size_t k = 1; k < w.size(); ++k) row += w[k] + " ";
    rows.push_back(row);
  }
  return rows;
}

// The number at the end of the pattern list's line that begins with label.
long long total(const std::string &list, const std::string &label) {
  for (const std::string &l : lines_of(list))
    if (l.rfind(label, 0) == 0) return std::stoll(words(l).back());
  ADD_FAILURE() << "no line " << label;
  return -1;
}

// Markers 236 to 300 of the example moved to chromosome 11: the boundary
// falls between rs9299707 and rs1952983, whose patterns together made the
// highest scores of the example.
constexpr int BOUNDARY = 236;

e2e::Result run_on_two_chromosomes(const Strings &settings, const Strings &range) {
  Strings args = {"-p", "100", "-r", "3", "-R", "r.txt", "-N", "n.txt", "-L", "l.txt", "--pattern-table", "p.tsv",
                  "-M", "-", "--bfile", "study"};
  args.insert(args.end(), settings.begin(), settings.end());
  args.insert(args.end(), range.begin(), range.end());
  e2e::Run spec{args, {{"study.bim", e2e::example_bim_split_at(BOUNDARY, "11")}}, {}, {}};
  for (const char *ext : {".bed", ".fam"})
    spec.links.emplace_back(std::string("study") + ext, e2e::example(std::string("exercise_s300") + ext));
  return e2e::run(spec);
}

// Gaps, wildcards, and the missing-data modes that grow the trees
// differently.
const std::vector<Strings> SETTINGS = {
    {"-l", "6", "-g", "1", "1", "-x", "9"},
    {"-l", "5", "-w", "2", "-m", "p", "-x", "8"},
    {"-l", "4", "-g", "2", "1", "-m", "o", "2", "1", "0.5", "-x", "7"},
};

void check_against_runs_alone(const Strings &settings) {
  SCOPED_TRACE(settings[3]);
  const e2e::Result whole = run_on_two_chromosomes(settings, {});
  const e2e::Result first = run_on_two_chromosomes(settings, {"-j", ":rs9299707"});
  const e2e::Result second = run_on_two_chromosomes(settings, {"-i", ":rs1952983"});
  for (const e2e::Result *r : {&whole, &first, &second}) ASSERT_EQ(r->status, 0) << r->err;
  for (const char *report : {"r.txt", "n.txt"}) {
    Strings alone = rows_without_number(first.file(report));
    const Strings rest = rows_without_number(second.file(report));
    alone.insert(alone.end(), rest.begin(), rest.end());
    const Strings together = rows_without_number(whole.file(report));
    ASSERT_EQ(together.size(), 300u) << report;
    EXPECT_EQ(together, alone) << report << ": name, local P value and score (or null distribution) per marker";
  }
  for (const char *label : {"# Frequent patterns", "# Strongly associated patterns"})
    EXPECT_EQ(total(whole.file("l.txt"), label), total(first.file("l.txt"), label) + total(second.file("l.txt"), label))
        << label;
  const Strings table = lines_of(whole.file("p.tsv"));
  ASSERT_GT(table.size(), 100u);
  for (size_t k = 1; k < table.size(); ++k) {
    const Strings f = split(table[k], '\t');
    ASSERT_EQ(f.size(), 12u) << table[k];
    const int start = std::stoi(f[1]);
    const int last = std::stoi(f[3]);
    EXPECT_EQ(start < BOUNDARY, last < BOUNDARY) << "a pattern across the boundary: " << table[k];
    EXPECT_EQ(f[11], start < BOUNDARY ? "10" : "11") << table[k];
  }
  EXPECT_NE(whole.file("r.txt").find("# OVERALL_P "), std::string::npos);
}

TEST(ChromosomesE2E, EachChromosomeScoresAsARunOfItsOwn) {
  for (const Strings &settings : SETTINGS) check_against_runs_alone(settings);
}

}  // namespace
