#include "run/scoring.h"

#include <charconv>

namespace {

void append_decimal(AccountedString &text, long value) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

Scoring::Scoring(const Settings &settings, const Dataset &data, PatternList *list, FILE *messages, char message_end,
                 Threads &threads)
    : settings_(settings),
      data_(data),
      list_(list),
      messages_(messages),
      message_end_(message_end),
      npermu_(settings.permutation.npermu),
      max_length_(settings.mining.max_length),
      scores_(static_cast<size_t>(data.nmarkers)),
      local_p_(static_cast<size_t>(data.nmarkers), 0.0),
      local_counts_(static_cast<size_t>(data.nmarkers), 0),
      ring_(array_bytes(static_cast<size_t>(max_length_), columns()), 0),
      minima_(columns(), npermu_),
      sorted_(columns()) {
  const MarkerRange scored = data.ranges.scored;
  draw_status_table(table_, data.status(), data.ngenos, data.naff, npermu_, settings.permutation.rndseed, threads,
                    worker_count(settings, threads, npermu_));
  pipeline_.emplace(list != nullptr ? MarkerJob::score_and_search : MarkerJob::score, settings, data, &table_,
                    threads, worker_count(settings, threads, scored.size()), scored, data.ranges.reported);
}

Scoring::~Scoring() {
  // No worker outlives the table it reads.
  pipeline_.reset();
  free_status_table(table_);
}

// Adds a tree's per-position counts of every column to the rows of markers
// i .. i + max_length - 1; the last row is overwritten, which starts it
// afresh for its marker.
void Scoring::add_to_ring(int32_t i, const int32_t *counts) {
  const size_t length = static_cast<size_t>(max_length_);
  const size_t ncolumns = columns();
  for (size_t k = 0; k < length; ++k) {
    int32_t *const r = row(i + static_cast<int32_t>(k));
    if (k + 1 < length)
      for (size_t c = 0; c < ncolumns; ++c) r[c] += counts[c * length + k];
    else
      for (size_t c = 0; c < ncolumns; ++c) r[c] = counts[c * length + k];
  }
}

// Local P values of marker i from its complete ring row: the observed one,
// the running minima lowered and the sorted order kept.
void Scoring::rank_from_ring(int32_t i) {
  RankScratch scratch;
  const size_t m = static_cast<size_t>(i);
  local_counts_[m] = rank_row(row(i), npermu_, minima_.data(), sorted_.data(), scratch);
  local_p_[m] = local_pvalue(local_counts_[m], npermu_);
  current_sorted_ = sorted_.data();
  current_null_row_ = nullptr;
}

// A marker's lines differ in their counts only; they are made in one text
// and written a block at a time.
void Scoring::print_progress(int32_t i) const {
  if (npermu_ == 0 || messages_ == nullptr) return;
  constexpr size_t BLOCK = 1 << 16;
  AccountedString at("at marker ");
  append_decimal(at, static_cast<long>(i) + 1);
  at += '/';
  append_decimal(at, static_cast<long>(data_.nmarkers));
  AccountedString text = at;
  text += ", processing permutations...";
  text += message_end_;
  const auto completed = [&](int32_t done) {
    text += at;
    text += ", ";
    append_decimal(text, static_cast<long>(done));
    text += '/';
    append_decimal(text, static_cast<long>(npermu_));
    text += " permutations completed";
    text += message_end_;
    if (text.size() < BLOCK) return;
    fwrite(text.data(), 1, text.size(), messages_);
    text.clear();
  };
  for (int32_t done = 1000; done <= npermu_; done += 1000) completed(done);
  if (npermu_ % 1000 != 0) completed(npermu_);
  if (message_end_ == '\r') text.append(60, ' ') += '\r';
  fwrite(text.data(), 1, text.size(), messages_);
}

void Scoring::take(int32_t i, OfferRecords *taken) {
  MarkerOutcome &result = pipeline_->take(i);
  const size_t m = static_cast<size_t>(i);
  if (result.ranking.ranked) {
    // A single-marker tree's counts are its marker's whole row, ranked by
    // its worker.
    scores_[m] = result.counts[static_cast<size_t>(npermu_)];
  } else {
    add_to_ring(i, result.counts.data());
    scores_[m] = row(i)[npermu_];
  }
  print_progress(i);
  if (i + 1 == data_.ranges.scored.end) pipeline_->fold_minima(minima_.data());
  // A tree that starts before the reported markers only adds to their
  // scores; it is searched, and its own marker's P values are taken, by
  // the run that reports that marker.
  if (!data_.ranges.reported.contains(i)) return;
  if (list_ != nullptr) result.offers.replay(*list_, taken);
  if (npermu_ == 0) return;
  if (result.ranking.ranked) {
    local_counts_[m] = result.ranking.observed_count;
    local_p_[m] = local_pvalue(local_counts_[m], npermu_);
    current_sorted_ = result.ranking.sorted.data();
    current_null_row_ = settings_.output.nfile.on() ? &result.ranking.null_row : nullptr;
  } else {
    rank_from_ring(i);
  }
}
