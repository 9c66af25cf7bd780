// The table shaper path of ChannelSaturator: the style's front stage, the pre-integrated
// curve of the table bank (TableShaperState) and the output stage with its one-sample delay.

#include "ChannelSaturatorSamples.h"

using KS = SaturatorKernelStyle;

// Adds the detail term to the table's result, mixes in the dry tap, and returns the previous
// call's output while storing the new one. It reads inputHistory, so the front stage must have run
// for the same sample.
template <bool oversampled>
float ChannelSaturator::tableOutputStage (const PairSampleState& f, double shaped, float compensation) noexcept
{
    const auto* h = inputHistory;
    // Detail is the middle sample minus a local average, so a constant input gives practically 0.
    // For the samples 0, 1, 0 it is about 0.667 oversampled and 0.5 at the host rate. Its centre
    // h[1] is also the dry tap of this path.
    const float e = oversampled ? h[1] - (h[0] + h[1] + h[2]) * 0.33333334f
                                : h[1] - (0.5f * h[1] + 0.25f * (h[0] + h[2]));
    const float wF = f.fatWeight;
    // The base weight moves from 0.2 without Fat to fatDriveB at full Fat. With wF = 0.5 and
    // fatDriveB = 1.4 it is 0.1 + 0.7 = 0.8.
    const float w = ((1.0f - wF) * 0.2f + f.fatDriveB * wF) * f.driveMultiplier * detailGain * f.punchFactor * f.vintageFactor * f.fatDriveA;
    const float L = wetAmount + wF * fatWetExtra;
    const float y = (((float) shaped + e * w) * L + (1.0f - L) * f.dry) * compensationScale * compensation;

    const float emitted = tableOutputDelay;
    // Only finite values are stored, so one bad sample yields a single 0 and cannot disturb later
    // output through the delay.
    tableOutputDelay = saturator::isFinite (y) ? y : 0.0f;
    return emitted;
}

template <bool oversampled, int style>
void ChannelSaturator::runTableSamples (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const auto f = singleFrontStage<Front::table, style, true, false> (x);

        // The samples are processed in place, so skipping leaves the input value as the output and
        // does not touch tableOutputDelay.
        if (! (drive > 0.0f))
            continue;

        // The table path does not run the Fat pre-filter: its history goes stale.
        fatHistoryValid = false;

        const double d = (double) curveGain;
        // The table state receives the curve gain with and without the second Fat drive. For other
        // styles fatDriveB is 1 and the two are equal.
        const double fatDrive = d * (double) f.fatDriveB;
        const double shaped = oversampled ? tableState.shapeOversampled (style, f.preGained, d, fatDrive, f.vintageShape)
                                          : tableState.shapeHostRate (style, f.preGained, d, fatDrive, f.vintageShape);
        samples[i] = tableOutputStage<oversampled> (f, shaped, styleCompensation[style]);
    }
}

template <bool oversampled>
void ChannelSaturator::runTableMixed (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const auto m = mixedFrontStage<Front::table, false> (x);
        const auto& f = m.record;

        if (! (drive > 0.0f))
            continue;

        // The Mixed front stage leaves preGained unset, so the product is formed here from its
        // blended factors.
        const float p = f.driveMultiplier * f.punchFactor * f.vintageFactor * f.fatDriveA * (x * inputGain);

        if (blendShapersDirty)
        {
            resetBlendShapers();
            blendShapersDirty = false;
        }

        fatHistoryValid = false;

        const double d = (double) curveGain;
        const double fatDrive = d * (double) f.fatDriveB;
        // vintageAmount goes in unweighted because vintageWeight is passed separately.
        const double shaped = oversampled
            ? tableState.shapeOversampledMixed (p, d, fatDrive, f.vintageWeight, f.punchWeight, f.fatWeight, m.vintageAmount)
            : tableState.shapeHostRateMixed (p, d, fatDrive, f.vintageWeight, f.punchWeight, f.fatWeight, m.vintageAmount);

        const float* c = styleCompensation;
        // Starts from the Classic value and adds each style's weighted offset. There is no Warm
        // term, in line with the front stage leaving the Warm ramp alone.
        const float compensation = c[0] + f.vintageWeight * (c[1] - c[0]) + f.punchWeight * (c[2] - c[0]) + f.fatWeight * (c[3] - c[0]);
        samples[i] = tableOutputStage<oversampled> (f, shaped, compensation);
    }
}

template <bool oversampled>
void ChannelSaturator::processTable (float* samples, int count) noexcept
{
    // The style is read once per block. A value that matches no single style falls to the Mixed
    // loop, which advances the style ramps sample by sample.
    switch (getKernelStyle())
    {
        case KS::classic: runTableSamples<oversampled, KS::classic> (samples, count); break;
        case KS::vintage: runTableSamples<oversampled, KS::vintage> (samples, count); break;
        case KS::punch:   runTableSamples<oversampled, KS::punch> (samples, count); break;
        case KS::fat:     runTableSamples<oversampled, KS::fat> (samples, count); break;
        default:         runTableMixed<oversampled> (samples, count); break;
    }
}

void ChannelSaturator::processTableOversampled (float* samples, int count) noexcept
{
    processTable<true> (samples, count);
}

void ChannelSaturator::processTableOneX (float* samples, int count) noexcept
{
    processTable<false> (samples, count);
}
