// Permutation test: the ring of score rows, local and overall P values.
#pragma once

#include "base/memory.h"
#include "fenrog.h"
#include "mining/bitset.h"
#include "mining/tree.h"

// Module state, exposed for the unit tests.
extern int32_t *permu_score;       // max_length rows x (npermu + 1) columns
extern int32_t **score_ptr;        // max_length entries
// Entry c: the smallest local count of column c over the markers
// reported so far (npermu at the start); the observed column is last. A
// column's local count at a marker is the number of other columns that
// score at least as high; its local P value is the count over npermu.
extern int32_t *min_local_count;   // npermu + 1 entries
extern int32_t *sorted_score;      // the current marker's npermu + 1 scores, highest first

// The status vectors of the run, drawn once: column p (0 .. npermu - 1)
// holds the affected individuals of permutation p, the last column those
// of the observed status. Shared read-only by every tree that scores.
extern StatusTable status_table;

// Draws npermutations permuted status vectors from the generator seeded
// with seed, as the library's srand(seed) and rand would, and appends the
// observed status; nworkers threads share the work, and the table is the
// same for any number of them.
void draw_status_table(StatusTable &table, int32_t npermutations, uint32_t seed, int32_t nworkers = 1);
// The permutation of n individuals, naffected of them affected, from the
// 3 * n generator values of raw, into column (bitset_words(n) words):
// individual g is affected when draw_is_affected(uniform_from(raw[3g],
// raw[3g + 1], raw[3g + 2]), a, b) with the a affected and b controls left
// after the individuals before it.
void draw_permutation(const int32_t *raw, int32_t n, int32_t naffected, bitword_t *column);
// The draw of one individual: affected when u * (a + b) < a, with a
// affected and b controls still to place (extended precision).
bool draw_is_affected(long double u, long a, long b);
// The uniform number in [0, 1) of three successive generator values, the
// third the most significant.
long double uniform_from(int32_t r1, int32_t r2, int32_t r3);

// The permutation state without the status table and the tree: created
// by alloc_permu first, released by finalize_permu first.
void alloc_permu_state();
void free_permu_state();

// Marker i's turn in the scoring phase (the markers of scored_trees in
// ascending order): its tree's counts join the ring; a reported marker's
// row is then complete, its local P values are taken and its tree's
// offers go to the pattern list (those the list took are added to
// `taken` when it is given).
void calculate_local_pvalues(int32_t i, tree_state::OfferRecords *taken = nullptr);

// The ring row of marker m.
int32_t *score_row(int32_t m);

// Local P values of marker i from its complete ring row: stores the
// observed one in obs_local_pval[i], lowers the running minima and leaves
// the sorted order for get_permu_score.
void compute_local_pvalues(int32_t i);

// The buffers of rank_row, kept from row to row.
struct RankScratch {
  AccountedVector<int32_t> bins;
  AccountedVector<int32_t> at_least;
  AccountedVector<int32_t> order;
};
// The local counts of a complete row of npermu + 1 scores (the observed
// one last): lowers minima[c] to column c's local count where that is
// smaller, writes the scores highest first into sorted (npermu + 1
// entries) and returns the observed column's local count.
int32_t rank_row(const int32_t *row, int32_t *minima, int32_t *sorted, RankScratch &scratch);

// A marker ranked by the worker that scored it: its observed local count,
// its scores highest first and, when the null-distribution report is
// written, that report's row.
struct MarkerRanking {
  bool ranked = false;
  int32_t observed_count = 0;
  AccountedVector<int32_t> sorted;
  AccountedString null_row;
};

// The current marker's scores highest first, and its null-distribution
// row when its worker wrote it (nullptr otherwise); valid until the next
// marker's turn.
const int32_t *permu_sorted_scores();
const AccountedString *permu_null_row();

// The local P value of a local count.
inline double local_pvalue(int32_t count) { return static_cast<double>(static_cast<long double>(count) / settings().permutation.npermu); }

// Share of the permutations whose smallest local P value is at most the
// observed one (1.0 without permutations), from the smallest local counts
// of the columns (the observed one last): of the run's markers, or of
// every part of a merge.
long double overall_pvalue(const int32_t *minima);
long double overall_pvalue();

