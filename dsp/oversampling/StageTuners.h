#pragma once

#include <cstdint>

class LinearPhaseOversampling;

/*  The stage tuners that end every LinearPhaseOversampling::prepare: for each stage they
    measure from which block length each faster path pays off, after proving on a test
    signal that it gives the result of the path it replaces, and store the block-length
    thresholds in the stage (2147483647: never used).

        tuner                    sets                          stages          cache key
        tuneLaneThresholds       laneThreshold4/8 [s]          every stage     (downTaps, designId)
        tuneInterpolationBlock   upBlock                       upTaps >= 95    (upTaps, designId)
        tuneInterpolationSse     upSse                         upTaps >= 95    (upTaps, designId, upBlock)
        tuneDecimation           downBlock, downWide           downTaps >= 95  (downTaps, designId)

    Each tuner keeps a process-wide cache keyed by the stage design, guarded by its own mutex
    that it holds for its whole call (measurements included), so only the first oversampler
    of a design in the process measures; failed or losing measurements are cached too. They
    run on the preparing thread only, in the order above (tuneInterpolationSse uses the
    upBlock threshold that tuneInterpolationBlock has just set). Any threshold they choose is
    safe: every path was verified against the per-sample reference (within 2e-6 absolute
    for the interpolation and decimation paths, with identical rings; within
    |reference| * 2e-5 + 2e-5 for the lanes). They throw std::bad_alloc when memory runs out,
    releasing the mutex.
*/

void tuneLaneThresholds (LinearPhaseOversampling& oversampler);
void tuneInterpolationBlock (LinearPhaseOversampling& oversampler);
void tuneInterpolationSse (LinearPhaseOversampling& oversampler);
void tuneDecimation (LinearPhaseOversampling& oversampler);

/** How many stage measurements the four tuners have made in this process (cache misses).
    For tests and tools that check that a prepare was served from the caches. */
int64_t stageTunerMeasurementCount() noexcept;

/** The median (third smallest) of five values; the tuners' statistic. */
double medianOfFiveValues (const double* values) noexcept;
