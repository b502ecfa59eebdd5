/*
 * Builds a chi-squared profile along the markers and reads a peak with its surrounding interval
 * from it. Extra pattern searches run per genotype model, and each tree's offers raise the entries
 * of the markers they cover. Entries only ever grow, so the order of trees and models does not
 * matter. Where the scoring's searches supply the run's own model, the profile is complete only
 * after they have raised it too, and the estimate must wait for that.
 */
#include "run/location.h"

#include <algorithm>
#include <cstring>

#include "mining/patterns.h"
#include "run/pipeline.h"

namespace {

// Equal pointers settle the common case and also make two unknown chromosomes the same; an unknown
// and a known one differ.
bool same_chromosome(const Dataset &d, int32_t a, int32_t b) {
  const char *ca = d.chromosome(a);
  const char *cb = d.chromosome(b);
  return ca == cb || (ca != nullptr && cb != nullptr && strcmp(ca, cb) == 0);
}

// Raises the profile of the reported markers to the largest chi-squared
// value of every strongly associated pattern of the trees under `model`.
void search_profile(const Settings &run, GenotypeModel model, const Dataset &data, Threads &threads,
                    AccountedVector<double> &profile) {
  Settings s = run;
  s.mining.genotype_model = model;
  s.mining.max_length = location_length(run.mining);
  // Every strongly associated pattern of a tree is kept, not the list's best.
  s.output.pattern_list_size = PROFILE_OFFERS;
  const MarkerRange trees = data.ranges.located;
  MarkerPipeline search(MarkerJob::search, s, data, nullptr, threads, worker_count(s, threads, trees.size()), trees,
                        trees);
  for (int32_t i = trees.first; i < trees.end; ++i) raise_profile(search.take(i).offers, s, data, profile);
}

}  // namespace

bool wants_location(const Settings &settings) {
  return settings.permutation.npermu > 0 &&
         (settings.output.logfile.to_file() || settings.output.gfile.on() || settings.part_run());
}

void raise_profile(const MarkerOffers &offers, const Settings &settings, const Dataset &data,
                   AccountedVector<double> &profile) {
  const MarkerRange reported = data.ranges.reported;
  // The capacity is at least 1 even when the tree offered nothing.
  PatternList patterns(std::max(offers.accepted(), 1), settings.mining.max_length);
  offers.replay(patterns);
  for (int32_t k = 0; k < patterns.size(); ++k) {
    const ListedPattern &p = patterns[k];
    // Only the reported part of a pattern counts: one covering markers 3 to 6 raises just 5 and 6
    // when the reported range starts at 5.
    const int32_t end = std::min(p.start + p.length, reported.end);
    for (int32_t m = std::max(p.start, reported.first); m < end; ++m)
      profile[static_cast<size_t>(m)] = std::max(profile[static_cast<size_t>(m)], p.chi2);
  }
}

bool scoring_raises_profile(const Settings &settings) {
  return location_length(settings.mining) == settings.mining.max_length;
}

AccountedVector<double> location_profile(const Settings &settings, const Dataset &data, Threads &threads) {
  AccountedVector<double> profile(static_cast<size_t>(data.nmarkers), 0.0);
  const GenotypeModel own = settings.mining.genotype_model;
  // The run's own model's patterns come from the scoring's searches when
  // they are as long as the location's.
  for (const GenotypeModel model : {GenotypeModel::carrier, GenotypeModel::recessive})
    if (model != own || !scoring_raises_profile(settings)) search_profile(settings, model, data, threads, profile);
  // The loop above covers the carrier and recessive models only, so the alleles model needs its
  // own search.
  if (own == GenotypeModel::alleles && !scoring_raises_profile(settings))
    search_profile(settings, own, data, threads, profile);
  return profile;
}

std::optional<Location> estimate_location(const AccountedVector<double> &profile, const Dataset &data) {
  const auto n = static_cast<int32_t>(profile.size());
  if (n == 0) return std::nullopt;
  const auto best = std::max_element(profile.begin(), profile.end());
  // An all-zero profile means that no pattern covered a marker.
  if (!(*best > 0.0)) return std::nullopt;
  Location l;
  l.peak = *best;
  l.first_best = static_cast<int32_t>(best - profile.begin());
  // The peak's chromosome: [start, end).
  int32_t start = l.first_best;
  while (start > 0 && same_chromosome(data, start - 1, l.first_best)) --start;
  const int32_t end = data.chromosome_end(l.first_best, n);
  const double floor = LOCATION_SHARE * l.peak;
  l.last_best = l.first_best;
  l.first = -1;
  for (int32_t m = start; m < end; ++m) {
    const double v = profile[static_cast<size_t>(m)];
    // Exact comparison works because markers under the same best pattern hold a copy of the same
    // double.
    if (v == l.peak) l.last_best = m;
    // The interval runs from the first to the last marker reaching the floor, dips included. With
    // values 5, 13, 8, 20, 12, 3 the floor is 12, giving markers 1 to 4, and the padding widens
    // that to 0 to 5.
    if (v >= floor) {
      if (l.first < 0) l.first = m;
      l.last = m;
    }
  }
  // The padding stops at the chromosome's ends.
  l.first = std::max(l.first - LOCATION_PADDING, start);
  l.last = std::min(l.last + LOCATION_PADDING, end - 1);
  return l;
}
