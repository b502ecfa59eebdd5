/*
 * Writes the tab-separated marker and pattern tables to an open stream. The marker table comes out
 * in separate calls, its heading first and then one row per marker, while the pattern table is
 * written whole from a finished list. Both pass optional texts and doubles through the same small
 * helpers, so an absent text becomes NA. Marker indices count from 0 inside and from 1 in the
 * output.
 */
#include "report/tables.h"

#include <charconv>


namespace {

void put_text_or_na(FILE *f, const char *text) { fputs(text != nullptr ? text : "NA", f); }

void put_real(FILE *f, double value) {
  char buf[REAL_TEXT_SIZE];
  fputs(real_text(value, buf), f);
}

// The pattern's alleles joined by "-", the wildcard (a gap or a wildcard
// position) written "*": A-*-G.
void put_compact_pattern(FILE *f, const Dataset &d, const ListedPattern &p) {
  // Alleles are indexed from the pattern's own start, so entry q belongs to marker start + q.
  for (int32_t q = 0; q < p.length; ++q) {
    if (q > 0) fputc('-', f);
    fputs(d.allele_text(p.start + q, p.alleles[q]), f);
  }
}

}  // namespace

const char *marker_name(const ReportContext &r, int32_t m) {
  return r.settings.input.title_line ? r.data.name(m) : nullptr;
}

const char *real_text(double value, char *buf) {
  // One byte is held back for the terminating zero, which to_chars does not write.
  const std::to_chars_result r = std::to_chars(buf, buf + REAL_TEXT_SIZE - 1, value);
  *r.ptr = '\0';
  return buf;
}

void print_results_table_heading(FILE *f) {
  fputs("number\tname\tchromosome\tposition\tscore\tlocal_p\tlocal_p_bound\tbeat_all\tstandardized_score\t"
        "local_p_tail\tcorrected_p\n",
        f);
}

void print_results_table_row(FILE *f, const ReportContext &report, const MarkerResult &r, bool with_standardized) {
  const int32_t permutations = report.settings.permutation.npermu;
  fprintf(f, "%ld\t", static_cast<long>(r.marker) + 1);
  put_text_or_na(f, marker_name(report, r.marker));
  fputc('\t', f);
  put_text_or_na(f, report.data.chromosome(r.marker));
  const int64_t position = report.data.position(r.marker);
  // Position 0 is printed as a number; a negative one means unknown.
  if (position >= 0)
    fprintf(f, "\t%lld", static_cast<long long>(position));
  else
    fputs("\tNA", f);
  // A marker without genotypes says nothing: its score and P values are
  // not known.
  if (report.data.ungenotyped(r.marker)) {
    // Seven NAs fill score to corrected_p, keeping the row at the heading's eleven columns.
    fputs("\tNA\tNA\tNA\tNA\tNA\tNA\tNA\n", f);
    return;
  }
  fprintf(f, "\t%ld\t", static_cast<long>(r.score));
  if (permutations > 0) {
    put_real(f, r.local_p);
    fputc('\t', f);
    // The bound is one permutation's share: 0.001 with 1000 permutations.
    put_real(f, 1.0 / permutations);
    fputs(beats_all_permutations(r, permutations) ? "\tTRUE" : "\tFALSE", f);
  } else {
    fputs("NA\tNA\tNA", f);
  }
  // Without permutations the flag has no effect. Either branch ends the line.
  if (permutations > 0 && with_standardized) {
    for (const double v : {r.standardized, r.local_tail_p, r.corrected_p}) {
      fputc('\t', f);
      put_real(f, v);
    }
    fputc('\n', f);
  } else {
    fputs("\tNA\tNA\tNA\n", f);
  }
}

void print_pattern_table(FILE *f, const ReportContext &r, const PatternList &list) {
  fputs("rank\tfirst\tfirst_name\tlast\tlast_name\tpattern\tchi2\taff_with\tctr_with\taff_without\tctr_without\t"
        "chromosome\n",
        f);
  for (int32_t k = 0; k < list.size(); ++k) {
    const ListedPattern &p = list[k];
    // The last marker is inclusive: start 4 with length 3 gives 6, printed as 5 and 7.
    const int32_t last = p.start + p.length - 1;
    fprintf(f, "%ld\t%ld\t", static_cast<long>(k) + 1, static_cast<long>(p.start) + 1);
    put_text_or_na(f, marker_name(r, p.start));
    fprintf(f, "\t%ld\t", static_cast<long>(last) + 1);
    put_text_or_na(f, marker_name(r, last));
    fputc('\t', f);
    put_compact_pattern(f, r.data, p);
    fputc('\t', f);
    put_real(f, p.chi2);
    fprintf(f, "\t%ld\t%ld\t%ld\t%ld\t", static_cast<long>(p.aff_with), static_cast<long>(p.ctr_with),
            static_cast<long>(p.aff_without), static_cast<long>(p.ctr_without));
    // A pattern lies on one chromosome.
    put_text_or_na(f, r.data.chromosome(p.start));
    fputc('\n', f);
  }
}
