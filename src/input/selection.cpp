#include "input/selection.h"

#include <cstring>
#include <iterator>
#include <string>

#include "base/error.h"
#include "base/names.h"
#include "base/scan.h"
#include "input/lines.h"

namespace {

// "1 individual", "3 markers".
std::string counted(int64_t n, const char *thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Opens a list file of option `option` as an input of the data set and
// makes it the context of messages.
void open_list(DataLines &lines, const char *option, const char *name, Dataset &data) {
  const OpenResult opened = lines.open(name);
  if (opened != OpenResult::ok) {
    set_context(Context::none, nullptr);
    const std::string what = std::string(option) + (opened == OpenResult::directory ? " file %s is a directory"
                                                                                     : ": couldn't open file %s");
    error_msg2(what.c_str(), name);
  }
  lines.identify(data);
  set_context(Context::input_file, name);
  line = 0;
}

void add_once(SampleIds &ids, const char *id) {
  if (ids.find(id) < 0) ids.add(id, "");
}

}  // namespace

// ---------------------------------------------------------------------------
// The lists

void SampleList::read(const char *option, const char *name, Dataset &data) {
  file_ = name;
  DataLines lines;
  open_list(lines, option, name, data);
  while (char *text = lines.next()) {
    char *fields[2];
    const int32_t n = split_fields(text, fields, 2);
    if (n == 0) continue;
    if (n == 1) {
      add_once(individuals_, fields[0]);
      add_once(one_names_, fields[0]);
      continue;
    }
    AccountedString pair(fields[0]);
    pair += ' ';
    pair += fields[1];
    add_once(pairs_, pair.c_str());
    pair[strlen(fields[0])] = '_';
    add_once(one_names_, pair.c_str());
    add_once(one_names_, fields[1]);
  }
}

bool SampleList::names(const SampleName &sample) const {
  if (sample.family == nullptr) return one_names_.find(sample.individual) >= 0;
  if (individuals_.find(sample.individual) >= 0) return true;
  AccountedString pair(sample.family);
  pair += ' ';
  pair += sample.individual;
  return pairs_.find(pair.c_str()) >= 0;
}

Selection::Selection(const Settings &settings, Dataset &data) : settings_(settings) {
  const InputSettings &in = settings.input;
  if (in.keep_name != nullptr) keep_.read("--keep", in.keep_name, data);
  if (in.remove_name != nullptr) remove_.read("--remove", in.remove_name, data);
  if (in.extract_name != nullptr) read_markers("--extract", in.extract_name, extract_, data);
  if (in.exclude_name != nullptr) read_markers("--exclude", in.exclude_name, exclude_, data);
  extract_file_ = in.extract_name;
  exclude_file_ = in.exclude_name;
  // The list was checked when the option was read.
  if (in.chromosomes != nullptr && !chromosomes_.parse(in.chromosomes))
    internal_error("Internal error: chromosome list %s\n", in.chromosomes);
}

// Every blank-separated word of a marker list is a marker name.
void Selection::read_markers(const char *option, const char *name, SampleIds &names, Dataset &data) {
  DataLines lines;
  open_list(lines, option, name, data);
  while (char *text = lines.next()) {
    char *cursor = text;
    while (const char *word = extract_field(&cursor)) add_once(names, word);
  }
}

Verdict Selection::judge_sample(const SampleName &sample) const {
  if (keep_.given() && !keep_.names(sample)) return Verdict::not_kept;
  if (remove_.given() && remove_.names(sample)) return Verdict::removed;
  return Verdict::kept;
}

Verdict Selection::judge_marker(const char *name, const char *chromosome) const {
  if (extract_file_ != nullptr && extract_.find(name) < 0) return Verdict::not_extracted;
  if (exclude_file_ != nullptr && exclude_.find(name) >= 0) return Verdict::excluded;
  if (chromosome == nullptr) return Verdict::kept;
  if (chooses_by_chromosome()) return chromosomes_.contains(chromosome) ? Verdict::kept : Verdict::other_chromosome;
  if (settings_.input.allow_sex_chr) return Verdict::kept;
  const int32_t number = chromosome_number(chromosome);
  if (!is_sex_chromosome(number)) return Verdict::kept;
  return static_cast<Verdict>(static_cast<int>(Verdict::on_x) + number - CHROMOSOME_X);
}

// ---------------------------------------------------------------------------
// Samples

void SampleCounts::add(Verdict v) {
  switch (v) {
    case Verdict::not_kept:
      ++not_kept;
      break;
    case Verdict::removed:
      ++removed;
      break;
    case Verdict::without_status:
      ++without_status;
      break;
    default:
      break;
  }
}

namespace {

// The clauses of the samples left out, each "N individuals ... left out".
AccountedVector<AccountedString> left_out_samples(const Selection &selection, const SampleCounts &counts,
                                                  const char *status_file) {
  AccountedVector<AccountedString> clauses;
  const auto clause = [&](int64_t n, const char *why, const char *file) {
    if (n > 0) clauses.emplace_back((counted(n, "individual") + " " + why + printable(file) + " left out").c_str());
  };
  clause(counts.not_kept, "not in --keep ", selection.keep().file());
  clause(counts.removed, "in --remove ", selection.remove().file());
  clause(counts.without_status, "without case/control status in ", status_file);
  return clauses;
}

// How the statuses were read, for the message about a missing class.
std::string status_rule(const InputSettings &in) {
  std::string labels = "\"";
  labels += printable(in.label_a);
  labels += "\" case, \"";
  labels += printable(in.label_c);
  labels += "\" control";
  if (in.data_source == DataSource::text_file) return "status labels (-u): " + labels;
  switch (in.status_coding) {
    case StatusCoding::zero_one:
      return "phenotypes read with --1: 1 case, 0 control, -9 missing";
    case StatusCoding::labels:
      return "statuses read as the labels of -u: " + labels + ", anything else missing";
    case StatusCoding::plink:
      break;
  }
  return "PLINK phenotypes: 2 case, 1 control, 0 and -9 missing; --1 reads 1 as case, 0 as control";
}

}  // namespace

void report_samples(const Selection &selection, const SampleCounts &counts, const char *status_file) {
  const AccountedVector<AccountedString> clauses = left_out_samples(selection, counts, status_file);
  // The individuals without a status are the last clause; they are not
  // left out by choice.
  for (size_t k = 0; k < clauses.size(); ++k) {
    const bool warning = k + 1 == clauses.size() && counts.without_status > 0;
    fprintf(stderr, "%s%s\n", warning ? "Warning: " : "", clauses[k].c_str());
  }
}

void require_cases_and_controls(const Selection &selection, const SampleCounts &counts, int64_t cases,
                                int64_t controls, const char *status_file) {
  if (cases > 0 && controls > 0) return;
  std::string message = cases == 0 && controls == 0 ? "No cases and no controls" : cases == 0 ? "No cases" : "No controls";
  message += " in " + printable(status_file) + ": " + counted(cases, "case") + " and " + counted(controls, "control") +
             " kept";
  for (const AccountedString &c : left_out_samples(selection, counts, status_file)) message += std::string(", ") + c.c_str();
  message += "; a case/control analysis needs both (" + status_rule(selection.settings().input) + ")";
  error_msg(message.c_str());
}

void choose_samples(const Selection &selection, std::span<const SampleName> names,
                    const AccountedVector<Phenotype> &phenotypes, const char *status_file,
                    AccountedVector<int32_t> &kept, Dataset &data) {
  SampleCounts counts;
  int64_t cases = 0;
  for (size_t k = 0; k < phenotypes.size(); ++k) {
    Verdict v = selection.chooses_samples() ? selection.judge_sample(names[k]) : Verdict::kept;
    if (v == Verdict::kept && phenotypes[k] == Phenotype::missing) v = Verdict::without_status;
    counts.add(v);
    if (v != Verdict::kept) continue;
    kept.push_back(static_cast<int32_t>(k));
    cases += phenotypes[k] == Phenotype::affected ? 1 : 0;
  }
  data.ngenos = static_cast<int32_t>(kept.size());
  report_samples(selection, counts, status_file);
  require_cases_and_controls(selection, counts, cases, static_cast<int64_t>(kept.size()) - cases, status_file);
}

// ---------------------------------------------------------------------------
// Markers

void MarkerChoice::add(const char *name, const char *chromosome, const char *file, bool negative_position) {
  if (name == nullptr && selection_.chooses_by_name()) {
    set_context(Context::none, nullptr);
    error_msg2("--extract and --exclude choose markers by name, but %s is read without a title line (-t -), so "
               "its markers have none",
               file);
  }
  if (chromosome == nullptr && selection_.chooses_by_chromosome()) {
    set_context(Context::none, nullptr);
    error_msg2("--chr chooses markers by chromosome, but %s gives none", file);
  }
  if (negative_position) positions_file_ = file;
  const Verdict v = negative_position                           ? Verdict::negative_position
                    : name == nullptr && chromosome == nullptr ? Verdict::kept
                                                               : selection_.judge_marker(name, chromosome);
  if (v != Verdict::kept && !leaves_out_) {
    leaves_out_ = true;
    verdicts_.assign(static_cast<size_t>(added_), Verdict::kept);
  }
  if (leaves_out_) verdicts_.push_back(v);
  ++added_;
}

namespace {

// The markers of the range with each verdict.
struct VerdictCounts {
  int64_t n[static_cast<int>(Verdict::on_mt) + 1] = {};
  int64_t operator[](Verdict v) const { return n[static_cast<int>(v)]; }
};

// Says what was left out of the range of `count` markers, in clauses
// "N markers ..."; none kept is an error.
void report_markers(const InputSettings &in, const VerdictCounts &counts, int32_t count, const char *positions_file) {
  AccountedVector<AccountedString> clauses;
  const auto clause = [&](Verdict v, const char *why, const char *what) {
    if (counts[v] > 0) clauses.emplace_back((counted(counts[v], "marker") + " " + why + printable(what)).c_str());
  };
  clause(Verdict::not_extracted, "not in --extract ", in.extract_name);
  clause(Verdict::excluded, "in --exclude ", in.exclude_name);
  clause(Verdict::other_chromosome, "not on the chromosomes of --chr ", in.chromosomes);
  clause(Verdict::negative_position, "with a negative position in ", positions_file);
  int64_t on_sex = 0;
  std::string which;
  static constexpr Verdict SEX[] = {Verdict::on_x, Verdict::on_y, Verdict::on_xy, Verdict::on_mt};
  static constexpr const char *SEX_NAMES[] = {"X", "Y", "XY", "MT"};
  for (size_t c = 0; c < std::size(SEX); ++c) {
    if (counts[SEX[c]] == 0) continue;
    on_sex += counts[SEX[c]];
    which += std::string(which.empty() ? "" : ", ") + SEX_NAMES[c] + " " + std::to_string(counts[SEX[c]]);
  }
  if (counts[Verdict::kept] == 0) {
    if (on_sex > 0) clauses.emplace_back((counted(on_sex, "marker") + " on sex chromosomes and MT").c_str());
    std::string message = "No markers left: all " + counted(count, "marker") + " left out";
    for (size_t k = 0; k < clauses.size(); ++k) message += std::string(k == 0 ? " (" : ", ") + clauses[k].c_str();
    set_context(Context::none, nullptr);
    error_msg((message + ")").c_str());
  }
  for (const AccountedString &c : clauses) fprintf(stderr, "%s left out\n", c.c_str());
  if (on_sex > 0)
    fprintf(stderr, "Warning: %s on sex chromosomes and MT left out (%s): --allow-sex-chr keeps them\n",
            counted(on_sex, "marker").c_str(), which.c_str());
}

}  // namespace

int32_t MarkerChoice::finish(int32_t first, int32_t count) {
  first_ = first;
  count_ = count;
  if (!leaves_out_) return count;
  VerdictCounts counts;
  for (int32_t k = first; k < first + count; ++k) ++counts.n[static_cast<int>(verdicts_[static_cast<size_t>(k)])];
  report_markers(selection_.settings().input, counts, count, positions_file_);
  if (counts[Verdict::kept] < count) {
    numbers_.assign(static_cast<size_t>(added_), -1);
    for (int32_t k = first; k < first + count; ++k) {
      if (verdicts_[static_cast<size_t>(k)] != Verdict::kept) continue;
      numbers_[static_cast<size_t>(k)] = static_cast<int32_t>(inputs_.size());
      inputs_.push_back(k);
    }
  }
  verdicts_ = AccountedVector<Verdict>();
  return static_cast<int32_t>(counts[Verdict::kept]);
}

int32_t MarkerChoice::number(int32_t k) const {
  if (!numbers_.empty()) return numbers_[static_cast<size_t>(k)];
  const int32_t m = k - first_;
  return m >= 0 && m < count_ ? m : -1;
}

bool MarkerChoice::consecutive(int32_t first, int32_t end) const {
  return first >= end || input_marker(end - 1) - input_marker(first) == end - 1 - first;
}
