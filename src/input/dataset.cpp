#include "input/dataset.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include <sys/mman.h>

#include "base/error.h"
#include "base/names.h"

namespace {

constexpr int32_t NARROW_KINDS = 256;
constexpr int32_t MAX_KINDS = 65536;

// A genotype as one word, for comparing pairs at once.
static_assert(sizeof(GenotypePair) == sizeof(uint32_t));
uint32_t pair_word(GenotypePair p) {
  uint32_t w;
  memcpy(&w, &p, sizeof w);
  return w;
}
// No genotype is the pair of two wildcards.
constexpr uint32_t NO_PAIR = 0xFFFFFFFFu;
// The genotypes that store_seen compares at once.
constexpr int32_t SEEN_KINDS = 16;

// A block of genotypes from this capacity on has an index behind them:
// twice as many slots as places, open addressing, a slot holding a
// genotype's number + 1 (0: free).
constexpr int32_t INDEXED_KINDS = 256;

uint32_t *kind_index(const GenotypePair *kinds, int32_t capacity) {
  return reinterpret_cast<uint32_t *>(const_cast<GenotypePair *>(kinds) + capacity);
}

size_t first_slot(uint32_t word, int32_t capacity) {
  const int bits = __builtin_ctz(2 * static_cast<unsigned>(capacity));
  return static_cast<size_t>((word * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

void index_kind(uint32_t *index, int32_t capacity, uint32_t word, int32_t k) {
  const size_t mask = 2 * static_cast<size_t>(capacity) - 1;
  size_t slot = first_slot(word, capacity);
  while (index[slot] != 0) slot = (slot + 1) & mask;
  index[slot] = static_cast<uint32_t>(k) + 1;
}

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
    // The system's pages are asked for before they are first touched.
    narrow_columns_ = AccountedBlock(array_bytes(static_cast<size_t>(ngenos), stored));
    prefer_huge_pages(narrow_columns_.data(), narrow_columns_.size());
    memset(narrow_columns_.data(), 0, narrow_columns_.size());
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

void Dataset::set_clusters(AccountedVector<int32_t> clusters, int32_t nclusters) {
  clusters_ = std::move(clusters);
  nclusters_ = nclusters;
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

int32_t Dataset::find_kind(int32_t m, uint32_t word) const {
  const MarkerGenotypes &c = columns_[stored_index(m)];
  if (c.nkinds <= INDEXED_KINDS / 4) {
    int32_t k = 0;
    while (k < c.nkinds && pair_word(c.kinds[k]) != word) ++k;
    return k;
  }
  const int32_t capacity = kinds_capacity(m);
  const uint32_t *index = kind_index(c.kinds, capacity);
  const size_t mask = 2 * static_cast<size_t>(capacity) - 1;
  for (size_t slot = first_slot(word, capacity); index[slot] != 0; slot = (slot + 1) & mask)
    if (pair_word(c.kinds[index[slot] - 1]) == word) return static_cast<int32_t>(index[slot] - 1);
  return c.nkinds;
}

int32_t Dataset::add_kind(int32_t m, GenotypePair pair) {
  grow_kinds(m);
  MarkerGenotypes &c = column_of(m);
  const int32_t k = c.nkinds++;
  const_cast<GenotypePair *>(c.kinds)[k] = pair;
  const int32_t capacity = kinds_capacity(m);
  if (capacity >= INDEXED_KINDS) index_kind(kind_index(c.kinds, capacity), capacity, pair_word(pair), k);
  return k;
}

// Makes room for one more genotype at marker m.
void Dataset::grow_kinds(int32_t m) {
  MarkerGenotypes &c = column_of(m);
  const int32_t capacity = kinds_capacity(m);
  if (c.nkinds < capacity) return;
  if (capacity >= MAX_KINDS) error_msg("More than 65536 distinct genotypes at one marker");
  const int32_t grown = capacity * 4;
  const bool indexed = grown >= INDEXED_KINDS;
  // The index takes two words a place.
  auto *kinds = take<GenotypePair>(static_cast<size_t>(grown) * (indexed ? 3 : 1));
  memcpy(kinds, c.kinds, sizeof(GenotypePair) * static_cast<size_t>(c.nkinds));
  if (indexed) {
    uint32_t *index = kind_index(kinds, grown);
    memset(index, 0, 2 * sizeof(uint32_t) * static_cast<size_t>(grown));
    for (int32_t k = 0; k < c.nkinds; ++k) index_kind(index, grown, pair_word(kinds[k]), k);
  }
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
  int32_t k = find_kind(m, pair_word({lo, hi}));
  if (k == column_of(m).nkinds) k = add_kind(m, {lo, hi});
  const MarkerGenotypes &c = column_of(m);
  if (c.narrow != nullptr)
    const_cast<uint8_t *>(c.narrow)[g] = static_cast<uint8_t>(k);
  else
    const_cast<uint16_t *>(c.wide)[g] = static_cast<uint16_t>(k);
}

int32_t Dataset::store_seen(int32_t m, int32_t first, const GenotypePair *pairs, size_t stride, int32_t count) {
  if (!is_stored(m)) return count;
  MarkerGenotypes &c = column_of(m);
  if (c.narrow == nullptr || c.nkinds > SEEN_KINDS) {
    int32_t done = 0;
    for (; done < count; ++done, pairs += stride) {
      const int32_t k = find_kind(m, pair_word(*pairs));
      if (k == c.nkinds) break;
      if (c.narrow != nullptr)
        const_cast<uint8_t *>(c.narrow)[first + done] = static_cast<uint8_t>(k);
      else
        const_cast<uint16_t *>(c.wide)[first + done] = static_cast<uint16_t>(k);
    }
    return done;
  }
  // The few genotypes of a marker compared all at once, without a branch
  // on which one it is; the free places hold a word no pair has.
  alignas(16) uint32_t seen[SEEN_KINDS];
  for (int32_t k = 0; k < SEEN_KINDS; ++k) seen[k] = k < c.nkinds ? pair_word(c.kinds[k]) : NO_PAIR;
  __m128i quarter[SEEN_KINDS / 4];
  for (int32_t q = 0; q < SEEN_KINDS / 4; ++q) quarter[q] = _mm_load_si128(reinterpret_cast<const __m128i *>(seen + 4 * q));
  uint8_t *const column = const_cast<uint8_t *>(c.narrow) + first;
  for (int32_t done = 0; done < count; ++done, pairs += stride) {
    const __m128i wanted = _mm_set1_epi32(static_cast<int>(pair_word(*pairs)));
    int matches = 0;
    for (int32_t q = 0; q < SEEN_KINDS / 4; ++q)
      matches |= _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(quarter[q], wanted))) << (4 * q);
    if (matches == 0) return done;
    column[done] = static_cast<uint8_t>(__builtin_ctz(static_cast<unsigned>(matches)));
  }
  return count;
}

uint8_t *Dataset::packed_columns(size_t stride) {
  // Not filled here: the caller writes every byte.
  packed_columns_ = AccountedBlock(array_bytes(stride, nstored()));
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

int32_t Dataset::chromosome_end(int32_t m, int32_t limit) const {
  const char *const own = chromosome(m);
  if (own == nullptr) return limit;
  for (int32_t k = m + 1; k < limit; ++k) {
    // Neighbours on one chromosome mostly share the pooled name.
    const char *const other = chromosome(k);
    if (other != own && (other == nullptr || strcmp(other, own) != 0)) return k;
  }
  return limit;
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
