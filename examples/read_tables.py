import pandas as pd
res = pd.read_csv("results.tsv", sep="\t")
pat = pd.read_csv("patterns.tsv", sep="\t")
best = res.loc[res["score"].idxmax()]
print("%d markers, %d beat every permutation" % (len(res), res["beat_all"].sum()))
print("best marker: %s, score %d, local P %g" % (best["name"], best["score"], best["local_p"]))
print("best pattern: %s from %s, chi-squared %.4f" % (pat["pattern"][0], pat["first_name"][0], pat["chi2"][0]))
