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
#include "report/context.h"

// The share of the peak that the markers of the interval reach, and the
// markers added on each side (the gene lies between markers).
constexpr double LOCATION_SHARE = 0.6;
constexpr int32_t LOCATION_PADDING = 1;

// Whether the run states a location (the log or the plot asks, with
// permutations).
bool wants_location(const Settings &settings);

// Entry m: the profile of marker m for the markers the run reports (0
// elsewhere), from searches of the trees of data.ranges.scored.
AccountedVector<double> location_profile(const Settings &settings, const Dataset &data, Threads &threads);

// The estimate from a profile over every marker of the data set (see
// Location in report/context.h).
// nullopt when no marker is covered by a strongly associated pattern.
std::optional<Location> estimate_location(const AccountedVector<double> &profile, const Dataset &data);
