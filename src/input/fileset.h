// Helpers of the fileset readers: opening their text files with the
// context of their messages, splitting a line into its fields, the
// case/control rule of PLINK phenotypes and the message about the
// individuals left out.
#pragma once

#include <string>

#include <cstdio>

#include "base/memory.h"
#include "input/dataset.h"
#include "input/lines.h"

// Opens a text file of a fileset, one of the data set's inputs, and makes
// it the context of messages (its name and line numbers).
void open_fileset_text(DataLines &lines, const std::string &name, Dataset &data);
// Splits a line into at most `max` fields in place; returns how many it
// had (counting beyond `max`).
int32_t split_fields(char *text, char **fields, int32_t max);

// A PLINK phenotype: 2 affected, 1 control, anything else missing.
enum class Phenotype : uint8_t { control, affected, missing };
Phenotype plink_phenotype(const char *text);
// Takes the individuals with a case/control status, in order, into
// `kept` and the data set's ngenos, and says on the message channel
// (nullptr: none) how many of those in `source` were left out (nothing
// when none were).
void keep_with_status(const AccountedVector<Phenotype> &phenotypes, AccountedVector<int32_t> &kept,
                      const char *source, FILE *messages, Dataset &data);
// The status of the individuals kept (after Dataset::allocate).
void fill_status(const AccountedVector<Phenotype> &phenotypes, const AccountedVector<int32_t> &kept, Dataset &data);

// A whole decimal number of type long long, for positions.
bool whole_number(const char *text, long long *value);

// The hash of a text for the tables of names (FNV-1a).
size_t text_hash(const char *s);

// Sample identifiers of a data set, in order, with a lookup from
// identifier to number; a name given twice is an error in the current
// context.
class SampleIds {
 public:
  void add(const char *id, const char *duplicate_message);
  int32_t find(const char *id) const;  // -1 when absent
  size_t size() const { return ids_.size(); }
  const char *operator[](size_t k) const { return ids_[k]; }

 private:
  AccountedVector<const char *> ids_;
  AccountedVector<uint32_t> hashed_;  // open addressing: index + 1, 0 empty
  void grow();
};

// The statuses that the --pheno file gives the samples (samples it does
// not name are missing); `phenotypes` has one entry per sample.
void read_pheno(const char *pheno_name, const SampleIds &samples, AccountedVector<Phenotype> &phenotypes,
                Dataset &data);
