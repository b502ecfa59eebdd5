// A gzip-compressed data file (fenrog layout, title line): the input is
// the compressed file, so that damaged streams are tried as well.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  write_input("d.txt.gz", data, size);
  run_input([](Settings &s) {
    s.input.df_name = add_name("d.txt.gz");
    read_datafile_parameters(s, s.input.df_name);
    Dataset data;
    read_data({s, nullptr}, data);
  });
  return 0;
}
