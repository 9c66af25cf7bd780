#pragma once

#include <atomic>

/** One parameter of a band child tied to its parent: the child's raw value follows the
    parent's raw value, or a fixed value when parentValue is null. "gain" and "auto" are
    deferred: they are written together, only while no multi-parameter edit is open.
    Built by the parent's prepare, read by the audio thread. */
struct BandParameterBinding
{
    std::atomic<float>* parentValue = nullptr;   ///< the parent's raw value, or null
    std::atomic<float>* childValue = nullptr;    ///< the child's raw value of the same parameter
    float fixedValue = 0.0f;                     ///< used when parentValue is null
    bool deferred = false;                       ///< "gain" and "auto"
};
