// Parts of a split run: the part file that a shard writes (-O, --part)
// and reading it back for fenrog merge. The format is described in
// doc/parts.md: plain text, one record a line (a word, then its values,
// separated by single blanks), exact integers, the chi-squared values of
// the pattern offers in as many digits as the extended precision needs,
// and an end line with the fingerprint of everything before it.
#pragma once

#include <cstdio>
#include <span>

#include "base/fingerprint.h"
#include "base/memory.h"
#include "config/options.h"
#include "config/settings.h"
#include "input/dataset.h"
#include "mining/patterns.h"
#include "run/scoring.h"

constexpr const char *PART_MAGIC = "fenrog-part";
constexpr int PART_VERSION = 1;

// ---------------------------------------------------------------------------
// Writing (a part run)

// A recorded setting's value as a part records it (and the run log shows
// it).
void append_setting(AccountedString &line, const SettingRow &row, const Settings &settings);

class PartWriter {
 public:
  // profile: the location's profile of every marker (empty without
  // permutations).
  PartWriter(FILE *f, const Settings &settings, const Dataset &data, const AccountedVector<double> &profile)
      : f_(f), settings_(settings), data_(data), profile_(profile) {}

  // The head: the program, the settings, the data set's files and counts,
  // and the markers the part reports. After the data set is read.
  void head();
  // Reported marker i, after its turn in the scoring: first the offers of
  // its tree that the part's list took (`taken`, in walk order), then the
  // marker's own line.
  void marker(int32_t i, const Scoring &scoring, const OfferRecords &taken);
  // The smallest local counts, the pattern totals and the end line.
  void tail(const Scoring &scoring, const PatternList &list);

 private:
  void emit(AccountedString &line);
  void write_offers(const OfferRecords &taken);

  FILE *const f_;
  const Settings &settings_;
  const Dataset &data_;
  const AccountedVector<double> &profile_;
  Fingerprint written_;  // of every line so far
};

// ---------------------------------------------------------------------------
// Reading (fenrog merge)

struct PartMarker {
  const char *name;        // nullptr without a title line
  const char *chromosome;  // nullptr when the input has none
  int64_t position;        // -1 when the input has none
  int32_t score;
  int32_t local_count;  // 0 without permutations
  // With permutations, from the marker's "standardized" line.
  double standardized;
  double local_tail_p;
  double profile;
};

// A pattern offer, with the texts of its alleles (nullptr for a wildcard
// position) from first_allele on in the part's allele_texts.
struct PartOffer {
  ListedPattern record;  // its alleles pointer unused
  long double chi2;
  uint32_t first_allele;
};

struct Part {
  const char *file = nullptr;
  // The head lines that must be equal in every part of one run, as read.
  AccountedVector<AccountedString> identity;
  int32_t first = 0;  // the reported markers, 0-based, end exclusive
  int32_t end = 0;
  int32_t nmarkers = 0;
  int32_t ngenos = 0, naff = 0, nctr = 0;
  AccountedVector<PartMarker> markers;
  AccountedVector<int32_t> ungenotyped;  // the markers without genotypes, 0-based, ascending
  AccountedVector<PartOffer> offers;
  AccountedVector<const char *> allele_texts;
  AccountedVector<int32_t> minima;  // npermu + 1 smallest local counts
  // The npermu permutations' largest standardized scores over the part's
  // markers; empty in a part of an earlier build, which has neither them
  // nor the markers' standardized lines.
  AccountedVector<double> maxima;
  int64_t nfrequent = 0;
  int64_t nstrong = 0;
  uint64_t fingerprint = 0;  // of its content, as its end line gives it
};

// Takes the sorted scores of a part's markers, marker by marker.
class PartScores {
 public:
  virtual ~PartScores() = default;
  // sorted: the npermu + 1 scores of marker i, highest first.
  virtual void marker(int32_t i, const int32_t *sorted) = 0;
};

// Reads a whole part file, all but the markers' sorted scores, which are
// the bulk of a part; a file that is no part, of another format version,
// incomplete, damaged or malformed stops the run with a message. The
// settings of the part are not applied.
void read_part(const char *file, Part &part);
// Reads the part again for its markers' sorted scores (after
// apply_part_settings), handing them to `sink` in marker order; a part
// that changed since read_part stops the run.
void read_part_scores(const Part &part, PartScores &sink);
// Makes the settings recorded in the part the run's settings (the same
// in every part of one run, which the identity lines show).
void apply_part_settings(const Part &part, Settings &settings);
// The name a head line of the identity gives the difference it shows
// ("setting npermu", "input data.txt").
AccountedString identity_key(const AccountedString &line);
