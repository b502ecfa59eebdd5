/*
 * Runs a program in a child process and collects what it leaves behind, for tests that compare
 * whole outputs. A run gets a temporary directory with the child's inputs in work/ and its
 * captured streams beside it; after the wait the streams are read back into the Result. The Result
 * shares ownership of that directory, so created files stay readable until its last copy is gone.
 * The text helpers build expected messages and inputs, or mask the parts of an output that vary
 * between runs.
 */
#include "e2e.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace e2e {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "fenrog-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the writable buffer of a named string.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which a destructor must not do; a
  // failed removal is ignored.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

static void write_file(const std::string &path, const std::string &content) {
  // A name such as "sub/x.txt" gets its directory first, since ofstream creates none.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string test_data(const std::string &name) { return std::string(FENROG_TEST_DATA) + "/" + name; }
std::string example(const std::string &name) { return std::string(FENROG_EXAMPLES) + "/" + name; }

std::string Result::file(const std::string &name) const { return read_file(workdir + "/" + name); }
bool Result::has_file(const std::string &name) const { return fs::exists(workdir + "/" + name); }

Result run(const Run &spec) {
  Result r;
  r.base = std::make_shared<TempDir>();
  r.workdir = r.base->path() + "/work";
  fs::create_directory(r.workdir);
  for (const auto &[name, content] : spec.files) write_file(r.workdir + "/" + name, content);
  for (const auto &[name, target] : spec.links) fs::create_symlink(target, r.workdir + "/" + name);
  // Only the last path component is kept: "a/b.txt" arrives as work/b.txt.
  for (const auto &name : spec.copies) fs::copy_file(test_data(name), r.workdir + "/" + fs::path(name).filename().string());
  const std::string out_path = r.base->path() + "/stdout";
  const std::string err_path = r.base->path() + "/stderr";

  std::vector<std::string> envs;
  // An inherited FENROG_PROFILE is dropped so that the caller's shell can't influence the run;
  // spec.env can still set it.
  for (char **e = environ; *e != nullptr; ++e)
    if (strncmp(*e, "FENROG_PROFILE=", 15) != 0) envs.emplace_back(*e);
  for (const auto &[k, v] : spec.env) envs.push_back(k + "=" + v);
  std::vector<char *> envp;
  // These pointers refer into envs, which must not grow or change from here until execve.
  for (auto &e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> args{FENROG_BIN};
  args.insert(args.end(), spec.args.begin(), spec.args.end());
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // _exit leaves the stdio buffers copied from the parent unflushed. Status 126 means the setup
    // failed, 127 that execve returned, which it does only on failure.
    if (chdir(r.workdir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

std::string mask_date(const std::string &text) {
  std::string result;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The newline belongs to the line; a last line without one ends at the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string l = text.substr(pos, end - pos);
    result += l.rfind("# Date: ", 0) == 0 ? "# Date: <date>\n" : l;
    pos = end;
  }
  return result;
}

std::string without_date_and_memory(const std::string &text) {
  std::istringstream in(text);
  std::string kept;
  for (std::string l; std::getline(in, l);)
    if (l.rfind("# Date:", 0) != 0 && l.find("dynamic memory consumption") == std::string::npos) kept += l + "\n";
  return kept;
}

std::string example_bim_split_at(int first, const std::string &chromosome) {
  std::istringstream in(read_file(example("exercise_s300.bim")));
  std::string bim;
  int number = 0;
  for (std::string l; std::getline(in, l);)
    bim += (++number >= first ? chromosome + l.substr(l.find('\t')) : l) + "\n";
  return bim;
}

std::string quota_exceeded(const std::string &reached, const std::string &quota) {
  return "Memory quota exceeded\nThe run had reached " + reached + " bytes, its quota being " + quota +
         " bytes: -q BYTES raises the quota (-q -1 lifts it)\n";
}

std::string mask_reached(const std::string &text) {
  static const std::string lead = "The run had reached ";
  std::string result = text;
  for (size_t at = result.find(lead); at != std::string::npos; at = result.find(lead, at + 1)) {
    const size_t digits = at + lead.size();
    // With no digits after the lead, end stays at digits and "<n>" is simply inserted.
    size_t end = digits;
    while (end < result.size() && result[end] >= '0' && result[end] <= '9') ++end;
    result.replace(digits, end - digits, "<n>");
  }
  return result;
}

}  // namespace e2e
