/*
 * Looks up the row of a data source in one table, both to read the data set and to tell whether a
 * name is one of its inputs. Reading builds the selection first, hands it to the row's reader and
 * ends with the data checks.
 */
#include "input/reader.h"

#include <initializer_list>
#include <string>

#include <sys/stat.h>

#include "base/error.h"
#include "input/checks.h"
#include "input/selection.h"

namespace {

constexpr const char *BINARY_FILESET[] = {".bim", ".fam"};
constexpr const char *TEXT_FILESET[] = {".map"};

constexpr ReaderEntry READERS[] = {
    {DataSource::text_file, read_text_data, {}},
    {DataSource::plink_binary, read_plink_binary, BINARY_FILESET},
    {DataSource::plink_text, read_plink_text, TEXT_FILESET},
    {DataSource::vcf, read_vcf, {}},
};

const ReaderEntry &reader_of(DataSource source) {
  for (const ReaderEntry &entry : READERS)
    if (entry.source == source) return entry;
  internal_error("Internal error: no reader of data source %d\n", static_cast<int>(source));
}

bool same_file(const char *a, const char *b) {
  struct stat sa;
  struct stat sb;
  // Device and inode are compared, not spelling, so a link or another path to the file matches; a
  // name that does not exist yet matches nothing.
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::span<const ReaderEntry> data_readers() { return READERS; }

void read_data(const ReadRequest &request, Dataset &data) {
  data.identify_inputs(request.identify_inputs);
  const Selection selection(request.settings, data);
  ReadRequest chosen = request;
  // Points at a local: valid only until this call returns.
  chosen.selection = &selection;
  reader_of(request.settings.input.data_source).read(chosen, data);
  report_data_checks(data);
}

bool is_data_input(const Settings &settings, const char *name) {
  const InputSettings &in = settings.input;
  if (in.df_name != nullptr && same_file(name, in.df_name)) return true;
  for (const char *input :
       {in.pheno_name, in.within_name, in.keep_name, in.remove_name, in.extract_name, in.exclude_name})
    if (input != nullptr && same_file(name, input)) return true;
  // With prefix "study", plink_binary tests study.bim and study.fam; sources without companions
  // never touch data_prefix.
  for (const char *extension : reader_of(in.data_source).companions)
    if (same_file(name, (std::string(in.data_prefix) + extension).c_str())) return true;
  return false;
}
