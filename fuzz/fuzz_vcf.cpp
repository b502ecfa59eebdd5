// A VCF or BCF file (plain or compressed) with its phenotype file: the
// input gives the phenotype text and the VCF bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider provider(data, size);
  write_input("ph.txt", provider.ConsumeRandomLengthString());
  write_input("v.vcf", provider.ConsumeRemainingBytesAsString());
  run_input([](Settings &s) {
    InputSettings &in = s.input;
    in.data_source = DataSource::vcf;
    in.data_prefix = add_name("v.vcf");
    in.df_name = add_name("v.vcf");
    in.pheno_name = add_name("ph.txt");
    Dataset data;
    read_data({s, nullptr}, data);
  });
  return 0;
}
