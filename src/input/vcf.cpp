// VCF and BCF (plain, bgzipped or binary) through htslib.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/names.h"
#include "base/scan.h"
#include "input/clusters.h"
#include "input/fields.h"
#include "input/fileset.h"
#include "input/reader.h"
#include "input/selection.h"

#ifdef FENROG_HAVE_HTSLIB

#include <htslib/hts.h>
#include <htslib/kseq.h>
#include <htslib/vcf.h>

namespace {

[[noreturn]] void vcf_error(const std::string &message) { error_msg(message.c_str()); }

// A header that htslib refuses: a sample named twice on the #CHROM line
// is said so, anything else is an invalid header.
[[noreturn]] void refuse_header(const std::string &name, const char *df_name) {
  DataLines lines;
  if (lines.open(name.c_str()) == OpenResult::ok) {
    while (char *text = lines.next()) {
      if (strncmp(text, "#CHROM", 6) != 0) continue;
      SampleIds seen;
      char *cursor = text;
      for (int k = 0; char *field = extract_field(&cursor); ++k)
        if (k >= 9) seen.add(field, "Sample %s is given twice in the VCF header");
      break;
    }
  }
  vcf_error(std::string(df_name) + " has no valid VCF header");
}

// An open VCF or BCF file with its header and a record.
class VcfReader {
 public:
  VcfReader(const std::string &name, const char *df_name) : name_(name), df_name_(df_name) {
    file_ = hts_open(name.c_str(), "r");
    if (file_ == nullptr) error_msg2("Couldn't open data file %s", df_name_);
    // A constructor that throws runs no destructor: release first.
    const htsExactFormat format = hts_get_format(file_)->format;
    if (format != vcf && format != bcf) {
      release();
      vcf_error(std::string(df_name_) + " is not a VCF or BCF file");
    }
    header_ = bcf_hdr_read(file_);
    if (header_ == nullptr) {
      release();
      refuse_header(name, df_name);
    }
    record_ = bcf_init();
    text_ = format == vcf;
  }
  ~VcfReader() { release(); }
  VcfReader(const VcfReader &) = delete;
  VcfReader &operator=(const VcfReader &) = delete;

  const bcf_hdr_t *header() const { return header_; }
  bcf1_t *record() const { return record_; }

  // The next site with its identifier and name unpacked; false at the end.
  bool next() {
    const int r = text_ ? read_text_record() : bcf_read(file_, header_, record_);
    if (r < -1) vcf_error(std::string(df_name_) + ": a record cannot be read (after site " + std::to_string(sites_) + ")");
    if (r != 0) return false;
    ++sites_;
    bcf_unpack(record_, BCF_UN_STR);
    return true;
  }

  // The site's name: its ID, or CHROM:POS where it has none.
  std::string site_name() const {
    const char *id = record_->d.id;
    if (id != nullptr && strcmp(id, ".") != 0) return id;
    return std::string(bcf_hdr_id2name(header_, record_->rid)) + ":" + std::to_string(record_->pos + 1);
  }

  // The 0-based number of the site's chromosome, and its 1-based position.
  int32_t chromosome() const { return record_->rid; }
  int64_t position() const { return static_cast<int64_t>(record_->pos) + 1; }

  // Where the site is, for messages.
  std::string site_place() const {
    return std::string(df_name_) + ", site " + std::to_string(sites_) + " (" + bcf_hdr_id2name(header_, record_->rid) +
           ":" + std::to_string(record_->pos + 1) + " " + (record_->d.id != nullptr ? record_->d.id : ".") + ")";
  }

  // The site's GT values, two per sample.
  const int32_t *genotypes() {
    // htslib ends the process on GT values of a type it does not decode
    // (a malformed FORMAT column such as ":GT", or sample columns without
    // the values, leave them untyped): such a site is refused before they
    // are asked for.
    const bcf_fmt_t *field = bcf_get_fmt(header_, record_, "GT");
    if (field == nullptr) vcf_error(site_place() + ": no GT field");
    if (field->type != BCF_BT_INT8 && field->type != BCF_BT_INT16 && field->type != BCF_BT_INT32)
      vcf_error(site_place() + ": the GT values cannot be read: the FORMAT column or a sample column is malformed");
    const int n = bcf_get_genotypes(header_, record_, &gt_, &ngt_);
    if (n <= 0) vcf_error(site_place() + ": no GT field");
    const int nsamples = bcf_hdr_nsamples(header_);
    ploidy_ = n / nsamples;
    return gt_;
  }
  int ploidy() const { return ploidy_; }

 private:
  void release() {
    if (record_ != nullptr) bcf_destroy(record_);
    if (header_ != nullptr) bcf_hdr_destroy(header_);
    if (file_ != nullptr) hts_close(file_);
    free(gt_);
    record_ = nullptr;
    header_ = nullptr;
    file_ = nullptr;
    gt_ = nullptr;
  }

  // A record of a VCF text, read as bcf_read reads it (a line, then its
  // parse), with its columns counted in between: a record whose columns
  // are not those of the #CHROM line is refused, where htslib would drop
  // the columns beyond the samples. Returns bcf_read's value.
  int read_text_record() {
    const int r = hts_getline(file_, KS_SEP_LINE, &file_->line);
    if (r < 0) return r;
    check_columns(file_->line);
    return vcf_parse(&file_->line, header_, record_);
  }

  // The record is not read yet, so its place is taken from the line.
  void check_columns(const kstring_t &text) const {
    size_t columns = 1;
    size_t ends[3] = {text.l, text.l, text.l};  // of CHROM, POS and ID
    for (const char *tab = text.s, *end = text.s + text.l;
         (tab = static_cast<const char *>(memchr(tab, '\t', static_cast<size_t>(end - tab)))) != nullptr; ++tab) {
      if (columns <= 3) ends[columns - 1] = static_cast<size_t>(tab - text.s);
      ++columns;
    }
    const size_t expected = 9 + static_cast<size_t>(bcf_hdr_nsamples(header_));
    if (columns == expected) return;
    const std::string site = std::string(df_name_) + ", site " + std::to_string(sites_ + 1);
    if (text.l == 0) vcf_error(site + ": an empty line");
    const auto column = [&](int k) {
      const size_t from = k == 0 ? 0 : std::min(ends[k - 1] + 1, text.l);
      return std::string(text.s + from, std::max(ends[k], from) - from);
    };
    vcf_error(site + " (" + column(0) + ":" + column(1) + " " + column(2) + "): " + std::to_string(columns) +
              " column" + (columns == 1 ? "" : "s") + ", but the #CHROM line has " + std::to_string(expected));
  }

  std::string name_;
  const char *df_name_;  // the data file as the command line names it
  htsFile *file_ = nullptr;
  bcf_hdr_t *header_ = nullptr;
  bcf1_t *record_ = nullptr;
  int32_t *gt_ = nullptr;  // htslib's own buffer
  int ngt_ = 0;
  int ploidy_ = 0;
  int64_t sites_ = 0;
  bool text_ = false;  // a VCF text rather than a BCF
};

// The patterns need the sites in their order along each chromosome: each
// chromosome's sites together, their positions never going back.
class SiteOrder {
 public:
  void check(const VcfReader &vcf) {
    const int32_t chromosome = vcf.chromosome();
    if (chromosome != previous_) {
      if (chromosome < 0) return;
      const auto k = static_cast<size_t>(chromosome);
      if (k >= seen_.size()) seen_.resize(k + 1, 0);
      if (seen_[k] != 0) refuse(vcf, "its chromosome came before another one");
      seen_[k] = 1;
      previous_ = chromosome;
    } else if (vcf.position() < position_) {
      refuse(vcf, "it comes after position " + std::to_string(position_));
    }
    position_ = vcf.position();
  }

 private:
  [[noreturn]] static void refuse(const VcfReader &vcf, const std::string &what) {
    vcf_error(vcf.site_place() + ": " + what +
              "; the sites of a chromosome must be together and sorted by position (bcftools sort sorts them)");
  }

  AccountedVector<uint8_t> seen_;  // by chromosome number
  int32_t previous_ = -1;
  int64_t position_ = 0;
};

// First pass: the sites, their names resolved over the row
// "id status site...". Returns the number of sites.
int32_t resolve_sites(VcfReader &vcf, FieldResolver &fields, MarkerChoice &choice, const char *df_name) {
  int32_t count = 0;
  std::string last;
  SiteOrder order;
  fields.begin_fileset();
  while (vcf.next()) {
    order.check(vcf);
    last = vcf.site_name();
    choice.add(last.c_str(), bcf_hdr_id2name(vcf.header(), vcf.record()->rid), df_name);
    fields.fileset_marker(last.c_str(), count);
    if (++count >= INT32_MAX - 2) vcf_error(std::string(df_name) + ": too many sites");
  }
  if (count == 0) vcf_error(std::string(df_name) + " has no sites");
  fields.finish_fileset(count, last.c_str());
  return count;
}

// One sample's genotype at the current site; `codes` holds the site's
// allele codes.
GenotypePair sample_genotype(VcfReader &vcf, const int32_t *gt, int s, const AccountedVector<allele_t> &codes,
                             const SampleIds &samples) {
  const int ploidy = vcf.ploidy();
  const int32_t *call = gt + static_cast<size_t>(s) * static_cast<size_t>(ploidy);
  const auto refuse = [&](const char *what) {
    vcf_error(vcf.site_place() + ", sample " + samples[static_cast<size_t>(s)] + ": " + what);
  };
  const bool diploid = ploidy >= 2 && call[1] != bcf_int32_vector_end &&
                       (ploidy == 2 || call[2] == bcf_int32_vector_end);
  if (!diploid) refuse("the genotype is not diploid");
  const bool missing_a = bcf_gt_is_missing(call[0]);
  const bool missing_b = bcf_gt_is_missing(call[1]);
  if (missing_a && missing_b) return {ALLELE_MISSING, ALLELE_MISSING};
  if (missing_a || missing_b) refuse("half-missing genotype (one allele missing)");
  const int a = bcf_gt_allele(call[0]);
  const int b = bcf_gt_allele(call[1]);
  if (a < 0 || b < 0 || a >= static_cast<int>(codes.size()) || b >= static_cast<int>(codes.size()))
    refuse("the genotype names an allele the site does not have");
  const allele_t x = codes[static_cast<size_t>(a)];
  const allele_t y = codes[static_cast<size_t>(b)];
  if (x == ALLELE_MISSING || y == ALLELE_MISSING) return {ALLELE_MISSING, ALLELE_MISSING};
  return x < y ? GenotypePair{x, y} : GenotypePair{y, x};
}

// Second pass: the selected sites' names, places and genotypes.
void read_sites(VcfReader &vcf, const SampleIds &samples, const AccountedVector<int32_t> &kept,
                const MarkerChoice &choice, Dataset &data) {
  const MarkerRange stored = data.ranges.stored;
  if (stored.size() == 0) return;
  const int32_t last = choice.input_marker(stored.end - 1);
  AccountedVector<allele_t> codes;
  // Only the stored sites are decoded, and reading ends after the last.
  for (int32_t k = 0; k <= last && vcf.next(); ++k) {
    const int32_t m = choice.number(k);
    if (m < stored.first) continue;
    bcf1_t *r = vcf.record();
    data.set_marker_name(m, vcf.site_name().c_str());
    data.set_marker_place(m, bcf_hdr_id2name(vcf.header(), r->rid), static_cast<int64_t>(r->pos) + 1);
    codes.resize(r->n_allele);
    for (uint32_t a = 0; a < r->n_allele; ++a) codes[a] = data.allele_code(m, r->d.allele[a]);
    const int32_t *gt = vcf.genotypes();
    for (int32_t g = 0; g < data.ngenos; ++g) {
      const GenotypePair p = sample_genotype(vcf, gt, kept[static_cast<size_t>(g)], codes, samples);
      data.set_genotype(g, m, p.lo, p.hi);
    }
  }
}

}  // namespace


void read_vcf(const ReadRequest &request, Dataset &data) {
  const InputSettings &in = request.settings.input;
  const char *df_name = in.df_name;
  set_context(Context::none, nullptr);
  // The reader's own messages say what is wrong, where.
  hts_set_log_level(HTS_LOG_OFF);
  if (in.pheno_name == nullptr) error_msg("--vcf needs --pheno FILE: the case/control status of the samples");
  bool directory = false;
  const std::string name = rereadable_name(df_name, &directory);
  if (directory) error_msg2("Data file %s is a directory", df_name);
  if (name.empty()) error_msg2("Couldn't open data file %s", df_name);
  identify_sampled_file(data, name.c_str(), df_name);

  SampleIds samples;
  AccountedVector<Phenotype> phenotypes;
  AccountedVector<int32_t> kept;
  FieldResolver fields(request.settings, data.fields);
  MarkerChoice choice(*request.selection);
  {
    VcfReader vcf(name, df_name);
    const int nsamples = bcf_hdr_nsamples(vcf.header());
    const int gt_id = bcf_hdr_id2int(vcf.header(), BCF_DT_ID, "GT");
    if (gt_id < 0 || !bcf_hdr_idinfo_exists(vcf.header(), BCF_HL_FMT, gt_id))
      vcf_error(std::string(df_name) + " has no GT field (no FORMAT line for GT in its header)");
    AccountedVector<SampleName> names;
    for (int s = 0; s < nsamples; ++s) {
      samples.add(vcf.header()->samples[s], "Sample %s is given twice in the VCF header");
      names.push_back({nullptr, samples[static_cast<size_t>(s)]});
    }
    read_pheno(request.settings, samples, true, phenotypes, data);
    choose_samples(*request.selection, names, phenotypes, in.pheno_name, kept, data);
    set_context(Context::none, nullptr);
    resolve_sites(vcf, fields, choice, df_name);
  }
  report_fields(data.fields, fields.markers());
  data.allocate(request.settings, choice.finish(data.fields.first_marker - 2, fields.markers()));
  data.allocate_details();
  fill_status(phenotypes, kept, data);
  if (in.within_name != nullptr) read_clusters(in.within_name, samples, &kept, request.messages, data);
  VcfReader vcf(name, df_name);
  read_sites(vcf, samples, kept, choice, data);
}

#else


void read_vcf(const ReadRequest &, Dataset &) { error_msg("This build of fenrog cannot read VCF or BCF files"); }

#endif
