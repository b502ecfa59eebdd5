#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "run/main.h"

namespace {

TEST(Format, BuildsFormatsInTheSharedBuffer) {
  EXPECT_EQ(format_string(12), fmt);
  EXPECT_STREQ(fmt, "%12s");
  EXPECT_EQ(format_float(4, 15), fmt);
  EXPECT_STREQ(fmt, "%15.4f");
  EXPECT_EQ(format_int(6), fmt);
  EXPECT_STREQ(fmt, "%6ld");
  EXPECT_EQ(max(3, 5), 5);
  EXPECT_EQ(max(5, 3), 5);
}

TEST(Format, FormatsTooLongForTheBufferStillPrintRight) {
  EXPECT_STREQ(format_float(2147483647, 2147483647), "%2147483647.2147483647f");
  EXPECT_STREQ(format_int(2147483647), "%2147483647ld");
  const char *f = format_float(123456, 1234567);  // 17 bytes with the terminator
  EXPECT_STREQ(f, "%1234567.123456f");
  std::string text(1234568, '\0');
  const int n = snprintf(text.data(), text.size(), f, 0.5);
  ASSERT_EQ(n, 1234567);
  text.resize(static_cast<size_t>(n));
  EXPECT_EQ(text.find_first_not_of(' '), 1234567u - 123458u);
  EXPECT_EQ(text.substr(text.size() - 123458, 4), "0.50");
  EXPECT_EQ(text.find_last_not_of('0'), text.size() - 123456 + 0);
}

}  // namespace
