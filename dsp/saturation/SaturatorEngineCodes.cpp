/*
 * Turns the engine settings and tuning words for one quality index into the values that steer a
 * ChannelSaturator. from() computes the three codes without touching a saturator and applyTo()
 * copies them over, while configureSaturatorEngine() sets the path flags directly.
 */
#include "SaturatorEngineCodes.h"

#include "ChannelSaturator.h"

#include <algorithm>

SaturatorEngineCodes SaturatorEngineCodes::from (const SaturatorEngineSettings& settings, const SaturatorTuning& tuning, int q) noexcept
{
    q = std::clamp (q, 0, 3);
    SaturatorEngineCodes codes;

    switch (settings.engineMode)
    {
        case 1:
        case 2:
        case 3:
        {
            static constexpr uint32_t lanes[] = { 0, 21, 42 };
            static constexpr uint32_t variants[] = { 0x55, 0xaa, 0xff };
            codes.iLaneCode = lanes[settings.engineMode - 1];
            // Mode 2 at q = 1 gives lanes 21 and variants 0xaa, but variants 0 with the tanh
            // shaper.
            codes.jVariantCode = settings.polynomialShaper && q > 0 ? variants[settings.engineMode - 1] : 0u;
            return codes;
        }

        default:
            break;
    }

    if (! settings.polynomialShaper)
    {
        codes.iLaneCode = (uint32_t) tuning.iLaneWords[q];
        return codes;
    }

    if (q > 0)
    {
        // The low byte holds the lanes and the rest the variants, so 0xaa15 splits into 0x15 and
        // 0xaa.
        const auto word = (uint32_t) tuning.engineWords[q];
        codes.iLaneCode = word & 0xffu;
        codes.jVariantCode = word >> 8;
        return codes;
    }

    // Here the upper bits replace the default mask of 15, so a zero word clears it.
    const auto quick = (uint32_t) tuning.quickEngineWord;
    codes.iLaneCode = quick & 0xffu;
    codes.oneXBlockMask = quick >> 8;
    return codes;
}

void SaturatorEngineCodes::applyTo (ChannelSaturator& s) const noexcept
{
    s.iLaneCode = iLaneCode;
    s.jVariantCode = jVariantCode;
    s.oneXBlockMask = oneXBlockMask;
}

void configureSaturatorEngine (ChannelSaturator& s, const SaturatorEngineSettings& settings,
                               const SaturatorTuning& tuning, int q) noexcept
{
    q = std::clamp (q, 0, 3);
    s.oneXPath = q == 0;
    s.polynomialShaper = settings.polynomialShaper;
    s.oneXBlockAllowed = settings.engineMode != 1;
    s.tablePath = settings.engineMode == 0 && tuning.tablePathValid[q] && ! settings.polynomialShaper;
    s.tablePathOneX = q == 0;
}
