// End-to-end harness: runs the built fenrog in a fresh working directory
// with given arguments, environment and input files, and captures its
// standard output, standard error, exit status and created files.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct Run {
  std::vector<std::string> args;                              // after the program name
  std::vector<std::pair<std::string, std::string>> files;     // name in the working directory, content
  std::vector<std::pair<std::string, std::string>> env;       // variables to set
  std::vector<std::string> copies;                            // files of tests/data to copy into the working directory
  std::vector<std::pair<std::string, std::string>> links = {};  // name in the working directory, file it points to
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

struct Result {
  std::string out;
  std::string err;
  int status = -1;                 // exit status as the shell sees it (0..255), -1 if killed
  std::shared_ptr<TempDir> base;   // holds work/ and the captured streams
  std::string workdir;
  // Content of a file in the working directory; "<missing>" if absent.
  std::string file(const std::string &name) const;
  bool has_file(const std::string &name) const;
};

Result run(const Run &spec);

std::string read_file(const std::string &path);
std::string test_data(const std::string &name);  // path of a file in tests/data
std::string example(const std::string &name);    // path of a file in examples

// Replaces the text after "# Date: " on every header line by "<date>".
std::string mask_date(const std::string &text);

// The text without its header dates and its memory figure, which differ
// from run to run (and with the thread count).
std::string without_date_and_memory(const std::string &text);

// The .bim of the example fileset (300 markers on chromosome 10) with the
// markers from number `first` (counted from 1) on moved to `chromosome`.
std::string example_bim_split_at(int first, const std::string &chromosome);

// The memory quota's message, after its context line: the refusal, then
// how much the run had reached against which quota.
std::string quota_exceeded(const std::string &reached, const std::string &quota);
// Replaces the byte count after "The run had reached " by "<n>" (it
// depends on the thread count and on the order of the allocations).
std::string mask_reached(const std::string &text);

}  // namespace e2e
