#include "run/part.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/error.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "base/fingerprint.h"
#include "config/options.h"
#include "input/lines.h"
#include "run/outputs.h"

namespace {

// ---------------------------------------------------------------------------
// Texts: every byte outside the printable ASCII range, and the backslash,
// as \xHH; "\-" is an absent text, "\_" the empty one, so that a text is
// always one field. A wildcard allele is "*" (an allele text "*" is
// written \x2a).

constexpr const char *ABSENT = "\\-";
constexpr const char *EMPTY = "\\_";
constexpr const char *WILDCARD = "*";

void append_text(AccountedString &line, const char *text) {
  if (text == nullptr) {
    line += ABSENT;
    return;
  }
  if (*text == '\0') {
    line += EMPTY;
    return;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  for (const char *p = text; *p != '\0'; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (b > 0x20 && b < 0x7f && b != '\\') {
      line += static_cast<char>(b);
    } else {
      line += "\\x";
      line += HEX[b >> 4];
      line += HEX[b & 15];
    }
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text of a field as append_text wrote it; false for a field it
// cannot have written. `absent` tells the absent text.
bool decode_text(const char *field, AccountedString &text, bool &absent) {
  text.clear();
  absent = strcmp(field, ABSENT) == 0;
  if (absent || strcmp(field, EMPTY) == 0) return true;
  for (const char *p = field; *p != '\0'; ++p) {
    if (*p != '\\') {
      text += *p;
      continue;
    }
    if (p[1] != 'x') return false;
    const int hi = hex_digit(p[2]);
    const int lo = hi >= 0 ? hex_digit(p[3]) : -1;
    if (lo < 0 || (hi == 0 && lo == 0)) return false;
    text += static_cast<char>(hi * 16 + lo);
    p += 3;
  }
  return true;
}

// A double as hexadecimal floating point, which reads back exactly.
void append_exact(AccountedString &line, double value) {
  char buf[48];
  snprintf(buf, sizeof buf, "%a", value);
  line += buf;
}

void append_number(AccountedString &line, long long value) {
  char buf[24];
  snprintf(buf, sizeof buf, "%lld", value);
  line += buf;
}

// A value in as many digits as reading it back to the same value needs.
template <typename Real>
void append_real(AccountedString &line, Real value) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.*Lg", std::numeric_limits<Real>::max_digits10, static_cast<long double>(value));
  line += buf;
}

// ---------------------------------------------------------------------------
// The recorded settings: every setting that decides a report's content,
// as the run has resolved them (the fields found by name, the frequency
// floor, the marker labels of data without names). The destinations, the
// memory quota and the search path are not recorded: the merge has its
// own.

// The names a part file gives the data sources.
constexpr const char *SOURCE_NAMES[] = {"text_file", "plink_binary", "plink_text", "vcf"};
static_assert(std::size(SOURCE_NAMES) == static_cast<size_t>(DataSource::vcf) + 1);

}  // namespace

void append_setting(AccountedString &line, const SettingRow &row, const Settings &settings) {
  const SettingValue v = row.get(settings);
  switch (row.type) {
    case ValueType::real:
      append_real(line, v.real);
      break;
    case ValueType::text:
      append_text(line, v.text);
      break;
    case ValueType::data_source:
      line += SOURCE_NAMES[v.number];
      break;
    default:
      append_number(line, v.number);
  }
}

namespace {

bool whole_in(const char *text, long long least, long long most, long long *value) {
  char *end = nullptr;
  errno = 0;
  const long long v = strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < least || v > most) return false;
  *value = v;
  return true;
}

// Whether a code is one of a choice's.
bool is_code(const SettingRow &row, long long code) {
  if (row.kind != Kind::choice) return true;
  return std::any_of(row.on_switch.words.begin(), row.on_switch.words.end(),
                     [code](const Word &w) { return w.code == code; });
}

// Whether a recorded number lies where the options put one: in the range
// of the command line (which accepts what a parameter file does, and more)
// or at the default, which a run keeps when no option sets it (no
// permutations, the limits of an optimistic matching that is not chosen).
// A value beyond could not have come from a run (a step of 0 would never
// end the null-distribution heading).
bool in_option_range(const SettingRow &row, double value) {
  if (row.kind != Kind::integer && row.kind != Kind::real) return true;
  const SettingValue fallback = row.get(Settings{});
  const double initial = row.kind == Kind::real ? fallback.real : static_cast<double>(fallback.number);
  return value == initial || (value >= row.on_switch.least && value <= row.on_switch.most);
}

// Sets a recorded setting from its field (the rest of the row's value as it
// was); false for a value it cannot have.
bool parse_setting(const SettingRow &row, const char *field, Settings &settings) {
  SettingValue v = row.get(settings);
  long long number = 0;
  switch (row.type) {
    case ValueType::integer:
      if (!whole_in(field, INT32_MIN, INT32_MAX, &number) || !is_code(row, number)) return false;
      if (!in_option_range(row, static_cast<double>(number))) return false;
      v.number = number;
      break;
    case ValueType::unsigned_integer:
      if (!whole_in(field, 0, UINT32_MAX, &number)) return false;
      v.number = number;
      break;
    case ValueType::character:
      if (!whole_in(field, 0, 255, &number) || !is_code(row, number)) return false;
      v.number = number;
      break;
    case ValueType::real:
      if (!whole_decimal(field, &v.real) || !in_option_range(row, v.real)) return false;
      break;
    case ValueType::text: {
      AccountedString text;
      bool absent = false;
      if (!decode_text(field, text, absent)) return false;
      v.text = absent ? nullptr : add_name(text.c_str());
      break;
    }
    case ValueType::data_source: {
      const auto *name = std::find_if(std::begin(SOURCE_NAMES), std::end(SOURCE_NAMES),
                                      [field](const char *n) { return strcmp(n, field) == 0; });
      if (name == std::end(SOURCE_NAMES)) return false;
      v.number = name - std::begin(SOURCE_NAMES);
      break;
    }
    case ValueType::none:
      return false;
  }
  row.set(settings, v);
  return true;
}

// Whether a part file has a line for a recorded row: a row recorded only
// off its default has none at the default.
bool recorded(const SettingRow &row, const Settings &settings) {
  return !row.record_unless_default || row.get(settings).number != row.get(Settings{}).number;
}

void append_hex(AccountedString &line, uint64_t value) {
  char buf[20];
  snprintf(buf, sizeof buf, "%016" PRIx64, value);
  line += buf;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing

void PartWriter::emit(AccountedString &line) {
  line += '\n';
  written_.add(line.data(), line.size());
  fwrite(line.data(), 1, line.size(), f_);
  line.clear();
}

void PartWriter::write_offers(const OfferRecords &taken) {
  AccountedString line;
  for (size_t k = 0; k < taken.size(); ++k) {
    const ListedPattern &p = taken.record(k);
    const allele_t *codes = taken.alleles(k);
    line += "pattern ";
    for (const long long v : {static_cast<long long>(p.start) + 1, static_cast<long long>(p.length),
                              static_cast<long long>(p.aff_with), static_cast<long long>(p.ctr_with),
                              static_cast<long long>(p.aff_without), static_cast<long long>(p.ctr_without)}) {
      append_number(line, v);
      line += ' ';
    }
    append_real(line, taken.chi2(k));
    for (int32_t q = 0; q < p.length; ++q) {
      line += ' ';
      if (codes[q] == ALLELE_WILDCARD)
        line += WILDCARD;
      else
        append_text(line, data_.allele_text(p.start + q, codes[q]));
    }
    emit(line);
  }
}

void PartWriter::head() {
  written_ = Fingerprint();
  AccountedString line;
  line += PART_MAGIC;
  line += ' ';
  append_number(line, PART_VERSION);
  emit(line);
  line += "program fenrog " FENROG_VERSION;
  emit(line);
  line += "arithmetic ";
  append_number(line, LDBL_MANT_DIG);
  emit(line);
  for (const SettingRow *row : recorded_rows()) {
    if (!recorded(*row, settings_)) continue;
    line += "setting ";
    line += row->name;
    line += ' ';
    append_setting(line, *row, settings_);
    emit(line);
  }
  for (const DataInput &d : data_.inputs()) {
    line += "input ";
    append_text(line, d.name);
    line += ' ';
    append_number(line, static_cast<long long>(d.size));
    line += ' ';
    append_hex(line, d.fingerprint);
    emit(line);
  }
  line += "data";
  for (const int32_t v : {data_.ngenos, data_.naff, data_.nctr, data_.nmarkers}) {
    line += ' ';
    append_number(line, v);
  }
  emit(line);
  line += "markers ";
  append_number(line, static_cast<long long>(data_.ranges.reported.first) + 1);
  line += ' ';
  append_number(line, data_.ranges.reported.end);
  emit(line);
}

void PartWriter::marker(int32_t i, const Scoring &scoring, const OfferRecords &taken) {
  write_offers(taken);
  const int32_t npermu = settings_.permutation.npermu;
  AccountedString line;
  if (data_.ungenotyped(i)) {
    line += "ungenotyped ";
    append_number(line, static_cast<long long>(i) + 1);
    emit(line);
  }
  line += "marker ";
  append_number(line, static_cast<long long>(i) + 1);
  line += ' ';
  append_text(line, settings_.input.title_line ? data_.name(i) : nullptr);
  line += ' ';
  append_number(line, scoring.score(i));
  line += ' ';
  append_number(line, scoring.local_count(i));
  line += ' ';
  append_text(line, data_.chromosome(i));
  line += ' ';
  append_number(line, data_.position(i));
  line += ' ';
  if (npermu == 0) {
    line += '-';
  } else {
    // The sorted scores, highest first, as runs of equal scores.
    const int32_t *sorted = scoring.sorted_scores();
    for (int32_t j = 0; j <= npermu;) {
      const int32_t score = sorted[j];
      int32_t e = j + 1;
      while (e <= npermu && sorted[e] == score) ++e;
      if (j > 0) line += ',';
      append_number(line, score);
      line += ':';
      append_number(line, e - j);
      j = e;
    }
  }
  emit(line);
  if (npermu == 0) return;
  line += "standardized ";
  append_number(line, static_cast<long long>(i) + 1);
  line += ' ';
  append_exact(line, scoring.standardized(i));
  line += ' ';
  append_exact(line, scoring.local_tail_p(i));
  line += ' ';
  append_exact(line, profile_[static_cast<size_t>(i)]);
  emit(line);
}

void PartWriter::tail(const Scoring &scoring, const PatternList &list) {
  AccountedString line("minima");
  for (const int32_t minimum : scoring.minima()) {
    line += ' ';
    append_number(line, minimum);
  }
  emit(line);
  if (settings_.permutation.npermu > 0) {
    line += "maxima";
    for (const double maximum : scoring.maxima()) {
      line += ' ';
      append_exact(line, maximum);
    }
    emit(line);
  }
  line += "totals ";
  append_number(line, list.frequent());
  line += ' ';
  append_number(line, list.strong());
  emit(line);
  line += "end ";
  append_hex(line, written_.value());
  line += '\n';
  fwrite(line.data(), 1, line.size(), f_);
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// The fields of a part line: split at single blanks.
struct Fields {
  AccountedVector<char *> f;
  void split(char *text, size_t length) {
    f.clear();
    if (length > 0 && text[length - 1] == '\n') text[--length] = '\0';
    char *p = text;
    for (;;) {
      f.push_back(p);
      char *blank = strchr(p, ' ');
      if (blank == nullptr) break;
      *blank = '\0';
      p = blank + 1;
    }
  }
  size_t size() const { return f.size(); }
  char *operator[](size_t k) const { return f[k]; }
  bool is(const char *word) const { return strcmp(f[0], word) == 0; }
};

[[noreturn]] void malformed() { error_msg("Malformed line in part file"); }

long long number_field(const char *field, long long least, long long most) {
  long long v;
  if (!whole_in(field, least, most, &v)) malformed();
  return v;
}

const char *pooled_text(const char *field) {
  AccountedString text;
  bool absent = false;
  if (!decode_text(field, text, absent)) malformed();
  return absent ? nullptr : add_name(text.c_str());
}

uint64_t hex_field(const char *field) {
  if (strlen(field) != 16) malformed();
  uint64_t v = 0;
  for (const char *p = field; *p != '\0'; ++p) {
    const int d = hex_digit(*p);
    if (d < 0) malformed();
    v = v * 16 + static_cast<uint64_t>(d);
  }
  return v;
}

// Whether a part's first line (nullptr: none) begins with the format's word.
bool opens_a_part(const char *text) {
  const size_t magic = strlen(PART_MAGIC);
  return text != nullptr && strncmp(text, PART_MAGIC, magic) == 0 && text[magic] == ' ';
}

class PartReader {
 public:
  // sink: nullptr for the first reading, which keeps everything but the
  // sorted scores; else a second reading of a part already read, which
  // hands each marker's sorted scores to the sink and keeps nothing.
  PartReader(const char *file, Part &part, PartScores *sink) : file_(file), part_(part), sink_(sink) {}

  void read() {
    open();
    part_.fingerprint = check_fingerprint();
    lines_.rewind();
    set_context(Context::input_file, file_);
    line = 0;
    Fingerprint content;
    read_first_line(content);
    while (char *text = lines_.next()) {
      const size_t length = lines_.length();
      if (strncmp(text, "end ", 4) == 0) {
        set_context(Context::none, nullptr);
        if (content.value() != part_.fingerprint)
          error_msg2("Part file %s changed while it was read", file_);
        if (!totals_seen_) error_msg2("Part file %s is incomplete: it has no totals line", file_);
        return;
      }
      content.add(text, length);
      fields_.split(text, length);
      take_line();
    }
    set_context(Context::none, nullptr);
    error_msg2("Part file %s changed while it was read", file_);
  }

 private:
  // A part that was cut short or changed is refused before any of its
  // lines is read for its content; returns the fingerprint.
  uint64_t check_fingerprint() {
    char *text = lines_.next();
    set_context(Context::none, nullptr);
    if (!opens_a_part(text)) error_msg2("%s is not a fenrog part file", file_);
    Fingerprint content;
    for (; text != nullptr; text = lines_.next()) {
      if (strncmp(text, "end ", 4) == 0) {
        fields_.split(text, lines_.length());
        if (fields_.size() != 2 || hex_field(fields_[1]) != content.value())
          error_msg2("Part file %s is damaged: its content does not match the fingerprint of its end line", file_);
        return content.value();
      }
      content.add(text, lines_.length());
    }
    error_msg2("Part file %s is incomplete: it has no end line", file_);
  }

  void open() {
    const OpenResult opened = lines_.open(file_);
    set_context(Context::none, nullptr);
    if (opened == OpenResult::directory) error_msg2("Part file %s is a directory", file_);
    if (opened != OpenResult::ok) error_msg2("Couldn't open part file %s", file_);
    set_context(Context::input_file, file_);
    line = 0;
  }

  void read_first_line(Fingerprint &content) {
    char *text = lines_.next();
    if (!opens_a_part(text)) {
      set_context(Context::none, nullptr);
      error_msg2("%s is not a fenrog part file", file_);
    }
    content.add(text, lines_.length());
    fields_.split(text, lines_.length());
    long long version = 0;
    if (fields_.size() != 2 || !whole_in(fields_[1], 1, INT32_MAX, &version)) malformed();
    if (version != PART_VERSION) {
      set_context(Context::none, nullptr);
      const std::string message = "Part file " + printable(file_) + " is of format version " + std::to_string(version) +
                                  ", which this fenrog does not read (it reads version " +
                                  std::to_string(PART_VERSION) + ")";
      throw RunEnd(message + "\n", EXIT_ERROR);
    }
  }

  void keep_identity() {
    AccountedString joined;
    for (size_t k = 0; k < fields_.size(); ++k) {
      if (k > 0) joined += ' ';
      joined += fields_[k];
    }
    part_.identity.push_back(std::move(joined));
  }

  void take_line() {
    if (fields_.is("program") || fields_.is("arithmetic") || fields_.is("setting") || fields_.is("input")) {
      if (body_) malformed();
      keep_identity();
    } else if (fields_.is("data")) {
      take_data();
    } else if (fields_.is("markers")) {
      take_range();
    } else if (fields_.is("ungenotyped")) {
      take_ungenotyped();
    } else if (fields_.is("marker")) {
      take_marker();
    } else if (fields_.is("pattern")) {
      take_offer();
    } else if (fields_.is("standardized")) {
      take_standardized();
    } else if (fields_.is("minima")) {
      take_minima();
    } else if (fields_.is("maxima")) {
      take_maxima();
    } else if (fields_.is("totals")) {
      take_totals();
    } else {
      malformed();
    }
  }

  void take_data() {
    if (fields_.size() != 5 || body_) malformed();
    keep_identity();
    part_.ngenos = static_cast<int32_t>(number_field(fields_[1], 1, INT32_MAX));
    part_.naff = static_cast<int32_t>(number_field(fields_[2], 0, INT32_MAX));
    part_.nctr = static_cast<int32_t>(number_field(fields_[3], 0, INT32_MAX));
    part_.nmarkers = static_cast<int32_t>(number_field(fields_[4], 1, INT32_MAX));
  }

  void take_range() {
    if (fields_.size() != 3 || body_ || part_.nmarkers == 0) malformed();
    part_.first = static_cast<int32_t>(number_field(fields_[1], 1, part_.nmarkers)) - 1;
    part_.end = static_cast<int32_t>(number_field(fields_[2], part_.first + 1, part_.nmarkers));
    npermu_ = recorded_npermu();
    max_length_ = recorded_integer("max_length");
    // Under the allele-count rule a pattern's counts are chromosomes.
    const bool alleles = recorded_integer("genotype_model", static_cast<int32_t>(GenotypeModel::carrier)) ==
                         static_cast<int32_t>(GenotypeModel::alleles);
    units_ = alleles ? 2 : 1;
    body_ = true;
  }

  // A recorded integer setting of this part's head; `absent` when the part
  // has none (a setting recorded only when it is not the default), and a
  // malformed part when that is negative.
  int32_t recorded_integer(const char *name, int32_t absent = -1) const {
    const size_t n = strlen(name);
    for (const AccountedString &s : part_.identity)
      if (s.compare(0, 8, "setting ") == 0 && s.compare(8, n, name) == 0 && s.size() > 8 + n && s[8 + n] == ' ')
        return static_cast<int32_t>(number_field(s.c_str() + 9 + n, 0, INT32_MAX));
    if (absent < 0) malformed();
    return absent;
  }
  int32_t recorded_npermu() const { return recorded_integer("npermu"); }

  // The next marker has no genotypes; said once, before its line.
  void take_ungenotyped() {
    if (!body_ || minima_seen_ || fields_.size() != 2) malformed();
    const int32_t m = part_.first + nmarkers_read_;
    if (m >= part_.end || number_field(fields_[1], 1, INT32_MAX) != static_cast<long long>(m) + 1) malformed();
    if (!part_.ungenotyped.empty() && part_.ungenotyped.back() == m) malformed();
    part_.ungenotyped.push_back(m);
  }

  void take_marker() {
    if (!body_ || minima_seen_ || fields_.size() != 8) malformed();
    const int32_t m = part_.first + nmarkers_read_;
    if (m >= part_.end || number_field(fields_[1], 1, INT32_MAX) != static_cast<long long>(m) + 1) malformed();
    ++nmarkers_read_;
    take_runs(fields_[7]);
    if (sink_ != nullptr) {
      sink_->marker(m, sorted_.data());
      return;
    }
    PartMarker marker{};
    marker.name = pooled_text(fields_[2]);
    marker.score = static_cast<int32_t>(number_field(fields_[3], 0, INT32_MAX));
    marker.local_count = static_cast<int32_t>(number_field(fields_[4], 0, npermu_));
    marker.chromosome = pooled_text(fields_[5]);
    marker.position = number_field(fields_[6], -1, INT64_MAX);
    part_.markers.push_back(marker);
  }

  // "score:count,score:count,...", scores falling, counts adding up to
  // npermu + 1; "-" without permutations. The second reading spells them
  // out into sorted_, highest first.
  void take_runs(const char *text) {
    if (npermu_ == 0) {
      if (strcmp(text, "-") != 0) malformed();
      return;
    }
    const size_t nscores = static_cast<size_t>(npermu_) + 1;
    if (sink_ != nullptr) sorted_.resize(nscores);
    size_t total = 0;
    long long previous = INT64_MAX;
    AccountedString field;
    for (const char *run = text;;) {
      const char *comma = strchr(run, ',');
      const char *end = comma != nullptr ? comma : run + strlen(run);
      const char *colon = static_cast<const char *>(memchr(run, ':', static_cast<size_t>(end - run)));
      if (colon == nullptr) malformed();
      field.assign(run, colon);
      const long long score = number_field(field.c_str(), 0, INT32_MAX);
      field.assign(colon + 1, end);
      const auto count = static_cast<size_t>(number_field(field.c_str(), 1, static_cast<long long>(nscores - total)));
      if (score >= previous) malformed();
      previous = score;
      if (sink_ != nullptr) std::fill_n(sorted_.begin() + static_cast<std::ptrdiff_t>(total), count, static_cast<int32_t>(score));
      total += count;
      if (comma == nullptr) break;
      run = comma + 1;
    }
    if (total != nscores) malformed();
  }

  void take_offer() {
    if (!body_ || minima_seen_ || fields_.size() < 9) malformed();
    if (sink_ != nullptr) return;
    PartOffer offer{};
    ListedPattern &p = offer.record;
    p.start = static_cast<int32_t>(number_field(fields_[1], part_.first + 1, part_.end)) - 1;
    p.length = static_cast<int32_t>(number_field(fields_[2], 1, max_length_));
    if (static_cast<int64_t>(p.start) + p.length > part_.nmarkers || fields_.size() != 8 + static_cast<size_t>(p.length))
      malformed();
    const long long naff = std::min<long long>(units_ * static_cast<long long>(part_.naff), INT32_MAX);
    const long long nctr = std::min<long long>(units_ * static_cast<long long>(part_.nctr), INT32_MAX);
    p.aff_with = static_cast<int32_t>(number_field(fields_[3], 0, naff));
    p.ctr_with = static_cast<int32_t>(number_field(fields_[4], 0, nctr));
    p.aff_without = static_cast<int32_t>(number_field(fields_[5], 0, naff));
    p.ctr_without = static_cast<int32_t>(number_field(fields_[6], 0, nctr));
    char *end = nullptr;
    offer.chi2 = strtold(fields_[7], &end);
    if (end == fields_[7] || *end != '\0' || !decimal_notation(fields_[7])) malformed();
    p.chi2 = static_cast<double>(offer.chi2);
    offer.first_allele = static_cast<uint32_t>(part_.allele_texts.size());
    for (int32_t q = 0; q < p.length; ++q) {
      const char *field = fields_[8 + static_cast<size_t>(q)];
      const char *text = strcmp(field, WILDCARD) == 0 ? nullptr : pooled_text(field);
      if (text == nullptr && strcmp(field, WILDCARD) != 0) malformed();
      part_.allele_texts.push_back(text);
    }
    part_.offers.push_back(offer);
  }

  void take_minima() {
    if (!body_ || minima_seen_ || part_.first + nmarkers_read_ != part_.end ||
        fields_.size() != static_cast<size_t>(npermu_) + 2)
      malformed();
    for (size_t k = 1; k < fields_.size(); ++k)
      part_.minima.push_back(static_cast<int32_t>(number_field(fields_[k], 0, npermu_)));
    minima_seen_ = true;
  }

  // A double as append_exact wrote it.
  static double exact_field(const char *field) {
    char *end = nullptr;
    const double v = strtod(field, &end);
    if (end == field || *end != '\0') malformed();
    return v;
  }

  // "standardized N Z P C": the standardized score, the extrapolated local
  // P value and the location's profile of marker N, the one read last.
  void take_standardized() {
    if (!body_ || minima_seen_ || npermu_ == 0 || fields_.size() != 5 || nmarkers_read_ == 0 ||
        standardized_read_ != nmarkers_read_ - 1 ||
        number_field(fields_[1], 1, INT32_MAX) != static_cast<long long>(part_.first) + nmarkers_read_)
      malformed();
    ++standardized_read_;
    if (sink_ != nullptr) return;
    PartMarker &marker = part_.markers.back();
    marker.standardized = exact_field(fields_[2]);
    marker.local_tail_p = exact_field(fields_[3]);
    marker.profile = exact_field(fields_[4]);
  }

  // "maxima M1 ... MP": after the minima, in a part whose every marker has
  // its standardized line.
  void take_maxima() {
    if (!minima_seen_ || maxima_seen_ || totals_seen_ || npermu_ == 0 || standardized_read_ != nmarkers_read_ ||
        fields_.size() != static_cast<size_t>(npermu_) + 1)
      malformed();
    for (size_t k = 1; k < fields_.size(); ++k) part_.maxima.push_back(exact_field(fields_[k]));
    maxima_seen_ = true;
  }

  void take_totals() {
    if (!minima_seen_ || totals_seen_ || fields_.size() != 3) malformed();
    // A part has the standardized lines of all its markers and the maxima,
    // or (an earlier build's) none of them.
    if (!maxima_seen_ && standardized_read_ != 0) malformed();
    part_.nfrequent = number_field(fields_[1], 0, INT64_MAX);
    part_.nstrong = number_field(fields_[2], 0, part_.nfrequent);
    totals_seen_ = true;
  }

  const char *file_;
  Part &part_;
  PartScores *const sink_;
  DataLines lines_;
  Fields fields_;
  AccountedVector<int32_t> sorted_;
  int32_t nmarkers_read_ = 0;
  int32_t npermu_ = 0;
  int32_t max_length_ = 0;
  int32_t units_ = 1;  // a pattern's counts per individual: 2 when they count chromosomes
  bool body_ = false;
  int32_t standardized_read_ = 0;
  bool minima_seen_ = false;
  bool maxima_seen_ = false;
  bool totals_seen_ = false;
};

}  // namespace

void read_part(const char *file, Part &part) {
  part.file = file;
  PartReader(file, part, nullptr).read();
}

void read_part_scores(const Part &part, PartScores &sink) {
  Part again;
  again.file = part.file;
  PartReader(part.file, again, &sink).read();
  if (again.fingerprint != part.fingerprint) {
    set_context(Context::none, nullptr);
    error_msg2("Part file %s changed while it was read", part.file);
  }
}

AccountedString identity_key(const AccountedString &line) {
  const size_t first = line.find(' ');
  if (line.compare(0, first, "setting") != 0 && line.compare(0, first, "input") != 0) return line.substr(0, first);
  return line.substr(0, line.find(' ', first + 1));
}

// The settings recorded from this one on came after the first parts were
// written: a part without them ran with their defaults, which `settings`
// holds.
constexpr int FIRST_LATER_RECORD = 36;

// The identity lines were read before, so a fault is told with the part's
// name rather than a line of it.
void apply_part_settings(const Part &part, Settings &settings) {
  set_context(Context::none, nullptr);
  for (const SettingRow *row : recorded_rows()) {
    const char *name = row->name;
    const size_t n = strlen(name);
    bool found = false;
    for (const AccountedString &id : part.identity) {
      if (id.compare(0, 8, "setting ") != 0 || id.compare(8, n, name) != 0 || id.size() <= 8 + n || id[8 + n] != ' ')
        continue;
      // The reading of the part checked its lines against the first.
      if (found) throw RunEnd("Part file " + printable(part.file) + " has the setting " + name + " twice\n", EXIT_ERROR);
      if (!parse_setting(*row, id.c_str() + 9 + n, settings))
        throw RunEnd("Part file " + printable(part.file) + " has a malformed setting " + name + "\n", EXIT_ERROR);
      found = true;
    }
    if (!found && row->record < FIRST_LATER_RECORD)
      throw RunEnd("Part file " + printable(part.file) + " has no setting " + name + "\n", EXIT_ERROR);
  }
}
