res <- read.delim("results.tsv")
pat <- read.delim("patterns.tsv")
best <- res[which.max(res$score), ]
cat(sprintf("%d markers, %d beat every permutation\n", nrow(res), sum(res$beat_all)))
cat(sprintf("best marker: %s, score %d, local P %g\n", best$name, best$score, best$local_p))
cat(sprintf("best pattern: %s from %s, chi-squared %.4f\n", pat$pattern[1], pat$first_name[1], pat$chi2[1]))
