// The program's version, as --version prints it.
#pragma once

#define FENROG_VERSION "2.0"

// Whether this build reads VCF and BCF (it does when built with htslib).
#ifdef FENROG_HAVE_HTSLIB
constexpr bool VCF_SUPPORTED = true;
#else
constexpr bool VCF_SUPPORTED = false;
#endif
