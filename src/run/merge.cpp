#include "run/merge.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "base/error.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "base/memory.h"
#include "config/cline.h"
#include "input/dataset.h"
#include "mining/tree.h"
#include "run/phases.h"
#include "run/outputs.h"
#include "run/part.h"
#include "run/run_log.h"
#include "config/out_prefix.h"
#include "stats/ranking.h"
#include <ctime>

namespace {

[[noreturn]] void refuse(const std::string &message) {
  set_context(Context::none, nullptr);
  error_msg(message.c_str());
}

std::string shown(const Part &p) { return printable(p.file); }

// "markers 5-9", "marker 5" (1-based, last inclusive).
std::string marker_span(int32_t first, int32_t end) {
  if (end - first == 1) return "marker " + std::to_string(first + 1);
  return "markers " + std::to_string(first + 1) + "-" + std::to_string(end);
}

// Every part must come from the same program, settings and data as the
// first one.
void check_one_run(const AccountedVector<Part> &parts) {
  const Part &first = parts.front();
  for (const Part &p : parts) {
    const size_t n = std::max(first.identity.size(), p.identity.size());
    for (size_t k = 0; k < n; ++k) {
      const bool in_first = k < first.identity.size();
      const bool in_p = k < p.identity.size();
      if (in_first && in_p && first.identity[k] == p.identity[k]) continue;
      // A setting that only one of them records is the difference.
      const bool setting_in_p = in_p && p.identity[k].compare(0, 8, "setting ") == 0;
      const bool setting_in_first = in_first && first.identity[k].compare(0, 8, "setting ") == 0;
      const bool from_p = !in_first || (setting_in_p && !setting_in_first);
      const AccountedString key = identity_key(from_p ? p.identity[k] : first.identity[k]);
      refuse("Part files " + shown(first) + " and " + shown(p) + " are not of one run: their " +
             std::string(key.data(), key.size()) + " differs");
    }
  }
}

// The parts, ordered by their markers, must follow each other from the
// first marker to the last without a gap or an overlap.
void check_cover(AccountedVector<const Part *> &order) {
  std::stable_sort(order.begin(), order.end(), [](const Part *a, const Part *b) { return a->first < b->first; });
  const int32_t total = order.front()->nmarkers;
  int32_t covered = 0;  // markers below this one are in a part
  const Part *previous = nullptr;
  for (const Part *p : order) {
    if (previous != nullptr && p->first == previous->first && p->end == previous->end)
      refuse("Part files " + shown(*previous) + " and " + shown(*p) + " are the same part: both cover " +
             marker_span(p->first, p->end));
    if (p->first < covered)
      refuse("Part files " + shown(*previous) + " and " + shown(*p) + " overlap: " +
             marker_span(p->first, std::min(covered, p->end)) + " are in both");
    if (p->first > covered)
      refuse("No part covers " + marker_span(covered, p->first) + " of " + std::to_string(total) +
             ": a part file is missing");
    covered = p->end;
    previous = p;
  }
  if (covered < total)
    refuse("No part covers " + marker_span(covered, total) + " of " + std::to_string(total) +
           ": a part file is missing");
}

// Data with a title line name their fields and every marker, which the
// reports print: a part of such data without a name is refused.
void check_names(const Settings &s, const AccountedVector<const Part *> &order) {
  const InputSettings &in = s.input;
  if (!in.title_line) return;
  const Part &first = *order.front();
  for (const char *label : {in.status_label, in.first_marker_label, in.last_marker_label})
    if (label == nullptr)
      refuse("Part file " + shown(first) + " has no label of the status or marker fields, but its data have a title "
             "line");
  for (const Part *p : order)
    for (size_t k = 0; k < p->markers.size(); ++k)
      if (p->markers[k].name == nullptr)
        refuse("Part file " + shown(*p) + " has no name for marker " + std::to_string(p->first + k + 1) +
               ", but its data have a title line");
}

// The data set as far as the reports show it: the counts, the marker
// names and places, and codes for the allele texts of the offers.
void install_markers(const Settings &settings, const AccountedVector<const Part *> &order, Dataset &data) {
  const Part &first = *order.front();
  data.ngenos = first.ngenos;
  data.naff = first.naff;
  data.nctr = first.nctr;
  const bool with_places = first.markers.front().chromosome != nullptr;
  data.allocate_markers(settings, first.nmarkers, with_places);
  for (const Part *p : order)
    for (size_t k = 0; k < p->markers.size(); ++k) {
      const PartMarker &m = p->markers[k];
      const int32_t i = p->first + static_cast<int32_t>(k);
      if (m.name != nullptr) data.set_marker_name(i, m.name);
      if (with_places) data.set_marker_place(i, m.chromosome != nullptr ? m.chromosome : "", m.position);
    }
  for (const Part *p : order)
    for (const int32_t i : p->ungenotyped) data.set_ungenotyped(i);
}

// The code at marker m that prints as `text`.
allele_t allele_code(Dataset &data, const Part &p, int32_t m, const char *text, bool with_places) {
  if (text == nullptr) return ALLELE_WILDCARD;
  const allele_t code = with_places ? data.allele_code(m, text) : asc_to_allele(text);
  if (code == ALLELE_INVALID || code == ALLELE_MISSING || strcmp(data.allele_text(m, code), text) != 0)
    refuse("Part file " + shown(p) + " holds an allele text that does not read back: " + printable(text));
  return code;
}

// The pattern list as the whole run's walk leaves it: every part's offers
// in marker order, then the totals.
void replay_offers(const AccountedVector<const Part *> &order, Dataset &data, PatternList &list) {
  const bool with_places = data.chromosome(0) != nullptr;
  AccountedVector<allele_t> codes;
  for (const Part *p : order) {
    for (const PartOffer &offer : p->offers) {
      const ListedPattern &record = offer.record;
      codes.clear();
      for (int32_t q = 0; q < record.length; ++q)
        codes.push_back(allele_code(data, *p, record.start + q, p->allele_texts[offer.first_allele + static_cast<size_t>(q)],
                                    with_places));
      list.offer(record, codes.data(), offer.chi2);
    }
    list.count(p->nstrong - static_cast<int64_t>(p->offers.size()), p->nfrequent);
  }
}

// The rows of a part's markers: the results of the first reading, the
// sorted scores of the second.
class PartRows : public PartScores {
 public:
  PartRows(const Part &part, ScoringReports &reports, int32_t npermu)
      : part_(part), reports_(reports), npermu_(npermu) {}
  void marker(int32_t i, const int32_t *sorted) override {
    const PartMarker &m = part_.markers[static_cast<size_t>(i - part_.first)];
    MarkerResult result{i, m.score, npermu_ > 0 ? local_pvalue(m.local_count, npermu_) : 0.0};
    result.standardized = m.standardized;
    result.local_tail_p = m.local_tail_p;
    result.profile = m.profile;
    reports_.add(result, sorted, nullptr);
  }

 private:
  const Part &part_;
  ScoringReports &reports_;
  const int32_t npermu_;
};

void write_scoring_reports(const ReportContext &r, Outputs &outputs, const AccountedVector<const Part *> &order) {
  const int32_t npermu = r.settings.permutation.npermu;
  ScoringReports reports(r, outputs);
  AccountedVector<int32_t> minima(static_cast<size_t>(npermu) + 1, npermu);
  // The permutations' maxima are the largest of the parts' maxima; known
  // when every part has them.
  AccountedVector<double> maxima(static_cast<size_t>(npermu), -std::numeric_limits<double>::infinity());
  bool with_maxima = npermu > 0;
  for (const Part *p : order) {
    PartRows rows(*p, reports, npermu);
    // Only the null-distribution report needs the sorted scores.
    if (r.settings.output.nfile.on())
      read_part_scores(*p, rows);
    else
      for (int32_t i = p->first; i < p->end; ++i) rows.marker(i, nullptr);
    for (size_t c = 0; c < minima.size(); ++c) minima[c] = std::min(minima[c], p->minima[c]);
    with_maxima = with_maxima && p->maxima.size() == maxima.size();
    if (with_maxima)
      for (size_t j = 0; j < maxima.size(); ++j) maxima[j] = std::max(maxima[j], p->maxima[j]);
  }
  reports.finish(overall_pvalue(minima.data(), npermu), with_maxima ? &maxima : nullptr, with_maxima);
}

void merge_parts(Settings &s, Outputs &outputs, const AccountedVector<const char *> &names, time_t start,
                 RunLog &log) {
  set_context(Context::none, nullptr);
  if (names.empty()) error_msg("fenrog merge: no part files given");
  if (FILE *m = outputs.messages()) fputs("Reading parts\n", m);
  AccountedVector<Part> parts(names.size());
  for (size_t k = 0; k < names.size(); ++k) read_part(names[k], parts[k]);
  check_one_run(parts);
  AccountedVector<const Part *> order;
  for (const Part &p : parts) order.push_back(&p);
  check_cover(order);
  apply_part_settings(parts.front(), s);
  check_settings(s);
  check_names(s, order);
  outputs.check(ReadFiles());
  for (const Part &p : parts)
    outputs.check_against(identify_name(p.file), "Output file %s is a part file of this merge");
  outputs.open();
  log.start(outputs.log(), s);
  log.parts_read(names);

  Dataset data;
  install_markers(s, order, data);
  Threads threads(outputs.messages());
  const Phase phase{{s, data, start}, outputs, threads};
  const bool scoring = scoring_phase(s);
  if (FILE *m = outputs.messages(); m != nullptr && scoring) fputs("Writing scores and P values\n", m);
  print_scoring_headings(phase.report, outputs);
  if (scoring) write_scoring_reports(phase.report, outputs, order);
  finish_scoring_channels(outputs);
  if (pattern_phase(s)) {
    PatternList list(s.output.pattern_list_size, s.mining.max_length);
    replay_offers(order, data, list);
    list_patterns(phase, &list);
  }
  outputs.finish(Channel::pattern_table);
}

}  // namespace

void run_merge(int argc, char **argv) {
  const time_t start = time(nullptr);
  Settings s;
  {
    AccountedVector<const char *> names;
    Outputs outputs(s);
    RunLog log(argc, argv, "fenrog");
    try {
      parse_merge_command_line(s, argc, argv, names);
      apply_out_prefix(s);
      // The parts are released before the end of the run checks the memory.
      merge_parts(s, outputs, names, start, log);
      finish_run(outputs);
      log.end(nullptr);
      outputs.finish(Channel::log);
    } catch (...) {
      keep_log(outputs, log, ReadFiles(), s);
    }
  }
  check_memory_returned();
}
