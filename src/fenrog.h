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

#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "input/alleles.h"
#include "input/dataset.h"

// ---------------------------------------------------------------------------
// Settings

// The settings of the run. (The start-up writes them through
// process_settings(); the layers read them through settings().)
const Settings &settings();
Settings &process_settings();

// ---------------------------------------------------------------------------
// The data set

// The data set of the run: the run driver installs it, the layers read it
// through data().
const Dataset &data();
void use_dataset(const Dataset *data);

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
