#pragma once

#include "GrainTexture.h"

/** A grain record with its values stored as given (no contrast adjustment, unlike
    initGrainTexture), for owners that hold their grain by value as a member. */
inline GrainTexture makeGrainTexture (int size, std::uint64_t seed, float contrast, bool isotropic, float splatScale)
{
    GrainTexture grain;
    grain.size = size;
    grain.seed = seed;
    grain.contrast = contrast;
    grain.isotropic = isotropic;
    grain.splatScale = splatScale;
    return grain;
}
