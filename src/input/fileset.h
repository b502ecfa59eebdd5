// Helpers of the fileset readers: opening their text files with the
// context of their messages, splitting a line into its fields, the
// case/control rule of PLINK phenotypes and the message about the
// individuals left out.
#pragma once

#include <string>

#include <cstdio>

#include "base/memory.h"
#include "input/dataset.h"
#include "config/settings.h"
#include "input/lines.h"

// Opens a text file of a fileset, one of the data set's inputs, and makes
// it the context of messages (its name and line numbers).
void open_fileset_text(DataLines &lines, const std::string &name, Dataset &data);
// Splits a line into at most `max` fields in place; returns how many it
// had (counting beyond `max`).
int32_t split_fields(char *text, char **fields, int32_t max);

enum class Phenotype : uint8_t { control, affected, missing };
// A status value of a fileset or a --pheno file as the settings read it:
// a number in decimal notation (2, 02, +2, 2.0 and 2e0 are all 2) under
// PLINK's coding (2 affected, 1 control, 0 and -9 missing) or that of
// --1 (1 affected, 0 control, -9 missing), or a text against the status
// labels. Any other text is missing; any other number is refused in the
// current context, as no case/control status (PLINK reads a column with
// such numbers as a quantitative trait).
Phenotype read_phenotype(const char *text, const InputSettings &in);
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
// not name are missing); `phenotypes` has one entry per sample. A row
// names a sample by its first field of two ("ID STATUS") or its second of
// three ("FID IID STATUS"); with `one_names` (a VCF, whose samples have
// one name each) a row of three fields names the sample IID or else the
// sample FID_IID. Rows of samples that are not in the data set are
// ignored, with one warning that counts them.
void read_pheno(const Settings &settings, const SampleIds &samples, bool one_names,
                AccountedVector<Phenotype> &phenotypes, Dataset &data);
