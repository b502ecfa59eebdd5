#include "run/scoring.h"

#include <limits>

#include "run/location.h"
#include "stats/max_t.h"
#include "stats/tail_fit.h"

namespace {

// The status table of the run: the permutations drawn within the --within
// clusters when there are any.
void draw_table(StatusTable &table, const Settings &settings, const Dataset &data, Threads &threads) {
  const int32_t npermu = settings.permutation.npermu;
  const uint32_t seed = settings.permutation.rndseed;
  const int32_t nworkers = worker_count(settings, threads, npermu);
  if (data.clusters().empty()) {
    draw_status_table(table, data.status(), data.ngenos, data.naff, npermu, seed, threads, nworkers);
    return;
  }
  const Strata strata = strata_of(data.clusters(), data.nclusters(), data.status());
  draw_stratified_status_table(table, data.status(), strata, npermu, seed, threads, nworkers);
}

// Whether an output of the run reads the standardized scores.
bool wants_standardized(const Settings &settings) {
  const OutputSettings &out = settings.output;
  return settings.permutation.npermu > 0 &&
         (out.rtfile.on() || out.gfile.on() || out.logfile.to_file() || settings.part_run());
}

}  // namespace

Scoring::Scoring(const Settings &settings, const Dataset &data, PatternList *list, Progress *progress,
                 Threads &threads, AccountedVector<double> *profile)
    : settings_(settings),
      pipeline_settings_(settings),
      data_(data),
      list_(list),
      profile_(profile),
      progress_(progress),
      npermu_(settings.permutation.npermu),
      max_length_(settings.mining.max_length),
      standardizes_(wants_standardized(settings)),
      scores_(static_cast<size_t>(data.nmarkers)),
      local_p_(static_cast<size_t>(data.nmarkers), 0.0),
      local_counts_(static_cast<size_t>(data.nmarkers), 0),
      ring_(array_bytes(static_cast<size_t>(max_length_), columns()), 0),
      minima_(columns(), npermu_),
      sorted_(columns()),
      standardized_(standardizes_ ? static_cast<size_t>(data.nmarkers) : 0, 0.0),
      local_tail_p_(standardizes_ ? static_cast<size_t>(data.nmarkers) : 0, 0.0),
      maxima_(standardizes_ ? static_cast<size_t>(npermu_) : 0, -std::numeric_limits<double>::infinity()) {
  const MarkerRange scored = data.ranges.scored;
  draw_table(table_, settings, data, threads);
  // The profile needs every strongly associated pattern of every scored
  // tree; the list takes the same offers in the same order either way. The
  // trees before the reported markers are ranked by no worker (those are
  // trees of several markers).
  if (profile != nullptr) pipeline_settings_.output.pattern_list_size = PROFILE_OFFERS;
  const MarkerJob job = list != nullptr || profile != nullptr ? MarkerJob::score_and_search : MarkerJob::score;
  // The driver reads a ranked marker's row and sorted scores only to
  // standardize its scores and for a part.
  pipeline_.emplace(job, pipeline_settings_, data, &table_, threads, worker_count(settings, threads, scored.size()),
                    scored, profile != nullptr ? scored : data.ranges.reported, standardizes_ || settings.part_run());
}

Scoring::~Scoring() {
  // No worker outlives the table it reads.
  pipeline_.reset();
  free_status_table(table_);
}

// Adds a tree's per-position counts of every column to the rows of markers
// i .. i + max_length - 1; the last row is overwritten, which starts it
// afresh for its marker.
void Scoring::add_to_ring(int32_t i, const int32_t *counts) {
  const size_t length = static_cast<size_t>(max_length_);
  const size_t ncolumns = columns();
  for (size_t k = 0; k < length; ++k) {
    int32_t *const r = row(i + static_cast<int32_t>(k));
    if (k + 1 < length)
      for (size_t c = 0; c < ncolumns; ++c) r[c] += counts[c * length + k];
    else
      for (size_t c = 0; c < ncolumns; ++c) r[c] = counts[c * length + k];
  }
}

// Local P values of marker i from its complete ring row: the observed one,
// the running minima lowered and the sorted order kept.
void Scoring::rank_from_ring(int32_t i) {
  RankScratch scratch;
  const size_t m = static_cast<size_t>(i);
  local_counts_[m] = rank_row(row(i), npermu_, minima_.data(), sorted_.data(), scratch);
  local_p_[m] = local_pvalue(local_counts_[m], npermu_);
  current_sorted_ = sorted_.data();
  current_null_row_ = nullptr;
}

// Reported marker i's standardized score and extrapolated local P value
// from its complete row, its permutations' standardized scores raising
// their maxima; after its local count and sorted scores are taken.
void Scoring::standardize(int32_t i, const int32_t *row) {
  if (!standardizes_) return;
  const size_t m = static_cast<size_t>(i);
  standardized_[m] = standardize_row(row, npermu_, maxima_.data());
  local_tail_p_[m] = extrapolated_local_p(current_sorted_, npermu_, scores_[m], local_counts_[m]);
}

void Scoring::take(int32_t i, OfferRecords *taken) {
  MarkerOutcome &result = pipeline_->take(i);
  const size_t m = static_cast<size_t>(i);
  if (result.ranking.ranked) {
    // A single-marker tree's counts are its marker's whole row, ranked by
    // its worker.
    scores_[m] = result.ranking.score;
  } else {
    add_to_ring(i, result.counts.data());
    scores_[m] = row(i)[npermu_];
  }
  if (npermu_ > 0 && progress_ != nullptr) progress_->permutations(i, npermu_);
  if (i + 1 == data_.ranges.scored.end) pipeline_->fold_minima(minima_.data());
  if (profile_ != nullptr) raise_profile(result.offers, settings_, data_, *profile_);
  // A tree that starts before the reported markers only adds to their
  // scores; it is searched, and its own marker's P values are taken, by
  // the run that reports that marker.
  if (!data_.ranges.reported.contains(i)) return;
  if (list_ != nullptr) result.offers.replay(*list_, taken);
  if (npermu_ == 0) return;
  if (result.ranking.ranked) {
    local_counts_[m] = result.ranking.observed_count;
    local_p_[m] = local_pvalue(local_counts_[m], npermu_);
    current_sorted_ = result.ranking.sorted.empty() ? nullptr : result.ranking.sorted.data();
    current_null_row_ = settings_.output.nfile.on() ? &result.ranking.null_row : nullptr;
    standardize(i, result.counts.data());
  } else {
    rank_from_ring(i);
    standardize(i, row(i));
  }
}
