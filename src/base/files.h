// Files as the system knows them: the identity of a file (device and
// inode, or the folder and name of one not yet made), the input files a
// run has read, and the standard descriptors.
#pragma once

#include <cstdio>
#include <sys/types.h>

#include "base/memory.h"

struct FileIdentity {
  enum class Kind { none, regular, other, missing };
  Kind kind = Kind::none;  // none: nothing could be found under the name
  dev_t dev = 0;
  ino_t ino = 0;            // of the file, or of its folder when missing
  const char *leaf = nullptr;  // the name in that folder, when missing
  bool discards = false;       // the null device, which takes any writes

  bool same(const FileIdentity &o) const;
  // A file that opening for writing empties or replaces: a regular file,
  // or one that does not exist yet.
  bool is_file() const { return kind == Kind::regular || kind == Kind::missing; }
};

// The file a name denotes (links followed); a name that does not exist
// yet is known by its folder and its last component, which stays valid
// as long as `name` does.
FileIdentity identify_name(const char *name);
// The file open on a descriptor.
FileIdentity identify_descriptor(int fd);

// The parameter files a run has read: an output may not be one. The first
// few take no memory of the run's.
class ReadFiles {
 public:
  // Notes the file open as f.
  void note(FILE *f);
  bool contains(const FileIdentity &id) const;

 private:
  struct Read {
    dev_t dev;
    ino_t ino;
  };
  static constexpr size_t FIXED = 16;
  Read fixed_[FIXED] = {};
  size_t nfixed_ = 0;
  AccountedVector<Read> more_;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the run opens can take a standard stream's place.
void ensure_standard_descriptors();
