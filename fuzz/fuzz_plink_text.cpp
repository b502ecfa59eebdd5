// A PLINK text fileset: the input gives the .map and the .ped texts.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider provider(data, size);
  write_input("fs.map", provider.ConsumeRandomLengthString());
  write_input("fs.ped", provider.ConsumeRemainingBytesAsString());
  run_input([](Settings &s) {
    InputSettings &in = s.input;
    in.data_source = DataSource::plink_text;
    in.data_prefix = add_name("fs");
    in.df_name = add_name("fs.ped");
    Dataset data;
    read_data({s, nullptr}, data);
  });
  return 0;
}
