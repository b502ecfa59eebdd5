// The clusters of --within (PLINK's cluster file): the permutations keep
// the number of cases of every cluster, so that they relabel individuals
// only within their cluster (a population, a batch, a study centre).
#pragma once

#include <cstdio>

#include "base/memory.h"
#include "input/dataset.h"
#include "input/fileset.h"

// Reads the cluster file `name`, one sample a line: "FID IID cluster" as
// PLINK writes it, or "sample cluster"; a sample is matched by its
// individual identifier (the IID) among `samples`, as --pheno matches it.
// Then gives each individual read its cluster: individual g is sample
// kept[g] (all samples in their order when kept is nullptr). A sample
// that the file does not name, or names with the cluster NA, has none:
// every permutation keeps its status. Samples of the file that are not in
// the data set are ignored; both are counted on the message channel
// (nullptr: none).
void read_clusters(const char *name, const SampleIds &samples, const AccountedVector<int32_t> *kept, FILE *messages,
                   Dataset &data);
