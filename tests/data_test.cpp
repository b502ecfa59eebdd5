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
  content += "\ni1 a 1/1 1/1 1/1 1/1 1/1\n";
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

TEST(Reader, ExampleLetters) { check_example("exercise_s300_letters.txt", "0 T/T C/G 0/0 A/C", "1 T/T C/G A/T C/C"); }

TEST(Reader, ExampleNumbers) { check_example("exercise_s300_numbers.txt", "0 2/2 1/2 0/0 1/2", "1 2/2 1/2 1/2 2/2"); }

}  // namespace
