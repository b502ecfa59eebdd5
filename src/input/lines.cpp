/*
 * Turns a named file into whole lines, through zlib or stdio as the build decides. open_descriptor
 * supplies a descriptor at the start of the file, first copying a pipe into one of the
 * process-wide spools, which later openings by the same name share. In DataLines, refill loads a
 * chunk and next() appends pieces of it to the line buffer up to a line feed; after identify,
 * refill also fingerprints what it loads. identify_sampled_file works apart from this, on a file's
 * two ends.
 */
#include "input/lines.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef FENROG_HAVE_ZLIB
#include <zlib.h>
#endif

#include "base/error.h"
#include "base/names.h"
#include "base/memory.h"

namespace {

// The copies of the files read so far that could not be read twice (a
// data file and the lists beside it may all be pipes).
struct Spool {
  // A null name marks a free slot. The copy is left open, as closing a tmpfile() stream deletes
  // the file.
  const char *name = nullptr;
  FILE *copy = nullptr;
};
constexpr size_t MAX_SPOOLS = 8;
Spool spools[MAX_SPOOLS];

// The copy of the named file, or nullptr.
const Spool *spool_of(const char *name) {
  for (const Spool &s : spools)
    if (s.name != nullptr && strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

[[noreturn]] void fail_with(const std::string &message) { error_msg(message.c_str()); }

// Copies everything readable from fd into a new temporary file, which the
// system removes when the process ends.
FILE *copy_to_temporary(int fd, const char *name) {
  FILE *copy = tmpfile();
  if (copy == nullptr) fail_with(std::string("Couldn't make a temporary copy of data file ") + name);
  char block[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_with(std::string("Couldn't read data file ") + name);
    }
    if (fwrite(block, 1, static_cast<size_t>(n), copy) != static_cast<size_t>(n))
      fail_with(std::string("Couldn't make a temporary copy of data file ") + name);
  }
  // Later readers use the descriptor, past the stdio buffer, so the buffered bytes must reach the
  // file now.
  if (fflush(copy) != 0) fail_with(std::string("Couldn't make a temporary copy of data file ") + name);
  return copy;
}

// A descriptor reading the named file from its start, or -1.
int open_descriptor(const char *name, OpenResult *result) {
  *result = OpenResult::ok;
  // The copy is looked up before the name is opened, because the bytes of a pipe are gone once
  // read.
  if (const Spool *spool = spool_of(name)) {
    // A duplicate shares its file offset with the copy and its other duplicates, so the lseek is
    // needed here, and it moves any reader still using that copy.
    const int fd = dup(fileno(spool->copy));
    if (fd >= 0 && lseek(fd, 0, SEEK_SET) == 0) return fd;
    if (fd >= 0) ::close(fd);
    *result = OpenResult::cannot_open;
    return -1;
  }
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    *result = OpenResult::cannot_open;
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    *result = OpenResult::directory;
    return -1;
  }
  if (S_ISREG(st.st_mode)) return fd;
  // A pipe or a device: read it once, then always the copy.
  FILE *copy = copy_to_temporary(fd, name);
  ::close(fd);
  Spool *free_spool = std::find_if(std::begin(spools), std::end(spools), [](const Spool &s) { return s.name == nullptr; });
  if (free_spool == std::end(spools)) {
    fclose(copy);
    fail_with(std::string("Too many inputs that cannot be read twice (pipes): ") + name + " is one more than " +
              std::to_string(MAX_SPOOLS));
  }
  *free_spool = {add_name(name), copy};
  // The name now has a spool, so this second call takes the first branch and goes no deeper.
  return open_descriptor(name, result);
}

}  // namespace

// Opening and closing the file tests it and, for a pipe, makes the copy, whose descriptor number
// then forms the name.
std::string rereadable_name(const char *name, bool *directory) {
  OpenResult result;
  const int fd = open_descriptor(name, &result);
  *directory = result == OpenResult::directory;
  if (fd < 0) return {};
  ::close(fd);
  if (const Spool *spool = spool_of(name)) return "/dev/fd/" + std::to_string(fileno(spool->copy));
  return name;
}

DataLines::~DataLines() { close(); }

OpenResult DataLines::open(const char *name) {
  close();
  OpenResult result;
  const int fd = open_descriptor(name, &result);
  if (fd < 0) return result;
  // Only the pointer is kept, so the text must last as long as messages may use it.
  name_ = name;
#ifdef FENROG_HAVE_ZLIB
  gzFile gz = gzdopen(fd, "rb");
  if (gz == nullptr) {
    ::close(fd);
    return OpenResult::cannot_open;
  }
  // zlib accepts a buffer size only before the first read.
  gzbuffer(gz, CHUNK_SIZE);
  gz_ = gz;
#else
  FILE *f = fdopen(fd, "rb");
  if (f == nullptr) {
    ::close(fd);
    return OpenResult::cannot_open;
  }
  file_ = f;
#endif
  pos_ = end_ = 0;
  first_line_ = true;
  return OpenResult::ok;
}

void DataLines::close() {
#ifdef FENROG_HAVE_ZLIB
  if (gz_ != nullptr) gzclose_r(static_cast<gzFile>(gz_));
#else
  if (file_ != nullptr) fclose(static_cast<FILE *>(file_));
#endif
  gz_ = file_ = nullptr;
  // buf_ may point into the object itself, which must not be freed.
  if (buf_ != initial_) free_c(buf_);
  buf_ = initial_;
  capacity_ = INITIAL_LINE_SIZE;
  length_ = 0;
}

void DataLines::read_failure() const {
  fail_with(std::string("Couldn't read data file ") + (name_ != nullptr ? name_ : ""));
}

bool DataLines::refill() {
  pos_ = 0;
#ifdef FENROG_HAVE_ZLIB
  const int n = gzread(static_cast<gzFile>(gz_), chunk_, CHUNK_SIZE);
  if (n < 0) {
    int code = 0;
    const char *why = gzerror(static_cast<gzFile>(gz_), &code);
    fail_with(std::string("Couldn't read data file ") + name_ + ": " + why);
  }
  end_ = static_cast<size_t>(n);
  if (end_ == 0) {
    // zlib reports a compressed stream cut short only here.
    int code = 0;
    const char *why = gzerror(static_cast<gzFile>(gz_), &code);
    if (code != Z_OK) fail_with(std::string("Couldn't read data file ") + name_ + ": " + why);
  }
#else
  FILE *f = static_cast<FILE *>(file_);
  end_ = fread(chunk_, 1, CHUNK_SIZE, f);
  if (end_ == 0 && ferror(f)) read_failure();
  if (pos_ == 0 && first_line_ && end_ >= 2 && static_cast<unsigned char>(chunk_[0]) == 0x1f &&
      static_cast<unsigned char>(chunk_[1]) == 0x8b)
    fail_with(std::string("Data file ") + name_ +
              " is compressed with gzip, which this build cannot read: build fenrog with zlib (Debian package "
              "zlib1g-dev) or decompress the file");
#endif
  if (identifying_ != nullptr) {
    content_.add(chunk_, end_);
    // Noted once, at the end of the file: a reader that stops early leaves no entry, and clearing
    // the pointer keeps a further call from adding another.
    if (end_ == 0) {
      identifying_->note_input(name_, content_.size(), content_.value());
      identifying_ = nullptr;
    }
  }
  return end_ > 0;
}

// Nothing is consumed, so next() still returns these bytes. The result may be shorter than n, as
// only the current chunk is looked at.
size_t DataLines::peek(const char **bytes, size_t n) {
  if (pos_ == end_) refill();
  *bytes = chunk_ + pos_;
  return end_ - pos_ < n ? end_ - pos_ : n;
}

void DataLines::append(const char *bytes, size_t n) {
  // The extra byte is for the NUL that next() writes: a line of 8192 bytes needs 8193, so the
  // buffer doubles to 16384.
  if (length_ + n + 1 > capacity_) {
    size_t capacity = capacity_;
    while (length_ + n + 1 > capacity) capacity = array_bytes(capacity, 2);
    char *grown = static_cast<char *>(malloc_c(capacity));
    memcpy(grown, buf_, length_);
    if (buf_ != initial_) free_c(buf_);
    buf_ = grown;
    capacity_ = capacity;
  }
  memcpy(buf_ + length_, bytes, n);
  length_ += n;
}

char *DataLines::next() {
  length_ = 0;
  bool any = false;
  // A line may span several chunks, so pieces are appended until a line feed or the end of the
  // file; a last line without a line feed is still returned.
  for (;;) {
    if (pos_ == end_ && !refill()) break;
    any = true;
    const char *start = chunk_ + pos_;
    const auto *feed = static_cast<const char *>(memchr(start, '\n', end_ - pos_));
    const size_t n = feed != nullptr ? static_cast<size_t>(feed - start) + 1 : end_ - pos_;
    append(start, n);
    pos_ += n;
    if (feed != nullptr) break;
  }
  if (!any) return nullptr;
  buf_[length_] = '\0';
  ++line;
  if (first_line_) {
    first_line_ = false;
    static constexpr char BOM[] = "\xEF\xBB\xBF";
    if (length_ >= 3 && memcmp(buf_, BOM, 3) == 0) {
      memmove(buf_, buf_ + 3, length_ - 3 + 1);
      length_ -= 3;
    }
  }
  // The search covers the full length, since string functions would take the line to end at such a
  // byte.
  if (memchr(buf_, '\0', length_) != nullptr) error_msg("NUL byte in line");
  return buf_;
}

void DataLines::identify(Dataset &data) {
  identifying_ = data.identifies_inputs() ? &data : nullptr;
  content_ = Fingerprint();
}

void DataLines::rewind() {
  // Only a first reading that reached the end is noted.
  identifying_ = nullptr;
#ifdef FENROG_HAVE_ZLIB
  if (gzrewind(static_cast<gzFile>(gz_)) != 0) read_failure();
#else
  if (fseek(static_cast<FILE *>(file_), 0, SEEK_SET) != 0) read_failure();
#endif
  // Drops the buffered chunk, so the next read starts from the rewound stream.
  pos_ = end_ = 0;
  first_line_ = true;
}

void identify_sampled_file(Dataset &data, const char *path, const char *name) {
  if (!data.identifies_inputs()) return;
  static constexpr uint64_t SAMPLE = 1 << 20;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    error_msg2("Couldn't open data file %s", name);
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  AccountedVector<unsigned char> block(static_cast<size_t>(size < SAMPLE ? size : SAMPLE));
  Fingerprint content;
  // A file of 3 MiB is sampled at 0 and at 2 MiB; one of up to 1 MiB is added whole twice, and an
  // empty one reads nothing.
  for (const uint64_t at : {uint64_t{0}, size - block.size()}) {
    size_t done = 0;
    while (done < block.size()) {
      const ssize_t n = pread(fd, block.data() + done, block.size() - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      // pread may return fewer bytes than asked, hence the loop; 0 here means that the file ended
      // before the size fstat gave.
      if (n <= 0) {
        close(fd);
        error_msg2("Couldn't read data file %s", name);
      }
      done += static_cast<size_t>(n);
    }
    content.add(block.data(), block.size());
  }
  close(fd);
  data.note_input(name, size, content.value());
}
