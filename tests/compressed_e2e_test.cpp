// Outputs named "*.gz" end to end: written gzip-compressed, read back with
// zlib, the same bytes as the plain outputs of the same run; a part so
// named merges; a failed write or a failed run leaves no half file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

#ifdef FENROG_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using Strings = std::vector<std::string>;

#ifdef FENROG_HAVE_ZLIB

// The content of a gzip-compressed file, or "<not gzip>".
std::string gunzip(const std::string &path) {
  gzFile gz = gzopen(path.c_str(), "rb");
  if (gz == nullptr) return "<missing>";
  // zlib passes a file without a gzip header through unchanged, so without this check an output
  // written plain under a ".gz" name would read back as correct.
  if (gzdirect(gz) != 0) {
    gzclose(gz);
    return "<not gzip>";
  }
  std::string text;
  char buffer[4096];
  int n;
  while ((n = gzread(gz, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  // The loop stops on 0 at the end of the input or on -1 for an error such as corrupt data; only 0
  // lets the text be returned.
  const bool complete = n == 0;
  gzclose(gz);
  return complete ? text : "<cut short>";
}

// The lines of a message stream but the memory line, which counts the
// compressors' memory too.
std::string without_memory_line(const std::string &text) {
  // Everything from the memory line to the end is dropped, so nothing after that line is compared;
  // a text without the line comes back whole.
  const size_t at = text.find("Max. dynamic memory consumption");
  return at == std::string::npos ? text : text.substr(0, at);
}

// The fixed seed (-r 3) gives separate runs the same permutations, which comparing their outputs
// byte by byte depends on.
const Strings SETTINGS = {"-l", "4", "-x", "9", "-p", "20", "-r", "3", "-i", "200", "-j", "239"};
// Entry k here is the option for entry k of NAMES, so both lists must keep the same length and
// order.
const Strings OUTPUTS = {"-R", "-N", "-L", "-M", "--results-table", "--pattern-table", "--plot"};
const Strings NAMES = {"r.txt", "n.txt", "l.txt", "m.txt", "t.tsv", "p.tsv", "p.svg"};

// Runs built here differ in their file names alone: "" gives --plot p.svg and ".gz" gives --plot
// p.svg.gz, with the same settings and data.
Strings outputs_named(const std::string &extension) {
  Strings args = SETTINGS;
  for (size_t k = 0; k < OUTPUTS.size(); ++k) {
    args.push_back(OUTPUTS[k]);
    args.push_back(NAMES[k] + extension);
  }
  args.push_back(e2e::example("exercise_s300_letters.txt"));
  return args;
}

TEST(CompressedOutputsE2E, EveryOutputNamedGzReadsBackAsThePlainOne) {
  const auto plain = e2e::run({outputs_named(""), {}, {}, {}});
  const auto packed = e2e::run({outputs_named(".gz"), {}, {}, {}});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(packed.status, 0) << packed.err;
  // Asking for compression may not add or change a message on standard error.
  EXPECT_EQ(packed.err, plain.err);
  for (const std::string &name : NAMES) {
    const std::string expected = e2e::mask_date(plain.file(name));
    const std::string read_back = e2e::mask_date(gunzip(packed.workdir + "/" + name + ".gz"));
    if (name == "m.txt")
      EXPECT_EQ(without_memory_line(read_back), without_memory_line(expected));
    else
      EXPECT_EQ(read_back, expected) << name;
  }
}

Strings plus(Strings a, const Strings &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One part is compressed and the other plain, so the merge has to recognize each by itself. Its
// result, compressed as well, must equal the report of an unsplit run with the same seed.
TEST(CompressedOutputsE2E, CompressedPartsMergeAsPlainOnes) {
  const std::string data = e2e::example("exercise_s300_letters.txt");
  const Strings shard = plus(SETTINGS, {"-M", "-"});
  const auto whole = e2e::run({plus(shard, {"-R", "r.txt", "-L", "-", data}), {}, {}, {}});
  const auto a = e2e::run({plus(shard, {"--shard", "1/2", "-O", "a.part.gz", data}), {}, {}, {}});
  const auto b = e2e::run({plus(shard, {"--shard", "2/2", "-O", "b.part", data}), {}, {}, {}});
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  // The markers that gunzip returns for a missing or plain file do not contain this text, so the
  // check also fails when the part is not gzip.
  EXPECT_NE(gunzip(a.workdir + "/a.part.gz").find("setting max_length 4"), std::string::npos);
  const auto merged =
      e2e::run({{"merge", "-R", "r.txt.gz", "-L", "-", "-M", "-", a.workdir + "/a.part.gz", b.workdir + "/b.part"},
                {}, {}, {}});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(e2e::mask_date(gunzip(merged.workdir + "/r.txt.gz")), e2e::mask_date(whole.file("r.txt")));
}

TEST(CompressedOutputsE2E, FailuresLeaveTheEarlierFile) {
  const std::string data = "id status m1 m2\n1 a 1/2 1/1\n2 c 2/2 1/2\n3 a 1/2 1/1\n";
  const Strings run = {"-x", "1", "-l", "2", "-L", "l.txt.gz", "-M", "-", "d.txt"};
  struct Case {
    std::string name;
    std::string data;
    std::string err;
  };
  const std::vector<Case> cases = {
      // A write that fails on the device under the link, found when the
      // compressed stream ends.
      {"full.gz", data, "nfields 4, nmarkers 2, first 2, last 3\nWrite error on full.gz\n"},
      // Data that fail once the report is open.
      {"r.txt.gz", data + "4 x 1/1 1/1\n", "Input file d.txt, line 5:\nstatus expected (a or c), found x\n"},
  };
  for (const Case &c : cases) {
    Strings args = {"-R", c.name};
    args.insert(args.end(), run.begin(), run.end());
    // Both report files exist beforehand with old content, which shows whether a failed run
    // replaced them.
    e2e::Run spec{args, {{"d.txt", c.data}, {"l.txt.gz", "old\n"}, {"r.txt.gz", "old\n"}}, {}, {}};
    spec.links = {{"full.gz", "/dev/full"}};
    const auto r = e2e::run(spec);
    EXPECT_EQ(r.status, 255) << c.name;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.file("l.txt.gz"), "old\n") << c.name;
    EXPECT_EQ(r.file("r.txt.gz"), "old\n") << c.name;
  }
}

#else

// The message is compared whole, so no summary of the data may come before it.
TEST(CompressedOutputsE2E, WithoutZlibAGzOutputIsRefusedBeforeTheRun) {
  const auto r = e2e::run({{"-x", "1", "-l", "2", "-R", "r.txt.gz", "d.txt"},
                           {{"d.txt", "id status m1\n1 a 1/2\n2 c 2/2\n"}}, {}, {}});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Output file r.txt.gz: this build of fenrog cannot write gzip-compressed files; to get one that "
                   "can, install zlib (Debian: apt-get install zlib1g-dev) and build fenrog again, or give a name "
                   "without \".gz\"\n");
  EXPECT_FALSE(r.has_file("r.txt.gz"));
}

#endif

}  // namespace
