#include "run/outputs.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/error.h"
#include "base/files.h"
#include "base/names.h"
#include "base/parallel.h"
#include "input/reader.h"
#include "run/compressed.h"
#include "run/tee.h"

namespace {

using ChannelFile = Outputs::File;

// What each channel is, in the order of Channel.
struct ChannelKind {
  const Output OutputSettings::*output_of_outputs;  // or nullptr: the part
  bool to_stderr;
  const char *open_failure;
  bool line_buffered;
  bool report;
};

constexpr ChannelKind CHANNELS[] = {
    {&OutputSettings::lfile, false, "Couldn't open pattern list file %s for writing", false, true},
    {&OutputSettings::rfile, false, "Couldn't open result file %s for writing", true, true},
    {&OutputSettings::nfile, false, "Couldn't open null distribution file %s for writing", false, true},
    {&OutputSettings::mfile, true, "Couldn't open message file %s for writing", true, false},
    {&OutputSettings::rtfile, false, "Couldn't open results table file %s for writing", false, true},
    {&OutputSettings::ptfile, false, "Couldn't open pattern table file %s for writing", false, true},
    {&OutputSettings::gfile, false, "Couldn't open plot file %s for writing", false, true},
    {nullptr, false, "Couldn't open part file %s for writing", false, true},
    {&OutputSettings::logfile, false, "Couldn't open log file %s for writing", false, true},
};
static_assert(std::size(CHANNELS) == NCHANNELS && static_cast<size_t>(Channel::log) + 1 == NCHANNELS);



}  // namespace

// A named file's writes made by a thread of their own, in the order given:
// the texts handed over wait in a queue (taken, not copied), and the
// thread writes what has gathered once it reaches a block, in one system
// call where it can, so that it is woken once per block; the texts it has
// written go back, emptied, to those who hand over the next ones, so that
// their memory is used again. The thread writes to the stream's
// descriptor, after what the stream holds (the heading), or through the
// stream when it has none (a compressed one). A temporary file
// also starts its disk writes after every block, so that the fsync at its
// end waits for little. A failed write is kept for the checks of the
// channel.
class LaterWrites {
 public:
  LaterWrites(FILE *stream, bool start_disk_writes)
      : stream_(stream), start_disk_writes_(start_disk_writes), thread_(signal_free_thread([this] { run(); })) {}
  ~LaterWrites() {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  LaterWrites(const LaterWrites &) = delete;
  LaterWrites &operator=(const LaterWrites &) = delete;

  // Takes the text, leaving it empty. Waits while more than a few blocks
  // are queued.
  void take(AccountedString &text) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return queued_bytes_ < QUEUED_BLOCKS * BLOCK; });
    queued_bytes_ += text.size();
    queued_.emplace_back().swap(text);
    if (!spare_.empty()) {
      text.swap(spare_.back());
      spare_.pop_back();
    }
    const bool wake = queued_bytes_ >= BLOCK && queued_bytes_ - queued_.back().size() < BLOCK;
    guard.unlock();
    if (wake) changed_.notify_all();
  }
  // Whether a write has failed so far (after the destructor: any write).
  bool failed() const { return failed_.load(std::memory_order_relaxed); }

 private:
  static constexpr size_t BLOCK = size_t{1} << 20;
  static constexpr size_t QUEUED_BLOCKS = 2;
  static constexpr uint64_t DISK_BLOCK = BLOCK;

  // Writes the texts to the descriptor, all of them, as far as the system
  // takes them; false when it does not.
  static bool write_all(int fd, const AccountedVector<AccountedString> &texts) {
    constexpr size_t MOST = 1024;  // pieces of one call (at most IOV_MAX)
    iovec pieces[MOST];
    for (size_t first = 0; first < texts.size();) {
      size_t n = 0;
      for (; n < MOST && first + n < texts.size(); ++n)
        pieces[n] = {const_cast<char *>(texts[first + n].data()), texts[first + n].size()};
      first += n;
      for (iovec *p = pieces; n > 0;) {
        const ssize_t written = writev(fd, p, static_cast<int>(n));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        // Past the pieces written whole, into the one written in part.
        auto left = static_cast<size_t>(written);
        for (; n > 0 && left >= p->iov_len; --n, ++p) left -= p->iov_len;
        if (n == 0) break;
        if (written == 0) return false;
        p->iov_base = static_cast<char *>(p->iov_base) + left;
        p->iov_len -= left;
      }
    }
    return true;
  }

  // A stream without a descriptor of its own (a compressed one) takes the
  // texts through its own writes.
  bool write_stream(const AccountedVector<AccountedString> &texts) const {
    for (const AccountedString &text : texts)
      if (fwrite(text.data(), 1, text.size(), stream_) != text.size()) return false;
    return true;
  }

  void run() {
    if (fflush(stream_) != 0) failed_.store(true, std::memory_order_relaxed);
    const int fd = fileno(stream_);
    uint64_t unstarted = 0;
    AccountedVector<AccountedString> writing;
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return queued_bytes_ >= BLOCK || stopping_; });
        if (queued_.empty()) return;
        writing.swap(queued_);
        queued_bytes_ = 0;
      }
      changed_.notify_all();
      if (!failed() && !(fd >= 0 ? write_all(fd, writing) : write_stream(writing)))
        failed_.store(true, std::memory_order_relaxed);
      for (AccountedString &text : writing) {
        unstarted += text.size();
        text.clear();
      }
      {
        const std::lock_guard<std::mutex> guard(lock_);
        // As many texts exist as were ever queued at once: the spares
        // never outnumber them.
        for (AccountedString &text : writing) spare_.emplace_back().swap(text);
      }
      writing.clear();
#ifdef SYNC_FILE_RANGE_WRITE
      // Only a head start for the final fsync, which checks the writes.
      if (start_disk_writes_ && unstarted >= DISK_BLOCK) {
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        unstarted = 0;
      }
#endif
    }
  }

  FILE *const stream_;
  const bool start_disk_writes_;
  AccountedVector<AccountedString> queued_;
  size_t queued_bytes_ = 0;
  AccountedVector<AccountedString> spare_;
  std::atomic<bool> failed_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is made
};

namespace {

// Waits for the channel's later writes to be made and ends their thread;
// false when one of them failed.
bool end_later_writes(ChannelFile &c) {
  if (c.later == nullptr) return true;
  c.later->~LaterWrites();
  const bool written = !c.later->failed();
  free_c(c.later);
  c.later = nullptr;
  return written;
}

// The named temporary files, for the clean-up at a signal or an exit: the
// handler of a signal reaches nothing but what the process holds.
const char *volatile pending_temps[NCHANNELS];

void remove_temps() {
  for (const char *volatile &temp : pending_temps)
    if (const char *name = temp) unlink(name);
}

// A signal that ends the process removes the temporary files first, then
// ends it as the signal would have.
void remove_temps_and_end(int sig) {
  remove_temps();
  signal(sig, SIG_DFL);
  raise(sig);
}

// The signals that end the process which the clean-up handles: the user's,
// a reader gone from a pipe, a file too large, and the faults of a
// program or a library (abort, as std::terminate does, included).
sigset_t cleanup_signals() {
  sigset_t set = user_signals();
  for (const int sig : {SIGPIPE, SIGXFSZ, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV}) sigaddset(&set, sig);
  return set;
}

void install_cleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // A library that ends the process with exit() leaves none either.
  atexit(remove_temps);
  const sigset_t set = cleanup_signals();
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction current;
    // A signal that the caller ignores or handles stays as it is.
    if (sigismember(&set, sig) != 1 || sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
      continue;
    struct sigaction cleanup = {};
    cleanup.sa_handler = remove_temps_and_end;
    sigemptyset(&cleanup.sa_mask);
    sigaction(sig, &cleanup, nullptr);
  }
}

// Holds back the signals of the clean-up while a named temporary file is
// made and taken note of, or published, so that none is left between.
class CleanupHeld : BlockedSignals {
 public:
  CleanupHeld() : BlockedSignals(cleanup_signals()) {}
};

const char *shown_name(const ChannelFile &c) {
  if (c.output->to_file()) return c.output->name;
  return c.to_stderr ? "standard error" : "standard output";
}

[[noreturn]] void write_error(const ChannelFile &c) {
  const std::string message = "Write error on " + printable(shown_name(c));
  set_context(Context::none);
  error_msg(message.c_str());
}

// ---------------------------------------------------------------------------
// Checks

struct Use {
  const ChannelFile *channel;
  FileIdentity id;
};

bool is_pair(const Use &a, const Use &b, Channel x, Channel y) {
  const int ix = static_cast<int>(x);
  const int iy = static_cast<int>(y);
  return (a.channel->index == ix && b.channel->index == iy) || (a.channel->index == iy && b.channel->index == ix);
}

void check_pair(const Use &a, const Use &b) {
  // The null device takes any outputs together, and channels on one
  // standard stream write to it in turn.
  if (!a.id.same(b.id) || a.id.discards) return;
  if (a.channel->output->to_standard() && b.channel->output->to_standard()) return;
  const bool on_standard_stream = a.channel->output->to_standard() || b.channel->output->to_standard();
  if (is_pair(a, b, Channel::results, Channel::null_distributions) && (on_standard_stream || !a.id.is_file()))
    error_msg("Cannot output results and null distributions to stdout at the same time");
  // A terminal, a pipe or /dev/null takes the outputs in turn; a file would
  // be emptied by one under the other.
  if (!a.id.is_file()) return;
  const std::string message = "Output files " + printable(shown_name(*a.channel)) + " and " +
                              printable(shown_name(*b.channel)) + " are the same file";
  error_msg(message.c_str());
}

// ---------------------------------------------------------------------------
// Opening

// What the file that a report replaces gives the new one: its permissions
// (the set-user-ID, set-group-ID and sticky bits left out) and, for a file
// that exists, its owner and group.
struct Replaced {
  mode_t mode = 0;
  bool exists = false;
  uid_t owner = 0;
  gid_t group = 0;
};

// The name that a temporary file replaces: the file itself, or the file a
// link points to; nullptr when the output is written directly (a device,
// a FIFO, a link that leads nowhere).
const char *replaced_file(const char *name, Replaced *replaced) {
  struct stat st;
  const char *target = name;
  if (lstat(name, &st) != 0) {
    if (errno != ENOENT) return nullptr;
    const mode_t mask = umask(0);
    umask(mask);
    replaced->mode = 0666 & ~mask;
    return name;
  }
  if (S_ISLNK(st.st_mode)) {
    char *resolved = realpath(name, nullptr);
    if (resolved == nullptr) return nullptr;
    target = add_name(resolved);
    free(resolved);  // the C library's block, not an accounted one
    if (stat(target, &st) != 0) return nullptr;
  }
  if (!S_ISREG(st.st_mode)) return nullptr;
  *replaced = {static_cast<mode_t>(st.st_mode & 0777), true, st.st_uid, st.st_gid};
  return target;
}

// The folder of a temporary file for target: the part of target up to
// its last slash, or "" for the working folder.
AccountedString folder_of(const char *target) {
  const char *slash = strrchr(target, '/');
  return slash != nullptr ? AccountedString(target, slash + 1) : AccountedString();
}

// The hidden name of a temporary file for target: ".NAME.XXXXXX" in its
// folder, the X's to be filled.
AccountedString hidden_pattern(const char *target) {
  const char *slash = strrchr(target, '/');
  return folder_of(target) + "." + (slash != nullptr ? slash + 1 : target) + ".XXXXXX";
}

// The name of an open descriptor in /proc, through which an unnamed file
// is given a name.
struct DescriptorPath {
  explicit DescriptorPath(int fd) { snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
  char text[32];
};

// An unnamed file in the folder (O_TMPFILE), which a killed process leaves
// nowhere; -1 where the file system makes none, or where no name could
// be given to it at the end (no /proc).
int open_unnamed(const AccountedString &folder) {
#ifdef O_TMPFILE
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat by_descriptor, by_path;
  if (fstat(fd, &by_descriptor) == 0 && stat(DescriptorPath(fd).text, &by_path) == 0 &&
      by_descriptor.st_dev == by_path.st_dev && by_descriptor.st_ino == by_path.st_ino)
    return fd;
  close(fd);
#else
  (void)folder;
#endif
  return -1;
}

// A hidden file beside target, noted for the clean-up before a signal can
// end the process; -1 when none can be made.
int open_named(ChannelFile &c, const char *target) {
  char *name = add_name(hidden_pattern(target).c_str());
  const CleanupHeld held;
  const int fd = mkostemp(name, O_CLOEXEC);
  if (fd < 0) return -1;
  c.temp = name;
  pending_temps[c.index] = name;
  return fd;
}

void forget_temp(ChannelFile &c) {
  pending_temps[c.index] = nullptr;
  c.temp = nullptr;
  c.target = nullptr;
  c.unnamed = false;
}

// Removes a temporary file that is not to be published.
void drop_temp(ChannelFile &c) {
  if (c.temp != nullptr) unlink(c.temp);
  forget_temp(c);
}

// The temporary file takes the replaced file's owner and group where the
// runner may give them (each alone: a user may give a file one of their
// groups), then the permissions.
bool take_over(int fd, const Replaced &replaced) {
  const auto given = [](int result) { return result == 0 || errno == EPERM || errno == EINVAL; };
  if (replaced.exists && (!given(fchown(fd, replaced.owner, static_cast<gid_t>(-1))) ||
                          !given(fchown(fd, static_cast<uid_t>(-1), replaced.group))))
    return false;
  return fchmod(fd, replaced.mode) == 0;
}

// Where no temporary file can be made, the run stops before the analysis:
// writing in place would empty the earlier report at once. A folder that
// is not there gets the message of a file that cannot be made.
[[noreturn]] void refuse_output(const ChannelFile &c, const AccountedString &folder, int error) {
  if (error == ENOENT || error == ENOTDIR) error_msg2(c.open_failure, c.output->name);
  const std::string format = c.open_failure;
  const size_t at = format.find("%s");
  const std::string shown_folder =
      folder.empty() ? "." : folder.size() == 1 ? folder.c_str() : std::string(folder.c_str(), folder.size() - 1);
  const std::string message = format.substr(0, at) + printable(c.output->name) + format.substr(at + 2) +
                              ": no temporary file can be made in its folder " + printable(shown_folder.c_str()) +
                              " (" + strerror(error) +
                              "), where the report is written until complete: the folder needs write access and "
                              "room for a file; or give another output name";
  error_msg(message.c_str());
}

// A temporary file beside target, with the replaced file's owner, group
// and permissions: unnamed where the file system makes such files,
// otherwise hidden.
FILE *open_temp(ChannelFile &c, const char *target, const Replaced &replaced) {
  install_cleanup();
  c.target = target;
  const AccountedString folder = folder_of(target);
  int fd = open_unnamed(folder);
  c.unnamed = fd >= 0;
  if (fd < 0) fd = open_named(c, target);
  FILE *f = fd >= 0 && take_over(fd, replaced) ? fdopen(fd, "w") : nullptr;
  if (f != nullptr) return f;
  const int error = errno;
  if (fd >= 0) close(fd);
  drop_temp(c);
  refuse_output(c, folder, error);
}

void open_channel(ChannelFile &c) {
  if (!c.output->to_file()) return;
  const char *name = c.output->name;
  Replaced replaced;
  const char *target = c.report ? replaced_file(name, &replaced) : nullptr;
  FILE *f = target != nullptr ? open_temp(c, target, replaced) : fopen(name, "w");
  if (f == nullptr) error_msg2(c.open_failure, name);
  if (gzip_named(name)) {
    c.file = f;
    f = open_gzip_stream(f);
    if (f == nullptr) error_msg2(c.open_failure, name);
  }
  if (c.line_buffered) setvbuf(f, nullptr, _IOLBF, BUFSIZ);
  c.stream = f;
}

// Fills the X's at the end of a hidden name with letters and digits.
void fill_unique(char *name) {
  static constexpr char symbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t nsymbols = sizeof symbols - 1;
  static uint64_t drawn = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // A splitmix step over the time, the process and the names drawn.
  uint64_t z = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               (static_cast<uint64_t>(getpid()) << 42) ^ (++drawn * 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  char *x = name + strlen(name) - 6;
  for (int k = 0; k < 6; ++k, z /= nsymbols) x[k] = symbols[z % nsymbols];
}

// Gives an unnamed temporary file a hidden name beside its target, noted
// for the clean-up; false when it cannot be given one.
bool name_unnamed(ChannelFile &c, int fd) {
  char *name = add_name(hidden_pattern(c.target).c_str());
  c.temp = name;
  pending_temps[c.index] = name;
  const DescriptorPath path(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    fill_unique(name);
    if (linkat(AT_FDCWD, path.text, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) break;
  }
  pending_temps[c.index] = nullptr;
  c.temp = nullptr;
  return false;
}

// The large file at `name` (a regular file of a few megabytes or more)
// held open, or -1: the rename of a report over it then leaves it to be
// freed when it is closed, which takes a while for a large file.
int hold_large_file(const char *name) {
  constexpr off_t LARGE = off_t{8} << 20;
  const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= LARGE) return fd;
  close(fd);
  return -1;
}

// Closes a held file on a thread of its own, so that the run goes on while
// the system frees it (here where no thread can be had).
void close_later(ChannelFile &c, int fd) {
  try {
    c.closer = signal_free_thread([fd] { close(fd); });
  } catch (const std::exception &) {
    close(fd);
  }
}

// Whether a channel has nothing to check or finish: suppressed, on
// standard error (nothing could report a failure of standard error
// itself), or not opened.
bool inactive(const ChannelFile &c) {
  return !c.output->on() || (c.output->to_standard() && c.to_stderr) || c.stream == nullptr;
}

// The channel's writes made and flushed and, for a report that replaces a
// file, on the disk; false when any of that failed. A compressed stream
// ends, its last bytes going to the file beneath, which becomes the
// channel's stream.
bool settle(ChannelFile &c) {
  const bool later_written = end_later_writes(c);
  FILE *f = c.stream;
  if (c.output->to_standard()) return fflush(f) == 0 && !ferror(f);
  bool written = later_written && fflush(f) == 0 && !ferror(f);
  if (c.file != nullptr) {
    if (fclose(f) != 0) written = false;
    c.stream = f = c.file;
    c.file = nullptr;
    if (fflush(f) != 0 || ferror(f)) written = false;
  }
  // A replaced report reaches the disk before it takes the old one's place.
  if (written && c.target != nullptr && fsync(fileno(f)) != 0 && errno != EINVAL) written = false;
  return written;
}

// Starts the channel's settling on a thread of its own; false when no
// thread could be had.
bool start_settling(ChannelFile &c) {
  try {
    c.settler = signal_free_thread([&c] { c.settled = settle(c); });
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

// Whether the channel's writes reached their file: waited for when a
// thread of its own takes them there, taken there now otherwise.
bool settled(ChannelFile &c) {
  if (!c.settler.joinable()) return settle(c);
  c.settler.join();
  return c.settled;
}

// A settled channel closed and, for a temporary file, renamed into place;
// a failure of the writes (written false) or of these steps stops the run
// with the channel's write error. A standard stream is only checked.
void publish(ChannelFile &c, bool written) {
  if (c.output->to_standard()) {
    if (!written) write_error(c);
    return;
  }
  FILE *f = c.stream;
  // An unnamed file is linked to a hidden name, which is then renamed over
  // the target as a named one is: the target is replaced at once. No
  // signal comes between, to leave the hidden name.
  const CleanupHeld held;
  if (written && c.unnamed && !name_unnamed(c, fileno(f))) written = false;
  if (fclose(f) != 0) written = false;
  c.stream = nullptr;
  if (!written) write_error(c);
  if (c.target == nullptr) return;
  const int replaced = hold_large_file(c.target);
  if (rename(c.temp, c.target) != 0) {
    if (replaced >= 0) close(replaced);
    write_error(c);
  }
  forget_temp(c);
  if (replaced >= 0) close_later(c, replaced);
}

}  // namespace

Outputs::Outputs(const Settings &settings) : settings_(settings) {
  for (size_t k = 0; k < NCHANNELS; ++k) {
    const ChannelKind &kind = CHANNELS[k];
    File &f = files_[k];
    f.output = kind.output_of_outputs != nullptr ? &(settings.output.*kind.output_of_outputs) : &settings.shard.pfile;
    f.index = static_cast<int>(k);
    f.to_stderr = kind.to_stderr;
    f.stream = kind.to_stderr ? stderr : stdout;
    f.open_failure = kind.open_failure;
    f.line_buffered = kind.line_buffered;
    f.report = kind.report;
  }
}

Outputs::~Outputs() { abandon(); }

FILE *Outputs::stream(Channel c) const { return file(c).stream; }

FILE *Outputs::messages() const {
  if (message_copies_ != nullptr) return message_copies_;
  return settings_.output.mfile.on() ? stream(Channel::messages) : nullptr;
}

FILE *Outputs::log() const {
  // Until it is opened, a channel stands on its standard stream.
  const File &c = file(Channel::log);
  return c.output->to_file() && c.stream != stdout && c.stream != stderr ? c.stream : nullptr;
}

void Outputs::start_log_copies() {
  FILE *const log_stream = log();
  if (log_stream == nullptr) return;
  FILE *const channel = settings_.output.mfile.on() ? stream(Channel::messages) : nullptr;
  message_copies_ = open_tee(channel, log_stream);
  error_copies_ = open_tee(stderr, log_stream);
  if (error_copies_ == nullptr) return;
  standard_error_ = stderr;
  stderr = error_copies_;
}

void Outputs::end_log_copies() {
  if (standard_error_ != nullptr) stderr = standard_error_;
  standard_error_ = nullptr;
  const auto close = [](FILE *&copies) {
    if (copies != nullptr) fclose(copies);
    copies = nullptr;
  };
  close(message_copies_);
  close(error_copies_);
}

char Outputs::message_end() const { return settings_.output.mfile.to_standard() ? '\r' : '\n'; }

ProgressSinks Outputs::progress_sinks() const {
  ProgressSinks sinks;
  sinks.channel = settings_.output.mfile.on() ? stream(Channel::messages) : nullptr;
  sinks.end = message_end();
  sinks.log = log();
  switch (settings_.output.progress) {
    case ProgressMode::all:
      sinks.style = ProgressStyle::every;
      break;
    case ProgressMode::none:
      sinks.style = ProgressStyle::none;
      break;
    case ProgressMode::automatic:
      sinks.style = settings_.output.mfile.to_standard() && isatty(STDERR_FILENO) == 1 ? ProgressStyle::redraw
                                                                                      : ProgressStyle::percent;
      break;
  }
  return sinks;
}

void Outputs::check(const ReadFiles &read) const {
  Use uses[NCHANNELS];
  size_t n = 0;
  for (const File &c : files_) {
    if (!c.output->on()) continue;
    if (c.output->to_standard()) {
      uses[n++] = {&c, identify_descriptor(c.to_stderr ? 2 : 1)};
      continue;
    }
    const char *name = c.output->name;
    if (!GZIP_WRITTEN && gzip_named(name))
      error_msg2("Output file %s: this build of fenrog cannot write gzip-compressed files; to get one that can, "
                 "install zlib (Debian: apt-get install zlib1g-dev) and build fenrog again, or give a name without "
                 "\".gz\"",
                 name);
    // Opening for writing empties the file: never do that to an input.
    if (is_data_input(settings_, name)) error_msg2("Output file %s is the data file", name);
    const FileIdentity id = identify_name(name);
    if (read.contains(id)) error_msg2("Output file %s is a parameter file of this run", name);
    uses[n++] = {&c, id};
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) check_pair(uses[i], uses[j]);
}

void Outputs::check_against(const FileIdentity &input, const char *message) const {
  for (const File &c : files_)
    if (c.output->to_file() && identify_name(c.output->name).same(input)) error_msg2(message, c.output->name);
}

void Outputs::open() {
  open_channel(file(Channel::log));
  start_log_copies();
  for (File &c : files_)
    if (c.index != static_cast<int>(Channel::log)) open_channel(c);
}

void Outputs::open_log_alone(const ReadFiles &read) {
  File &c = file(Channel::log);
  if (!c.output->to_file() || log() != nullptr) return;
  const char *name = c.output->name;
  const FileIdentity id = identify_name(name);
  if (is_data_input(settings_, name) || read.contains(id)) return;
  for (const File &other : files_)
    if (&other != &c && other.output->to_file() && identify_name(other.output->name).same(id)) return;
  open_channel(c);
}

void Outputs::check(Channel ch) const {
  const File &c = file(ch);
  if (inactive(c)) return;
  // The stream of later writes is their thread's; a compressed stream's
  // file beneath may fail too.
  if (c.later != nullptr ? c.later->failed()
                         : ferror(c.stream) != 0 || (c.file != nullptr && ferror(c.file) != 0))
    write_error(c);
}

void Outputs::write_later(Channel ch, AccountedString &text) {
  File &c = file(ch);
  if (c.output->to_file() && c.later == nullptr && !c.later_refused) {
    void *const block = malloc_c(sizeof(LaterWrites));
    try {
      c.later = new (block) LaterWrites(c.stream, c.target != nullptr && c.file == nullptr);
    } catch (const std::exception &) {
      // No thread to be had (std::system_error, or std::bad_alloc for its
      // state): the writes are made here.
      free_c(block);
      c.later_refused = true;
    }
  }
  if (c.later != nullptr) {
    c.later->take(text);
    return;
  }
  fwrite(text.data(), 1, text.size(), c.stream);
  text.clear();
}

void Outputs::finish(Channel ch) {
  // The copies to the log end before the message channel or the log does.
  if (ch == Channel::messages || ch == Channel::log) end_log_copies();
  File &c = file(ch);
  // A channel on its way to the disk was active when it set out; until it
  // arrives, its thread alone touches it.
  if (!c.settler.joinable() && inactive(c)) return;
  publish(c, settled(c));
}

void Outputs::finish(std::initializer_list<Channel> channels) {
  std::array<File *, NCHANNELS> active{};
  size_t n = 0;
  for (const Channel ch : channels)
    if (file(ch).settler.joinable() || !inactive(file(ch))) active[n++] = &file(ch);
  // Each report reaches the disk on a thread of its own (the first on
  // this one, unless it is on its way already; here, too, any that no
  // thread could be had for).
  for (size_t k = 1; k < n; ++k)
    if (!active[k]->settler.joinable()) start_settling(*active[k]);
  std::array<bool, NCHANNELS> written{};
  for (size_t k = 0; k < n; ++k) written[k] = settled(*active[k]);
  for (size_t k = 0; k < n; ++k) publish(*active[k], written[k]);
}

void Outputs::settle_apart(std::initializer_list<Channel> channels) {
  for (const Channel ch : channels) {
    File &c = file(ch);
    if (!inactive(c) && !c.output->to_standard() && !c.settler.joinable()) start_settling(c);
  }
}

void Outputs::abandon() {
  end_log_copies();
  for (File &c : files_) {
    if (c.settler.joinable()) c.settler.join();
    if (c.closer.joinable()) c.closer.join();
    end_later_writes(c);
    FILE *&f = c.stream;
    if (f != nullptr && f != stdout && f != stderr) fclose(f);
    f = nullptr;
    if (c.file != nullptr) fclose(c.file);
    c.file = nullptr;
    drop_temp(c);
  }
  fflush(stdout);
}
