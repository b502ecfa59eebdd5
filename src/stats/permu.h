// Permutation test: the ring of score rows, local and overall P values.
#pragma once

#include "fenrog.h"

// Module state, exposed for the unit tests.
extern int32_t *permu_score;       // max_length rows x (npermu + 1) columns
extern int32_t **score_ptr;        // max_length entries
extern unsigned char *permu_status;  // ngenos entries
extern double *min_local_pval;     // npermu + 1 entries
extern int32_t *tmp_ptr;           // npermu + 1 column indices, highest score first

// The permutation state without the pattern tree: created by
// alloc_permu before alloc_tree, released by finalize_permu before
// free_tree.
void alloc_permu_state();
void free_permu_state();

// The ring row of marker m.
int32_t *score_row(int32_t m);

// Local P values of marker i from its complete ring row: stores the
// observed one in obs_local_pval[i], lowers the running minima and leaves
// the sorted order for get_permu_score.
void compute_local_pvalues(int32_t i);

// Share of the permutations whose smallest local P value is at most the
// observed one (1.0 without permutations).
long double overall_pvalue();

int qcmp_score(const void *a, const void *b);
