// PLINK filesets: binary (.bed/.bim/.fam, SNP-major) and text (.ped/.map).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "base/error.h"
#include "base/names.h"
#include "base/parallel.h"
#include "base/scan.h"
#include "input/clusters.h"
#include "input/fields.h"
#include "input/fileset.h"
#include "input/reader.h"
#include "input/selection.h"

namespace {

// One reading of a fileset: the request, the data set it fills and the
// resolution of its field positions.
struct Fileset {
  Fileset(const ReadRequest &r, Dataset &d) : request(r), data(d), fields(r.settings, d.fields) {}
  const InputSettings &in() const { return request.settings.input; }
  // A file of the fileset: the prefix with the extension appended.
  std::string file(const char *extension) const { return std::string(in().data_prefix) + extension; }
  // The number in the fileset of the first marker read.
  int32_t first_file_marker() const { return data.fields.first_marker - 2; }

  const ReadRequest &request;
  Dataset &data;
  FieldResolver fields;
};

// ---------------------------------------------------------------------------
// Individuals and their status

// The individuals of a fileset in file order, and which of them are read.
struct Individuals {
  SampleIds ids;  // family and individual identifier, as "FID IID"
  AccountedVector<SampleName> names;
  AccountedVector<Phenotype> phenotypes;
  AccountedVector<int32_t> kept;  // fileset numbers of the individuals read

  void add(const char *family, const char *individual, const char *phenotype, const InputSettings &in) {
    AccountedString id(family);
    id += ' ';
    id += individual;
    ids.add(id.c_str(), "Individual %s is given twice");
    names.push_back({add_name(family), add_name(individual)});
    // The phenotypes of a --pheno file replace those of the fileset.
    phenotypes.push_back(in.pheno_name != nullptr ? Phenotype::missing : read_phenotype(phenotype, in));
  }

  // Applies --pheno (by individual identifier) and takes the individuals
  // that the selection keeps and that have a case/control status.
  void select(Fileset &fs, const char *source) {
    const char *pheno_name = fs.in().pheno_name;
    if (pheno_name != nullptr)
      read_pheno(fs.request.settings, by_individual("Individual %s is given twice: --pheno cannot tell them apart"),
                 false, phenotypes, fs.data);
    choose_samples(*fs.request.selection, names, phenotypes, pheno_name != nullptr ? pheno_name : source, kept,
                   fs.data);
  }

  // The status of the individuals read, and their --within clusters (by
  // individual identifier).
  void fill(Fileset &fs) {
    fill_status(phenotypes, kept, fs.data);
    const char *within_name = fs.in().within_name;
    if (within_name != nullptr)
      read_clusters(within_name, by_individual("Individual %s is given twice: --within cannot tell them apart"),
                    &kept, fs.request.messages, fs.data);
  }

  // The individual identifiers, which --pheno and --within match; one
  // given twice is an error with `duplicate_message`.
  const SampleIds &by_individual(const char *duplicate_message) {
    if (individuals_.size() == 0)
      for (const SampleName &name : names) individuals_.add(name.individual, duplicate_message);
    return individuals_;
  }

 private:
  SampleIds individuals_;
};

// Refuses more individuals or markers than the 32-bit counts hold.
void check_count(size_t count, const char *what) {
  if (count >= static_cast<size_t>(INT32_MAX) - 2) error_msg2("Too many %s", what);
}

void read_fam(Fileset &fs, Individuals &people) {
  DataLines lines;
  open_fileset_text(lines, fs.file(".fam"), fs.data);
  while (char *text = lines.next()) {
    char *f[6];
    const int32_t n = split_fields(text, f, 6);
    if (n == 0) continue;
    if (n != 6) error_msg("6 fields expected: family, individual, father, mother, sex, phenotype");
    people.add(f[0], f[1], f[5], fs.in());
    check_count(people.phenotypes.size(), "individuals");
  }
}

// ---------------------------------------------------------------------------
// Markers (.bim, .map)

// A marker list: its fields per line and the fields that hold the name,
// the chromosome and the position; alleles where it has them.
struct MarkerList {
  const char *shape;  // the message for a line of another field count
  int32_t fields;     // fields of a line (a .map also takes one less)
  bool short_form;    // a .map line may leave out the centimorgans
  const char *plink_option;  // --bfile or --file
  int32_t name_field() const { return 1; }
  // The position's field in a line of n fields.
  int32_t position_field(int32_t n) const { return n == fields ? 3 : 2; }
};

// Splits a marker line; returns its field count or 0 for a blank line.
int32_t marker_fields(char *text, char **f, const MarkerList &list) {
  const int32_t n = split_fields(text, f, list.fields);
  if (n == 0) return 0;
  if (n == list.fields) return n;
  if (list.short_form && n == list.fields - 1) return n;
  error_msg(list.shape);
}

long long marker_position_field(const char *text) {
  long long value;
  if (!whole_number(text, &value)) error_msg2("Position %s is not a whole number", text);
  return value;
}

// The patterns need the markers in their order along each chromosome:
// each chromosome's markers together, their positions never going back.
// A fileset that is not so is refused, as PLINK refuses it for the
// analyses that need the order (its --make-bed sorts one).
class MarkerOrder {
 public:
  MarkerOrder(const MarkerList &list, const char *prefix) : list_(list), prefix_(prefix) {}
  void check(const char *name, const char *chromosome, long long position) {
    if (previous_ != chromosome) {
      if (seen_.find(chromosome) >= 0)
        refuse("Marker " + std::string(name) + " is on chromosome " + chromosome + ", which came before another one");
      seen_.add(chromosome, "Chromosome %s is given twice");
      previous_.assign(chromosome);
    } else if (position < position_) {
      refuse("Marker " + std::string(name) + " at position " + std::to_string(position) + " comes after position " +
             std::to_string(position_) + " on chromosome " + chromosome);
    }
    position_ = position;
  }

 private:
  [[noreturn]] void refuse(const std::string &what) const {
    error_msg((what + ": the markers of a chromosome must be together and sorted by position (plink " +
               list_.plink_option + " " + prefix_ + " --make-bed --out NEWPREFIX sorts them)")
                  .c_str());
  }

  const MarkerList &list_;
  const char *prefix_;
  SampleIds seen_;  // the chromosomes so far
  AccountedString previous_;
  long long position_ = 0;
};

// First pass: counts the markers, hands them to the marker choice (a
// marker with a negative position is left out, as PLINK leaves it out),
// checks the order of the others and resolves the positions over the
// fileset's row "id status marker...". Returns the fileset's marker count.
int32_t resolve_markers(Fileset &fs, DataLines &lines, const MarkerList &list, MarkerChoice &choice,
                        const char *file) {
  int32_t count = 0;
  AccountedString last;
  MarkerOrder order(list, fs.in().data_prefix);
  fs.fields.begin_fileset();
  while (char *text = lines.next()) {
    char *f[6];
    const int32_t n = marker_fields(text, f, list);
    if (n == 0) continue;
    const long long position = marker_position_field(f[list.position_field(n)]);
    if (position >= 0) order.check(f[list.name_field()], f[0], position);
    choice.add(f[list.name_field()], f[0], file, position < 0);
    fs.fields.fileset_marker(f[list.name_field()], count);
    last.assign(f[list.name_field()]);
    ++count;
    check_count(static_cast<size_t>(count), "markers");
  }
  if (count == 0) error_msg("No markers found");
  fs.fields.finish_fileset(count, last.c_str());
  return count;
}

// Second pass: the names and places of the markers read, and (for a
// .bim) their allele codes.
void read_markers(Fileset &fs, DataLines &lines, const MarkerList &list, const MarkerChoice &choice,
                  AccountedVector<GenotypePair> *alleles) {
  Dataset &data = fs.data;
  lines.rewind();
  line = 0;
  int32_t k = 0;
  int32_t read = 0;
  while (char *text = lines.next()) {
    char *f[6];
    const int32_t n = marker_fields(text, f, list);
    if (n == 0) continue;
    const int32_t m = choice.number(k++);
    if (m < 0) continue;
    ++read;
    data.set_marker_name(m, f[1]);
    data.set_marker_place(m, f[0], marker_position_field(f[list.position_field(n)]));
    if (alleles != nullptr)
      (*alleles)[static_cast<size_t>(m)] = {data.allele_code(m, f[4]), data.allele_code(m, f[5])};
  }
  if (read < data.nmarkers) error_msg("Internal error");
}

constexpr MarkerList BIM = {"6 fields expected: chromosome, marker, centimorgans, position, allele 1, allele 2", 6,
                            false, "--bfile"};
constexpr MarkerList MAP = {"4 fields expected: chromosome, marker, centimorgans, position", 4, true, "--file"};

// ---------------------------------------------------------------------------
// The .bed file

// The four genotypes of a marker with allele codes a and b, in the order
// of the two-bit .bed codes: homozygous allele 1, missing, heterozygous,
// homozygous allele 2. A genotype with the missing allele "0" is missing.
void bed_kinds(allele_t a, allele_t b, GenotypePair kinds[4]) {
  const auto pair = [](allele_t x, allele_t y) -> GenotypePair {
    if (x == ALLELE_MISSING || y == ALLELE_MISSING) return {ALLELE_MISSING, ALLELE_MISSING};
    return x < y ? GenotypePair{x, y} : GenotypePair{y, x};
  };
  kinds[0] = pair(a, a);
  kinds[1] = {ALLELE_MISSING, ALLELE_MISSING};
  kinds[2] = pair(a, b);
  kinds[3] = pair(b, b);
}

struct BedFile {
  FILE *f = nullptr;
  const char *name = nullptr;
  ~BedFile() {
    if (f != nullptr) fclose(f);
  }

  [[noreturn]] void read_failure() const { error_msg2("Couldn't read data file %s", name); }

  void read(void *to, size_t n) const {
    if (fread(to, 1, n, f) != n) read_failure();
  }

  // Reads n bytes at offset `at` of the file, whatever the stream's
  // position (several threads may read at once).
  void read_at(void *to, size_t n, uint64_t at) const {
    auto *p = static_cast<unsigned char *>(to);
    for (size_t done = 0; done < n;) {
      const ssize_t got = pread(fileno(f), p + done, n - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) read_failure();
      done += static_cast<size_t>(got);
    }
  }
};

// The .bed is read by several threads, each a run of whole columns of
// about this many bytes at a time.
constexpr size_t BED_PIECE = size_t{4} << 20;

[[noreturn]] void bed_error(const std::string &message) { error_msg(message.c_str()); }

// Opens the .bed, checks its signature, its mode and its size against the
// counts of the .bim and the .fam, and leaves it after the signature.
void open_bed(Fileset &fs, BedFile &bed, int32_t nfileset_markers, size_t nindividuals, size_t stride) {
  const std::string name = fs.file(".bed");
  set_context(Context::none, nullptr);
  bed.name = add_name(name.c_str());
  bed.f = fopen(name.c_str(), "rb");
  struct stat st;
  if (bed.f == nullptr || fstat(fileno(bed.f), &st) != 0) error_msg2("Couldn't open data file %s", name.c_str());
  if (S_ISDIR(st.st_mode)) error_msg2("Data file %s is a directory", name.c_str());
  if (!S_ISREG(st.st_mode)) error_msg2("Data file %s is not a regular file: a .bed is read in place", name.c_str());
  unsigned char head[3] = {0, 0, 0};
  const size_t got = fread(head, 1, 3, bed.f);
  if (got >= 2 && (head[0] != 0x6c || head[1] != 0x1b))
    bed_error(name + " is not a PLINK .bed file (its first two bytes are not 6c 1b)");
  if (got == 3 && head[2] == 0)
    bed_error(name + " is in individual-major mode, which is not read: write it in SNP-major mode with plink --bfile " +
              fs.in().data_prefix + " --make-bed --out NEWPREFIX");
  if (got == 3 && head[2] != 1) bed_error(name + " has an unknown mode byte (neither SNP-major nor individual-major)");
  const long long expected = 3 + static_cast<long long>(nfileset_markers) * static_cast<long long>(stride);
  if (got < 3 || static_cast<long long>(st.st_size) != expected)
    bed_error(name + " has " + std::to_string(st.st_size) + " bytes, but the " + std::to_string(nfileset_markers) +
              " markers of " + fs.file(".bim") + " and the " + std::to_string(nindividuals) +
              " individuals of " + fs.file(".fam") + " need " + std::to_string(expected) +
              (static_cast<long long>(st.st_size) < expected ? ": the file is truncated" : ""));
  // The size is checked against the .bim and the .fam, which are read
  // whole.
  identify_sampled_file(fs.data, name.c_str(), bed.name);
}

// A column of the .bed (block) with only the individuals in `kept`, n of
// them, into a column of kept_stride bytes.
void keep_individuals(const uint8_t *block, const AccountedVector<int32_t> &kept, int32_t n, uint8_t *column,
                      size_t kept_stride) {
  memset(column, 0, kept_stride);
  for (int32_t g = 0; g < n; ++g) {
    const auto f = static_cast<size_t>(kept[static_cast<size_t>(g)]);
    const unsigned code = (block[f / 4] >> (2 * (f % 4))) & 3u;
    column[g / 4] = static_cast<uint8_t>(column[g / 4] | (code << (2 * (g % 4))));
  }
}

// Reads the columns of the stored markers, keeping the individuals in
// `kept`: the .bed's two-bit codes are the column store's indices, so
// with every individual kept the columns are read in place. Only the
// stored markers are read.
void read_bed(Fileset &fs, int32_t nfileset_markers, const Individuals &people, const MarkerChoice &choice,
              const AccountedVector<GenotypePair> &alleles) {
  Dataset &data = fs.data;
  const MarkerRange stored = data.ranges.stored;
  const size_t nindividuals = people.phenotypes.size();
  const size_t stride = (nindividuals + 3) / 4;
  BedFile bed;
  open_bed(fs, bed, nfileset_markers, nindividuals, stride);
  for (int32_t m = stored.first; m < stored.end; ++m) {
    GenotypePair kinds[4];
    bed_kinds(alleles[static_cast<size_t>(m)].lo, alleles[static_cast<size_t>(m)].hi, kinds);
    data.set_marker_kinds(m, kinds);
  }
  const size_t kept_stride = (static_cast<size_t>(data.ngenos) + 3) / 4;
  uint8_t *columns = data.packed_columns(kept_stride);
  const auto nread = static_cast<int32_t>(stored.size());
  if (nread == 0) return;
  const bool every_individual = people.kept.size() == nindividuals;
  // Where a stored marker's column starts in the file.
  const auto offset_of = [&](int32_t c) { return 3 + static_cast<uint64_t>(choice.input_marker(stored.first + c)) * stride; };
  // Pieces of whole columns, read in place where every individual and
  // every marker between the piece's first and last is kept, else a column
  // at a time (into a buffer of the piece's thread where individuals are
  // left out).
  const int32_t per_piece = static_cast<int32_t>(std::max<size_t>(1, BED_PIECE / stride));
  const int32_t npieces = (nread + per_piece - 1) / per_piece;
  const int32_t nworkers = setting_threads(fs.request.settings.permutation.threads);
  Threads threads(nullptr, fs.request.pool);
  AccountedVector<AccountedVector<uint8_t>> buffers(static_cast<size_t>(std::max(1, std::min(nworkers, npieces))));
  run_chunks(threads, nworkers, npieces, [&](int32_t k, int32_t piece) {
    const int32_t begin = piece * per_piece;
    const int32_t end = std::min(nread, begin + per_piece);
    if (every_individual && choice.consecutive(stored.first + begin, stored.first + end)) {
      bed.read_at(columns + static_cast<size_t>(begin) * stride, static_cast<size_t>(end - begin) * stride,
                  offset_of(begin));
      return;
    }
    if (every_individual) {
      for (int32_t c = begin; c < end; ++c) bed.read_at(columns + static_cast<size_t>(c) * stride, stride, offset_of(c));
      return;
    }
    AccountedVector<uint8_t> &block = buffers[static_cast<size_t>(k)];
    block.resize(stride);
    for (int32_t c = begin; c < end; ++c) {
      bed.read_at(block.data(), stride, offset_of(c));
      keep_individuals(block.data(), people.kept, data.ngenos, columns + static_cast<size_t>(c) * kept_stride,
                       kept_stride);
    }
  });
}

// ---------------------------------------------------------------------------
// The .ped file

// First pass: the individuals and their status.
void read_ped_individuals(DataLines &lines, Individuals &people, const InputSettings &in) {
  while (char *text = lines.next()) {
    char *f[6];
    const int32_t n = split_fields(text, f, 6);
    if (n == 0) continue;
    if (n < 6) error_msg("Too few fields at line");
    people.add(f[0], f[1], f[5], in);
    check_count(people.phenotypes.size(), "individuals");
  }
}

// Second pass: the genotypes of the individuals read.
void read_ped_genotypes(Fileset &fs, DataLines &lines, const Individuals &people, const MarkerChoice &choice,
                        int32_t nfileset_markers) {
  Dataset &data = fs.data;
  lines.rewind();
  line = 0;
  int32_t row = 0;
  int32_t g = 0;
  while (char *text = lines.next()) {
    char *cursor = text;
    char *field = extract_field(&cursor);
    if (field == nullptr) continue;
    const bool read = g < data.ngenos && people.kept[static_cast<size_t>(g)] == row;
    ++row;
    if (!read) continue;
    for (int32_t i = 1; i < 6; ++i) extract_field(&cursor);
    for (int32_t k = 0; k < nfileset_markers; ++k) {
      const char *a = extract_field(&cursor);
      const char *b = extract_field(&cursor);
      if (b == nullptr) error_msg("Too few fields at line");
      const int32_t m = choice.number(k);
      if (m < 0) continue;
      const allele_t x = data.allele_code(m, a);
      const allele_t y = data.allele_code(m, b);
      const allele_t lo = x < y ? x : y;
      const allele_t hi = x < y ? y : x;
      if (lo == ALLELE_MISSING && hi != ALLELE_MISSING) error_msg("Partial genotypes are not allowed");
      data.set_genotype(g, m, lo, hi);
    }
    if (extract_field(&cursor) != nullptr) error_msg("Too many fields on line");
    ++g;
  }
}

}  // namespace

void read_plink_binary(const ReadRequest &request, Dataset &data) {
  Fileset fs(request, data);
  Individuals people;
  read_fam(fs, people);
  people.select(fs, fs.file(".fam").c_str());

  DataLines bim;
  const std::string bim_name = fs.file(".bim");
  open_fileset_text(bim, bim_name, data);
  MarkerChoice choice(*request.selection);
  const int32_t nfileset_markers = resolve_markers(fs, bim, BIM, choice, bim_name.c_str());
  report_fields(data.fields, fs.fields.markers());
  data.allocate(request.settings, choice.finish(fs.first_file_marker(), fs.fields.markers()), true);
  data.allocate_details();
  people.fill(fs);
  AccountedVector<GenotypePair> alleles(static_cast<size_t>(data.nmarkers));
  read_markers(fs, bim, BIM, choice, &alleles);
  read_bed(fs, nfileset_markers, people, choice, alleles);
}

void read_plink_text(const ReadRequest &request, Dataset &data) {
  Fileset fs(request, data);
  DataLines map;
  const std::string map_name = fs.file(".map");
  open_fileset_text(map, map_name, data);
  MarkerChoice choice(*request.selection);
  const int32_t nfileset_markers = resolve_markers(fs, map, MAP, choice, map_name.c_str());

  DataLines ped;
  open_fileset_text(ped, fs.file(".ped"), data);
  Individuals people;
  read_ped_individuals(ped, people, fs.in());
  people.select(fs, fs.file(".ped").c_str());
  report_fields(data.fields, fs.fields.markers());
  data.allocate(request.settings, choice.finish(fs.first_file_marker(), fs.fields.markers()));
  data.allocate_details();
  people.fill(fs);

  set_context(Context::input_file, map_name.c_str());
  read_markers(fs, map, MAP, choice, nullptr);
  set_context(Context::input_file, fs.file(".ped").c_str());
  read_ped_genotypes(fs, ped, people, choice, nfileset_markers);
}
