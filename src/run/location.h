// Where the gene lies: the marker where the largest chi-squared value of
// the strongly associated patterns covering it is highest. The profile of
// a marker is that largest value under the carrier rule and under the
// recessive rule (and under the run's own genotype model), whichever is
// larger: a dominant gene shows in the carrier rule's patterns, a
// recessive one in the recessive rule's, and the score (a count of
// patterns) follows the local haplotype diversity rather than the gene.
// Only the observed status is read.
#pragma once

#include <cstdint>
#include <optional>

#include "base/memory.h"
#include "base/parallel.h"
#include "config/settings.h"
#include "input/dataset.h"
#include "mining/patterns.h"
#include "report/context.h"

// The share of the peak that the markers of the interval reach, and the
// markers added on each side (the gene lies between markers).
constexpr double LOCATION_SHARE = 0.6;
constexpr int32_t LOCATION_PADDING = 1;

// Whether the run states a location (the log or the plot asks, with
// permutations).
bool wants_location(const Settings &settings);

// Whether the scoring's own searches give the profile the run's own
// model's patterns (the location's patterns are as long as the scored
// ones).
bool scoring_raises_profile(const Settings &settings);

// Entry m: the profile of marker m for the markers the run reports (0
// elsewhere), from searches of the trees of data.ranges.located, with
// patterns of up to location_length positions, under the carrier and the
// recessive rule (and the run's own model), but for the run's own model
// when the scoring raises the profile with its patterns (raise_profile
// with the offers of each of its trees).
AccountedVector<double> location_profile(const Settings &settings, const Dataset &data, Threads &threads);

// Raises the profile of the reported markers to the chi-squared values of
// a tree's strongly associated patterns (offers of a search that keeps
// every one: PROFILE_OFFERS).
void raise_profile(const MarkerOffers &offers, const Settings &settings, const Dataset &data,
                   AccountedVector<double> &profile);
// The capacity of a tree's offers that keeps every strongly associated
// pattern.
constexpr int32_t PROFILE_OFFERS = INT32_MAX;

// The estimate from a profile over every marker of the data set (see
// Location in report/context.h).
// nullopt when no marker is covered by a strongly associated pattern.
std::optional<Location> estimate_location(const AccountedVector<double> &profile, const Dataset &data);
