// The scoring phase's permutation test: the status table drawn once, the
// workers that build and score the trees of the scored markers, the ring
// of score rows that the trees add to (a tree of marker i adds to the rows
// of markers i .. i + max_length - 1), and for each reported marker its
// observed score, local count and sorted scores.
#pragma once

#include <cstdio>
#include <optional>

#include "base/memory.h"
#include "config/settings.h"
#include "input/dataset.h"
#include "mining/patterns.h"
#include "run/pipeline.h"
#include "run/progress.h"
#include "stats/ranking.h"
#include "stats/status_table.h"

class Scoring {
 public:
  // list: where the trees' pattern offers go, the list's own heap having
  // taken them (nullptr: no search while scoring). progress: where each
  // marker's permutations are reported done (nullptr: nowhere). threads:
  // the run's, which the draw and the workers start.
  // profile: the location's profile, which every scored tree's strongly
  // associated patterns raise (nullptr: none).
  Scoring(const Settings &settings, const Dataset &data, PatternList *list, Progress *progress, Threads &threads,
          AccountedVector<double> *profile = nullptr);
  ~Scoring();
  Scoring(const Scoring &) = delete;
  Scoring &operator=(const Scoring &) = delete;

  // Marker i's turn (the markers of the scored trees, in ascending order):
  // its tree's counts join the ring; a reported marker's row is then
  // complete, its local P values are taken and its tree's offers go to the
  // pattern list (those the list took are added to `taken` when given).
  void take(int32_t i, OfferRecords *taken = nullptr);

  int32_t score(int32_t i) const { return scores_[static_cast<size_t>(i)]; }
  // The observed column's local count at marker i (its local P value
  // times npermu, exactly), and the local P value.
  int32_t local_count(int32_t i) const { return local_counts_[static_cast<size_t>(i)]; }
  double local_p(int32_t i) const { return local_p_[static_cast<size_t>(i)]; }
  // The current marker's npermu + 1 scores, highest first (nullptr for a
  // marker ranked by its worker when neither the standardized scores nor
  // a part read them), and its null-distribution row when its worker
  // wrote it (nullptr otherwise), which the caller may take; valid until
  // the next marker's turn.
  const int32_t *sorted_scores() const { return current_sorted_; }
  AccountedString *null_row() const { return current_null_row_; }
  // Entry c: the smallest local count of column c over the markers reported
  // so far (npermu at the start); the observed column is last.
  const AccountedVector<int32_t> &minima() const { return minima_; }
  long double overall_p() const { return overall_pvalue(minima_.data(), npermu_); }
  // Whether the standardized scores, the extrapolated local P values and
  // the permutations' maxima are taken (a results table, a plot, a log
  // or a part asks for them, with permutations).
  bool standardizes() const { return standardizes_; }
  // Marker i's standardized score and extrapolated local P value.
  double standardized(int32_t i) const { return standardized_[static_cast<size_t>(i)]; }
  double local_tail_p(int32_t i) const { return local_tail_p_[static_cast<size_t>(i)]; }
  // Entry j: the largest standardized score of permutation j over the
  // markers reported so far (-infinity at the start).
  const AccountedVector<double> &maxima() const { return maxima_; }

 private:
  int32_t *row(int32_t m) { return ring_.data() + static_cast<size_t>(m % max_length_) * columns(); }
  size_t columns() const { return static_cast<size_t>(npermu_) + 1; }
  void add_to_ring(int32_t i, const int32_t *counts);
  void rank_from_ring(int32_t i);
  void standardize(int32_t i, const int32_t *row);

  const Settings &settings_;
  // The pipeline's settings: the run's, with offers that keep every
  // strongly associated pattern when the profile is raised.
  Settings pipeline_settings_;
  const Dataset &data_;
  PatternList *const list_;
  AccountedVector<double> *const profile_;
  Progress *const progress_;
  const int32_t npermu_;
  const int32_t max_length_;
  const bool standardizes_;
  AccountedVector<int32_t> scores_;
  AccountedVector<double> local_p_;
  AccountedVector<int32_t> local_counts_;
  AccountedVector<int32_t> ring_;  // max_length rows of npermu + 1 columns
  AccountedVector<int32_t> minima_;
  AccountedVector<int32_t> sorted_;
  AccountedVector<double> standardized_;
  AccountedVector<double> local_tail_p_;
  AccountedVector<double> maxima_;
  const int32_t *current_sorted_ = nullptr;
  AccountedString *current_null_row_ = nullptr;
  StatusTable table_;
  std::optional<MarkerPipeline> pipeline_;
};
