// The data set: its individuals with their case/control status, its
// markers with their names (and, from the fileset formats, chromosomes,
// positions and allele texts of their own), the genotype columns, and the
// files it was read from. A reader builds it; every later layer reads it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/memory.h"
#include "config/shard.h"
#include "input/alleles.h"

// An unordered genotype: the smaller allele code first.
struct GenotypePair {
  allele_t lo;
  allele_t hi;
};

// The genotypes of one marker, marker-major: each individual's genotype
// is an index into the marker's table of the distinct genotypes that
// occur there. The indices take two bits each at a marker read from a
// .bed (`packed`, four individuals a byte, the first in the low bits),
// else one byte (`narrow`; kinds[0] is then the missing genotype 0/0), or
// two at a marker with more than 256 distinct genotypes (`wide`). Exactly
// one of the three is set.
struct MarkerGenotypes {
  const GenotypePair *kinds;
  const uint8_t *narrow;
  const uint16_t *wide;
  const uint8_t *packed;
  int32_t nkinds;
  // The index of individual g's genotype in kinds.
  uint32_t kind(int32_t g) const {
    if (packed != nullptr) return (packed[g >> 2] >> (2 * (g & 3))) & 3u;
    return narrow != nullptr ? narrow[g] : wide[g];
  }
};

// The positions of the fields of a row "status marker..." as the reader
// resolved them (counted from 0), with their labels from the title line;
// a fileset or VCF is read as rows "id status marker...".
struct FieldPositions {
  int32_t status_field = 1;
  const char *status_label = nullptr;
  int32_t first_marker = -1;
  const char *first_marker_label = nullptr;
  int32_t last_marker = -1;
  const char *last_marker_label = nullptr;
  int32_t nfields = 0;  // fields of a row; in the linkage layout an allele pair counts as one
};

// A file the data set is read from, with the size and the fingerprint of
// its content as read (after decompression): what a part records of its
// input.
struct DataInput {
  const char *name;
  uint64_t size;
  uint64_t fingerprint;
};

// First and last allele code (exclusive) of the codes that a marker gives
// the allele texts the text layouts have no code for (indels and the
// like). They lie between the numbered and the lettered alleles, so they
// never meet a code of the text layouts.
constexpr allele_t OWN_ALLELE_BASE = 0x8000;
constexpr allele_t OWN_ALLELE_END = 0xC100;

class Dataset {
 public:
  Dataset() = default;
  ~Dataset();
  Dataset(const Dataset &) = delete;
  Dataset &operator=(const Dataset &) = delete;

  int32_t ngenos = 0;    // individuals
  int32_t naff = 0;      // of them affected
  int32_t nctr = 0;      // controls
  int32_t nmarkers = 0;  // markers of the whole data set
  // The markers the run reports, scores and stores (config/shard.h): only
  // the stored markers' genotypes, names and details are kept.
  MarkerRanges ranges;
  FieldPositions fields;

  // Individual g's status: 1 affected, 0 control.
  const unsigned char *status() const { return status_.data(); }
  // The clusters of --within: individual g's cluster (0 .. nclusters() -
  // 1), or -1 for an individual without one; empty without --within.
  std::span<const int32_t> clusters() const { return clusters_; }
  int32_t nclusters() const { return nclusters_; }
  // The genotype of individual g at stored marker m.
  GenotypePair genotype(int32_t g, int32_t m) const {
    const MarkerGenotypes &c = columns_[static_cast<size_t>(m - ranges.stored.first)];
    return c.kinds[c.kind(g)];
  }
  const MarkerGenotypes &column(int32_t m) const { return columns_[static_cast<size_t>(m - ranges.stored.first)]; }

  // Marker m's name (nullptr where unknown: without a title line, or a
  // marker that is not stored), its length, and the longest name's length.
  const char *name(int32_t m) const { return names_[static_cast<size_t>(m)]; }
  int32_t name_length(int32_t m) const { return name_lengths_[static_cast<size_t>(m)]; }
  int32_t max_name_length() const { return max_name_length_; }
  // Chromosome of marker m as the input names it, or nullptr when the input
  // has none; its base-pair position, or -1.
  const char *chromosome(int32_t m) const;
  int64_t position(int32_t m) const;
  // The first marker after m, below `limit`, that lies on another
  // chromosome than m, or limit: a pattern that starts at m ends before it.
  // The markers of an input without chromosomes (the text layouts) are on
  // one.
  int32_t chromosome_end(int32_t m, int32_t limit) const;
  // Text of allele code `code` (the wildcard included) at marker m, as the
  // reports print it.
  AlleleText allele_text(int32_t m, allele_t code) const;
  // Whether marker m (a reported one) has no genotype in any individual:
  // every one is missing; and how many such markers there are.
  bool ungenotyped(int32_t m) const;
  int64_t ungenotyped_count() const { return static_cast<int64_t>(ungenotyped_.size()); }
  // The files the data set was read from (noted only when a part is
  // written, see note_input).
  std::span<const DataInput> inputs() const { return inputs_; }

  // ---------------------------------------------------------------------------
  // Building (the readers)

  // Sets the marker count and the ranges (a range beyond the markers is an
  // error), then takes the arrays for ngenos individuals: the status, the
  // genotype columns (every genotype missing; none with `packed`, see
  // packed_columns) and the marker names.
  void allocate(const Settings &settings, int32_t markers, bool packed = false);
  // The per-marker names and details alone, without genotypes (a merge,
  // which writes the reports from the parts).
  void allocate_markers(const Settings &settings, int32_t markers, bool with_places);
  void set_status(int32_t g, bool affected);
  // Takes the clusters of the ngenos individuals (see clusters()).
  void set_clusters(AccountedVector<int32_t> clusters, int32_t nclusters);
  // Records individual g's genotype at marker m (lo <= hi; both 0 or
  // neither).
  void set_genotype(int32_t g, int32_t m, allele_t lo, allele_t hi);
  // Stores the genotypes of individuals first, first + 1, ... at marker m,
  // from pairs[0], pairs[stride], ..., as long as each is one the marker
  // has had before: returns how many it stored, count or fewer (the next
  // one is new; set_genotype takes it).
  int32_t store_seen(int32_t m, int32_t first, const GenotypePair *pairs, size_t stride, int32_t count);
  // Takes, instead of the one-byte columns, one block of two-bit columns:
  // a column of `stride` bytes (ngenos indices, four a byte) per stored
  // marker, returned for the caller to fill; set_marker_kinds gives each
  // marker its four genotypes.
  uint8_t *packed_columns(size_t stride);
  void set_marker_kinds(int32_t m, const GenotypePair kinds[4]);
  // Stores the name of marker m (in the name pool).
  void set_marker_name(int32_t m, const char *name);
  // Takes the per-marker details of the fileset formats (after allocate).
  void allocate_details();
  // Chromosome (pooled; the previous marker's copy is shared when equal)
  // and base-pair position of marker m.
  void set_marker_place(int32_t m, const char *chromosome, int64_t position);
  // The code of allele text `text` at marker m: the text layouts' code
  // where they accept the text, else a code of the marker's own, made on
  // first sight; "0" is the missing allele.
  allele_t allele_code(int32_t m, const char *text);
  // Records that marker m has no genotype (markers in ascending order).
  void set_ungenotyped(int32_t m) { ungenotyped_.push_back(m); }
  // Notes a file the data set is read from, once (only in a run that
  // identifies its inputs: a part run).
  bool identifies_inputs() const { return identify_inputs_; }
  void identify_inputs(bool on) { identify_inputs_ = on; }
  void note_input(const char *name, uint64_t size, uint64_t fingerprint);

 private:
  struct OwnAlleles {
    AccountedVector<const char *> texts;
  };

  bool is_stored(int32_t m) const { return ranges.stored.contains(m); }
  size_t stored_index(int32_t m) const { return static_cast<size_t>(m - ranges.stored.first); }
  size_t nstored() const { return static_cast<size_t>(ranges.stored.end - ranges.stored.first); }
  MarkerGenotypes &column_of(int32_t m) { return columns_[stored_index(m)]; }
  GenotypePair *inline_kinds_of(int32_t m) { return inline_kinds_.data() + stored_index(m) * INLINE_KINDS; }
  int32_t kinds_capacity(int32_t m) const;
  // The number of genotype `word` (a pair as one word) at marker m, or
  // nkinds where the marker has not had it; and a new genotype added.
  int32_t find_kind(int32_t m, uint32_t word) const;
  int32_t add_kind(int32_t m, GenotypePair pair);
  void grow_kinds(int32_t m);
  void allocate_names(const Settings &settings, int32_t markers);

  static constexpr int32_t INLINE_KINDS = 4;

  AccountedVector<unsigned char> status_;
  AccountedVector<int32_t> clusters_;
  int32_t nclusters_ = 0;
  AccountedVector<MarkerGenotypes> columns_;
  // One byte per individual and marker, marker by marker, or two bits.
  AccountedBlock narrow_columns_;
  AccountedBlock packed_columns_;
  // Room for the first four genotypes of every marker; markers with more
  // get a block of their own.
  AccountedVector<GenotypePair> inline_kinds_;
  AccountedVector<const char *> names_;
  AccountedVector<int32_t> name_lengths_;
  int32_t max_name_length_ = 0;
  // The per-marker details of the fileset formats.
  AccountedVector<const char *> chromosomes_;
  AccountedVector<int64_t> positions_;
  AccountedVector<OwnAlleles> own_alleles_;
  AccountedVector<DataInput> inputs_;
  bool identify_inputs_ = false;
  // The markers without genotypes, ascending.
  AccountedVector<int32_t> ungenotyped_;
};

// A data set of n individuals at m markers: lo and hi hold the genotypes
// individual by individual (lo[g * m + k] <= hi[g * m + k]), affected the
// status (1 affected, 0 control). For tests and generated data.
void fill_genotypes(Dataset &data, const Settings &settings, int32_t n, int32_t m, const allele_t *lo,
                    const allele_t *hi, const unsigned char *affected);
