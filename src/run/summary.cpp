/*
 * Writes the closing result lines of the log from values computed elsewhere. Both public functions
 * do nothing without a stream, and they turn marker indices from 0 into numbers from 1.
 * log_corrected_p picks one marker and lets put_marker describe it, while log_location gives the
 * middle of the peak through put_midpoint, then the interval and the peak's height. Names,
 * chromosomes and positions are left out where the input has none.
 */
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
  // A position alone is not printed: it means nothing without its chromosome.
  if (name == nullptr && chromosome == nullptr) return;
  fputs(" (", f);
  if (name != nullptr) fputs(name, f);
  if (chromosome != nullptr) {
    fprintf(f, "%schromosome %s", name != nullptr ? ", " : "", chromosome);
    // A negative position stands for an unknown one.
    if (position >= 0) fprintf(f, ", position %lld", static_cast<long long>(position));
  }
  fputc(')', f);
}

}  // namespace

void log_corrected_p(FILE *log, const ReportContext &r, std::span<const MarkerResult> results) {
  // The test for emptiness also guards front() below.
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

namespace {

// Half of a + b, as "%lld" or "%lld.5" would write it.
void put_midpoint(FILE *f, int64_t a, int64_t b) {
  // Summed in 64 bits and halved as an integer, so large positions lose no digits. Neither value
  // is negative here: 236 and 237 give 473, written as 236.5.
  const int64_t sum = a + b;
  fprintf(f, "%lld%s", static_cast<long long>(sum / 2), sum % 2 != 0 ? ".5" : "");
}

}  // namespace

void log_location(FILE *log, const ReportContext &r, const std::optional<Location> &location) {
  if (log == nullptr) return;
  if (!location) {
    fputs("Location estimate: none (no strongly associated pattern under the carrier or the recessive rule)\n", log);
    return;
  }
  const Location &l = *location;
  const Dataset &d = r.data;
  fputs("Location estimate: marker ", log);
  // Indices 235 and 236 become markers 236 and 237, hence 236.5; a peak at a single marker gives a
  // whole number.
  put_midpoint(log, l.first_best + 1, l.last_best + 1);
  const char *chromosome = d.chromosome(l.first_best);
  // All four positions or none: the peak's midpoint needs two and the interval the other two, so
  // one unknown position drops both parts.
  const bool positions = d.position(l.first_best) >= 0 && d.position(l.last_best) >= 0 && d.position(l.first) >= 0 &&
                         d.position(l.last) >= 0;
  if (chromosome != nullptr) {
    fprintf(log, " (chromosome %s", chromosome);
    if (positions) {
      fputs(", position ", log);
      put_midpoint(log, d.position(l.first_best), d.position(l.last_best));
    }
    fputc(')', log);
  }
  fprintf(log, ", interval markers %ld-%ld", static_cast<long>(l.first) + 1, static_cast<long>(l.last) + 1);
  if (chromosome != nullptr && positions)
    fprintf(log, " (positions %lld-%lld)", static_cast<long long>(d.position(l.first)),
            static_cast<long long>(d.position(l.last)));
  char peak[REAL_TEXT_SIZE];
  fprintf(log, ", peak chi-squared %s at markers %ld-%ld\n", real_text(l.peak, peak), static_cast<long>(l.first_best) + 1,
          static_cast<long>(l.last_best) + 1);
}
