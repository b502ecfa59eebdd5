#include "run/summary.h"

#include "report/tables.h"

namespace {

// "marker 75 (rs123, chromosome 10, position 1234567)": what the input
// tells of marker m.
void put_marker(FILE *f, const ReportContext &r, int32_t m) {
  fprintf(f, "marker %ld", static_cast<long>(m) + 1);
  const char *name = marker_name(r, m);
  const char *chromosome = r.data.chromosome(m);
  const int64_t position = r.data.position(m);
  if (name == nullptr && chromosome == nullptr) return;
  fputs(" (", f);
  if (name != nullptr) fputs(name, f);
  if (chromosome != nullptr) {
    fprintf(f, "%schromosome %s", name != nullptr ? ", " : "", chromosome);
    if (position >= 0) fprintf(f, ", position %lld", static_cast<long long>(position));
  }
  fputc(')', f);
}

}  // namespace

void log_corrected_p(FILE *log, const ReportContext &r, std::span<const MarkerResult> results) {
  if (log == nullptr || results.empty()) return;
  // The marker with the largest standardized score (the first of equals)
  // has the smallest corrected P value.
  const MarkerResult *best = &results.front();
  for (const MarkerResult &m : results)
    if (m.standardized > best->standardized) best = &m;
  char p[REAL_TEXT_SIZE];
  char z[REAL_TEXT_SIZE];
  fprintf(log, "Corrected P value of the run (max-T over %ld markers and %ld permutations): %s at ",
          static_cast<long>(results.size()), static_cast<long>(r.settings.permutation.npermu),
          real_text(best->corrected_p, p));
  put_marker(log, r, best->marker);
  fprintf(log, ", standardized score %s\n", real_text(best->standardized, z));
}
