/*
 * Checks the printf formats that format_string, format_float and format_int build from a width
 * and, for floats, a precision passed first: their text and, for one very wide format, what
 * snprintf prints through it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "report/report.h"

namespace {

TEST(Format, BuildsPrintfFormatsOfTheGivenWidthAndPrecision) {
  EXPECT_STREQ(format_string(12), "%12s");
  EXPECT_STREQ(format_float(4, 15), "%15.4f");
  EXPECT_STREQ(format_int(6), "%6ld");
  // Each format is a value of its own: an earlier one stays as it was.
  const Format first = format_int(3);
  const Format second = format_int(9);
  EXPECT_STREQ(first, "%3ld");
  EXPECT_STREQ(second, "%9ld");
}

TEST(Format, WideFormatsStillPrintRight) {
  EXPECT_STREQ(format_float(2147483647, 2147483647), "%2147483647.2147483647f");
  EXPECT_STREQ(format_int(2147483647), "%2147483647ld");
  const Format f = format_float(123456, 1234567);
  EXPECT_STREQ(f, "%1234567.123456f");
  std::string text(1234568, '\0');
  const int n = snprintf(text.data(), text.size(), f, 0.5);
  ASSERT_EQ(n, 1234567);
  text.resize(static_cast<size_t>(n));
  // Printing 0.5 with 123456 decimals gives 2 + 123456 = 123458 characters, so spaces fill the
  // other 1234567 - 123458.
  EXPECT_EQ(text.find_first_not_of(' '), 1234567u - 123458u);
  EXPECT_EQ(text.substr(text.size() - 123458, 4), "0.50");
  EXPECT_EQ(text.find_last_not_of('0'), text.size() - 123456 + 0);
}

}  // namespace
