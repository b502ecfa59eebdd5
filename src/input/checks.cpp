/*
 * Checks a data set that has been read and prints what it finds as warnings on standard error. A
 * marker stores its genotypes as an index per individual into a table of kinds, so the checks flag
 * the kinds once and then look individuals up. report_data_checks records the ungenotyped markers
 * in the data set before it asks for their count. The check of individuals walks the stored
 * markers; those of markers and names cover the reported ones.
 */
#include "input/checks.h"

#include <array>
#include <cstring>

#include "base/memory.h"
#include "input/fileset.h"

namespace {

// Which of a marker's genotypes are missing, by their index: in place
// for the usual few, in a block for a marker with very many.
class MissingKinds {
 public:
  explicit MissingKinds(const MarkerGenotypes &c) : column_(c) {
    const auto n = static_cast<size_t>(c.nkinds);
    if (n > few_.size()) many_.resize(n);
    missing_ = n > few_.size() ? many_.data() : few_.data();
    // A pair holds its lower code first and missing is 0, so lo alone decides.
    for (size_t k = 0; k < n; ++k) missing_[k] = c.kinds[k].lo == ALLELE_MISSING ? 1 : 0;
  }
  bool at(int32_t g) const { return missing_[column_.kind(g)] != 0; }
  bool all() const {
    for (int32_t k = 0; k < column_.nkinds; ++k)
      if (missing_[k] == 0) return false;
    return true;
  }

 private:
  const MarkerGenotypes &column_;
  std::array<uint8_t, 16> few_{};
  AccountedVector<uint8_t> many_;
  // Points into few_ or many_ of this same object, so a copied object would still read the flags
  // of the one it was copied from.
  uint8_t *missing_;
};

}  // namespace

int64_t count_individuals_without_genotypes(const Dataset &data) {
  // The individuals not yet seen with a genotype; most are seen at the
  // first markers, so that the walk ends early.
  AccountedVector<int32_t> unseen(static_cast<size_t>(data.ngenos));
  for (int32_t g = 0; g < data.ngenos; ++g) unseen[static_cast<size_t>(g)] = g;
  const MarkerRange stored = data.ranges.stored;
  for (int32_t m = stored.first; m < stored.end && !unseen.empty(); ++m) {
    const MissingKinds kinds(data.column(m));
    // The list is compacted in place: kept never passes the position being read, so no entry is
    // overwritten before its turn.
    size_t kept = 0;
    for (const int32_t g : unseen)
      if (kinds.at(g)) unseen[kept++] = g;
    unseen.resize(kept);
  }
  return static_cast<int64_t>(unseen.size());
}

bool marker_without_genotypes(const Dataset &data, int32_t m) {
  const MissingKinds kinds(data.column(m));
  // A kind in the table does not show that an individual has it, so the quick answer holds for
  // "all missing" only; otherwise the individuals decide.
  if (kinds.all()) return true;
  for (int32_t g = 0; g < data.ngenos; ++g)
    if (!kinds.at(g)) return false;
  return true;
}

void note_markers_without_genotypes(Dataset &data) {
  const MarkerRange reported = data.ranges.reported;
  for (int32_t m = reported.first; m < reported.end; ++m)
    if (marker_without_genotypes(data, m)) data.set_ungenotyped(m);
}

DuplicateNames find_duplicate_names(const Dataset &data) {
  const MarkerRange reported = data.ranges.reported;
  DuplicateNames found;
  // Open addressing over the markers with a name: marker + 1, 0 empty;
  // at most half full.
  size_t size = 64;
  while (size < 2 * static_cast<size_t>(reported.size())) size *= 2;
  AccountedVector<int32_t> table(size, 0);
  // Per marker: whether its name was counted as one given twice.
  AccountedVector<uint8_t> counted(static_cast<size_t>(reported.size()), 0);
  // size is a power of two, so the mask replaces a modulo. With 100 reported markers it grows from
  // 64 to 256, and the free slots guarantee that a probe ends.
  const size_t mask = size - 1;
  for (int32_t m = reported.first; m < reported.end; ++m) {
    const char *name = data.name(m);
    if (name == nullptr) continue;
    size_t at = text_hash(name) & mask;
    while (table[at] != 0 && strcmp(data.name(table[at] - 1), name) != 0) at = (at + 1) & mask;
    if (table[at] == 0) {
      table[at] = m + 1;
      continue;
    }
    if (found.first < 0) found.first = m;
    // The flag belongs to the first marker of the name, so further repeats add nothing. Names A,
    // B, A, A from marker 0 give count 1 and first 2.
    uint8_t &seen = counted[static_cast<size_t>(table[at] - 1 - reported.first)];
    if (seen == 0) ++found.count;
    seen = 1;
  }
  return found;
}

void report_data_checks(Dataset &data) {
  note_markers_without_genotypes(data);
  const auto plural = [](int64_t n) { return n == 1 ? "" : "s"; };
  if (const int64_t n = count_individuals_without_genotypes(data); n > 0)
    fprintf(stderr, "Warning: %lld individual%s with every genotype missing %s analysed\n", static_cast<long long>(n),
            plural(n), n == 1 ? "is" : "are");
  if (const int64_t n = data.ungenotyped_count(); n > 0)
    fprintf(stderr, "Warning: %lld marker%s with every genotype missing (NA in the results table)\n",
            static_cast<long long>(n), plural(n));
  const DuplicateNames duplicates = find_duplicate_names(data);
  if (duplicates.count == 1)
    fprintf(stderr, "Warning: marker name %s is given to more than one marker\n", data.name(duplicates.first));
  else if (duplicates.count > 1)
    fprintf(stderr, "Warning: marker name %s and %lld more are given to more than one marker\n",
            data.name(duplicates.first), static_cast<long long>(duplicates.count - 1));
}
