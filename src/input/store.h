// The data set's storage, as the readers fill it: the status, the
// genotype columns, the marker names and, for the fileset formats, each
// marker's chromosome, position and allele texts of its own.
#pragma once

#include <span>
#include <string>

#include "base/fingerprint.h"
#include "fenrog.h"

// First and last allele code (exclusive) of the codes that a marker gives
// the allele texts the text layouts have no code for (indels and the
// like). They lie between the numbered and the lettered alleles, so they
// never meet a code of the text layouts.
constexpr allele_t OWN_ALLELE_BASE = 0x8000;
constexpr allele_t OWN_ALLELE_END = 0xC100;

// Takes the arrays for ngenos individuals at nmarkers markers (both set
// by the caller): the status, the genotype columns (every genotype
// missing; none with `packed`, see alloc_packed_columns), the marker names
// and the pattern list's working arrays.
void alloc_data_set(bool packed = false);
// Records individual g's genotype at marker m (lo <= hi; both 0 or
// neither).
void set_genotype(int32_t g, int32_t m, allele_t lo, allele_t hi);
// Takes, instead of the one-byte columns, one block of two-bit columns:
// nmarkers columns of `stride` bytes each (ngenos indices, four a byte),
// returned for the caller to fill; set_marker_kinds gives each marker its
// four genotypes.
uint8_t *alloc_packed_columns(size_t stride);
void set_marker_kinds(int32_t m, const GenotypePair kinds[4]);
// Stores the name of marker m (in the name pool).
void set_marker_name(int32_t m, const char *name);

// Takes the per-marker arrays alone, without any genotype (a merge, which
// writes the reports from the parts): the names, the pattern list's
// working arrays and, with `with_places`, the fileset formats' details.
void alloc_merged_markers(bool with_places);

// Takes the per-marker details of the fileset formats (after
// alloc_data_set).
void alloc_marker_details();
// Chromosome (pooled; the previous marker's copy is shared when equal)
// and base-pair position of marker m.
void set_marker_place(int32_t m, const char *chromosome, int64_t position);
// The code of allele text `text` at marker m: the text layouts' code
// where they accept the text, else a code of the marker's own, made on
// first sight; "0" is the missing allele.
allele_t fileset_allele_code(int32_t m, const char *text);

// A fileset file: the prefix with the extension appended.
std::string fileset_file(const char *extension);

// The files the data set is read from, each with the size and the
// fingerprint of its content as read (after decompression): what a part
// records of its input. The readers note them while they read, when
// identify_data_inputs is set (a part run); a file is noted once.
struct DataInput {
  const char *name;
  uint64_t size;
  uint64_t fingerprint;
};
extern bool identify_data_inputs;
void note_data_input(const char *name, const Fingerprint &content);
void note_data_input(const char *name, uint64_t size, uint64_t fingerprint);
std::span<const DataInput> data_inputs();
// Notes an input that a shard reads only in part (a .bed, a VCF or BCF,
// read from `path`, noted as `name`), without reading all of it: its size
// and the fingerprint of its first and last mebibyte.
void identify_sampled_file(const char *path, const char *name);
