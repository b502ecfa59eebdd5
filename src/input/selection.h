// What a run keeps of its input, alike in every format: the individuals
// that --keep and --remove keep and that have a case/control status, and
// the markers that --extract, --exclude and --chr keep, without those on
// the sex chromosomes and MT unless --allow-sex-chr (or --chr) includes
// them. A reader hands over each sample and marker as it reads them and
// reads only what is kept. What is left out is said on standard error,
// whatever the message channel (as the reader's line of the fields is);
// a choice that leaves no marker, or no case or no control, stops the
// run.
#pragma once

#include <cstdint>
#include <span>

#include "config/chromosomes.h"
#include "config/settings.h"
#include "input/dataset.h"
#include "input/fileset.h"

// A sample as its input names it: a fileset's family and individual
// identifier, or the one name of a VCF sample or of a data file's row
// (family nullptr).
struct SampleName {
  const char *family;
  const char *individual;
};

// The samples listed in a --keep or --remove file: per line "FID IID"
// (further fields ignored) or "IID" alone.
class SampleList {
 public:
  void read(const char *option, const char *name, Dataset &data);
  bool given() const { return file_ != nullptr; }
  const char *file() const { return file_; }
  // A fileset's individual is named by a line "FID IID" with both its
  // identifiers, or by a line of its individual identifier alone; a
  // sample of one name by a line of that name, or by a line "FID IID"
  // whose FID_IID or IID is that name.
  bool names(const SampleName &sample) const;

 private:
  const char *file_ = nullptr;
  SampleIds pairs_;        // "FID IID"
  SampleIds individuals_;  // the lines of one field
  SampleIds one_names_;    // the lines of one field, and FID_IID and IID of the others
};

// Why a sample or a marker is left out, or that it is kept.
enum class Verdict : uint8_t {
  kept,
  not_kept,         // not in --keep
  removed,          // in --remove
  without_status,   // no case/control status
  not_extracted,    // not in --extract
  excluded,         // in --exclude
  other_chromosome, // not on a chromosome of --chr
  negative_position,// at a negative position (left out as PLINK leaves it out)
  on_x,             // on a sex chromosome or MT (left out without --allow-sex-chr)
  on_y,
  on_xy,
  on_mt,
};

// The selection of a run: its lists read, its chromosome list parsed.
class Selection {
 public:
  // Reads the files the settings name (inputs of the data set).
  Selection(const Settings &settings, Dataset &data);

  const Settings &settings() const { return settings_; }
  bool chooses_samples() const { return keep_.given() || remove_.given(); }
  Verdict judge_sample(const SampleName &sample) const;
  // Whether the markers are chosen by name (--extract, --exclude) or by
  // chromosome (--chr).
  bool chooses_by_name() const { return extract_file_ != nullptr || exclude_file_ != nullptr; }
  bool chooses_by_chromosome() const { return settings_.input.chromosomes != nullptr; }
  // A marker's verdict (its chromosome nullptr in a format without
  // chromosomes).
  Verdict judge_marker(const char *name, const char *chromosome) const;
  const SampleList &keep() const { return keep_; }
  const SampleList &remove() const { return remove_; }
  const char *extract_file() const { return extract_file_; }
  const char *exclude_file() const { return exclude_file_; }

 private:
  void read_markers(const char *option, const char *name, SampleIds &names, Dataset &data);

  const Settings &settings_;
  SampleList keep_;
  SampleList remove_;
  const char *extract_file_ = nullptr;
  const char *exclude_file_ = nullptr;
  SampleIds extract_;
  SampleIds exclude_;
  ChromosomeList chromosomes_;
};

// ---------------------------------------------------------------------------
// Samples

// The count of the samples left out for each reason.
struct SampleCounts {
  int64_t not_kept = 0;
  int64_t removed = 0;
  int64_t without_status = 0;
  void add(Verdict v);
};

// Takes, in order, the samples that the selection keeps and that have a
// case/control status into `kept` (their numbers in the input) and
// data.ngenos; says what was left out (the statuses came from
// `status_file`); stops when no case or no control is left.
void choose_samples(const Selection &selection, std::span<const SampleName> names,
                    const AccountedVector<Phenotype> &phenotypes, const char *status_file,
                    AccountedVector<int32_t> &kept, Dataset &data);
// The lines about the samples left out, for a reader that knows the
// statuses only later (a data file).
void report_samples(const Selection &selection, const SampleCounts &counts, const char *status_file);
// Stops the run when the kept samples hold no case or no control.
void require_cases_and_controls(const Selection &selection, const SampleCounts &counts, int64_t cases,
                                int64_t controls, const char *status_file);

// ---------------------------------------------------------------------------
// Markers

// The markers of an input in its order, as the reader's first pass hands
// them over, and the numbers of those kept in the data set.
class MarkerChoice {
 public:
  explicit MarkerChoice(const Selection &selection) : selection_(selection) {}

  // The next marker of the input: its name (nullptr without names) and its
  // chromosome (nullptr in a format without chromosomes), named in messages
  // as a marker of `file`; one at a negative position is left out.
  void add(const char *name, const char *chromosome, const char *file, bool negative_position = false);
  // Keeps, of the `count` markers of the input from number `first` on (the
  // range of the field settings), those the selection keeps; says what was
  // left out and stops when nothing is left. Returns the number kept.
  int32_t finish(int32_t first, int32_t count);

  // The number in the data set of input marker k, or -1.
  int32_t number(int32_t k) const;
  // The input number of data set marker m.
  int32_t input_marker(int32_t m) const { return inputs_.empty() ? first_ + m : inputs_[static_cast<size_t>(m)]; }
  // Whether the data set markers first to end - 1 are consecutive markers
  // of the input.
  bool consecutive(int32_t first, int32_t end) const;

 private:
  const Selection &selection_;
  int32_t added_ = 0;
  // The verdict of every marker added, taken from the first one left out.
  bool leaves_out_ = false;
  AccountedVector<Verdict> verdicts_;
  const char *positions_file_ = nullptr;  // the file of the markers at a negative position
  int32_t first_ = 0;
  int32_t count_ = 0;
  // With markers left out: each kept marker's input number, and each
  // input marker's number in the data set (-1: left out).
  AccountedVector<int32_t> inputs_;
  AccountedVector<int32_t> numbers_;
};
