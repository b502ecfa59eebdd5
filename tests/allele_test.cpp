// Allele code space: text to code, code to text and printed width.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "child.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "config/settings.h"
#include "input/alleles.h"
#include "input/dataset.h"

namespace {

struct ValidText {
  const char *text;
  const char *written;  // text of the code read back
};

const ValidText kValid[] = {
    {"0", "0"},   {"00", "0"},   {"-0", "0"},         {"1", "1"},   {"007", "7"},
    {"+5", "5"},  {"99", "99"},  {"32767", "32767"}, {"A", "A"},   {"z", "z"},
    {"Ab", "Ab"}, {"A1", "A1"},  {"A+", "A+"},        {"A-", "A-"}, {"zZ", "zZ"},
};

TEST(AlleleCode, ValidTextsRoundTripWithTheirWidth) {
  for (const ValidText &v : kValid) {
    SCOPED_TRACE(v.text);
    const allele_t code = asc_to_allele(v.text);
    ASSERT_NE(code, ALLELE_INVALID);
    EXPECT_STREQ(allele_to_asc(code), v.written);
    EXPECT_EQ(allele_length(code), static_cast<int>(strlen(v.written)));
  }
}

TEST(AlleleCode, InvalidTexts) {
  // "Abc": a lettered allele has at most two characters, so that "Abc" and
  // "Abd" are never silently read as the same allele.
  for (const char *text : {"-1", "32768", "99999999999999999999", "1.0", "?", "A.", "A/", "", "1/2", "Abc",
                           "0x10", "5a", "-", "+"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(asc_to_allele(text), ALLELE_INVALID);
  }
}

TEST(AlleleCode, CodeSpaceAndOrder) {
  EXPECT_EQ(asc_to_allele("0"), ALLELE_MISSING);
  EXPECT_EQ(asc_to_allele("A"), 49408);
  EXPECT_EQ(asc_to_allele("Ab"), 0x8000 + 256 * 'A' + 'b');
  EXPECT_EQ(asc_to_allele("zz"), 0x8000 + 256 * 'z' + 'z');
  EXPECT_NE(asc_to_allele("a"), asc_to_allele("A"));
  // Every numbered allele sorts before every lettered one.
  EXPECT_LT(asc_to_allele("32767"), asc_to_allele("A"));
  EXPECT_LT(asc_to_allele("A"), asc_to_allele("A1"));
  EXPECT_LT(asc_to_allele("A"), asc_to_allele("B"));
  EXPECT_LT(asc_to_allele("Z"), asc_to_allele("a"));
}

TEST(AlleleCode, WildcardAndTextsAsValues) {
  EXPECT_STREQ(allele_to_asc(ALLELE_WILDCARD), "*");
  EXPECT_EQ(allele_length(ALLELE_WILDCARD), 1);
  // Each text is a value of its own: a later one leaves an earlier one as
  // it was.
  const AlleleText first = allele_to_asc(12);
  const AlleleText second = allele_to_asc(asc_to_allele("Ab"));
  EXPECT_STREQ(first, "12");
  EXPECT_STREQ(second, "Ab");
}

TEST(AlleleCode, InvalidCodeCannotBeWritten) {
  const auto text = child::run([] { allele_to_asc(ALLELE_INVALID); });
  EXPECT_EQ(text.err, "INVALID ALLELE IN PATTERN\n");
  EXPECT_EQ(text.status, 230);
  const auto length = child::run([] { allele_length(ALLELE_INVALID); });
  EXPECT_EQ(length.err, "INVALID ALLELE\n");
  EXPECT_EQ(length.status, 241);
}

}  // namespace
