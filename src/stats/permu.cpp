#include "stats/permu.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>

#include "mining/tree.h"
#include "run/pipeline.h"

int32_t *obs_score = nullptr;
double *obs_local_pval = nullptr;
int32_t *obs_local_count = nullptr;

int32_t *permu_score = nullptr;
int32_t **score_ptr = nullptr;
int32_t *min_local_count = nullptr;
int32_t *sorted_score = nullptr;
StatusTable status_table;

namespace {

// The scoring phase's workers.
MarkerPipeline *scoring = nullptr;
bool search_while_scoring = false;

// The current marker's scores, highest first, and its null-distribution
// row when its worker wrote it.
const int32_t *current_sorted = nullptr;
const AccountedString *current_null_row = nullptr;

// Columns per ring row: one per permutation and the observed one last.
size_t ncolumns() { return static_cast<size_t>(settings().permutation.npermu) + 1; }

template <typename T>
T *alloc_array(size_t count) {
  return static_cast<T *>(malloc_c(array_bytes(count, sizeof(T))));
}

// Adds a tree's per-position counts of every column to the rows of markers
// i .. i + max_length - 1; the last row is overwritten, which starts it
// afresh for its marker.
void add_to_ring(int32_t i, const int32_t *counts) {
  const size_t length = static_cast<size_t>(settings().mining.max_length);
  const size_t columns = ncolumns();
  for (size_t k = 0; k < length; ++k) {
    int32_t *const row = score_row(i + static_cast<int32_t>(k));
    if (k + 1 < length)
      for (size_t c = 0; c < columns; ++c) row[c] += counts[c * length + k];
    else
      for (size_t c = 0; c < columns; ++c) row[c] = counts[c * length + k];
  }
}

void append_decimal(AccountedString &text, long value) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A marker's lines differ in their counts only; they are made in one text
// and written a block at a time.
void print_permutation_progress(int32_t i) {
  if (settings().permutation.npermu == 0 || settings().output.mfile.mode == Destination::suppressed) return;
  constexpr size_t BLOCK = 1 << 16;
  AccountedString at("at marker ");
  append_decimal(at, static_cast<long>(i) + 1);
  at += '/';
  append_decimal(at, static_cast<long>(data().nmarkers));
  AccountedString text = at;
  text += ", processing permutations...";
  text += message_end();
  const auto completed = [&](int32_t done) {
    text += at;
    text += ", ";
    append_decimal(text, static_cast<long>(done));
    text += '/';
    append_decimal(text, static_cast<long>(settings().permutation.npermu));
    text += " permutations completed";
    text += message_end();
    if (text.size() < BLOCK) return;
    fwrite(text.data(), 1, text.size(), fm);
    text.clear();
  };
  for (int32_t done = 1000; done <= settings().permutation.npermu; done += 1000) completed(done);
  if (settings().permutation.npermu % 1000 != 0) completed(settings().permutation.npermu);
  if (settings().output.mfile.mode == Destination::standard) text.append(60, ' ') += '\r';
  fwrite(text.data(), 1, text.size(), fm);
}

}  // namespace

int32_t *score_row(int32_t m) { return permu_score + static_cast<size_t>(m % settings().mining.max_length) * ncolumns(); }

void alloc_permu_state() {
  const size_t columns = ncolumns();
  const size_t markers = static_cast<size_t>(data().nmarkers);
  obs_score = alloc_array<int32_t>(markers);
  obs_local_pval = static_cast<double *>(calloc_c(array_bytes(markers, sizeof(double))));
  obs_local_count = static_cast<int32_t *>(calloc_c(array_bytes(markers, sizeof(int32_t))));
  permu_score = static_cast<int32_t *>(
      calloc_c(array_bytes(array_bytes(static_cast<size_t>(settings().mining.max_length), columns), sizeof(int32_t))));
  min_local_count = alloc_array<int32_t>(columns);
  for (size_t c = 0; c < columns; ++c) min_local_count[c] = settings().permutation.npermu;
  score_ptr = alloc_array<int32_t *>(static_cast<size_t>(settings().mining.max_length));
  sorted_score = alloc_array<int32_t>(columns);
}

void free_permu_state() {
  current_sorted = nullptr;
  current_null_row = nullptr;
  free_c(obs_score);
  free_c(obs_local_pval);
  free_c(obs_local_count);
  free_c(permu_score);
  free_c(min_local_count);
  free_c(score_ptr);
  free_c(sorted_score);
  obs_score = nullptr;
  obs_local_pval = nullptr;
  obs_local_count = nullptr;
  permu_score = nullptr;
  min_local_count = nullptr;
  score_ptr = nullptr;
  sorted_score = nullptr;
}

void alloc_permu(bool with_pattern_search) {
  alloc_permu_state();
  draw_status_table(status_table, settings().permutation.npermu, settings().permutation.rndseed, worker_count(settings().permutation.npermu));
  search_while_scoring = with_pattern_search;
  void *const block = malloc_c(sizeof(MarkerPipeline));
  scoring = new (block)
      MarkerPipeline(with_pattern_search ? MarkerJob::score_and_search : MarkerJob::score, &status_table,
                     worker_count(data().ranges.scored.end - data().ranges.scored.first), data().ranges.scored, data().ranges.reported);
}

void stop_permu_workers() {
  if (scoring == nullptr) return;
  scoring->~MarkerPipeline();
  free_c(scoring);
  scoring = nullptr;
}

namespace {

// The local counts of a row whose scores span a small range: column c's
// count is the number of columns scoring at least row[c], less one, from a
// histogram of the scores; the sorted scores are its runs.
int32_t count_by_histogram(const int32_t *row, int32_t highest, size_t range, int32_t *minima, int32_t *sorted,
                           RankScratch &scratch) {
  const size_t columns = ncolumns();
  // The histogram in four interleaved parts, so that runs of equal scores
  // do not wait on one counter.
  constexpr size_t PARTS = 4;
  const size_t bins = range + 1;
  AccountedVector<int32_t> &parts = scratch.bins;
  parts.assign(PARTS * bins, 0);
  size_t c = 0;
  for (; c + PARTS <= columns; c += PARTS)
    for (size_t k = 0; k < PARTS; ++k) ++parts[k * bins + static_cast<size_t>(highest - row[c + k]) + 1];
  for (; c < columns; ++c) ++parts[static_cast<size_t>(highest - row[c]) + 1];
  // at_least[d]: the columns that score at least highest - d + 1.
  AccountedVector<int32_t> &at_least = scratch.at_least;
  at_least.assign(bins, 0);
  for (size_t d = 1; d <= range; ++d) {
    at_least[d] = at_least[d - 1];
    for (size_t k = 0; k < PARTS; ++k) at_least[d] += parts[k * bins + d];
  }
  for (c = 0; c < columns; ++c)
    minima[c] = std::min(minima[c], at_least[static_cast<size_t>(highest - row[c]) + 1] - 1);
  for (size_t d = 0; d < range; ++d)
    std::fill(sorted + at_least[d], sorted + at_least[d + 1], highest - static_cast<int32_t>(d));
  return at_least[static_cast<size_t>(highest - row[settings().permutation.npermu]) + 1] - 1;
}

// The same by sorting the columns (ties need no order), for a wide range.
int32_t count_by_sorting(const int32_t *row, int32_t *minima, int32_t *sorted, RankScratch &scratch) {
  const size_t columns = ncolumns();
  AccountedVector<int32_t> &order = scratch.order;
  order.resize(columns);
  for (size_t c = 0; c < columns; ++c) order[c] = static_cast<int32_t>(c);
  std::sort(order.begin(), order.end(), [row](int32_t a, int32_t b) { return row[a] > row[b]; });
  int32_t observed = 0;
  size_t s = 0;
  while (s < columns) {
    size_t e = s;
    while (e + 1 < columns && row[order[e + 1]] == row[order[s]]) ++e;
    const auto count = static_cast<int32_t>(e);
    for (size_t k = s; k <= e; ++k) {
      const int32_t c = order[k];
      if (c == settings().permutation.npermu) observed = count;
      if (count < minima[c]) minima[c] = count;
    }
    s = e + 1;
  }
  for (size_t k = 0; k < columns; ++k) sorted[k] = row[order[k]];
  return observed;
}

}  // namespace

int32_t rank_row(const int32_t *row, int32_t *minima, int32_t *sorted, RankScratch &scratch) {
  const size_t columns = ncolumns();
  const auto [lowest, highest] = std::minmax_element(row, row + columns);
  const int64_t range = static_cast<int64_t>(*highest) - *lowest + 1;
  if (range <= static_cast<int64_t>(columns) + 1024)
    return count_by_histogram(row, *highest, static_cast<size_t>(range), minima, sorted, scratch);
  return count_by_sorting(row, minima, sorted, scratch);
}

void compute_local_pvalues(int32_t i) {
  score_ptr[0] = score_row(i);
  RankScratch scratch;
  obs_local_count[i] = rank_row(score_ptr[0], min_local_count, sorted_score, scratch);
  obs_local_pval[i] = local_pvalue(obs_local_count[i]);
  current_sorted = sorted_score;
  current_null_row = nullptr;
}

void calculate_local_pvalues(int32_t i, tree_state::OfferRecords *taken) {
  const MarkerOutcome &result = scoring->take(i);
  if (result.ranking.ranked) {
    // A single-marker tree's counts are its marker's whole row, ranked by
    // its worker.
    obs_score[i] = result.counts[static_cast<size_t>(settings().permutation.npermu)];
  } else {
    add_to_ring(i, result.counts.data());
    obs_score[i] = score_row(i)[settings().permutation.npermu];
  }
  print_permutation_progress(i);
  if (i + 1 == data().ranges.scored.end) scoring->fold_minima(min_local_count);
  // A tree that starts before the reported markers only adds to their
  // scores; it is searched, and its own marker's P values are taken, by
  // the run that reports that marker.
  if (!data().ranges.reported.contains(i)) return;
  if (search_while_scoring) result.offers.replay(taken);
  if (settings().permutation.npermu == 0) return;
  if (result.ranking.ranked) {
    obs_local_count[i] = result.ranking.observed_count;
    obs_local_pval[i] = local_pvalue(obs_local_count[i]);
    current_sorted = result.ranking.sorted.data();
    current_null_row = settings().output.nfile.mode != Destination::suppressed ? &result.ranking.null_row : nullptr;
  } else {
    compute_local_pvalues(i);
  }
}

int32_t get_permu_score(int32_t j) { return current_sorted[j]; }

const int32_t *permu_sorted_scores() { return current_sorted; }

const AccountedString *permu_null_row() { return current_null_row; }

long double overall_pvalue(const int32_t *minima) {
  if (settings().permutation.npermu == 0) return 1.0L;
  long count = 0;
  for (int32_t p = 0; p < settings().permutation.npermu; ++p)
    if (minima[p] <= minima[settings().permutation.npermu]) ++count;
  return static_cast<long double>(count) / settings().permutation.npermu;
}

long double overall_pvalue() { return overall_pvalue(min_local_count); }

long double finalize_permu() {
  const long double overall = overall_pvalue();
  stop_permu_workers();
  free_permu_state();
  free_status_table(status_table);
  return overall;
}

long double rnd_unif() {
  const int32_t r1 = rand();
  const int32_t r2 = rand();
  const int32_t r3 = rand();
  return uniform_from(r1, r2, r3);
}
