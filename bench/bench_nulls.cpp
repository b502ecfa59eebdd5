// Times the null-distribution report alone: the report of `markers`
// markers of `permutations` + 1 scores each (the scores highest first, in
// runs of equal scores as a single-marker run gives them), its rows made
// and written through the program's own report writer, to FILE. The same
// scores for the same arguments.
//
// usage: bench_nulls markers permutations FILE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "config/settings.h"
#include "input/dataset.h"
#include "report/context.h"
#include "run/outputs.h"
#include "run/phases.h"
#include "rng.h"

namespace {

// A marker's scores, highest first: 0 to 5, the higher ones reached by a
// few permutations, as the chi-squared counts of a single marker are.
void marker_scores(Rng &rng, std::vector<int32_t> &sorted) {
  const auto n = static_cast<int64_t>(sorted.size());
  int64_t at = 0;
  for (int32_t v = 5; v >= 1 && at < n; --v) {
    const int64_t share = n * (v == 1 ? 350 : v == 2 ? 40 : v == 3 ? 8 : 1) / 1000;
    const int64_t count = std::min(n - at, share + static_cast<int64_t>(rng.next() % static_cast<uint64_t>(share + 1)));
    std::fill(sorted.begin() + at, sorted.begin() + at + count, v);
    at += count;
  }
  std::fill(sorted.begin() + at, sorted.end(), 0);
}

}  // namespace

int main(int argc, char **argv) {
  const long markers = argc == 4 ? strtol(argv[1], nullptr, 10) : 0;
  const long permutations = argc == 4 ? strtol(argv[2], nullptr, 10) : 0;
  if (markers <= 0 || permutations <= 0 || markers > 1000000 || permutations > 1000000) {
    fputs("usage: bench_nulls markers permutations FILE\n", stderr);
    return 2;
  }
  Settings s;
  s.permutation.npermu = static_cast<int32_t>(permutations);
  s.output.rfile = {};
  s.output.lfile = {};
  s.output.nfile = {Destination::file, argv[3]};
  // The header's settings, as a single-marker run on a fileset has them.
  const std::string last = "snp" + std::to_string(markers);
  s.input.df_name = "bench.bed";
  s.input.status_label = "status";
  s.input.first_marker_label = "snp1";
  s.input.first_marker = 2;
  s.input.last_marker_label = last.c_str();
  s.input.last_marker = static_cast<int32_t>(markers) + 1;
  s.mining.min_chi2 = 3.84;
  s.mining.max_length = 1;
  try {
    Dataset data;
    data.allocate_markers(s, static_cast<int32_t>(markers), false);
    for (int32_t m = 0; m < data.nmarkers; ++m) data.set_marker_name(m, ("snp" + std::to_string(m + 1)).c_str());
    const ReportContext r{s, data, time(nullptr)};
    // Sixteen kinds of marker, in turn.
    constexpr size_t KINDS = 16;
    std::vector<std::vector<int32_t>> sorted(KINDS, std::vector<int32_t>(static_cast<size_t>(permutations) + 1));
    Rng rng{1};
    for (std::vector<int32_t> &scores : sorted) marker_scores(rng, scores);
    const auto start = std::chrono::steady_clock::now();
    {
      Outputs outputs(s);
      outputs.open();
      print_scoring_headings(r, outputs);
      ScoringReports reports(r, outputs);
      for (int32_t m = 0; m < data.nmarkers; ++m) {
        const std::vector<int32_t> &scores = sorted[static_cast<size_t>(m) % KINDS];
        reports.add({m, scores[0], 0.5}, scores.data(), nullptr);
      }
      reports.finish(1.0L, nullptr, false);
      finish_scoring_channels(outputs);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    printf("wrote the null distributions of %ld markers, %ld permutations, in %.3f s\n", markers, permutations,
           took.count());
  } catch (const RunEnd &end) {
    fputs(end.text().c_str(), stderr);
    return end.status();
  }
  return 0;
}
