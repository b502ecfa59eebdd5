// A PLINK binary fileset: the input gives the .fam and .bim texts and the
// .bed bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider provider(data, size);
  write_input("fs.fam", provider.ConsumeRandomLengthString());
  write_input("fs.bim", provider.ConsumeRandomLengthString());
  write_input("fs.bed", provider.ConsumeRemainingBytesAsString());
  run_input([](Settings &s) {
    InputSettings &in = s.input;
    in.data_source = DataSource::plink_binary;
    in.data_prefix = add_name("fs");
    in.df_name = add_name("fs.bed");
    Dataset data;
    read_data({s, nullptr}, data);
  });
  return 0;
}
