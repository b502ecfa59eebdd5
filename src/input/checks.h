// What a data set says once it is read, beside its counts: individuals and
// markers with every genotype missing, and marker names given to more than
// one marker. The run goes on with such data; a warning says how much of
// it there is.
#pragma once

#include <cstdint>
#include <cstdio>

#include "input/dataset.h"

// The individuals whose genotype is missing at every stored marker.
int64_t count_individuals_without_genotypes(const Dataset &data);
// Whether marker m (a stored one) has no genotype in any individual.
bool marker_without_genotypes(const Dataset &data, int32_t m);
// Records, for the reported markers, those without genotypes in the data
// set (Dataset::set_ungenotyped).
void note_markers_without_genotypes(Dataset &data);

// Among the names of the reported markers: how many names are given to
// more than one marker, and the first marker whose name an earlier one
// has (-1 when none has).
struct DuplicateNames {
  int64_t count = 0;
  int32_t first = -1;
};
DuplicateNames find_duplicate_names(const Dataset &data);

// Says in warnings on standard error, which the message channel's
// setting does not hide, what the checks found; nothing when they found
// nothing.
void report_data_checks(Dataset &data);
