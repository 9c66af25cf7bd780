#include "SaturatorEngineTuning.h"

// The scalar-route fallback: no kernel is validated, so nothing is measured or cached.

int tuneSaturatorLanes (float, bool)
{
    return 0;
}

int benchmarkSaturatorEngines (float, bool)
{
    return 0;
}

bool validateTablePath (float, bool, int)
{
    return false;
}

uint64_t tunePairMask (float)
{
    return 0;
}
