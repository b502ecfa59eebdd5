/*
 * Gives the fileset readers their common steps: opening a text file, splitting its lines, turning
 * a status value into a Phenotype and finding samples by name through a hash table. read_pheno
 * joins them: each row is split, its sample looked up and its value stored under the sample's
 * number. fill_status later copies the statuses of the individuals kept into the data set. Opening
 * a file also sets the message context and the global line number that errors refer to.
 */
#include "input/fileset.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/names.h"
#include "base/scan.h"

void open_fileset_text(DataLines &lines, const std::string &name, Dataset &data) {
  // DataLines keeps this pointer while callers may pass a temporary string, so the text has to
  // outlive the call.
  const char *pooled = add_name(name.c_str());
  const OpenResult opened = lines.open(pooled);
  if (opened != OpenResult::ok) {
    set_context(Context::none, nullptr);
    error_msg2(opened == OpenResult::directory ? "Data file %s is a directory" : "Couldn't open data file %s",
               pooled);
  }
  // Must come before the first line is read, since the fingerprint is built from the chunks as
  // they arrive.
  lines.identify(data);
  set_context(Context::input_file, pooled);
  line = 0;
}

int32_t split_fields(char *text, char **fields, int32_t max) {
  int32_t n = 0;
  char *cursor = text;
  while (char *field = extract_field(&cursor)) {
    // Fields beyond max are counted but not stored, so a caller with room for 6 can tell a line of
    // 7 fields from one of 6.
    if (n < max) fields[n] = field;
    ++n;
  }
  return n;
}

namespace {

// A status value that reads as a number; false for any other text.
bool status_number(const char *text, double *value) { return whole_decimal(text, value); }

[[noreturn]] void refuse_phenotype(const char *text, const InputSettings &in) {
  if (in.status_coding == StatusCoding::zero_one)
    error_msg2("Phenotype %s is not a case/control status under --1, which reads 1 as case, 0 as control and -9 as "
               "missing: for phenotypes 2 (case) and 1 (control) leave out --1",
               text);
  error_msg2("Phenotype %s is not a case/control status: PLINK's phenotypes are 2 (case), 1 (control), 0 and -9 "
             "(missing); a quantitative phenotype is not analysed",
             text);
}

}  // namespace

// Labels are compared as text, numbers by value. So 1 is a control by default but affected under
// zero_one, 0 is missing by default but a control under zero_one, and 2 under zero_one is refused.
Phenotype read_phenotype(const char *text, const InputSettings &in) {
  if (in.status_coding == StatusCoding::labels) {
    if (strcmp(text, in.label_a) == 0) return Phenotype::affected;
    if (strcmp(text, in.label_c) == 0) return Phenotype::control;
    return Phenotype::missing;
  }
  double value;
  if (!status_number(text, &value)) return Phenotype::missing;
  const bool zero_one = in.status_coding == StatusCoding::zero_one;
  if (value == -9.0 || (value == 0.0 && !zero_one)) return Phenotype::missing;
  if (value == (zero_one ? 1.0 : 2.0)) return Phenotype::affected;
  if (value == (zero_one ? 0.0 : 1.0)) return Phenotype::control;
  refuse_phenotype(text, in);
}

// kept maps data set numbers to fileset numbers: with kept = {0, 2}, individual 1 takes
// phenotypes[2]. A missing status would be stored like a control's, so kept must not hold such an
// individual.
void fill_status(const AccountedVector<Phenotype> &phenotypes, const AccountedVector<int32_t> &kept, Dataset &data) {
  for (int32_t g = 0; g < data.ngenos; ++g)
    data.set_status(g, phenotypes[static_cast<size_t>(kept[static_cast<size_t>(g)])] == Phenotype::affected);
}

bool whole_number(const char *text, long long *value) {
  char *end;
  // strtoll sets errno only on failure, so an old ERANGE would otherwise reject a good number; the
  // test of end turns down empty text and trailing characters, as in 12x.
  errno = 0;
  *value = strtoll(text, &end, 10);
  return end != text && *end == '\0' && errno != ERANGE;
}

size_t text_hash(const char *s) {
  size_t h = 1469598103934665603ull;
  for (; *s != '\0'; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 1099511628211ull;
  return h;
}

void SampleIds::grow() {
  // The size starts at 64 and doubles, staying a power of two so that the mask can replace a
  // remainder. Slots depend on the mask, so each id is placed anew.
  AccountedVector<uint32_t> table(hashed_.empty() ? 64 : hashed_.size() * 2, 0);
  const size_t mask = table.size() - 1;
  for (size_t k = 0; k < ids_.size(); ++k) {
    size_t at = text_hash(ids_[k]) & mask;
    while (table[at] != 0) at = (at + 1) & mask;
    table[at] = static_cast<uint32_t>(k + 1);
  }
  hashed_.swap(table);
}

int32_t SampleIds::find(const char *id) const {
  if (hashed_.empty()) return -1;
  const size_t mask = hashed_.size() - 1;
  // The probe ends because add keeps at least half of the slots empty.
  for (size_t at = text_hash(id) & mask; hashed_[at] != 0; at = (at + 1) & mask)
    if (strcmp(ids_[hashed_[at] - 1], id) == 0) return static_cast<int32_t>(hashed_[at] - 1);
  return -1;
}

void SampleIds::add(const char *id, const char *duplicate_message) {
  if (find(id) >= 0) error_msg2(duplicate_message, id);
  ids_.push_back(add_name(id));
  // The new id is already in ids_, so grow places it too: the 33rd id turns 64 slots into 128.
  if (ids_.size() * 2 > hashed_.size()) {
    grow();
    return;
  }
  const size_t mask = hashed_.size() - 1;
  size_t at = text_hash(id) & mask;
  while (hashed_[at] != 0) at = (at + 1) & mask;
  hashed_[at] = static_cast<uint32_t>(ids_.size());
}

namespace {

// The rows of a --pheno file that name no sample of the data set: how many,
// and the first of them.
struct UnknownSamples {
  int64_t count = 0;
  int32_t first_line = 0;
  AccountedString first;  // as the row names it
  AccountedString tried;  // the sample names looked for

  void add(const char *family, const char *individual, bool one_names) {
    // Each such row is counted, but only the first is described.
    if (count++ > 0) return;
    first_line = line;
    first.assign(family != nullptr ? std::string(family) + " " + individual : std::string(individual));
    if (family == nullptr) return;
    tried.assign(one_names ? std::string("sample ") + individual + " or " + family + "_" + individual
                           : std::string("individual ") + individual);
  }

  void warn(const char *pheno_name) const {
    if (count == 0) return;
    const bool one = count == 1;
    std::string text = "Warning: " + std::to_string(count) + (one ? " row of " : " rows of ") + printable(pheno_name) +
                       (one ? " names" : " name") + " no sample of the data set and " + (one ? "is" : "are") +
                       " ignored (" + (one ? "line " : "the first, line ") + std::to_string(first_line) + ": " +
                       printable(first.c_str());
    if (!tried.empty()) text += ", looked for as " + printable(tried.c_str());
    fprintf(stderr, "%s)\n", text.c_str());
  }
};

// The sample a row names, or -1.
int32_t find_sample(const SampleIds &samples, const char *family, const char *individual, bool one_names) {
  const int32_t k = samples.find(individual);
  // The plain individual name wins; F1_I1 is tried only for a row F1 I1 whose I1 is unknown.
  if (k >= 0 || family == nullptr || !one_names) return k;
  AccountedString joined(family);
  joined += '_';
  joined += individual;
  return samples.find(joined.c_str());
}

// Whether a value reads as a status (a number, or a label), which the
// status of a title line does not.
bool reads_as_status(const char *value, const InputSettings &in) {
  if (in.status_coding == StatusCoding::labels) return strcmp(value, in.label_a) == 0 || strcmp(value, in.label_c) == 0;
  double number;
  return status_number(value, &number);
}

}  // namespace

void read_pheno(const Settings &settings, const SampleIds &samples, bool one_names,
                AccountedVector<Phenotype> &phenotypes, Dataset &data) {
  const InputSettings &in = settings.input;
  phenotypes.assign(samples.size(), Phenotype::missing);
  AccountedVector<uint8_t> named(samples.size(), 0);
  UnknownSamples unknown;
  DataLines lines;
  open_fileset_text(lines, in.pheno_name, data);
  bool first = true;
  while (char *text = lines.next()) {
    char *fields[3];
    const int32_t n = split_fields(text, fields, 3);
    if (n == 0) continue;
    if (n != 2 && n != 3)
      error_msg("2 fields (sample, status) or 3 fields (family, individual, status) expected");
    const char *family = n == 3 ? fields[0] : nullptr;
    const char *id = fields[n - 2];
    const char *value = fields[n - 1];
    const int32_t k = find_sample(samples, family, id, one_names);
    // A title line names no sample and has no status.
    const bool title = first && k < 0 && !reads_as_status(value, in);
    // Blank lines are passed over before this point, so a title may follow them, but only the
    // first row with fields can be one.
    first = false;
    if (title) continue;
    if (k < 0) {
      unknown.add(family, id, one_names);
      continue;
    }
    // The flags are kept apart from phenotypes because a row may itself give a missing status,
    // which would leave no trace there.
    if (named[static_cast<size_t>(k)] != 0) error_msg2("Sample %s is given twice", samples[static_cast<size_t>(k)]);
    named[static_cast<size_t>(k)] = 1;
    phenotypes[static_cast<size_t>(k)] = read_phenotype(value, in);
  }
  unknown.warn(in.pheno_name);
}
