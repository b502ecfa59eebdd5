/*
 * Names and descriptors become a FileIdentity through stat or fstat, so that two routes to one
 * file, such as a link and its target, compare equal. A name that does not exist yet is known
 * through its folder instead. ReadFiles keeps device and inode pairs, first in a fixed array and
 * then in an accounted vector, and searches both.
 */
#include "base/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory.h"

namespace {

// Whether st is the null device: /dev/null, or a node of the same device.
bool is_null_device(const struct stat &st) {
  if (!S_ISCHR(st.st_mode)) return false;
  struct stat null_device;
  return stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode) && st.st_rdev == null_device.st_rdev;
}

FileIdentity from_stat(const struct stat &st) {
  FileIdentity id;
  id.kind = S_ISREG(st.st_mode) ? FileIdentity::Kind::regular : FileIdentity::Kind::other;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.discards = is_null_device(st);
  return id;
}

}  // namespace

bool FileIdentity::same(const FileIdentity &o) const {
  if (kind == Kind::none || o.kind == Kind::none) return false;
  // A missing file's dev and ino are its folder's, so without this test it could match the folder
  // itself.
  if ((kind == Kind::missing) != (o.kind == Kind::missing)) return false;
  if (dev != o.dev || ino != o.ino) return false;
  return kind != Kind::missing || strcmp(leaf, o.leaf) == 0;
}

FileIdentity identify_name(const char *name) {
  struct stat st;
  if (stat(name, &st) == 0) return from_stat(st);
  FileIdentity id;
  // Other failures, such as a folder that may not be searched, leave the kind none, which same
  // never matches.
  if (errno != ENOENT) return id;
  // Not there yet: its folder and its name in it.
  const char *slash = strrchr(name, '/');
  const char *leaf = slash != nullptr ? slash + 1 : name;
  AccountedString folder(".");
  if (slash == name)
    folder.assign("/");
  else if (slash != nullptr)
    folder.assign(name, static_cast<size_t>(slash - name));
  // For a/b/x the folder is a/b and the leaf x; a name ending in a slash has no leaf and stays
  // none.
  if (*leaf == '\0' || stat(folder.c_str(), &st) != 0) return id;
  id.kind = FileIdentity::Kind::missing;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.leaf = leaf;
  return id;
}

FileIdentity identify_descriptor(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return {};
  return from_stat(st);
}

void ReadFiles::note(FILE *f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || contains(from_stat(st))) return;
  if (nfixed_ < FIXED)
    fixed_[nfixed_++] = {st.st_dev, st.st_ino};
  else
    more_.push_back({st.st_dev, st.st_ino});
}

bool ReadFiles::contains(const FileIdentity &id) const {
  if (id.kind == FileIdentity::Kind::none || id.kind == FileIdentity::Kind::missing) return false;
  const auto is = [&id](const Read &r) { return r.dev == id.dev && r.ino == id.ino; };
  return std::any_of(fixed_, fixed_ + nfixed_, is) || std::any_of(more_.begin(), more_.end(), is);
}

void ensure_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself, the lower ones being open.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // If an earlier open failed, a descriptor below fd is still free and open returns that one
    // instead.
    if (opened != fd && opened >= 0) close(opened);
  }
}
