// The data file reader in each layout, with or without a title line: the
// first byte of the input chooses, the rest is the file.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  write_input("d.txt", data + 1, size - 1);
  run_input([choice](Settings &s) {
    s.input.input_format = static_cast<InputFormat>(choice % 3);  // linkage, fenrog, fenro
    s.input.title_line = (choice / 3) % 2 != 0;
    if (!s.input.title_line) s.input.status_field = (choice / 6) % 3;
    s.input.df_name = add_name("d.txt");
    read_datafile_parameters(s, s.input.df_name);
    Dataset data;
    read_data({s, nullptr}, data);
  });
  return 0;
}
