/*
 * Turns the text "Ab" into an allele and back, and expects the same characters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "util.h"

TEST(Allele, RoundTripPlaceholder) { EXPECT_STREQ(allele_to_asc(asc_to_allele("Ab")), "Ab"); }
