#include "input/fileset.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/names.h"
#include "base/scan.h"

void open_fileset_text(DataLines &lines, const std::string &name, Dataset &data) {
  const char *pooled = add_name(name.c_str());
  const OpenResult opened = lines.open(pooled);
  if (opened != OpenResult::ok) {
    set_context(Context::none, nullptr);
    error_msg2(opened == OpenResult::directory ? "Data file %s is a directory" : "Couldn't open data file %s",
               pooled);
  }
  lines.identify(data);
  set_context(Context::input_file, pooled);
  line = 0;
}

int32_t split_fields(char *text, char **fields, int32_t max) {
  int32_t n = 0;
  char *cursor = text;
  while (char *field = extract_field(&cursor)) {
    if (n < max) fields[n] = field;
    ++n;
  }
  return n;
}

Phenotype plink_phenotype(const char *text) {
  if (strcmp(text, "2") == 0) return Phenotype::affected;
  if (strcmp(text, "1") == 0) return Phenotype::control;
  return Phenotype::missing;
}

void keep_with_status(const AccountedVector<Phenotype> &phenotypes, AccountedVector<int32_t> &kept,
                      const char *source, FILE *messages, Dataset &data) {
  for (size_t k = 0; k < phenotypes.size(); ++k)
    if (phenotypes[k] != Phenotype::missing) kept.push_back(static_cast<int32_t>(k));
  data.ngenos = static_cast<int32_t>(kept.size());
  const auto count = static_cast<long long>(phenotypes.size() - kept.size());
  if (count == 0 || messages == nullptr) return;
  fprintf(messages, "%lld individual%s without case/control status in %s left out\n", count, count == 1 ? "" : "s",
          source);
}

void fill_status(const AccountedVector<Phenotype> &phenotypes, const AccountedVector<int32_t> &kept, Dataset &data) {
  for (int32_t g = 0; g < data.ngenos; ++g)
    data.set_status(g, phenotypes[static_cast<size_t>(kept[static_cast<size_t>(g)])] == Phenotype::affected);
}

bool whole_number(const char *text, long long *value) {
  char *end;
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
  for (size_t at = text_hash(id) & mask; hashed_[at] != 0; at = (at + 1) & mask)
    if (strcmp(ids_[hashed_[at] - 1], id) == 0) return static_cast<int32_t>(hashed_[at] - 1);
  return -1;
}

void SampleIds::add(const char *id, const char *duplicate_message) {
  if (find(id) >= 0) error_msg2(duplicate_message, id);
  ids_.push_back(add_name(id));
  if (ids_.size() * 2 > hashed_.size()) {
    grow();
    return;
  }
  const size_t mask = hashed_.size() - 1;
  size_t at = text_hash(id) & mask;
  while (hashed_[at] != 0) at = (at + 1) & mask;
  hashed_[at] = static_cast<uint32_t>(ids_.size());
}

void read_pheno(const char *pheno_name, const SampleIds &samples, AccountedVector<Phenotype> &phenotypes,
                Dataset &data) {
  phenotypes.assign(samples.size(), Phenotype::missing);
  AccountedVector<uint8_t> named(samples.size(), 0);
  DataLines lines;
  open_fileset_text(lines, pheno_name, data);
  bool first = true;
  while (char *text = lines.next()) {
    char *fields[3];
    const int32_t n = split_fields(text, fields, 3);
    if (n == 0) continue;
    if (n != 2 && n != 3)
      error_msg("2 fields (sample, status) or 3 fields (family, individual, status) expected");
    const char *id = fields[n - 2];
    const char *value = fields[n - 1];
    const int32_t k = samples.find(id);
    if (first) {
      first = false;
      char *end;
      (void)strtod(value, &end);
      const bool number = end != value && *end == '\0';
      // A title line names no sample and has no number as its status.
      if (k < 0 && !number) continue;
    }
    if (k < 0) error_msg2("Sample %s is not in the data set", id);
    if (named[static_cast<size_t>(k)] != 0) error_msg2("Sample %s is given twice", id);
    named[static_cast<size_t>(k)] = 1;
    phenotypes[static_cast<size_t>(k)] = plink_phenotype(value);
  }
}
