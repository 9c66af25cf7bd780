#pragma once

/** The style index of the saturator's block kernels and engine tuning: 0 Classic (the
    Clean style), 1 Vintage, 2 Punch, 3 Fat; none (-1) while Warm takes part or any style
    crossfade runs. */
struct SaturatorKernelStyle
{
    enum : int { none = -1, classic = 0, vintage = 1, punch = 2, fat = 3 };
};

/** The compressor style codes that ChannelSaturator::setStyle takes (the choice index of
    the compressorHarmonics parameter). */
struct SaturatorStyle
{
    enum : int { clean = 0, warm = 1, punch = 2, vintage = 3, fat = 4 };
};

/** Route ids of a saturator block, as ChannelSaturator::getPathId reports them and the
    processor's profiler counts them. */
struct SaturatorPath
{
    enum : int
    {
        scalarHostRate = 0,       ///< per-sample paths, first-order ADAA
        scalarOversampled = 1,    ///< per-sample paths, second-order ADAA
        unused = 2,
        iKernel4 = 3,             ///< I kernel, four lanes
        iKernel8 = 4,             ///< I kernel, eight lanes
        tableHostRate = 5,
        tableOversampled = 6,
        paired = 7,               ///< counted by the multiband engine, never returned
        hostRateBlock = 8,        ///< I kernel without lanes at the host rate
        jKernel1 = 9,
        jKernel4 = 10,
        jKernel4b = 11
    };
};

/** The front half of one saturator sample (everything up to the curve stage), 14 floats:
    filled by the per-sample front stages and read by the back stages, the paired path and
    the table path. */
struct PairSampleState
{
    float preGained;         ///< pre-gained sample (0 when bypassed)
    float vintageWeight;
    float punchWeight;
    float fatWeight;
    float vintageShape;      ///< detector amount x Vintage weight
    float detailAmount;
    float tanhBlend;         ///< value of the tanh-blend ramp used
    float dry;               ///< the dry sample aligned with the wet path
    float detail;            ///< unweighted detail term
    float driveMultiplier;   ///< program-dependent drive multiplier
    float punchFactor;
    float vintageFactor;
    float fatDriveA;         ///< 1 + wF driveShapeA
    float fatDriveB;         ///< 1 + wF driveShapeB
};
