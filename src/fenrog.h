// fenrog: association mapping by multi-marker allele patterns.
// Shared declarations: the run settings, the data set, the output
// channels, the message context and every function used across modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "config/settings.h"

#include "base/version.h"

// ---------------------------------------------------------------------------
// Allele codes (util)
using allele_t = uint16_t;
constexpr allele_t ALLELE_MISSING = 0;
constexpr allele_t ALLELE_INVALID = 0xFFFE;
constexpr allele_t ALLELE_WILDCARD = 0xFFFF;

allele_t asc_to_allele(const char *text);
const char *allele_to_asc(allele_t code);
int allele_length(allele_t code);

// ---------------------------------------------------------------------------
// Settings

// The settings of the run. (The start-up writes them through
// process_settings(); the layers read them through settings().)
const Settings &settings();
Settings &process_settings();
// Whether this build reads VCF and BCF (it does when built with htslib).
bool vcf_supported();

// ---------------------------------------------------------------------------
// Messages, error context, name pool, line buffer (util)
constexpr int CONTEXT_INPUT_FILE = 0;
constexpr int CONTEXT_COMMAND_LINE = 1;
constexpr int CONTEXT_PARAMETER_FILE = 2;
constexpr int CONTEXT_NONE = 3;

extern int32_t context;
extern const char *context_filename;
extern int32_t line;

constexpr int NAMEPOOL_SIZE = 32768;

void set_context(int kind, const char *filename);
// The end of a run before its normal end: an error, an internal
// consistency failure, or the help and version texts. It carries the
// complete text for its stream and the exit status; the program's entry
// (run_fenrog) releases what the run holds, writes the text and returns
// the status. Thrown by value, caught by const reference.
class RunEnd {
 public:
  enum class Stream { standard_error, standard_output };
  RunEnd(std::string text, int status, Stream stream = Stream::standard_error)
      : text_(std::move(text)), status_(status), stream_(stream) {}
  const std::string &text() const { return text_; }
  int status() const { return status_; }
  Stream stream() const { return stream_; }

 private:
  // The only text of the program outside the accounted allocator: it must
  // outlive the run's memory and cannot be refused by the quota it reports.
  std::string text_;
  int status_;
  Stream stream_;
};

// Exit status of an error.
constexpr int EXIT_ERROR = 255;

// A text as messages show it: bytes that are not printable (control bytes,
// and bytes that are no well-formed UTF-8 of a printable character) are
// written as \xHH.
std::string printable(const char *text);

[[noreturn]] void error_msg(const char *message);
[[noreturn]] void error_msg2(const char *format, const char *text);
// Stores a copy of text for the rest of the run (or until release_names).
// The pool grows through the accounted allocator; "Namepool full" when the
// memory quota leaves no room for it.
char *add_name(const char *text);
// Releases what the pool took from the accounted allocator (the texts
// stored there become invalid); the end of a run calls it before the
// check that every accounted block was released.
void release_names();

// Ends the run with a consistency-check message (a constant printf format
// of the program), written without a context line, and the negated number
// of its characters as exit status.
[[noreturn]] void internal_error(const char *format, ...)
    __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// Accounted memory (util)
extern uint64_t mem_allocated;
extern uint64_t mem_max_consumption;
extern uint32_t mem_abort_level;

void *malloc_c(size_t size);
void *calloc_c(size_t size);
void free_c(void *block);
// Releases every block still held (the end of a run that stopped early);
// returns the bytes that were released.
uint64_t release_all_blocks();
// count * elem_size, or SIZE_MAX when the product overflows (which the
// allocator then refuses with "Out of memory").
size_t array_bytes(size_t count, size_t elem_size);

// ---------------------------------------------------------------------------
// Field scanning (util)
char *extract_field(char **cursor);
char *extract_long(char **cursor);
// The next field if strtod reads all of it, else null (the caller refuses
// the forms beyond the decimal notation: hexadecimal, infinity, NaN).
char *extract_double(char **cursor);

// Whether the whole text (after leading blanks) is an optional sign and
// decimal digits; value gets it as strtol reads it in base 10.
bool whole_long(const char *text, long *value);
// Whether the whole text (after leading blanks) is a real number in
// decimal notation.
bool decimal_notation(const char *text);
// A real in decimal notation whose value is finite; value gets it.
bool whole_decimal(const char *text, double *value);

// ---------------------------------------------------------------------------
// Parts of a split run (shard)

// A run that writes a part (pf_name set, -O or --part) reports the markers
// of one shard: the K-th of N near-equal ranges (--shard K/N) or a range
// by marker numbers (--markers FIRST-LAST); all markers when neither is
// given. fenrog merge writes the reports from the parts.
// The markers m with first <= m < end (0-based).
struct MarkerRange {
  int32_t first = 0;
  int32_t end = 0;
  bool contains(int32_t m) const { return m >= first && m < end; }
};
// The markers a run reports, the trees it scores (every tree with a
// pattern that covers a reported marker: those that start up to
// max_length - 1 markers before) and the markers it stores (those the
// scored trees span). All three are every marker unless a part is written.
extern MarkerRange reported_markers;
extern MarkerRange scored_trees;
extern MarkerRange stored_markers;
// Sets the three ranges once the marker count is known; a range beyond
// the markers of the data set is an error.
void resolve_marker_ranges();

// ---------------------------------------------------------------------------
// Genotype data (data)
extern int32_t ngenos;
extern int32_t nmarkers;
extern int32_t naff;
extern int32_t nctr;
extern unsigned char *status;  // 1 affected, 0 control
extern char **mk_name;
extern int32_t *mk_name_length;
extern int32_t max_mk_name_length;
extern int32_t *mk_pos;
extern int32_t *mk_field_width;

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
// The columns of the markers stored (stored_markers below): entry k is
// marker stored_markers.first + k.
extern MarkerGenotypes *marker_genotypes;

// The genotype of individual g at marker m (a stored one). The analysis
// reads the data only through this function, so the storage stays the
// reader's business.
inline GenotypePair genotype(int32_t g, int32_t m) {
  const MarkerGenotypes &c = marker_genotypes[m - stored_markers.first];
  return c.kinds[c.kind(g)];
}

// Chromosome of marker m as the input names it, or nullptr when the input
// has none.
const char *marker_chromosome(int32_t m);
// Base-pair position of marker m, or -1 when the input has none.
int64_t marker_position(int32_t m);
// Text of allele code `code` (the wildcard included) at marker m, as the
// reports print it; valid until the next call.
const char *marker_allele_text(int32_t m, allele_t code);

void read_data(const char *filename);
// Whether `name` is one of the files the data set is read from (the data
// file, a fileset's files, the phenotype file).
bool is_data_input(const char *name);
// Replaces the data set by n individuals at m markers: lo and hi hold the
// genotypes individual by individual (lo[g * m + k] <= hi[g * m + k]),
// affected the status (1 affected, 0 control). For tests and generated
// data; dispose_data releases it.
void install_genotypes(int32_t n, int32_t m, const allele_t *lo, const allele_t *hi, const unsigned char *affected);
void dispose_data();

// ---------------------------------------------------------------------------
// Pattern mining (tree)
void alloc_tree();
void free_tree();
void free_patterns();
void build_tree(int32_t i);
void calculate_scores(const unsigned char *status_vector, int32_t **score_ptr);

struct ListedPattern {
  int32_t aff_with;
  int32_t ctr_with;
  int32_t aff_without;
  int32_t ctr_without;
  int32_t start;
  int32_t length;
  double chi2;
  allele_t *alleles;
};

// Totals of the pattern search; 64 bits, since a genome's trees hold more
// frequent patterns than 32 bits count.
extern int64_t npatterns;
extern int64_t nallpatterns;

// The pattern list: alloc_pattern_list creates the heap and the tree that
// find_patterns builds its trees in; alloc_pattern_heap the heap alone,
// for trees that the scoring phase has built and counted.
void alloc_pattern_list();
void alloc_pattern_heap();
void free_pattern_heap();
void find_patterns(int32_t i, const unsigned char *status_vector);
void finalize_pattern_list();
const ListedPattern *get_pattern(int32_t k);
void free_pattern_list();

// ---------------------------------------------------------------------------
// Permutation test (permu)
extern int32_t *obs_score;
extern double *obs_local_pval;
// The observed column's local count at each marker: the local P value
// times npermu, exactly.
extern int32_t *obs_local_count;

// with_pattern_search: every marker's tree also offers its patterns to
// the pattern list (alloc_pattern_heap first), so the list needs no trees
// of its own.
void alloc_permu(bool with_pattern_search);
int32_t get_permu_score(int32_t j);
long double finalize_permu();
// Stops the scoring phase's workers and waits for them (also for a run
// that stops early); finalize_permu does it too.
void stop_permu_workers();
long double rnd_unif();

// ---------------------------------------------------------------------------
// Run control and reports (main)
extern FILE *fl, *fr, *fn, *fm;
// The channels of the results table, the pattern table and the plot.
extern FILE *frt, *fpt, *fg;
extern FILE *fp;  // the part file of a part run
extern time_t t;
constexpr int FMT_SIZE = 16;
extern char fmt[FMT_SIZE];

// Each builds a printf format with a computed width and returns it; the
// format lives in fmt (or, for widths too large for fmt, in a wider
// buffer) until the next call.
const char *format_string(int w);
const char *format_float(int p, int w);
const char *format_int(int w);
int max(int a, int b);
// End of a progress message redrawn in place: a carriage return on
// standard error, a newline in a message file.
char message_end();
void print_header(FILE *f, const char *title, int flag);
// The pattern list phase: the search (unless `searched`: the scoring
// phase has offered every pattern to the list), then the pattern list
// (when lfile is set) and the pattern table (when ptfile is set).
void list_patterns(bool searched);
