/*
 * Turns the sample rate into smoothing coefficients, ramp steps and sample counts, and fills the
 * filter banks with designs. prepare must finish the designs before it calls setQuality, which
 * selects from them. A later setQuality reuses the stored detectorRate and designs: it only
 * selects, recomputes the constants and resets.
 */
#include "HarmonicEngine.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Preparation of the harmonic engine: rate constants, bank designs and design selection.
// Runs at prepare (and setQuality also per block on the audio thread); allocates nothing.

namespace
{
    int roundedSamples (double x) noexcept
    {
        // The floor of 1 keeps a count from becoming zero; at 8000 Hz the shortest one, 0.006 n,
        // is already 48.
        return std::max ((int) std::lround (x), 1);
    }
}

void HarmonicEngine::applyRateConstants() noexcept
{
    const auto n = detectorRate;
    inputPole = std::exp (-31.41592653589793 / n);
    inputGain = 0.5 * inputPole + 0.5;

    const auto outputPole = std::exp (-18.84955592153876 / n);
    for (auto& f : outputFilters)
    {
        f.pole = outputPole;
        f.gain = 0.5 * outputPole + 0.5;
    }

    driveCoefficient = 1.0 - std::exp (-50.0 / n);
    // At 48000 Hz this is 1/480, a full ramp in 10 ms; the inner maximum keeps the step from
    // exceeding 1.
    fadeStep = 1.0 / std::max (0.01 * n, 1.0);
    styleFadeSamples = roundedSamples (0.1 * n);
    silenceUnit = roundedSamples (0.15 * n);
    styleWeightStep = 1.0 / std::max (0.03 * n, 1.0);
    variantFadeStep = 1.0 / std::max (0.008 * n, 1.0);
}

void HarmonicEngine::prepare (double sampleRate) noexcept
{
    detectorRate = std::max (sampleRate, 8000.0);
    const auto n = detectorRate;

    // Transient duck
    peakDecay = 1.0 - std::exp (-1538.4615384615383 / n);
    // The form is 1 - exp (-1 / (t n)), with t = 18 ms here, 0.12 ms for duckFall and 16 ms for
    // duckRise, so the gain drops far faster than it recovers.
    averageCoefficient = 1.0 - std::exp (-55.55555555555555 / n);
    duckFall = 1.0 - std::exp (-8333.333333333334 / n);
    duckRise = 1.0 - std::exp (-62.5 / n);
    duckHoldSamples = roundedSamples (0.006 * n);
    inputPeak = inputAverage = 0.0;
    duckTarget = duckGain = 1.0;
    duckHoldLeft = 0;

    harmonicAmountStep = 1.46 / std::max (0.025 * n, 1.0);
    harmonicAmount = harmonicAmountTarget;

    // The counts are equal for all four qualities, so within a bank designs 0 to 3 come out
    // identical, and so do designs 4 to 7.
    const int two[4] = { 2, 2, 2, 2 }, four[4] = { 4, 4, 4, 4 }, one[4] = { 1, 1, 1, 1 };
    designHarmonicFilterBank (mainBand1, two, 0.075, false);
    designHarmonicFilterBank (warmBand1, four, 0.075, true);
    designHarmonicFilterBank (warmBand2, four, 0.035, true);
    designHarmonicFilterBank (mainBand2, two, 0.035, false);
    designHarmonicFilterBank (warmBand3, four, 0.0195, true);
    designHarmonicFilterBank (mainBand3, two, 0.0195, false);
    designHarmonicFilterBank (mainBand4, one, 0.016, false);
    designHarmonicFilterBank (mainBand5, one, 0.0117, false);

    amplitudeTable = buildHarmonicAmplitudeTable();
    applyRateConstants();

    for (int slot = 0; slot < 4; ++slot)
    {
        auto& q = quadrature[slot];
        q.design (sampleRate);
        q.designLowOrder (0, sampleRate, 12);
        q.reset();
        q.selectDesign (slot);
    }

    useFourLaneBanks = getCpuFeatures().hasAvx2;

    variantFade = 1.0;
    // Gets setQuality (2) past its early return; otherwise a second prepare at quality 2 would
    // skip the selection.
    quality = 0;
    designVariant = 0;
    setQuality (2);

    reset();
    silenceCount = 0;
    asleep = false;
    idle = false;
    // Overrides the 0 that setQuality has just stored.
    fadeIn = 1.0;
    engineStyle = settledStyle = 0;
    styleHoldLeft = 0;
    std::fill (std::begin (styleWeights), std::end (styleWeights), 0.0);
    requestedDesignVariant = 1;
}

void HarmonicEngine::setQuality (int q) noexcept
{
    q = std::clamp (q, 0, 3);

    if (q == quality)
        return;

    quality = q;
    selectDesigns();
    applyRateConstants();
    reset();
    silenceCount = 0;
    asleep = false;

    if (styleHoldLeft > 0)
        styleHoldLeft = styleFadeSamples;

    fadeIn = 0.0;
}

void HarmonicEngine::selectDesigns() noexcept
{
    // Quality 2 with variant 1 gives design 6, whose section count is still counts[2].
    const auto design = designVariant == 1 ? quality + 4 : quality;

    for (auto* bank : { &mainBand1, &warmBand1, &warmBand2, &mainBand2, &warmBand3, &mainBand3, &mainBand4, &mainBand5 })
        bank->selectDesign (design, bank->getCount (quality));

    quadrature[quality].setLowOrderDesign (designVariant);
}
