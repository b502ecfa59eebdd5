#include "stats/permu.h"

#include <cstdlib>

int32_t *obs_score = nullptr;
double *obs_local_pval = nullptr;

int32_t *permu_score = nullptr;
int32_t **score_ptr = nullptr;
unsigned char *permu_status = nullptr;
double *min_local_pval = nullptr;
int32_t *tmp_ptr = nullptr;

namespace {

// Columns per ring row: one per permutation and the observed one last.
size_t ncolumns() { return static_cast<size_t>(npermu) + 1; }

// Aims score_ptr at column c of the rows of markers i .. i + max_length - 1.
void aim_score_ptr(int32_t i, size_t c) {
  for (int32_t k = 0; k < max_length; ++k) score_ptr[k] = score_row(i + k) + c;
}

// Relabels the genotypes at random, keeping naff of them affected.
void draw_permuted_status() {
  long a = naff;
  long b = nctr;
  for (int32_t g = 0; g < ngenos; ++g) {
    const long double u = rnd_unif();
    if (u * static_cast<long double>(a + b) < static_cast<long double>(a)) {
      permu_status[g] = 1;
      --a;
    } else {
      permu_status[g] = 0;
      --b;
    }
  }
}

void score_permutations(int32_t i) {
  if (npermu != 0 && mfile != 0)
    fprintf(fm, "at marker %ld/%ld, processing permutations...%c", static_cast<long>(i) + 1,
            static_cast<long>(nmarkers), message_end());
  for (int32_t p = 0; p < npermu; ++p) {
    draw_permuted_status();
    aim_score_ptr(i, static_cast<size_t>(p));
    calculate_scores(permu_status, score_ptr);
    const int32_t done = p + 1;
    if (mfile != 0 && (done % 1000 == 0 || done == npermu))
      fprintf(fm, "at marker %ld/%ld, %ld/%ld permutations completed%c", static_cast<long>(i) + 1,
              static_cast<long>(nmarkers), static_cast<long>(done), static_cast<long>(npermu), message_end());
  }
  if (mfile == 1 && npermu != 0) fprintf(fm, "%60s\r", "");
}

}  // namespace

int32_t *score_row(int32_t m) { return permu_score + static_cast<size_t>(m % max_length) * ncolumns(); }

void alloc_permu_state() {
  const size_t columns = ncolumns();
  const size_t markers = static_cast<size_t>(nmarkers);
  obs_score = static_cast<int32_t *>(malloc_c(array_bytes(markers, sizeof(int32_t))));
  obs_local_pval = static_cast<double *>(calloc_c(array_bytes(markers, sizeof(double))));
  permu_score = static_cast<int32_t *>(
      calloc_c(array_bytes(array_bytes(static_cast<size_t>(max_length), columns), sizeof(int32_t))));
  min_local_pval = static_cast<double *>(malloc_c(array_bytes(columns, sizeof(double))));
  for (size_t c = 0; c < columns; ++c) min_local_pval[c] = 1.0;
  permu_status = static_cast<unsigned char *>(malloc_c(array_bytes(static_cast<size_t>(ngenos), 1)));
  score_ptr = static_cast<int32_t **>(malloc_c(array_bytes(static_cast<size_t>(max_length), sizeof(int32_t *))));
  tmp_ptr = static_cast<int32_t *>(malloc_c(array_bytes(columns, sizeof(int32_t))));
}

void free_permu_state() {
  free_c(obs_score);
  free_c(obs_local_pval);
  free_c(permu_score);
  free_c(min_local_pval);
  free_c(score_ptr);
  free_c(tmp_ptr);
  free_c(permu_status);
  obs_score = nullptr;
  obs_local_pval = nullptr;
  permu_score = nullptr;
  min_local_pval = nullptr;
  score_ptr = nullptr;
  tmp_ptr = nullptr;
  permu_status = nullptr;
}

void alloc_permu() {
  alloc_permu_state();
  alloc_tree();
}

int qcmp_score(const void *a, const void *b) {
  const int32_t sa = score_ptr[0][*static_cast<const int32_t *>(a)];
  const int32_t sb = score_ptr[0][*static_cast<const int32_t *>(b)];
  if (sa > sb) return -1;
  if (sa < sb) return 1;
  return 0;
}

void compute_local_pvalues(int32_t i) {
  const size_t columns = ncolumns();
  for (size_t c = 0; c < columns; ++c) tmp_ptr[c] = static_cast<int32_t>(c);
  score_ptr[0] = score_row(i);
  qsort(tmp_ptr, columns, sizeof(int32_t), qcmp_score);
  const int32_t *row = score_ptr[0];
  size_t s = 0;
  while (s < columns) {
    size_t e = s;
    while (e + 1 < columns && row[tmp_ptr[e + 1]] == row[tmp_ptr[s]]) ++e;
    const long double pval = static_cast<long double>(e) / npermu;
    for (size_t k = s; k <= e; ++k) {
      const int32_t c = tmp_ptr[k];
      if (c == npermu) obs_local_pval[i] = static_cast<double>(pval);
      if (pval < min_local_pval[c]) min_local_pval[c] = static_cast<double>(pval);
    }
    s = e + 1;
  }
}

void calculate_local_pvalues(int32_t i) {
  build_tree(i);
  aim_score_ptr(i, static_cast<size_t>(npermu));
  calculate_scores(status, score_ptr);
  obs_score[i] = score_row(i)[npermu];
  srand(rndseed);
  score_permutations(i);
  free_patterns();
  if (npermu != 0) compute_local_pvalues(i);
}

int32_t get_permu_score(int32_t j) { return score_ptr[0][tmp_ptr[j]]; }

long double overall_pvalue() {
  if (npermu == 0) return 1.0L;
  long count = 0;
  for (int32_t p = 0; p < npermu; ++p)
    if (min_local_pval[p] <= min_local_pval[npermu]) ++count;
  return static_cast<long double>(count) / npermu;
}

long double finalize_permu() {
  const long double overall = overall_pvalue();
  free_permu_state();
  free_tree();
  return overall;
}

long double rnd_unif() {
  // 2^-31 exactly: the double nearest to this decimal.
  constexpr long double scale = 4.656612873077393e-10;
  const long double r1 = rand();
  const long double r2 = rand();
  const long double r3 = rand();
  return ((r1 * scale + r2) * scale + r3) * scale;
}
