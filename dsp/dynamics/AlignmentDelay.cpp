#include "AlignmentDelay.h"

#include <algorithm>
#include <cstring>

void AlignmentDelay::delayBlock (int ringIndex, float* samples, int count, int delay) noexcept
{
    if (ringIndex < 0 || ringIndex >= ringCount || samples == nullptr || count <= 0)
        return;

    constexpr int mask = ringLength - 1;
    auto* ring = rings[ringIndex];
    const auto d = delay & mask;
    const auto p = (int) writeIndex;

    // The samples that come out of the ring first, read before the block overwrites them.
    float held[ringLength];
    const auto fromRing = std::min (d, count);

    for (int i = 0; i < fromRing; ++i)
        held[i] = ring[(p - d + i) & mask];

    // Only the block's last 16 samples stay in the ring.
    for (int i = std::max (0, count - ringLength); i < count; ++i)
        ring[(p + i) & mask] = samples[i];

    if (d == 0)
        return;

    if (count > d)
        std::memmove (samples + d, samples, (size_t) (count - d) * sizeof (float));

    std::copy (held, held + fromRing, samples);
}
