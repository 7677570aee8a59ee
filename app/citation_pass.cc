/*
 * Holds the two pass configurations: the fractional pass writes tc, observed and expected; the
 * whole pass writes itc, iobs and iexp.
 */
#include "app/citation_pass.h"

namespace app {

const CitationPass kFractionalPass = {
    "fractional", true, "wordcount", "tc", "observed", "expected", "zscore", "ztest.txt", "wordcount", 1,
};

const CitationPass kWholePass = {
    "whole", false, "iwordc", "itc", "iobs", "iexp", "izscore", "iztest.txt", "iwordc", 0,
};

}  // namespace app
