#include "input/store.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/accounted.h"

int32_t ngenos = 0;
int32_t nmarkers = 0;
int32_t naff = 0;
int32_t nctr = 0;
unsigned char *status = nullptr;
char **mk_name = nullptr;
int32_t *mk_name_length = nullptr;
int32_t max_mk_name_length = 0;
int32_t *mk_pos = nullptr;
int32_t *mk_field_width = nullptr;
MarkerGenotypes *marker_genotypes = nullptr;

namespace {

constexpr int32_t INLINE_KINDS = 4;
constexpr int32_t NARROW_KINDS = 256;
constexpr int32_t MAX_KINDS = 65536;

// One byte per individual and marker, marker by marker, or two bits.
uint8_t *narrow_columns = nullptr;
uint8_t *packed_columns = nullptr;
// Room for the first four genotypes of every marker; markers with more
// get a block of their own.
GenotypePair *inline_kinds = nullptr;

// The genotype columns, kinds and details are kept for the stored markers
// only (all of them, unless the run writes a part); what a reader gives
// for the others is passed over. Index k of those arrays is marker
// stored_markers.first + k.
bool is_stored(int32_t m) { return stored_markers.contains(m); }
size_t stored_index(int32_t m) { return static_cast<size_t>(m - stored_markers.first); }
size_t nstored() { return static_cast<size_t>(stored_markers.end - stored_markers.first); }
MarkerGenotypes &column_of(int32_t m) { return marker_genotypes[stored_index(m)]; }

// The per-marker details of the fileset formats.
struct OwnAlleles {
  const char **texts;
  int32_t count;
  int32_t capacity;
};
const char **chromosomes = nullptr;
int64_t *positions = nullptr;
OwnAlleles *own_alleles = nullptr;

template <typename T>
T *take(size_t count) {
  return static_cast<T *>(malloc_c(array_bytes(count, sizeof(T))));
}

template <typename T>
void release(T *&block) {
  if (block != nullptr) free_c(const_cast<void *>(static_cast<const void *>(block)));
  block = nullptr;
}

GenotypePair *inline_kinds_of(int32_t m) { return inline_kinds + stored_index(m) * INLINE_KINDS; }

int32_t kinds_capacity(int32_t m) {
  const MarkerGenotypes &c = column_of(m);
  if (c.kinds == inline_kinds_of(m)) return INLINE_KINDS;
  // Blocks grow fourfold when full, so a block holds more than a quarter
  // of its capacity.
  int32_t capacity = INLINE_KINDS * 4;
  while (capacity < c.nkinds) capacity *= 4;
  return capacity;
}

// Makes room for one more genotype at marker m.
void grow_kinds(int32_t m) {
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

uint8_t *narrow_column(int32_t m) { return narrow_columns + stored_index(m) * static_cast<size_t>(ngenos); }

}  // namespace

void alloc_data_set(bool packed) {
  resolve_marker_ranges();
  const size_t n = static_cast<size_t>(nmarkers);
  const size_t stored = nstored();
  // A read that stops while the arrays are taken leaves nothing that
  // dispose_data cannot release: the columns' records start empty.
  marker_genotypes = static_cast<MarkerGenotypes *>(calloc_c(array_bytes(stored, sizeof(MarkerGenotypes))));
  if (!packed) {
    const size_t ngenotypes = array_bytes(static_cast<size_t>(ngenos), stored);
    narrow_columns = static_cast<uint8_t *>(calloc_c(ngenotypes));
    prefer_huge_pages(narrow_columns, ngenotypes);
  }
  inline_kinds = take<GenotypePair>(array_bytes(stored, INLINE_KINDS));
  for (int32_t m = stored_markers.first; m < stored_markers.end; ++m) {
    GenotypePair *kinds = inline_kinds_of(m);
    kinds[0] = {ALLELE_MISSING, ALLELE_MISSING};
    column_of(m) = {kinds, packed ? nullptr : narrow_column(m), nullptr, nullptr, 1};
  }
  status = take<unsigned char>(static_cast<size_t>(ngenos));
  // The names of the markers not stored stay unknown.
  mk_name = static_cast<char **>(calloc_c(array_bytes(n, sizeof(char *))));
  mk_name_length = static_cast<int32_t *>(calloc_c(array_bytes(n, sizeof(int32_t))));
  mk_pos = take<int32_t>(n);
  mk_field_width = take<int32_t>(n);
}

void alloc_merged_markers(bool with_places) {
  resolve_marker_ranges();
  const size_t n = static_cast<size_t>(nmarkers);
  mk_name = static_cast<char **>(calloc_c(array_bytes(n, sizeof(char *))));
  mk_name_length = static_cast<int32_t *>(calloc_c(array_bytes(n, sizeof(int32_t))));
  mk_pos = take<int32_t>(n);
  mk_field_width = take<int32_t>(n);
  if (with_places) alloc_marker_details();
}

void set_genotype(int32_t g, int32_t m, allele_t lo, allele_t hi) {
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

uint8_t *alloc_packed_columns(size_t stride) {
  const size_t size = array_bytes(stride, nstored());
  packed_columns = static_cast<uint8_t *>(malloc_c(size));
  prefer_huge_pages(packed_columns, size);
  for (int32_t m = stored_markers.first; m < stored_markers.end; ++m)
    column_of(m).packed = packed_columns + stored_index(m) * stride;
  return packed_columns;
}

void set_marker_kinds(int32_t m, const GenotypePair kinds[4]) {
  if (!is_stored(m)) return;
  GenotypePair *own = inline_kinds_of(m);
  for (int32_t k = 0; k < INLINE_KINDS; ++k) own[k] = kinds[k];
  column_of(m).nkinds = INLINE_KINDS;
}

void set_marker_name(int32_t m, const char *name) {
  if (!is_stored(m)) return;
  const auto length = static_cast<int32_t>(strlen(name));
  mk_name_length[m] = length;
  mk_name[m] = add_name(name);
  if (length > max_mk_name_length) max_mk_name_length = length;
}

void alloc_marker_details() {
  const size_t n = nstored();
  chromosomes = take<const char *>(n);
  positions = take<int64_t>(n);
  own_alleles = static_cast<OwnAlleles *>(calloc_c(array_bytes(n, sizeof(OwnAlleles))));
}

void set_marker_place(int32_t m, const char *chromosome, int64_t position) {
  if (!is_stored(m)) return;
  const size_t k = stored_index(m);
  const bool same_as_before = k > 0 && strcmp(chromosomes[k - 1], chromosome) == 0;
  chromosomes[k] = same_as_before ? chromosomes[k - 1] : add_name(chromosome);
  positions[k] = position;
}

allele_t fileset_allele_code(int32_t m, const char *text) {
  const allele_t code = asc_to_allele(text);
  if (code != ALLELE_INVALID) return code;
  // A marker that is not stored gives its alleles no codes of their own.
  if (!is_stored(m)) return OWN_ALLELE_BASE;
  OwnAlleles &own = own_alleles[stored_index(m)];
  for (int32_t k = 0; k < own.count; ++k)
    if (strcmp(own.texts[k], text) == 0) return static_cast<allele_t>(OWN_ALLELE_BASE + k);
  if (own.count == OWN_ALLELE_END - OWN_ALLELE_BASE) error_msg("Too many alleles at one marker");
  if (own.count == own.capacity) {
    const int32_t capacity = own.capacity == 0 ? 2 : own.capacity * 2;
    auto *texts = take<const char *>(static_cast<size_t>(capacity));
    if (own.count > 0) memcpy(texts, own.texts, sizeof(const char *) * static_cast<size_t>(own.count));
    release(own.texts);
    own.texts = texts;
    own.capacity = capacity;
  }
  own.texts[own.count] = add_name(text);
  return static_cast<allele_t>(OWN_ALLELE_BASE + own.count++);
}

bool identify_data_inputs = false;

namespace {

AccountedVector<DataInput> *noted_inputs = nullptr;

}  // namespace

void note_data_input(const char *name, const Fingerprint &content) {
  note_data_input(name, content.size(), content.value());
}

void note_data_input(const char *name, uint64_t size, uint64_t fingerprint) {
  if (noted_inputs == nullptr) {
    void *block = malloc_c(sizeof(AccountedVector<DataInput>));
    noted_inputs = new (block) AccountedVector<DataInput>();
  }
  for (const DataInput &d : *noted_inputs)
    if (strcmp(d.name, name) == 0) return;
  noted_inputs->push_back({add_name(name), size, fingerprint});
}

std::span<const DataInput> data_inputs() {
  if (noted_inputs == nullptr) return {};
  return {noted_inputs->data(), noted_inputs->size()};
}

void identify_sampled_file(const char *path, const char *name) {
  if (!identify_data_inputs) return;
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
  for (const uint64_t at : {uint64_t{0}, size - block.size()}) {
    size_t done = 0;
    while (done < block.size()) {
      const ssize_t n = pread(fd, block.data() + done, block.size() - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fd);
        error_msg2("Couldn't read data file %s", name);
      }
      done += static_cast<size_t>(n);
    }
    content.add(block.data(), block.size());
  }
  close(fd);
  note_data_input(name, size, content.value());
}

std::string fileset_file(const char *extension) { return std::string(settings().input.data_prefix) + extension; }

const char *marker_chromosome(int32_t m) {
  return chromosomes != nullptr && is_stored(m) ? chromosomes[stored_index(m)] : nullptr;
}
int64_t marker_position(int32_t m) { return positions != nullptr && is_stored(m) ? positions[stored_index(m)] : -1; }

const char *marker_allele_text(int32_t m, allele_t code) {
  if (own_alleles != nullptr && is_stored(m) && code >= OWN_ALLELE_BASE && code < OWN_ALLELE_END) {
    const OwnAlleles &own = own_alleles[stored_index(m)];
    const int32_t k = code - OWN_ALLELE_BASE;
    if (k < own.count) return own.texts[k];
  }
  return allele_to_asc(code);
}

namespace {

bool same_file(const char *a, const char *b) {
  struct stat sa;
  struct stat sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool is_data_input(const char *name) {
  if (settings().input.df_name != nullptr && same_file(name, settings().input.df_name)) return true;
  if (settings().input.pheno_name != nullptr && same_file(name, settings().input.pheno_name)) return true;
  const char *const *extensions = nullptr;
  static constexpr const char *BINARY[] = {".bim", ".fam", nullptr};
  static constexpr const char *TEXT[] = {".map", nullptr};
  if (settings().input.data_source == DataSource::plink_binary) extensions = BINARY;
  if (settings().input.data_source == DataSource::plink_text) extensions = TEXT;
  for (; extensions != nullptr && *extensions != nullptr; ++extensions)
    if (same_file(name, fileset_file(*extensions).c_str())) return true;
  return false;
}

void install_genotypes(int32_t n, int32_t m, const allele_t *lo, const allele_t *hi, const unsigned char *affected) {
  ngenos = n;
  nmarkers = m;
  naff = 0;
  nctr = 0;
  alloc_data_set();
  for (int32_t g = 0; g < n; ++g)
    for (int32_t k = 0; k < m; ++k) {
      const size_t at = static_cast<size_t>(g) * static_cast<size_t>(m) + static_cast<size_t>(k);
      set_genotype(g, k, lo[at], hi[at]);
    }
  for (int32_t g = 0; g < n; ++g) {
    status[g] = affected[g] != 0 ? 1 : 0;
    (status[g] != 0 ? naff : nctr) += 1;
  }
}

void dispose_data() {
  for (int32_t m = stored_markers.first; marker_genotypes != nullptr && m < stored_markers.end; ++m) {
    MarkerGenotypes &c = column_of(m);
    if (c.kinds != nullptr && c.kinds != inline_kinds_of(m)) release(c.kinds);
    release(c.wide);
  }
  for (size_t k = 0; own_alleles != nullptr && k < nstored(); ++k) release(own_alleles[k].texts);
  release(narrow_columns);
  release(packed_columns);
  release(marker_genotypes);
  release(inline_kinds);
  release(status);
  release(mk_name);
  release(mk_name_length);
  release(mk_pos);
  release(mk_field_width);
  release(chromosomes);
  release(positions);
  release(own_alleles);
  if (noted_inputs != nullptr) {
    noted_inputs->~AccountedVector<DataInput>();
    free_c(noted_inputs);
    noted_inputs = nullptr;
  }
}
