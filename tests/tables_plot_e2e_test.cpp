// End to end: the results table and the pattern table (checked against
// the reports of the same run, and read by R and pandas), the plot
// (rendered by rsvg-convert), and the manual page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef FENROG_HAVE_ZLIB
#include <zlib.h>
#endif

#include "e2e.h"

namespace {

using Strings = std::vector<std::string>;

Strings split(const std::string &text, char separator) {
  Strings fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

// The lines of a text that do not begin with "#".
Strings data_lines(const std::string &text) {
  Strings lines;
  for (const std::string &l : split(text, '\n'))
    if (!l.empty() && l[0] != '#') lines.push_back(l);
  return lines;
}

Strings words(const std::string &line) {
  Strings w;
  std::istringstream in(line);
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

std::string fixed(double value, int decimals) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

// Runs a shell command in dir; its exit status (-1 if it did not end
// normally).
int shell(const std::string &dir, const std::string &command) {
  const int status = std::system(("cd '" + dir + "' && " + command).c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have(const std::string &command) { return shell("/", "command -v " + command + " >/dev/null 2>&1") == 0; }

// The example data with every output of a run: the reports and, from the
// same run, the tables and the plot.
e2e::Result example_run() {
  return e2e::run({{"-l", "3", "-x", "9", "-p", "20", "-r", "1", "-o", "a", "-R", "results.txt", "-L", "patterns.txt",
                    "--results-table", "results.tsv", "--pattern-table", "patterns.tsv", "--plot", "profile.svg",
                    e2e::example("exercise_s300_letters.txt")},
                   {},
                   {},
                   {}});
}

// ---------------------------------------------------------------------------
// Tables

TEST(TablesE2E, ResultsTableHoldsTheReportsValues) {
  const auto r = example_run();
  ASSERT_EQ(r.status, 0) << r.err;
  const Strings table = split(r.file("results.tsv"), '\n');
  const Strings report = data_lines(r.file("results.txt"));
  ASSERT_EQ(table.size(), 301u);
  ASSERT_EQ(report.size(), 300u);
  EXPECT_EQ(table[0],
            "number\tname\tchromosome\tposition\tscore\tlocal_p\tlocal_p_bound\tbeat_all\tstandardized_score\t"
            "local_p_tail\tcorrected_p");
  EXPECT_EQ(table[1], "1\trs7088193\tNA\tNA\t0\t1\t0.05\tFALSE\t0\t1\t1");
  int beat_all = 0;
  double best_z = -1e300;
  double smallest_corrected = 2;
  for (size_t m = 1; m <= 300; ++m) {
    const Strings f = split(table[m], '\t');
    const Strings w = words(report[m - 1]);  // number, name, local P value, score
    ASSERT_EQ(f.size(), 11u) << table[m];
    // 20 permutations are too few for a tail: the local P value stands.
    EXPECT_EQ(f[9], f[5]) << table[m];
    const double corrected = std::stod(f[10]);
    EXPECT_EQ(corrected * 21, std::round(corrected * 21)) << "a corrected P value counts maxima: " << f[10];
    EXPECT_GE(corrected, 1.0 / 21);
    if (std::stod(f[8]) > best_z) {
      best_z = std::stod(f[8]);
      smallest_corrected = corrected;
    }
    EXPECT_EQ(f[0], std::to_string(m));
    EXPECT_EQ(f[1], w[1]);
    EXPECT_EQ(f[4], w[3]) << "score of marker " << m;
    const double p = std::stod(f[5]);
    EXPECT_EQ(fixed(p, 4), w[2]) << "local P value of marker " << m;
    EXPECT_EQ(p * 20, static_cast<int>(p * 20)) << "a P value counts permutations: " << f[5];
    EXPECT_EQ(f[7], p == 0 ? "TRUE" : "FALSE") << table[m];
    beat_all += p == 0;
    EXPECT_LE(corrected, 1.0);
  }
  EXPECT_GT(beat_all, 0);
  // The marker of the largest standardized score has the smallest corrected
  // P value: every other marker's is at least as large.
  for (size_t m = 1; m <= 300; ++m) EXPECT_GE(std::stod(split(table[m], '\t')[10]), smallest_corrected);
}

TEST(TablesE2E, PatternTableHoldsTheListsPatterns) {
  const auto r = example_run();
  ASSERT_EQ(r.status, 0) << r.err;
  const Strings table = split(r.file("patterns.tsv"), '\n');
  // The list's rows: MA MC NA NC CHI^2, then an allele or "-" per marker.
  Strings list;
  for (const std::string &l : data_lines(r.file("patterns.txt")))
    if (!l.empty() && l[0] != '=') list.push_back(l);
  const Strings heading = words(list.at(0));
  const Strings names(heading.begin() + 5, heading.end());
  ASSERT_EQ(names.size(), 300u);
  ASSERT_EQ(table.size(), list.size());
  ASSERT_GT(table.size(), 10u);
  EXPECT_EQ(table[0],
            "rank\tfirst\tfirst_name\tlast\tlast_name\tpattern\tchi2\taff_with\tctr_with\taff_without\tctr_without\t"
            "chromosome");
  for (size_t k = 1; k < table.size(); ++k) {
    const Strings f = split(table[k], '\t');
    const Strings w = words(list[k]);
    ASSERT_EQ(f.size(), 12u) << table[k];
    EXPECT_EQ(f[0], std::to_string(k));
    const size_t first = std::stoul(f[1]);
    const size_t last = std::stoul(f[3]);
    EXPECT_EQ(f[2], names[first - 1]);
    EXPECT_EQ(f[4], names[last - 1]);
    const Strings alleles = split(f[5], '-');
    ASSERT_EQ(alleles.size(), last - first + 1) << table[k];
    for (size_t j = 1; j <= 300; ++j) {
      const std::string expected = j < first || j > last ? "-" : alleles[j - first];
      EXPECT_EQ(w[4 + j], expected) << "pattern " << k << ", marker " << j;
    }
    EXPECT_EQ(fixed(std::stod(f[6]), 4), w[4]) << table[k];
    EXPECT_EQ(Strings(f.begin() + 7, f.begin() + 11), Strings(w.begin(), w.begin() + 4)) << table[k];
    EXPECT_EQ(f[11], "NA") << "a data file gives no chromosome";
  }
}

// The genotypes of tests/data/assoc.txt as a PLINK text fileset with its
// markers on two chromosomes.
const std::vector<std::pair<std::string, std::string>> TWO_CHROMOSOMES = {
    {"s.map", "1 M1 0 100\n1 Mk2 0 200\n2 Marker3 0 50\n2 X 0 80\n"},
    {"s.ped",
     "p1 p1 0 0 0 2 1 1 1 2 A A 3 3\np2 p2 0 0 0 2 1 1 2 2 A B 1 3\np3 p3 0 0 0 2 1 2 1 1 A A 2 3\n"
     "p4 p4 0 0 0 2 1 1 2 2 B B 3 3\np5 p5 0 0 0 2 1 2 1 2 A A 1 2\np6 p6 0 0 0 1 2 2 1 2 B B 1 1\n"
     "p7 p7 0 0 0 1 2 2 2 2 A B 1 3\np8 p8 0 0 0 1 1 2 1 1 B B 2 2\np9 p9 0 0 0 1 2 2 2 2 B B 1 1\n"
     "p10 p10 0 0 0 1 2 2 1 2 A B 1 2\n"}};

// Without permutations, without a title line, on standard output, with
// chromosomes and positions, and a table alone among the outputs.
TEST(TablesE2E, SmallRuns) {
  struct Case {
    Strings args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"assoc.txt", "-l", "2", "-x", "1", "-R", "-", "-L", "-", "--results-table", "+"},
       "number\tname\tchromosome\tposition\tscore\tlocal_p\tlocal_p_bound\tbeat_all\tstandardized_score\t"
       "local_p_tail\tcorrected_p\n"
       "1\tM1\tNA\tNA\t3\tNA\tNA\tNA\tNA\tNA\tNA\n"
       "2\tMk2\tNA\tNA\t3\tNA\tNA\tNA\tNA\tNA\tNA\n"
       "3\tMarker3\tNA\tNA\t3\tNA\tNA\tNA\tNA\tNA\tNA\n"
       "4\tX\tNA\tNA\t2\tNA\tNA\tNA\tNA\tNA\tNA\n"},
      {{"-t", "-", "assoc_nt.txt", "-l", "2", "-x", "3", "-p", "10", "-R", "-", "-L", "-", "-M", "-",
        "--pattern-table", "+"},
       "rank\tfirst\tfirst_name\tlast\tlast_name\tpattern\tchi2\taff_with\tctr_with\taff_without\tctr_without\t"
       "chromosome\n"
       "1\t1\tNA\t2\tNA\t1-2\t6.666666666666667\t4\t0\t1\t5\tNA\n"
       "2\t1\tNA\t1\tNA\t1\t6.666666666666667\t5\t1\t0\t4\tNA\n"
       "3\t4\tNA\t4\tNA\t3\t3.6\t4\t1\t1\t4\tNA\n"},
      // Marker 1's permutations score 2, 2, 1, 1 and six times 0: mean 0.6,
      // SD 0.84, below the floor of 1, so Z = 3 - 0.6; no permutation's
      // maximum reaches it (the largest is 1.47): corrected P 1 / 11.
      // Marker 2's permutations 2, 2, 1, 1, 1, 1, 0, 0, 0, 0: Z = 2 - 0.8;
      // 7 of the 10 maxima reach it: (1 + 7) / 11.
      {{"--file", "s", "-l", "2", "-x", "1", "-p", "10", "-R", "-", "-L", "-", "-M", "-", "--results-table=+"},
       "number\tname\tchromosome\tposition\tscore\tlocal_p\tlocal_p_bound\tbeat_all\tstandardized_score\t"
       "local_p_tail\tcorrected_p\n"
       "1\tM1\t1\t100\t3\t0\t0.1\tTRUE\t2.4\t0\t0.09090909090909091\n"
       "2\tMk2\t1\t200\t2\t0.2\t0.1\tFALSE\t1.2\t0.2\t0.7272727272727273\n"
       "3\tMarker3\t2\t50\t2\t0.5\t0.1\tFALSE\t0.05784224154597743\t0.5\t0.8181818181818182\n"
       "4\tX\t2\t80\t2\t0.6\t0.1\tFALSE\t-0.19144603341518268\t0.6\t0.8181818181818182\n"},
      // The pattern table says on which chromosome each pattern lies.
      {{"--file", "s", "-l", "2", "-x", "1", "-p", "10", "-R", "-", "-L", "-", "-M", "-", "-z", "3", "--pattern-table=+"},
       "rank\tfirst\tfirst_name\tlast\tlast_name\tpattern\tchi2\taff_with\tctr_with\taff_without\tctr_without\t"
       "chromosome\n"
       "1\t1\tM1\t2\tMk2\t1-2\t6.666666666666667\t4\t0\t1\t5\t1\n"
       "2\t1\tM1\t1\tM1\t1\t6.666666666666667\t5\t1\t0\t4\t1\n"
       "3\t4\tX\t4\tX\t3\t3.6\t4\t1\t1\t4\t2\n"},
  };
  for (const auto &c : cases) {
    const auto r = e2e::run({c.args, TWO_CHROMOSOMES, {}, {"assoc.txt", "assoc_nt.txt"}});
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

// The tables and the plot are written as the reports are: a run that
// stops leaves earlier files as they were, and no output is another.
TEST(TablesE2E, FailedRunKeepsEarlierFiles) {
  const Strings outputs = {"--results-table", "t.tsv", "--pattern-table", "p.tsv", "--plot", "g.svg"};
  struct Case {
    Strings args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"bad.txt", "-l", "2", "-x", "1"}, "Input file bad.txt, line 2:\nstatus expected (a or c), found x\n"},
      {{"assoc.txt", "-l", "2", "-R", "-"}, "Chi-squared threshold not given\n"},
      {{"assoc.txt", "-l", "2", "-x", "1", "-R", "t.tsv"}, "Output files t.tsv and t.tsv are the same file\n"},
  };
  for (const auto &c : cases) {
    Strings args = c.args;
    args.insert(args.end(), outputs.begin(), outputs.end());
    const auto r = e2e::run({args,
                             {{"bad.txt", "id status m\n1 x 1/2\n"}, {"t.tsv", "old t"}, {"p.tsv", "old p"}, {"g.svg", "old g"}},
                             {},
                             {"assoc.txt"}});
    EXPECT_EQ(r.status, 255) << c.err;
    EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
    EXPECT_EQ(r.file("t.tsv") + r.file("p.tsv") + r.file("g.svg"), "old told pold g") << c.err;
    EXPECT_EQ(shell(r.workdir, "ls -A | grep -q '^\\.'"), 1) << "no temporary file left: " << c.err;
  }
}

// The reading examples of the README: each is a file of examples/ that
// the README shows as it stands, run on the tables of the example data.
void expect_in_readme(const std::string &script) {
  std::string block;
  for (const std::string &l : split(script, '\n')) block += (l.empty() ? "" : "    " + l) + "\n";
  EXPECT_NE(e2e::read_file(std::string(FENROG_SOURCE) + "/README.md").find(block), std::string::npos)
      << "the README shows the script as it stands:\n"
      << block;
}

void expect_script_output(const std::string &interpreter, const std::string &script, const std::string &expected) {
  const auto r = example_run();
  ASSERT_EQ(r.status, 0) << r.err;
  expect_in_readme(e2e::read_file(e2e::example(script)));
  EXPECT_EQ(shell(r.workdir, interpreter + " '" + e2e::example(script) + "' > read.out 2> read.err"), 0)
      << r.file("read.err");
  EXPECT_EQ(r.file("read.out"), expected) << r.file("read.err");
}

// What both examples print for the tables of example_run.
const char *const READ_OUTPUT =
    "300 markers, 31 beat every permutation\n"
    "best marker: rs9299707, score 11, local P 0\n"
    "best pattern: T-T from rs9299707, chi-squared 21.6409\n";

TEST(TablesE2E, ReadByR) {
  if (!have("Rscript")) GTEST_SKIP() << "Rscript is not installed";
  expect_script_output("Rscript", "read_tables.R", READ_OUTPUT);
}

// A Python that has pandas: the one on the path, else Debian's.
std::string python_with_pandas() {
  for (const std::string python : {"python3", "/usr/bin/python3"})
    if (shell("/", python + " -c 'import pandas' >/dev/null 2>&1") == 0) return python;
  return "";
}

TEST(TablesE2E, ReadByPandas) {
  const std::string python = python_with_pandas();
  if (python.empty()) GTEST_SKIP() << "no Python with pandas";
  expect_script_output(python, "read_tables.py", READ_OUTPUT);
}

// ---------------------------------------------------------------------------
// Plot

struct Png {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel, empty when not decoded
};

uint32_t big_endian(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
  return v;
}

#ifdef FENROG_HAVE_ZLIB
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the row filters of 8-bit RGB or RGBA data and keeps RGB.
std::vector<unsigned char> unfilter(const std::vector<unsigned char> &raw, const Png &png, size_t channels) {
  const size_t stride = png.width * channels;
  std::vector<unsigned char> rows(stride * png.height);
  for (size_t y = 0; y < png.height; ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    for (size_t i = 0; i < stride; ++i) {
      const int x = raw[y * (stride + 1) + 1 + i];
      const int a = i >= channels ? rows[y * stride + i - channels] : 0;
      const int b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const int c = i >= channels && y > 0 ? rows[(y - 1) * stride + i - channels] : 0;
      const int predictor = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
      rows[y * stride + i] = static_cast<unsigned char>(x + predictor);
    }
  }
  std::vector<unsigned char> rgb;
  for (size_t p = 0; p < rows.size(); p += channels) rgb.insert(rgb.end(), &rows[p], &rows[p] + 3);
  return rgb;
}
#endif

Png read_png(const std::string &file) {
  Png png;
  if (file.size() < 33 || file.compare(1, 3, "PNG") != 0) return png;
  png.width = big_endian(file, 16);
  png.height = big_endian(file, 20);
#ifdef FENROG_HAVE_ZLIB
  const int depth = static_cast<unsigned char>(file[24]);
  const int colour = static_cast<unsigned char>(file[25]);
  const size_t channels = colour == 6 ? 4 : 3;
  if (depth != 8 || (colour != 2 && colour != 6)) return png;
  std::string idat;
  for (size_t at = 8; at + 8 <= file.size();) {
    const uint32_t length = big_endian(file, at);
    if (file.compare(at + 4, 4, "IDAT") == 0) idat += file.substr(at + 8, length);
    at += 12 + length;
  }
  std::vector<unsigned char> raw((png.width * channels + 1) * png.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef *>(idat.data()), idat.size()) != Z_OK) return png;
  png.rgb = unfilter(raw, png, channels);
#endif
  return png;
}

// Share of the pixels for which `test` holds.
template <typename Test>
double share(const Png &png, Test test) {
  size_t n = 0;
  for (size_t p = 0; p < png.rgb.size(); p += 3) n += test(png.rgb[p], png.rgb[p + 1], png.rgb[p + 2]);
  return static_cast<double>(n) / static_cast<double>(png.width * png.height);
}

TEST(PlotE2E, RendersWithItsMarks) {
  const auto r = example_run();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = r.file("profile.svg");
  const std::string report = r.file("results.txt");
  const std::string overall = report.substr(report.find("# OVERALL_P ") + 12, 6);
  EXPECT_NE(svg.find("Overall P value " + overall + " (20 permutations)"), std::string::npos);
  EXPECT_NE(svg.find(">rs9299707</text>"), std::string::npos) << "the best marker is labelled";
  EXPECT_NE(svg.find("Test: chi-squared threshold 9.0000, 20 permutations, seed 1"), std::string::npos);
  if (!have("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  ASSERT_EQ(shell(r.workdir, "rsvg-convert -o profile.png profile.svg"), 0);
  const Png png = read_png(r.file("profile.png"));
  EXPECT_EQ(png.width, 1000u);
  EXPECT_EQ(png.height, 640u);
  if (png.rgb.empty()) GTEST_SKIP() << "built without zlib: pixels not checked";
  const double ink = share(png, [](int red, int green, int blue) { return red < 200 || green < 200 || blue < 200; });
  EXPECT_GT(ink, 0.02) << "not blank";
  EXPECT_LT(ink, 0.5);
  EXPECT_GT(share(png, [](int red, int green, int blue) { return blue > 120 && red < 90 && green < 140; }), 0.001)
      << "dots of local P values";
  EXPECT_GT(share(png, [](int red, int green, int blue) { return red > 150 && green < 90 && blue < 90; }), 0.0002)
      << "triangles of markers that beat every permutation";
  EXPECT_GT(share(png, [](int red, int green, int blue) { return green > 90 && red < 100 && blue < 100; }), 0.002)
      << "bars of scores";
}

// Markers on two chromosomes stand side by side, named below the axis,
// their marks in alternating shades.
TEST(PlotE2E, ChromosomesSideBySide) {
  const auto r = e2e::run({{"--file", "s", "-l", "2", "-x", "1", "-p", "10", "-R", "-", "-L", "-", "--plot", "s.svg"},
                           TWO_CHROMOSOMES,
                           {},
                           {}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = r.file("s.svg");
  for (const char *text : {">1</text>\n<line", ">2</text>\n<text", ">Chromosome</text>", ">Mk2</text>"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  EXPECT_NE(svg.find("fill=\"#f2f2f2\""), std::string::npos) << "a band behind the second chromosome";
  for (const char *shade : {"stroke=\"#1f5fa8\"", "stroke=\"#7fb2e5\"", "stroke=\"#3c7d3c\"", "stroke=\"#8cc88c\""})
    EXPECT_NE(svg.find(shade), std::string::npos) << "dots and bars of both chromosomes: " << shade;
}

// The chromosomes follow the genome's order (numbers, then X, Y, XY, MT,
// a "chr" before the name left aside), whatever the order of the input.
TEST(PlotE2E, ChromosomesInGenomeOrder) {
  auto files = TWO_CHROMOSOMES;
  files[0].second = "chrX M1 0 100\nchr10 Mk2 0 200\nchr2 Marker3 0 50\nchr2 X 0 80\n";
  const auto r = e2e::run({{"--file", "s", "--allow-sex-chr", "-l", "2", "-x", "1", "-p", "10", "-R", "-", "-L", "-",
                            "--plot", "s.svg"},
                           files,
                           {},
                           {}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = r.file("s.svg");
  const size_t second = svg.find(">chr2</text>");
  const size_t tenth = svg.find(">chr10</text>");
  const size_t x = svg.find(">chrX</text>");
  ASSERT_NE(x, std::string::npos) << svg;
  EXPECT_LT(second, tenth);
  EXPECT_LT(tenth, x);
}

// With permutations the plot draws the corrected P values (the dashed
// line is their threshold too) and the location estimate with its
// interval: on a signal at markers 19 to 23, the point at 22.5.
TEST(PlotE2E, CorrectedPValuesAndLocation) {
  const auto r = e2e::run({{"strong_signal.txt", "-l", "4", "-g", "1", "1", "-x", "9", "-p", "600", "-r", "3", "-R", "-",
                            "-L", "-", "--plot", "g.svg"},
                           {},
                           {},
                           {"strong_signal.txt"}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = r.file("g.svg");
  for (const char *text : {">location estimate: marker 22.5</text>", ">P = 0.05 (local and corrected)</text>",
                           ">corrected P value</text>", ">location interval</text>", "stroke=\"#d9822b\"",
                           "fill=\"#f6d7a7\"", ", corrected P value 0.000587</text>"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  // Without permutations: neither.
  const auto plain = e2e::run({{"strong_signal.txt", "-l", "4", "-g", "1", "1", "-x", "9", "-R", "-", "-L", "-",
                                "--plot", "g.svg"},
                               {},
                               {},
                               {"strong_signal.txt"}});
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const char *text : {"location", "corrected", "#d9822b", "#f6d7a7"})
    EXPECT_EQ(plain.file("g.svg").find(text), std::string::npos) << text;
}

// The location's searches keep every strongly associated pattern of the
// scoring's trees; the pattern list, the result report and the pattern
// table are the same as without them, in every list size and missing-data
// mode.
TEST(PlotE2E, TheLocationLeavesTheReportsAsTheyAre) {
  const std::vector<Strings> settings = {{"-l", "6", "-g", "1", "1", "-m", "c", "-x", "9", "-p", "50"},
                                         {"-l", "4", "-g", "2", "1", "-m", "o", "2", "1", "0.5", "-n", "+", "-x", "6",
                                          "-p", "40", "-z", "40"},
                                         {"-l", "3", "-w", "2", "-m", "p", "-x", "8", "-p", "30", "-z", "7"}};
  for (const Strings &s : settings) {
    Strings args = s;
    for (const char *a : {"-r", "17", "-i", "200", "-j", "259", "-R", "r.txt", "-L", "l.txt", "--pattern-table",
                          "p.tsv", "-M", "-"})
      args.push_back(a);
    args.push_back(e2e::example("exercise_s300_letters.txt"));
    const auto plain = e2e::run({args, {}, {}, {}});
    args.insert(args.end(), {"--plot", "g.svg"});
    const auto located = e2e::run({args, {}, {}, {}});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(located.status, 0) << located.err;
    EXPECT_NE(located.file("g.svg").find(">location estimate: marker "), std::string::npos) << s[1];
    for (const char *file : {"r.txt", "l.txt", "p.tsv"})
      EXPECT_EQ(e2e::mask_date(located.file(file)), e2e::mask_date(plain.file(file))) << file << " " << s[1];
  }
}

TEST(PlotE2E, WithoutPermutations) {
  const auto r = e2e::run({{"assoc.txt", "-l", "2", "-x", "1", "-R", "-", "-L", "-", "--plot", "+"}, {}, {}, {"assoc.txt"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("<?xml", 0), 0u);
  EXPECT_NE(r.out.find(">No permutation test</text>"), std::string::npos);
  EXPECT_NE(r.out.find(">Marker3</text>"), std::string::npos) << "labelled by score";
  if (!have("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  std::ofstream(r.workdir + "/p.svg") << r.out;
  EXPECT_EQ(shell(r.workdir, "rsvg-convert -o p.png p.svg"), 0);
  EXPECT_EQ(read_png(r.file("p.png")).width, 1000u);
}

// ---------------------------------------------------------------------------
// Manual page

TEST(ManPage, ShowsEveryOptionOfTheHelpText) {
  const std::string page = e2e::read_file(FENROG_MANPAGE);
  const auto help = e2e::run({{"--help"}, {}, {}, {}});
  int options = 0;
  for (const std::string &line : split(help.out, '\n')) {
    if (line.empty() || line[0] != '-') continue;
    const std::string option = words(line)[0];
    std::string roff;
    for (const char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(".TP\n\\fB" + roff + "\\fR"), std::string::npos) << line;
    ++options;
  }
  EXPECT_GT(options, 30);
  for (const char *section : {".SH SYNOPSIS", ".SH OPTIONS", ".SH INPUT", ".SH OUTPUTS", ".SH EXIT STATUS", ".SH EXAMPLES"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  if (!have("groff")) GTEST_SKIP() << "groff is not installed";
  EXPECT_EQ(shell("/", "groff -man -Tutf8 -ww -z '" + std::string(FENROG_MANPAGE) + "' 2>&1 | grep -q ."), 1)
      << "groff warns about the page";
}

}  // namespace
