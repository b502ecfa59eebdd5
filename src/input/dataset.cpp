#include "input/dataset.h"

#include <algorithm>
#include <cstring>

#include <sys/mman.h>

#include "base/error.h"
#include "base/names.h"

namespace {

constexpr int32_t NARROW_KINDS = 256;
constexpr int32_t MAX_KINDS = 65536;

template <typename T>
T *take(size_t count) {
  return static_cast<T *>(malloc_c(array_bytes(count, sizeof(T))));
}

// Asks for huge pages over a large block, where the system gives them on
// request: a genome-scale column store then costs a page fault per 2 MiB
// instead of per 4 KiB while it is filled.
void prefer_huge_pages(void *block, size_t size) {
  constexpr uintptr_t HUGE_PAGE = uintptr_t{1} << 21;
  if (size < 4 * HUGE_PAGE) return;
  const auto start = (reinterpret_cast<uintptr_t>(block) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const auto end = (reinterpret_cast<uintptr_t>(block) + size) & ~(HUGE_PAGE - 1);
  if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

Dataset::~Dataset() {
  // The kinds beyond the inline four and the wide columns are blocks of
  // their own.
  for (size_t k = 0; k < columns_.size(); ++k) {
    MarkerGenotypes &c = columns_[k];
    if (c.kinds != nullptr && c.kinds != inline_kinds_.data() + k * INLINE_KINDS)
      free_c(const_cast<GenotypePair *>(c.kinds));
    if (c.wide != nullptr) free_c(const_cast<uint16_t *>(c.wide));
  }
}

void Dataset::allocate_names(const Settings &settings, int32_t markers) {
  nmarkers = markers;
  ranges = marker_ranges(settings, nmarkers);
  // The names of the markers not stored stay unknown.
  names_.assign(static_cast<size_t>(nmarkers), nullptr);
  name_lengths_.assign(static_cast<size_t>(nmarkers), 0);
}

void Dataset::allocate(const Settings &settings, int32_t markers, bool packed) {
  allocate_names(settings, markers);
  const size_t stored = nstored();
  // A read that stops while the arrays are taken leaves nothing that the
  // destructor cannot release: the columns' records start empty.
  columns_.assign(stored, MarkerGenotypes{});
  if (!packed) {
    narrow_columns_.assign(array_bytes(static_cast<size_t>(ngenos), stored), 0);
    prefer_huge_pages(narrow_columns_.data(), narrow_columns_.size());
  }
  inline_kinds_.resize(array_bytes(stored, INLINE_KINDS));
  for (int32_t m = ranges.stored.first; m < ranges.stored.end; ++m) {
    GenotypePair *kinds = inline_kinds_of(m);
    kinds[0] = {ALLELE_MISSING, ALLELE_MISSING};
    uint8_t *narrow = packed ? nullptr : narrow_columns_.data() + stored_index(m) * static_cast<size_t>(ngenos);
    column_of(m) = {kinds, narrow, nullptr, nullptr, 1};
  }
  status_.assign(static_cast<size_t>(ngenos), 0);
}

void Dataset::allocate_markers(const Settings &settings, int32_t markers, bool with_places) {
  allocate_names(settings, markers);
  if (with_places) allocate_details();
}

void Dataset::set_status(int32_t g, bool affected) {
  status_[static_cast<size_t>(g)] = affected ? 1 : 0;
  (affected ? naff : nctr) += 1;
}

int32_t Dataset::kinds_capacity(int32_t m) const {
  const MarkerGenotypes &c = columns_[stored_index(m)];
  if (c.kinds == inline_kinds_.data() + stored_index(m) * INLINE_KINDS) return INLINE_KINDS;
  // Blocks grow fourfold when full, so a block holds more than a quarter
  // of its capacity.
  int32_t capacity = INLINE_KINDS * 4;
  while (capacity < c.nkinds) capacity *= 4;
  return capacity;
}

// Makes room for one more genotype at marker m.
void Dataset::grow_kinds(int32_t m) {
  MarkerGenotypes &c = column_of(m);
  const int32_t capacity = kinds_capacity(m);
  if (c.nkinds < capacity) return;
  if (capacity >= MAX_KINDS) error_msg("More than 65536 distinct genotypes at one marker");
  auto *kinds = take<GenotypePair>(static_cast<size_t>(capacity) * 4);
  memcpy(kinds, c.kinds, sizeof(GenotypePair) * static_cast<size_t>(c.nkinds));
  if (c.kinds != inline_kinds_of(m)) free_c(const_cast<GenotypePair *>(c.kinds));
  c.kinds = kinds;
  if (c.nkinds == NARROW_KINDS) {
    auto *wide = take<uint16_t>(static_cast<size_t>(ngenos));
    for (int32_t g = 0; g < ngenos; ++g) wide[g] = c.narrow[g];
    c.wide = wide;
    c.narrow = nullptr;
  }
}

void Dataset::set_genotype(int32_t g, int32_t m, allele_t lo, allele_t hi) {
  if (!is_stored(m)) return;
  MarkerGenotypes &c = column_of(m);
  int32_t k = 0;
  while (k < c.nkinds && (c.kinds[k].lo != lo || c.kinds[k].hi != hi)) ++k;
  if (k == c.nkinds) {
    grow_kinds(m);
    const_cast<GenotypePair *>(c.kinds)[k] = {lo, hi};
    ++c.nkinds;
  }
  if (c.narrow != nullptr)
    const_cast<uint8_t *>(c.narrow)[g] = static_cast<uint8_t>(k);
  else
    const_cast<uint16_t *>(c.wide)[g] = static_cast<uint16_t>(k);
}

uint8_t *Dataset::packed_columns(size_t stride) {
  packed_columns_.resize(array_bytes(stride, nstored()));
  prefer_huge_pages(packed_columns_.data(), packed_columns_.size());
  for (int32_t m = ranges.stored.first; m < ranges.stored.end; ++m)
    column_of(m).packed = packed_columns_.data() + stored_index(m) * stride;
  return packed_columns_.data();
}

void Dataset::set_marker_kinds(int32_t m, const GenotypePair kinds[4]) {
  if (!is_stored(m)) return;
  GenotypePair *own = inline_kinds_of(m);
  for (int32_t k = 0; k < INLINE_KINDS; ++k) own[k] = kinds[k];
  column_of(m).nkinds = INLINE_KINDS;
}

void Dataset::set_marker_name(int32_t m, const char *name) {
  if (!is_stored(m)) return;
  const auto length = static_cast<int32_t>(strlen(name));
  name_lengths_[static_cast<size_t>(m)] = length;
  names_[static_cast<size_t>(m)] = add_name(name);
  if (length > max_name_length_) max_name_length_ = length;
}

void Dataset::allocate_details() {
  const size_t n = nstored();
  chromosomes_.assign(n, nullptr);
  positions_.assign(n, -1);
  own_alleles_.resize(n);
}

void Dataset::set_marker_place(int32_t m, const char *chromosome, int64_t position) {
  if (!is_stored(m)) return;
  const size_t k = stored_index(m);
  const bool same_as_before = k > 0 && chromosomes_[k - 1] != nullptr && strcmp(chromosomes_[k - 1], chromosome) == 0;
  chromosomes_[k] = same_as_before ? chromosomes_[k - 1] : add_name(chromosome);
  positions_[k] = position;
}

allele_t Dataset::allele_code(int32_t m, const char *text) {
  const allele_t code = asc_to_allele(text);
  if (code != ALLELE_INVALID) return code;
  // A marker that is not stored gives its alleles no codes of their own.
  if (!is_stored(m)) return OWN_ALLELE_BASE;
  AccountedVector<const char *> &own = own_alleles_[stored_index(m)].texts;
  for (size_t k = 0; k < own.size(); ++k)
    if (strcmp(own[k], text) == 0) return static_cast<allele_t>(OWN_ALLELE_BASE + k);
  if (own.size() == OWN_ALLELE_END - OWN_ALLELE_BASE) error_msg("Too many alleles at one marker");
  own.push_back(add_name(text));
  return static_cast<allele_t>(OWN_ALLELE_BASE + own.size() - 1);
}

void Dataset::note_input(const char *name, uint64_t size, uint64_t fingerprint) {
  if (!identify_inputs_) return;
  for (const DataInput &d : inputs_)
    if (strcmp(d.name, name) == 0) return;
  inputs_.push_back({add_name(name), size, fingerprint});
}

bool Dataset::ungenotyped(int32_t m) const {
  return std::binary_search(ungenotyped_.begin(), ungenotyped_.end(), m);
}

const char *Dataset::chromosome(int32_t m) const {
  return !chromosomes_.empty() && is_stored(m) ? chromosomes_[stored_index(m)] : nullptr;
}

int64_t Dataset::position(int32_t m) const { return !positions_.empty() && is_stored(m) ? positions_[stored_index(m)] : -1; }

AlleleText Dataset::allele_text(int32_t m, allele_t code) const {
  if (!own_alleles_.empty() && is_stored(m) && code >= OWN_ALLELE_BASE && code < OWN_ALLELE_END) {
    const AccountedVector<const char *> &own = own_alleles_[stored_index(m)].texts;
    const size_t k = code - OWN_ALLELE_BASE;
    if (k < own.size()) return AlleleText(own[k]);
  }
  return allele_to_asc(code);
}

void fill_genotypes(Dataset &data, const Settings &settings, int32_t n, int32_t m, const allele_t *lo,
                    const allele_t *hi, const unsigned char *affected) {
  data.ngenos = n;
  data.naff = 0;
  data.nctr = 0;
  data.allocate(settings, m);
  for (int32_t g = 0; g < n; ++g)
    for (int32_t k = 0; k < m; ++k) {
      const size_t at = static_cast<size_t>(g) * static_cast<size_t>(m) + static_cast<size_t>(k);
      data.set_genotype(g, k, lo[at], hi[at]);
    }
  for (int32_t g = 0; g < n; ++g) data.set_status(g, affected[g] != 0);
}
