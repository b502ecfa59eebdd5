/*
 * Defines two global pointers, for observed scores and local P values, both null until something
 * assigns them.
 */
#include "permu.h"

#include <cstdlib>

int32_t *obs_score = nullptr;
double *obs_local_pval = nullptr;

// TODO(permu): the permutation test.
void alloc_permu() {}
void calculate_local_pvalues(int32_t) { abort(); }
int32_t get_permu_score(int32_t) { abort(); }
long double finalize_permu() { return 1.0L; }
long double rnd_unif() { return 0.0L; }
