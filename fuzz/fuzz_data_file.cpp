// The data file reader in each layout, with or without a title line: the
// first byte of the input chooses, the rest is the file.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  write_input("d.txt", data + 1, size - 1);
  run_input([choice] {
    input_format = choice % 3;  // linkage, fenrog, fenro
    title_line = (choice / 3) % 2;
    if (title_line == 0) status_field = (choice / 6) % 3;
    df_name = add_name("d.txt");
    read_datafile_parameters(df_name);
    read_data(df_name);
  });
  return 0;
}
