// Data file reader, run in a child process so that every case starts from
// the default settings and an empty data set.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "e2e.h"
#include "fenrog.h"
#include "util.h"

namespace {

// The position settings of a case; "not given" is -1 or nullptr, as in the
// settings themselves.
struct Positions {
  int32_t format = 1;  // 0 linkage, 1 fenrog, 2 fenro
  int32_t title = 1;
  int32_t status = 1;
  const char *status_label = nullptr;
  int32_t first = -1;
  const char *first_label = nullptr;
  int32_t last = -1;
  const char *last_label = nullptr;
  const char *affected = "a";
  const char *control = "c";
};

void apply(const Positions &p) {
  input_format = p.format;
  title_line = p.title;
  status_field = p.status_label != nullptr ? -1 : p.status;
  status_label = p.status_label;
  first_marker = p.first;
  first_marker_label = p.first_label;
  last_marker = p.last;
  last_marker_label = p.last_label;
  label_a = p.affected;
  label_c = p.control;
}

const char *or_dash(const char *text) { return text != nullptr ? text : "-"; }

// The data set as text: counts, resolved positions, names and genotypes.
void dump_data() {
  printf("ngenos %d naff %d nctr %d nmarkers %d\n", ngenos, naff, nctr, nmarkers);
  printf("fields %d %d %d labels %s %s %s\n", status_field, first_marker, last_marker, or_dash(status_label),
         or_dash(first_marker_label), or_dash(last_marker_label));
  if (title_line != 0) {
    printf("names");
    for (int32_t m = 0; m < nmarkers; ++m) printf(" %s(%d)", mk_name[m], mk_name_length[m]);
    printf(" max %d\n", max_mk_name_length);
  }
  for (int32_t g = 0; g < ngenos; ++g) {
    printf("%d", status[g]);
    for (int32_t m = 0; m < nmarkers; ++m) {
      const size_t k = static_cast<size_t>(g) * nmarkers + m;
      printf(" %s", allele_to_asc(allele1[k]));
      printf("/%s", allele_to_asc(allele2[k]));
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
    const Positions &p, const std::string &dir, const std::string &file, const std::function<void()> &report,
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
    apply(p);
    prepare();
    read_data(file.c_str());
    report();
    dispose_data();
    if (mem_allocated != 0) printf("leak %lu\n", static_cast<unsigned long>(mem_allocated));
    fflush(stdout);
    fflush(stderr);
    _exit(0);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Outcome o;
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  o.out = e2e::read_file(out_path);
  o.err = e2e::read_file(err_path);
  return o;
}

struct ReaderCase {
  const char *name;
  Positions positions;
  std::string content;
  std::string err;  // whole standard error
  int status;
  std::string out;  // the dump after a successful read
};

std::string context(int n) { return "Input file data.txt, line " + std::to_string(n) + ":\n"; }
std::string failure(int n, const std::string &message) { return context(n) + message + "\n"; }

const std::string kTitle = "id status m1 m2 m3\n";

Positions linkage() {
  Positions p;
  p.format = 0;
  return p;
}
Positions fenro() {
  Positions p;
  p.format = 2;
  return p;
}
Positions untitled(int32_t format) {
  Positions p;
  p.format = format;
  p.title = 0;
  return p;
}

const ReaderCase kCases[] = {
    // --- successful reads -------------------------------------------------
    {"fenrog_defaults", {}, kTitle + "i1 a 2/1 0/0 A/Bc\n# comment only\n\ni2 c 1/1 ///3/4 7/7 ! trailing\n",
     "nfields 5, nmarkers 3, first 2, last 4\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 3\nfields 1 2 4 labels status m1 m3\nnames m1(2) m2(2) m3(2) max 2\n"
     "1 1/2 0/0 A/Bc\n0 1/1 3/4 7/7\n"},
    {"longest_line_crlf_and_tabs", {},
     "id\tstatus m1\r\n" + std::string(8184, 'i') + " a 1/1\n\t i2  c \t 2/2\r\n",
     "nfields 3, nmarkers 1, first 2, last 2\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 1\nfields 1 2 2 labels status m1 m1\nnames m1(2) max 2\n1 1/1\n0 2/2\n"},
    {"title_after_comments_and_labels_chosen_by_name",
     [] {
       Positions p;
       p.status_label = "st";
       p.first_label = "x2";
       p.last_label = "x3";
       return p;
     }(),
     "# header comment\n\nid st x1 x2 x3 x2 rest\ni1 c 1/1 1/2 2/2 9/9 z\n", "nfields 7, nmarkers 2, first 3, last 4\n",
     0,
     "ngenos 1 naff 0 nctr 1 nmarkers 2\nfields 1 3 4 labels st x2 x3\nnames x2(2) x3(2) max 2\n0 1/2 2/2\n"},
    {"status_label_sets_first_marker_and_markers_by_number",
     [] {
       Positions p;
       p.status_label = "status";
       p.last = 3;
       return p;
     }(),
     kTitle + "i1 a 1/2 3/4 5/6\n", "nfields 5, nmarkers 2, first 2, last 3\n", 0,
     "ngenos 1 naff 1 nctr 0 nmarkers 2\nfields 1 2 3 labels status m1 m2\nnames m1(2) m2(2) max 2\n1 1/2 3/4\n"},
    {"status_after_markers",
     [] {
       Positions p;
       p.status = 3;
       p.first = 0;
       p.last = 2;
       return p;
     }(),
     "long_name b c st\n1/2 3/3 4/4 c\n", "nfields 4, nmarkers 3, first 0, last 2\n", 0,
     "ngenos 1 naff 0 nctr 1 nmarkers 3\nfields 3 0 2 labels st long_name c\nnames long_name(9) b(1) c(1) max 9\n"
     "0 1/2 3/3 4/4\n"},
    {"linkage_with_title_and_field_after_markers",
     [] {
       Positions p = linkage();
       p.last_label = "m2";
       return p;
     }(),
     "id status m1 m2 tail\ni1 a 2 1 0 0 x\ni2 c B A 3 3 y\n", "nfields 5, nmarkers 2, first 2, last 3\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 2\nfields 1 2 3 labels status m1 m2\nnames m1(2) m2(2) max 2\n"
     "1 1/2 0/0\n0 A/B 3/3\n"},
    {"linkage_without_title", untitled(0), "i1 a 2 1 0 0\ni2 c 4 4 5 6\n",
     "LINKAGE\nnfields 4, nmarkers 2, first 2, last 3\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 2\nfields 1 2 3 labels - - -\n1 1/2 0/0\n0 4/4 5/6\n"},
    {"fenro_with_title", fenro(), kTitle + "i1 a 2 0 A\ni1 anything 1 0 B\ni2 c 3 4 A\ni2 c 3 5 A\n",
     "nfields 5, nmarkers 3, first 2, last 4\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 3\nfields 1 2 4 labels status m1 m3\nnames m1(2) m2(2) m3(2) max 2\n"
     "1 1/2 0/0 A/B\n0 3/3 4/5 A/A\n"},
    {"fenro_without_title", untitled(2), "i1 a 1 2\ni1 - 2 2\n", "nfields 4, nmarkers 2, first 2, last 3\n", 0,
     "ngenos 1 naff 1 nctr 0 nmarkers 2\nfields 1 2 3 labels - - -\n1 1/2 2/2\n"},
    {"fenrog_without_title_with_range",
     [] {
       Positions p = untitled(1);
       p.status = 0;
       p.first = 2;
       p.last = 2;
       p.affected = "case";
       p.control = "ctrl";
       return p;
     }(),
     "case x 1/2 y\nctrl x 3/3 y\n", "nfields 4, nmarkers 1, first 2, last 2\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 1\nfields 0 2 2 labels - - -\n1 1/2\n0 3/3\n"},

    // --- the failure table ----------------------------------------------
    {"empty_data_file", {}, "# nothing\n\n", failure(2, "Empty data file"), 255, ""},
    {"line_buffer_too_small", {}, kTitle + std::string(8191, 'x') + "\n",
     failure(2, "Line buffer too small"), 255, ""},
    {"status_label_not_on_title",
     [] {
       Positions p;
       p.status_label = "Status";
       return p;
     }(),
     kTitle, failure(1, "Couldn't find status field on title line"), 255, ""},
    {"status_number_beyond_title",
     [] {
       Positions p;
       p.status = 9;
       p.first = 2;
       return p;
     }(),
     kTitle, failure(1, "Couldn't find status field on title line"), 255, ""},
    {"first_marker_label_not_on_title",
     [] {
       Positions p;
       p.first_label = "m9";
       return p;
     }(),
     kTitle, failure(1, "Couldn't find first marker on status line"), 255, ""},
    {"status_is_last_title_field",
     [] {
       Positions p;
       p.status = 4;
       return p;
     }(),
     kTitle, failure(1, "Couldn't find first marker on status line"), 255, ""},
    {"last_marker_beyond_title",
     [] {
       Positions p;
       p.last = 5;
       return p;
     }(),
     kTitle + "i1 a 1/1 1/1 1/1\n", failure(1, "Couldn't find last marker on title line"), 255, ""},
    {"last_before_first",
     [] {
       Positions p;
       p.first_label = "m3";
       p.last_label = "m1";
       return p;
     }(),
     kTitle, failure(1, "Last marker before first marker"), 255, ""},
    {"status_overlaps_markers_on_title",
     [] {
       Positions p;
       p.status = 3;
       p.first = 2;
       return p;
     }(),
     kTitle, failure(1, "Status field overlaps with markers"), 255, ""},
    {"status_overlaps_markers_without_title",
     [] {
       Positions p = untitled(1);
       p.status = 3;
       p.first = 2;
       return p;
     }(),
     "i1 x 1/1 a\n", failure(0, "Status field overlaps with markers"), 255, ""},
    {"odd_number_of_allele_fields", untitled(0), "\ni1 a 1 1 2\n", "LINKAGE\n" + failure(2, "Odd number of allele fields"),
     255, ""},
    {"first_marker_beyond_row",
     [] {
       Positions p = untitled(1);
       p.first = 4;
       return p;
     }(),
     "i1 a 1/1 1/1\n", failure(1, "First marker index greater than number of fields"), 255, ""},
    {"last_marker_beyond_row",
     [] {
       Positions p = untitled(1);
       p.last = 4;
       return p;
     }(),
     "i1 a 1/1 1/1\n", failure(1, "Last marker index greater than number of fields"), 255, ""},
    {"last_before_first_without_title",
     [] {
       Positions p = untitled(1);
       p.status = 0;
       p.first = 3;
       p.last = 2;
       return p;
     }(),
     "a x 1/1 1/1\n", failure(1, "Last marker before first marker"), 255, ""},
    {"status_number_beyond_row",
     [] {
       Positions p = untitled(1);
       p.status = 5;
       p.first = 0;
       p.last = 1;
       return p;
     }(),
     "1/1 1/1 x\n", failure(1, "Status field index greater than number of fields"), 255, ""},
    {"odd_number_of_rows", fenro(), kTitle + "i1 a 1 1 1\n\n# end\n", failure(4, "Odd number of rows"), 255, ""},
    {"no_data_found", {}, kTitle + "\n# no rows\n", failure(3, "No data found"), 255, ""},
    {"no_data_without_title", untitled(1), "\n", failure(1, "No data found"), 255, ""},
    {"too_few_fields", {}, kTitle + "i1 a 1/1 1/1\n", "nfields 5, nmarkers 3, first 2, last 4\n" +
                                                        failure(2, "Too few fields at line"), 255, ""},
    {"linkage_second_allele_field_missing", linkage(), kTitle + "i1 a 1 1 2 2 3\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Too few fields at line"), 255, ""},
    {"status_expected_is_case_sensitive", {}, kTitle + "i1 a 1/1 1/1 1/1\n\ni2 A 1/1 1/1 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(4, "status expected"), 255, ""},
    {"invalid_allele_extra_slash", {}, kTitle + "i1 a 1//2 1/1 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Invalid allele"), 255, ""},
    {"invalid_allele_only_slashes", {}, kTitle + "i1 a 1/1 // 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Invalid allele"), 255, ""},
    {"invalid_allele_linkage_second", linkage(), kTitle + "i1 a 1 1 2 ? 3 3\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Invalid allele"), 255, ""},
    {"invalid_allele_fenro", fenro(), kTitle + "i1 a 1 1 1\ni1 a 1 32768 1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(3, "Invalid allele"), 255, ""},
    {"second_allele_missing_no_slash", {}, kTitle + "i1 a 1/1 1 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Second allele missing"), 255, ""},
    {"second_allele_missing_trailing_slash", {}, kTitle + "i1 a 1/1 1/ 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Second allele missing"), 255, ""},
    {"second_allele_missing_leading_slash", {}, kTitle + "i1 a 1/1 1/1 /1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Second allele missing"), 255, ""},
    {"partial_genotype_fenrog", {}, kTitle + "i1 a 1/1 3/0 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Partial genotypes are not allowed"), 255, ""},
    {"partial_genotype_linkage", untitled(0), "i1 a 0 3\n",
     "LINKAGE\nnfields 3, nmarkers 1, first 2, last 2\n" + failure(1, "Partial genotypes are not allowed"), 255, ""},
    {"partial_genotype_fenro", fenro(), kTitle + "i1 a 1 2 0\ni1 a 1 2 A\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(3, "Partial genotypes are not allowed"), 255, ""},
    {"too_many_fields", {}, kTitle + "i1 a 1/1 1/1 1/1\ni2 c 1/1 1/1 1/1 extra # x\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(3, "Too many fields on line"), 255, ""},
};

void write_data(const e2e::TempDir &dir, const std::string &content) {
  FILE *f = fopen((dir.path() + "/data.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

void PrintTo(const ReaderCase &c, std::ostream *os) { *os << c.name; }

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

TEST(Reader, MarkerNamesBeyondTheNamePool) {
  const std::string name(30, 'm');
  std::string content = "id status";
  for (int m = 0; m < 5; ++m) content += " " + name + std::to_string(m);
  content += "\ni1 a 1/1 1/1 1/1 1/1 1/1\n";
  const e2e::TempDir dir;
  write_data(dir, content);
  // 200 bytes left: the file name and the three labels take 78, the five
  // names 155.
  const Outcome o = run_reader(
      {}, dir.path(), "data.txt", [] {},
      [] {
        const std::string filler(99, 'f');
        while (namepool_fill + 200 + 100 <= NAMEPOOL_SIZE - 1) add_name(filler.c_str());
        add_name(std::string(static_cast<size_t>(NAMEPOOL_SIZE - 1 - namepool_fill - 200 - 1), 'f').c_str());
      });
  EXPECT_EQ(o.err, "nfields 7, nmarkers 5, first 2, last 6\n" + failure(1, "Namepool full"));
  EXPECT_EQ(o.status, 255);
}

TEST(Reader, MemoryQuotaWhileTakingTheArrays) {
  const e2e::TempDir dir;
  write_data(dir, kTitle + "i1 a 1/1 1/1 1/1\n\n");
  const Outcome o = run_reader({}, dir.path(), "data.txt", [] {}, [] { mem_abort_level = 8; });
  EXPECT_EQ(o.err, "nfields 5, nmarkers 3, first 2, last 4\n" + failure(3, "Memory quota exceeded"));
  EXPECT_EQ(o.status, 255);
}

// Counts and a few genotypes of both variants of the example data set.
void check_example(const char *file, const char *first_row, const char *last_row) {
  const e2e::TempDir dir;
  const Outcome o = run_reader({}, dir.path(), e2e::example(file), [] {
    printf("%d %d %d %d %s %s %d\n", ngenos, naff, nctr, nmarkers, mk_name[0], mk_name[nmarkers - 1],
           max_mk_name_length);
    for (const int32_t g : {0, ngenos - 1}) {
      printf("%d", status[g]);
      for (const int32_t m : {0, 1, 93, nmarkers - 1}) {
        const size_t k = static_cast<size_t>(g) * nmarkers + m;
        printf(" %s", allele_to_asc(allele1[k]));
        printf("/%s", allele_to_asc(allele2[k]));
      }
      printf("\n");
    }
  });
  EXPECT_EQ(o.err, "nfields 302, nmarkers 300, first 2, last 301\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, std::string("1000 500 500 300 rs7088193 rs3844129 10\n") + first_row + "\n" + last_row + "\n");
}

TEST(Reader, ExampleLetters) { check_example("exercise_s300_letters.txt", "0 T/T C/G 0/0 A/C", "1 T/T C/G A/T C/C"); }

TEST(Reader, ExampleNumbers) { check_example("exercise_s300_numbers.txt", "0 2/2 1/2 0/0 1/2", "1 2/2 1/2 1/2 2/2"); }

}  // namespace
