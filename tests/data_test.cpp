// Data file reader, run in a child process so that every case starts from
// the default settings and an empty data set.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "data_cases.h"
#include "child.h"
#include "e2e.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "config/settings.h"
#include "input/alleles.h"
#include "input/dataset.h"
#include "input/reader.h"
#include "base/memory.h"
#include "base/names.h"

namespace {

using namespace data_cases;

Settings settings_of(const Positions &p) {
  Settings s;
  InputSettings &in = s.input;
  in.input_format = static_cast<InputFormat>(p.format);
  in.title_line = p.title != 0;
  in.status_field = p.status_label != nullptr ? -1 : p.status;
  in.status_label = p.status_label;
  in.first_marker = p.first;
  in.first_marker_label = p.first_label;
  in.last_marker = p.last;
  in.last_marker_label = p.last_label;
  in.label_a = p.affected;
  in.label_c = p.control;
  s.permutation.threads = p.threads;
  return s;
}

const char *or_dash(const char *text) { return text != nullptr ? text : "-"; }

// The data set as text: counts, resolved positions, names and genotypes.
void dump_data(const Dataset &d) {
  printf("ngenos %d naff %d nctr %d nmarkers %d\n", d.ngenos, d.naff, d.nctr, d.nmarkers);
  const FieldPositions &f = d.fields;
  printf("fields %d %d %d labels %s %s %s\n", f.status_field, f.first_marker, f.last_marker,
         or_dash(f.status_label), or_dash(f.first_marker_label), or_dash(f.last_marker_label));
  // A data file with a title line gives every marker its name.
  if (d.nmarkers > 0 && d.name(0) != nullptr) {
    printf("names");
    for (int32_t m = 0; m < d.nmarkers; ++m) printf(" %s(%d)", d.name(m), d.name_length(m));
    printf(" max %d\n", d.max_name_length());
  }
  for (int32_t g = 0; g < d.ngenos; ++g) {
    printf("%d", d.status()[g]);
    for (int32_t m = 0; m < d.nmarkers; ++m) {
      printf(" %s", allele_to_asc(d.genotype(g, m).lo).c_str());
      printf("/%s", allele_to_asc(d.genotype(g, m).hi).c_str());
    }
    printf("\n");
  }
}

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs `read_data` on `file` in a child whose working directory is `dir`;
// after a successful read `report` writes to standard output and the data
// set is released (a leak shows as "leak" at the end of the output).
Outcome run_reader(
    const Positions &p, const std::string &dir, const std::string &file,
    const std::function<void(const Dataset &)> &report,
    const std::function<void()> &prepare = [] {}) {
  const std::string out_path = dir + "/reader.out";
  const std::string err_path = dir + "/reader.err";
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || freopen(out_path.c_str(), "w", stdout) == nullptr ||
        freopen(err_path.c_str(), "w", stderr) == nullptr)
      _exit(100);
    const int status = child::ending([&] {
      Settings s = settings_of(p);
      prepare();
      {
        s.input.df_name = file.c_str();
        Dataset data;
        read_data({s, nullptr}, data);
        report(data);
      }
      release_names();
      if (mem_allocated != 0) printf("leak %lu\n", static_cast<unsigned long>(mem_allocated));
    });
    fflush(stdout);
    fflush(stderr);
    _exit(status);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Outcome o;
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  o.out = e2e::read_file(out_path);
  o.err = e2e::read_file(err_path);
  return o;
}

void write_data(const e2e::TempDir &dir, const std::string &content) {
  FILE *f = fopen((dir.path() + "/data.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

class ReaderTable : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, ReadsOrRejects) {
  const ReaderCase &c = GetParam();
  const e2e::TempDir dir;
  write_data(dir, c.content);
  const Outcome o = run_reader(c.positions, dir.path(), "data.txt", dump_data);
  EXPECT_EQ(o.err, c.err);
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReaderCase> &info) { return std::string(info.param.name); });

TEST(Reader, MissingFileIsReportedWithoutContext) {
  const e2e::TempDir dir;
  const Outcome o = run_reader({}, dir.path(), "absent.txt", dump_data);
  EXPECT_EQ(o.err, "Couldn't open data file absent.txt\n");
  EXPECT_EQ(o.status, 255);
}

TEST(Reader, MarkerNamesBeyondTheNamePoolWithinTheQuota) {
  const std::string name(30, 'm');
  std::string content = "id status";
  for (int m = 0; m < 5; ++m) content += " " + name + std::to_string(m);
  content += "\ni1 a 1/1 1/1 1/1 1/1 1/1\ni2 c 1/1 1/1 1/1 1/1 1/1\n";
  const e2e::TempDir dir;
  write_data(dir, content);
  // The fixed part of the pool is nearly full: the names go to a block of
  // the accounted allocator, which the quota refuses.
  const auto fill_pool = [] {
    const std::string filler(99, 'f');
    while (namepool_fill + 200 + 100 <= NAMEPOOL_SIZE - 1) add_name(filler.c_str());
    add_name(std::string(static_cast<size_t>(NAMEPOOL_SIZE - 1 - namepool_fill - 200 - 1), 'f').c_str());
  };
  const Outcome refused = run_reader({}, dir.path(), "data.txt", [](const Dataset &) {}, [&] {
    fill_pool();
    mem_abort_level = 60000;
  });
  EXPECT_EQ(refused.err, "nfields 7, nmarkers 5, first 2, last 6\n" + failure(1, "Namepool full"));
  EXPECT_EQ(refused.status, 255);
  const Outcome read = run_reader({}, dir.path(), "data.txt", [](const Dataset &d) { printf("%s %s\n", d.name(0), d.name(4)); }, fill_pool);
  EXPECT_EQ(read.out, name + "0 " + name + "4\n");
  EXPECT_EQ(read.status, 0);
}

TEST(Reader, MemoryQuotaWhileTakingTheArrays) {
  const e2e::TempDir dir;
  write_data(dir, kTitle + "i1 a 1/1 1/1 1/1\n\n");
  const Outcome o = run_reader({}, dir.path(), "data.txt", [](const Dataset &) {}, [] { mem_abort_level = 8; });
  EXPECT_EQ(e2e::mask_reached(o.err),
            "nfields 5, nmarkers 3, first 2, last 4\n" + data_cases::context(3) + e2e::quota_exceeded("<n>", "8"));
  EXPECT_EQ(o.status, 255);
}

// Counts and a few genotypes of both variants of the example data set.
void check_example(const char *file, const char *first_row, const char *last_row) {
  const e2e::TempDir dir;
  const Outcome o = run_reader({}, dir.path(), e2e::example(file), [](const Dataset &d) {
    printf("%d %d %d %d %s %s %d\n", d.ngenos, d.naff, d.nctr, d.nmarkers, d.name(0), d.name(d.nmarkers - 1),
           d.max_name_length());
    for (const int32_t g : {0, d.ngenos - 1}) {
      printf("%d", d.status()[g]);
      for (const int32_t m : {0, 1, 93, d.nmarkers - 1}) {
        printf(" %s", allele_to_asc(d.genotype(g, m).lo).c_str());
        printf("/%s", allele_to_asc(d.genotype(g, m).hi).c_str());
      }
      printf("\n");
    }
  });
  EXPECT_EQ(o.err, "nfields 302, nmarkers 300, first 2, last 301\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, std::string("1000 500 500 300 rs7088193 rs3844129 10\n") + first_row + "\n" + last_row + "\n");
}

// ---------------------------------------------------------------------------
// Rows read in blocks by several threads

// A data set of known genotypes written in one of the three layouts, with
// comment lines and blank lines among its rows.
struct Written {
  std::string content;
  std::vector<int32_t> row_lines;  // the line of each row (two per individual in fenro)
};

// Genotype of individual g at marker m: a few alleles, letters and numbers
// at some markers, missing genotypes now and then, every kind coming up
// first at some individual well into the file.
std::pair<std::string, std::string> known_genotype(int32_t g, int32_t m) {
  const uint32_t h = static_cast<uint32_t>(g * 2654435761u) ^ static_cast<uint32_t>(m * 40503u + 7u);
  const uint32_t mixed = (h ^ (h >> 13)) * 0x5bd1e995u;
  if (mixed % 37 == 0) return {"0", "0"};
  static const char *const letters[] = {"A", "C", "G", "T", "Ab"};
  static const char *const numbers[] = {"1", "2", "3", "12", "30000"};
  const char *const *alleles = m % 3 == 0 ? letters : numbers;
  const uint32_t range = g < 400 ? 3 : 5;  // two more alleles after individual 400
  return {alleles[(mixed >> 8) % range], alleles[(mixed >> 16) % range]};
}

Written write_known(int32_t format, int32_t n, int32_t markers) {
  Written w;
  w.content = "id status";
  for (int32_t m = 0; m < markers; ++m) w.content += " m" + std::to_string(m);
  w.content += "\n";
  int32_t at = 1;
  const auto row = [&](const std::string &text) {
    w.content += text + "\n";
    w.row_lines.push_back(++at);
    if (w.row_lines.size() % 97 == 0) {
      w.content += "# a comment\n\n";
      at += 2;
    }
  };
  for (int32_t g = 0; g < n; ++g) {
    const std::string head = "i" + std::to_string(g) + (g % 3 == 0 ? " a" : " c");
    std::string first = head, second = head;
    for (int32_t m = 0; m < markers; ++m) {
      const auto [a, b] = known_genotype(g, m);
      if (format == 1) first += " " + a + "/" + b;
      if (format == 0) first += " " + a + " " + b;
      if (format == 2) {
        first += " " + a;
        second += " " + b;
      }
    }
    row(first);
    if (format == 2) row(second);
  }
  return w;
}

// The data set as read, with every marker's genotypes in the order in
// which they are numbered.
void dump_with_kinds(const Dataset &d) {
  dump_data(d);
  for (int32_t m = 0; m < d.nmarkers; ++m) {
    printf("kinds %d:", m);
    for (int32_t k = 0; k < d.column(m).nkinds; ++k)
      printf(" %s/%s", allele_to_asc(d.column(m).kinds[k].lo).c_str(), allele_to_asc(d.column(m).kinds[k].hi).c_str());
    printf("\n");
  }
}

// What dump_with_kinds prints for the known data set: a marker's genotypes
// are numbered in the order of the individuals that first have them.
std::string expected_known(int32_t n, int32_t markers) {
  std::string out = "ngenos " + std::to_string(n) + " naff " + std::to_string((n + 2) / 3) + " nctr " +
                    std::to_string(n - (n + 2) / 3) + " nmarkers " + std::to_string(markers) + "\n";
  out += "fields 1 2 " + std::to_string(markers + 1) + " labels status m0 m" + std::to_string(markers - 1) + "\n";
  out += "names";
  for (int32_t m = 0; m < markers; ++m) out += " m" + std::to_string(m) + "(" + std::to_string(m < 10 ? 2 : m < 100 ? 3 : 4) + ")";
  out += " max " + std::to_string(markers <= 10 ? 2 : markers <= 100 ? 3 : 4) + "\n";
  std::vector<std::vector<std::string>> kinds(static_cast<size_t>(markers), std::vector<std::string>{"0/0"});
  for (int32_t g = 0; g < n; ++g) {
    out += g % 3 == 0 ? "1" : "0";
    for (int32_t m = 0; m < markers; ++m) {
      auto [a, b] = known_genotype(g, m);
      if (asc_to_allele(b.c_str()) < asc_to_allele(a.c_str())) std::swap(a, b);
      const std::string pair = a + "/" + b;
      out += " " + pair;
      std::vector<std::string> &seen = kinds[static_cast<size_t>(m)];
      if (std::find(seen.begin(), seen.end(), pair) == seen.end()) seen.push_back(pair);
    }
    out += "\n";
  }
  for (int32_t m = 0; m < markers; ++m) {
    out += "kinds " + std::to_string(m) + ":";
    for (const std::string &k : kinds[static_cast<size_t>(m)]) out += " " + k;
    out += "\n";
  }
  return out;
}

// Blocks of rows for one thread (1 MiB each), and one for several threads
// whose rows and markers are shared among them (a quarter of a block of
// text, or as many genotypes, each): the same data set, in each layout,
// with every marker's genotypes numbered as a reading row by row numbers
// them.
TEST(Reader, RowsReadInBlocksOnSeveralThreads) {
  constexpr int32_t n = 2000;
  constexpr int32_t markers = 300;
  const std::string expected = expected_known(n, markers);
  for (const int32_t format : {1, 0, 2}) {
    const e2e::TempDir dir;
    write_data(dir, write_known(format, n, markers).content);
    for (const int32_t threads : {1, 3, 8}) {
      Positions p;
      p.format = format;
      p.threads = threads;
      const Outcome o = run_reader(p, dir.path(), "data.txt", dump_with_kinds);
      EXPECT_EQ(o.status, 0) << format << " " << threads << ": " << o.err;
      EXPECT_EQ(o.out, expected) << "layout " << format << ", threads " << threads;
    }
  }
}

// Errors in the rows of several threads' parts (and of several blocks on
// one thread): the first in the order of the file is the one reported,
// with its line, whatever the threads.
TEST(Reader, FirstErrorInFileOrderWhateverTheThreads) {
  constexpr int32_t n = 2000;
  constexpr int32_t markers = 300;
  struct Edit {
    int32_t row;    // a row of the file (two per individual in fenro)
    int32_t field;  // a field of it (0: the identifier, 1: the status)
    const char *text;
  };
  struct Case {
    const char *what;
    int32_t format;
    std::vector<Edit> edits;
    int32_t reported;  // the row whose line the message names
    const char *message;
  };
  const std::vector<Case> cases = {
      {"two parts' errors", 1, {{1700, 300, "1/?"}, {450, 12, "1/"}}, 450, "Second allele missing"},
      {"one row, two fields", 1, {{1200, 250, "?/1"}, {1200, 9, "0/2"}}, 1200, "Partial genotypes are not allowed"},
      {"the status before the markers", 1, {{600, 5, "9/9/9"}, {600, 1, "z"}}, 600, "status expected (a or c), found z"},
      {"a long row before a bad field", 1, {{1500, 3, "7/"}, {800, markers + 1, "1/1 1/1"}}, 800,
       "Too many fields on line"},
      {"the last row alone", 1, {{1999, markers + 1, "?/1"}}, 1999, "Invalid allele"},
      {"a short row in the linkage layout", 0, {{1300, markers + 1, ""}, {200, 1, "a"}, {1750, 4, "?"}}, 1300,
       "Too few fields at line"},
      {"the second row of an individual", 2, {{3001, 7, "?"}, {3560, 3, "?"}}, 3001, "Invalid allele"},
      {"the first row of an individual", 2, {{3880, 33, "&"}, {1160, 2, "1 2"}}, 1160, "Too many fields on line"},
  };
  for (const Case &c : cases) {
    Written w = write_known(c.format, n, markers);
    // The rows as lines, each edit putting its text in place of a field
    // (an empty text at the end of the row cuts the row's last field).
    std::vector<std::string> lines;
    for (size_t start = 0; start < w.content.size();) {
      const size_t end = w.content.find('\n', start);
      lines.push_back(w.content.substr(start, end - start));
      start = end + 1;
    }
    for (const Edit &e : c.edits) {
      std::string &text = lines[static_cast<size_t>(w.row_lines[static_cast<size_t>(e.row)] - 1)];
      std::vector<std::string> fields;
      for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
      }
      // A pair of the linkage layout is two fields.
      const size_t at = c.format == 0 && e.field >= 2 ? static_cast<size_t>(2 * e.field - 2) : static_cast<size_t>(e.field);
      if (at < fields.size()) fields[at] = e.text; else fields.push_back(e.text);
      if (std::string(e.text).empty()) fields.resize(at);
      text.clear();
      for (const std::string &f : fields) text += (text.empty() ? "" : " ") + f;
    }
    std::string content;
    for (const std::string &l : lines) content += l + "\n";
    const e2e::TempDir dir;
    write_data(dir, content);
    const std::string expected = "nfields " + std::to_string(markers + 2) + ", nmarkers " + std::to_string(markers) +
                                 ", first 2, last " + std::to_string(markers + 1) + "\n" +
                                 data_cases::context(w.row_lines[static_cast<size_t>(c.reported)]) + c.message + "\n";
    for (const int32_t threads : {1, 6}) {
      Positions p;
      p.format = c.format;
      p.threads = threads;
      const Outcome o = run_reader(p, dir.path(), "data.txt", [](const Dataset &) {});
      EXPECT_EQ(o.err, expected) << c.what << ", threads " << threads;
      EXPECT_EQ(o.status, 255) << c.what << ", threads " << threads;
    }
  }
}

// A marker with more genotypes than its indices hold fails where its
// genotypes are numbered, after the rows are read: that failure and the
// rows' own are taken in the order of the file.
TEST(Reader, TooManyGenotypesAmongOtherErrors) {
  constexpr int32_t n = 65541;
  // Individual g's genotype at the first marker is new at every row; the
  // 65536th of them finds no index (the missing genotype has the first).
  const auto row = [](int32_t g, const std::string &status, const std::string &second) {
    const int32_t a = 1 + g / 300;
    return "i" + std::to_string(g) + " " + status + " " + std::to_string(a) + "/" + std::to_string(a + g % 300) + " " +
           second + "\n";
  };
  struct Case {
    const char *what;
    int32_t row;
    const char *status;
    const char *second;
    std::string expected;
  };
  const std::string too_many = data_cases::context(65537) + "More than 65536 distinct genotypes at one marker\n";
  const std::vector<Case> cases = {
      {"a bad row after", 65539, "a", "?/1", too_many},
      {"a bad later field of the row", 65535, "a", "?/1", too_many},
      {"a bad status of the row", 65535, "q", "1/1", data_cases::context(65537) + "status expected (a or c), found q\n"},
      {"a bad row before", 64000, "a", "1/", data_cases::context(64002) + "Second allele missing\n"},
  };
  for (const Case &c : cases) {
    std::string content = "id status m1 m2\n";
    for (int32_t g = 0; g < n; ++g) content += g == c.row ? row(g, c.status, c.second) : row(g, "c", "1/2");
    const e2e::TempDir dir;
    write_data(dir, content);
    for (const int32_t threads : {1, 4}) {
      Positions p;
      p.threads = threads;
      const Outcome o = run_reader(p, dir.path(), "data.txt", [](const Dataset &) {});
      EXPECT_EQ(o.err, "nfields 4, nmarkers 2, first 2, last 3\n" + c.expected) << c.what << ", threads " << threads;
      EXPECT_EQ(o.status, 255) << c.what << ", threads " << threads;
    }
  }
}

// A .bed of more than one piece (4 MiB of columns) read on one thread and
// on several: every genotype where the file has it, with every individual
// kept and with one left out (no status).
TEST(Reader, BedReadInPiecesOnSeveralThreads) {
  constexpr int32_t n = 300;
  constexpr int32_t markers = 60000;
  const auto code = [](int32_t f, int32_t m) {
    const uint32_t h = (static_cast<uint32_t>(f) * 2654435761u) ^ (static_cast<uint32_t>(m) * 40503u);
    return ((h ^ (h >> 15)) * 0x2c1b3c6du >> 7) & 3u;
  };
  const size_t stride = (n + 3) / 4;
  std::string bed("\x6c\x1b\x01", 3);
  bed.resize(3 + stride * markers, '\0');
  for (int32_t m = 0; m < markers; ++m)
    for (int32_t f = 0; f < n; ++f)
      bed[3 + static_cast<size_t>(m) * stride + static_cast<size_t>(f) / 4] |= static_cast<char>(code(f, m) << (2 * (f % 4)));
  std::string bim;
  for (int32_t m = 0; m < markers; ++m) bim += "1\ts" + std::to_string(m) + "\t0\t" + std::to_string(m + 1) + "\tA\tC\n";
  for (const int32_t left_out : {-1, 7}) {
    std::string fam;
    for (int32_t f = 0; f < n; ++f)
      fam += "f i" + std::to_string(f) + " 0 0 0 " + (f == left_out ? "-9" : f % 2 == 0 ? "2" : "1") + "\n";
    const e2e::TempDir dir;
    for (const auto &[name, content] : {std::pair{"x.bed", &bed}, {"x.bim", &bim}, {"x.fam", &fam}}) {
      FILE *out = fopen((dir.path() + "/" + name).c_str(), "w");
      ASSERT_NE(out, nullptr);
      fwrite(content->data(), 1, content->size(), out);
      fclose(out);
    }
    const std::string prefix = dir.path() + "/x";
    for (const int32_t threads : {1, 5}) {
      const auto r = child::run([&] {
        Settings s;
        s.input.data_source = DataSource::plink_binary;
        s.input.data_prefix = prefix.c_str();
        const std::string bed_name = prefix + ".bed";
        s.input.df_name = bed_name.c_str();
        s.permutation.threads = threads;
        Dataset d;
        read_data({s, nullptr}, d);
        long wrong = 0;
        for (int32_t m = 0; m < d.nmarkers; ++m)
          for (int32_t g = 0; g < d.ngenos; ++g)
            wrong += d.column(m).kind(g) != code(left_out >= 0 && g >= left_out ? g + 1 : g, m) ? 1 : 0;
        fprintf(stderr, "%d individuals, %d markers, %ld wrong\n", d.ngenos, d.nmarkers, wrong);
      });
      const std::string warning =
          left_out >= 0 ? "Warning: 1 individual without case/control status in " + prefix + ".fam left out\n" : "";
      EXPECT_EQ(r.err, warning + "nfields " + std::to_string(markers + 2) + ", nmarkers " + std::to_string(markers) +
                           ", first 2, last " + std::to_string(markers + 1) + "\n" +
                           std::to_string(left_out >= 0 ? n - 1 : n) + " individuals, " + std::to_string(markers) +
                           " markers, 0 wrong\n")
          << "left out " << left_out << ", threads " << threads;
      EXPECT_EQ(r.status, 0);
    }
  }
}

TEST(Reader, ExampleLetters) { check_example("exercise_s300_letters.txt", "0 T/T C/G 0/0 A/C", "1 T/T C/G A/T C/C"); }

TEST(Reader, ExampleNumbers) { check_example("exercise_s300_numbers.txt", "0 2/2 1/2 0/0 1/2", "1 2/2 1/2 1/2 2/2"); }

}  // namespace
