// The processor's sidechain EQ: a fixed pre-filter (a 140 Hz high-pass and a wide 39.7 Hz
// peak, normalised to unit mean power over the audible range), the ten user bands as
// SidechainEqFilter pairs, an automatic level compensation and the global enable fade.
//
// Level compensation: the mean power gain of the active bands over a logarithmic grid from
// 20 Hz to min(0.45 fs, 20 kHz) (64 points, 512 when a Harmonic Peak band is on so that its
// narrow peaks are resolved). Plain bands are compensated by 75 % of a boost and 90 % of a
// cut; the extra power of Harmonic Peak bands on top of the plain ones in full; the result
// is limited to -9 .. +10.5 dB and reached through a 60 ms multiplicative ramp.

#include "NewProjectAudioProcessor.h"

#include "dsp/dynamics/SidechainEqOrder.h"

#include <cmath>

namespace
{
    // Turns the parameters of ten bands into filter designs and runs the active ones on a stereo
    // signal. prepareSidechainEq fetches the parameter pointers, settles the ramps and marks every
    // band for redesign; updateSidechainEq then redesigns the bands that changed and sets the
    // target of the level ramp. Processing keeps one order: pre-filter, its gain, the active
    // bands, the level. It runs sample by sample while the enable fade is below 1 or moving, and
    // otherwise through one chain of sections or, where that is not possible, filter by filter.
    // BandValue and bandValueSuffixes share one order, which ties a stored pointer to its
    // parameter.
    enum BandValue { enValue, typeValue, freqValue, qValue, gainValue, orderValue, spreadValue, parityValue };

    constexpr const char* bandValueSuffixes[8] { "_en", "_type", "_freq", "_q", "_gain", "_order", "_spread", "_parity" };

    float load (const std::atomic<float>* value) noexcept
    {
        return value->load (std::memory_order_relaxed);
    }

    // Gives the centre of the i-th of size intervals that are equally wide on a logarithmic scale.
    // With top = 20000 and 64 points the first lies near 21.1 Hz and the last near 18.9 kHz.
    double gridFrequency (int i, int size, double top) noexcept
    {
        return 20.0 * std::exp ((i + 0.5) * std::log (top / 20.0) / size);
    }

    // 48 kHz gives 20000 and 32 kHz gives 14400. The floor of 40 keeps the top above the 20 Hz
    // start, so the logarithm in gridFrequency stays positive.
    double gridTop (double sampleRate) noexcept
    {
        return std::max (std::min (0.45 * sampleRate, 20000.0), 40.0);
    }
}

//==============================================================================
bool NewProjectAudioProcessor::isSidechainEqEnabled() const noexcept
{
    // A missing parameter counts as enabled.
    return sidechainEqEnabledValue == nullptr || load (sidechainEqEnabledValue) > 0.5f;
}

void NewProjectAudioProcessor::prepareSidechainEq (double sampleRate)
{
    sidechainEqSampleRate = sampleRate;
    oversamplingValue = parameters.getRawParameterValue ("oversampling");

    // Bands are counted from 1 as in their ids, so scEq3_freq is found at [3][freqValue]. An
    // unknown id gives a null pointer, which the readers check for.
    for (int n = 1; n <= 10; ++n)
        for (size_t k = 0; k < 8; ++k)
            sidechainEqBandValues[(size_t) n][k] = parameters.getRawParameterValue ("scEq" + juce::String (n) + bandValueSuffixes[k]);

    const auto enabled = isSidechainEqEnabled() ? 1.0f : 0.0f;

    sidechainEqEnableRamp.reset (sampleRate, 0.015);
    sidechainEqEnableRamp.setCurrentAndTargetValue (enabled);

    sidechainEqLevelRamp.reset (sampleRate, 0.06);
    sidechainEqLevelRamp.setCurrentAndTargetValue (1.0f);

    // Besides forcing new designs for the new rate, this makes the next updateSidechainEq work out
    // the level even if no parameter has moved.
    sidechainEqRedesignAll = true;
    resetSidechainEqDesignRecords (sidechainEqBandRecords);

    prepareSidechainPreFilter (sampleRate);

    if (! isBandChild)
    {
        // The audition filters are created once and kept over later prepares; a band child does
        // not create them here.
        if (sidechainAuditionFilters == nullptr)
            sidechainAuditionFilters = createSidechainAuditionFilters();

        sidechainAuditionFilters->enableRamp.reset (sampleRate, 0.015);
        sidechainAuditionFilters->enableRamp.setCurrentAndTargetValue (enabled);
        sidechainAuditionFilters->active = false;
    }

    // 5 ms, formed in single precision; ties go to the even integer (44.1 kHz gives 220).
    const auto rampLength = std::max (juce::roundToInt (0.005f * (float) sampleRate), 1);

    auto prepareFilter = [sampleRate, rampLength] (SidechainEqFilter& filter)
    {
        filter.prepare (sampleRate);
        filter.setRampLength (rampLength);
        filter.order = quantizeEqOrder (2.0);
    };

    for (size_t n = 1; n <= 10; ++n)
    {
        prepareFilter (sidechainEqFilters[0][n]);
        prepareFilter (sidechainEqFilters[1][n]);

        if (sidechainAuditionFilters != nullptr)
        {
            prepareFilter (sidechainAuditionFilters->left[n]);
            prepareFilter (sidechainAuditionFilters->right[n]);
        }
    }
}

void NewProjectAudioProcessor::prepareSidechainPreFilter (double sampleRate) noexcept
{
    for (size_t channel = 0; channel < 2; ++channel)
    {
        auto& highPass = sidechainPreHighPass[channel];
        highPass.prepare (sampleRate, 2);
        highPass.design (BiquadType::HighPass, 140.0, 0.8, 0.0);

        // A Peak of 15.86 dB at q 0.131, written from its constants alpha A and alpha / A.
        auto& peak = sidechainPrePeak[channel];
        peak.prepare (sampleRate, 2);
        peak.design (BiquadType::Peak, 39.7, 0.131, 15.86);

        // The constant is 2 pi x 39.7. With A = 10^(15.86 / 40) = 2.492 the sine factors below are
        // A / (2 q) = 9.51 and 1 / (2 q A) = 1.53.
        const auto w0 = 249.4424566950296 / sampleRate;
        const auto sn = std::sin (w0), cs = std::cos (w0);
        const auto a0 = 1.0 + 1.5317881613081723 * sn;
        // The five values written here replace the coefficients that the design call has just set.
        auto& section = peak.getSection (0);
        section.b0 = (1.0 + 9.510398363564496 * sn) / a0;
        section.b1 = -2.0 * cs / a0;
        section.b2 = (1.0 - 9.510398363564496 * sn) / a0;
        section.a1 = -2.0 * cs / a0;
        section.a2 = (1.0 - 1.5317881613081723 * sn) / a0;
    }

    const auto top = gridTop (sampleRate);
    auto sum = 0.0;

    for (int i = 0; i < 64; ++i)
    {
        const auto f = gridFrequency (i, 64, top);
        // Both channels have the same design, so the response of channel 0 stands for the pair.
        const auto h = sidechainPrePeak[0].magnitudeAt (f) * sidechainPreHighPass[0].magnitudeAt (f);

        if (! std::isfinite (h))
        {
            sidechainPreGain = 1.0;
            return;
        }

        sum += h * h;
    }

    // The negated comparison also catches a sum of 0, whose logarithm would be minus infinity; the
    // gain then stays at 1.
    if (! std::isfinite (sum) || ! (sum > 0.0))
    {
        sidechainPreGain = 1.0;
        return;
    }

    // A mean power of 4 gives -6.02 dB and thus a gain of 0.5. The limits hold the gain between
    // about 0.25 and 3.98.
    const auto d = std::clamp (-10.0 * std::log10 (sum / 64.0), -12.0, 12.0);
    sidechainPreGain = std::pow (10.0, d / 20.0);
}

//==============================================================================
SidechainEqActiveBands NewProjectAudioProcessor::getSidechainEqActiveBands() const noexcept
{
    SidechainEqActiveBands active;

    for (int n = 1; n <= 10; ++n)
    {
        const auto* en = sidechainEqBandValues[(size_t) n][enValue];

        // Only the state sidechainEqOn counts, not just any value other than 0. The numbers are
        // stored in ascending order, which is the order in which the bands are processed.
        if (en != nullptr && (int) load (en) == sidechainEqOn)
            active.bands[(size_t) active.count++] = n;
    }

    return active;
}

// Compares each band with its stored record, so a call without changes does little more than read
// parameters. The early return then leaves the level ramp heading for its previous target.
void NewProjectAudioProcessor::updateSidechainEq() noexcept
{
    sidechainEqEnableRamp.setTargetValue (isSidechainEqEnabled() ? 1.0f : 0.0f);

    // Quality decides how far a row of harmonic peaks reaches.
    const auto c = oversamplingValue != nullptr ? (int) load (oversamplingValue) : 0;
    // Limited to 0 .. 3, as it is the index into minWeights.
    const auto quality = c < 0 ? 0 : std::min (c, 3);
    const double minWeights[4] { 0.05, 0.01, 0.001, 0.0 };
    const auto minWeight = minWeights[quality];

    auto changed = sidechainEqRedesignAll;
    auto anyHarmonic = false;
    auto activeCount = 0;

    for (size_t n = 1; n <= 10; ++n)
    {
        const auto& values = sidechainEqBandValues[n];

        // A band that lacks one of these parameters is passed over and keeps its record; spread
        // and parity have defaults further down.
        if (values[enValue] == nullptr || values[typeValue] == nullptr || values[freqValue] == nullptr
            || values[qValue] == nullptr || values[gainValue] == nullptr || values[orderValue] == nullptr)
            continue;

        SidechainEqBandRecord next;
        const auto state = (int) load (values[enValue]);
        next.type = (int) load (values[typeValue]);
        next.frequency = load (values[freqValue]);
        // The floor keeps a q of 0 from reaching the filter design.
        next.q = std::max (load (values[qValue]), 0.001f);
        // The gain of a high-pass or low-pass is stored as 0, so moving that parameter triggers no
        // redesign. Spread and parity are fixed in the same way for bands that are not Harmonic
        // Peaks.
        next.gainDb = (next.type == sidechainEqHighPass || next.type == sidechainEqLowPass) ? 0.0f : load (values[gainValue]);
        next.order = sanitizeEqOrder (load (values[orderValue]), next.type);

        const auto harmonic = next.type == sidechainEqHarmonicPeak;
        next.spread = harmonic && values[spreadValue] != nullptr ? load (values[spreadValue]) : 75.0f;
        next.parity = harmonic && values[parityValue] != nullptr ? (int) load (values[parityValue]) : 0;
        next.quality = quality;
        next.active = state == sidechainEqOn;

        if (next.active && harmonic)
            anyHarmonic = true;

        auto& record = sidechainEqBandRecords[n];
        // The on state is left out, because switching a band only affects the level and not its
        // design. Quality counts for harmonic bands alone. Exact comparison is enough, as the
        // record holds the very values read before.
        const auto unchanged = ! sidechainEqRedesignAll && record.type == next.type && record.frequency == next.frequency
                            && record.q == next.q && record.gainDb == next.gainDb && record.order == next.order
                            && record.spread == next.spread && record.parity == next.parity
                            && (! harmonic || record.quality == next.quality);

        if (unchanged)
        {
            if (record.active != next.active)
                changed = true;
        }
        else
        {
            sidechainEqResponseValid[n] = false;
            // Bands that are off are designed as well, so their filters are up to date when they
            // are switched on. Both channels get the same design.
            mapSidechainEqDesign (next, minWeight, sidechainEqFilters[0][n]);
            mapSidechainEqDesign (next, minWeight, sidechainEqFilters[1][n]);

            if (sidechainAuditionFilters != nullptr)
            {
                mapSidechainEqDesign (next, minWeight, sidechainAuditionFilters->left[n]);
                mapSidechainEqDesign (next, minWeight, sidechainAuditionFilters->right[n]);
            }

            changed = true;
        }

        record = next;

        if (next.active)
            ++activeCount;
    }

    sidechainEqRedesignAll = false;

    if (! changed)
        return;

    // Without active bands there is nothing to compensate, and the level returns to 1.
    if (activeCount == 0)
    {
        sidechainEqLevelRamp.setTargetValue (1.0f);
        return;
    }

    // Grid of the compensation.
    const auto size = anyHarmonic ? 512 : 64;
    const auto top = gridTop (sidechainEqSampleRate);

    if (size != sidechainEqGridSize || top != sidechainEqGridTop)
    {
        sidechainEqGridSize = size;
        sidechainEqGridTop = top;
        // The stored magnitudes belong to the old grid points, so every band has to be evaluated
        // again.
        sidechainEqResponseValid.fill (false);

        for (int i = 0; i < size; ++i)
            sidechainEqGrid[(size_t) i] = gridFrequency (i, size, top);
    }

    // Magnitudes of the newest designs, only for bands that changed.
    for (size_t n = 1; n <= 10; ++n)
    {
        if (! sidechainEqBandRecords[n].active || sidechainEqResponseValid[n])
            continue;

        auto& response = sidechainEqResponses[n];
        // The newest design is measured even if a filter is still fading towards it, so the level
        // heads for the final state. The left filter stands for both channels.
        sidechainEqFilters[0][n].newestSlot().targetMagnitudes (sidechainEqGrid.data(), size, response.data());

        for (int i = 0; i < size; ++i)
        {
            const auto v = response[(size_t) i];

            if (! std::isfinite (v) || v < 0.0)
            {
                // An unusable response gives a level of 1. The band is not marked valid, so the
                // next calculation evaluates it again.
                sidechainEqLevelRamp.setTargetValue (1.0f);
                return;
            }
        }

        sidechainEqResponseValid[n] = true;
    }

    // Mean power gain of all active bands (Pa) and of the plain ones (Pn).
    auto sumAll = 0.0, sumPlain = 0.0;

    for (size_t i = 0; i < (size_t) size; ++i)
    {
        auto all = 1.0, plain = 1.0;

        for (size_t n = 1; n <= 10; ++n)
        {
            const auto& record = sidechainEqBandRecords[n];

            if (! record.active)
                continue;

            const auto v = sidechainEqResponses[n][i];
            // The product is held at 100, or 40 dB, after each band, which bounds what a single
            // narrow peak can add to the sum.
            all = std::min (all * v, 100.0);

            if (record.type != sidechainEqHarmonicPeak)
                plain = std::min (plain * v, 100.0);
        }

        sumAll += all * all;
        sumPlain += plain * plain;
    }

    // The floor of 1e-8 avoids the logarithm of 0 and limits the result to -80 dB.
    const auto powerAll = 10.0 * std::log10 (std::max (sumAll / size, 1.0e-8));
    const auto powerPlain = anyHarmonic ? 10.0 * std::log10 (std::max (sumPlain / size, 1.0e-8)) : powerAll;

    const auto k = powerPlain >= 0.0 ? 0.75 : 0.9;
    // Plain bands at +6 dB alone give -0.75 x 6 = -4.5 dB, a factor of 0.596; at -4 dB they give
    // +3.6 dB. With harmonic bands raising the total from 6 to 8 dB the result is -4.5 - 2 = -6.5
    // dB.
    const auto level = juce::jlimit (-9.0f, 10.5f, (float) (-k * powerPlain - (powerAll - powerPlain)));
    sidechainEqLevelRamp.setTargetValue (std::pow (10.0f, level / 20.0f));
}

// Call it once per sample for both channels together, since each call moves the level ramp and the
// enable ramp by one step.
void NewProjectAudioProcessor::processSidechainEqSample (double& left, double& right,
                                                         const SidechainEqActiveBands& activeBands) noexcept
{
    sidechainPreHighPass[0].processStereo (sidechainPreHighPass[1], left, right);
    sidechainPrePeak[0].processStereo (sidechainPrePeak[1], left, right);

    left *= sidechainPreGain;
    right *= sidechainPreGain;
    // Kept after the pre-filter and its gain, so a disabled EQ still delivers the pre-filtered
    // signal and not the raw input.
    const auto preLeft = left, preRight = right;

    for (int i = 0; i < activeBands.count; ++i)
    {
        const auto band = (size_t) activeBands.bands[(size_t) i];
        SidechainEqFilter::processStereo (sidechainEqFilters[0][band], sidechainEqFilters[1][band], left, right);
    }

    const auto level = (double) sidechainEqLevelRamp.getNextValue();
    left *= level;
    right *= level;

    const auto enable = sidechainEqEnableRamp.getNextValue();

    // The bands have run even at a fade value of 0, so their histories follow the signal and
    // fading in does not start from stale states.
    if (enable < 1.0f)
    {
        left = preLeft + (left - preLeft) * enable;
        right = preRight + (right - preRight) * enable;
    }
}

void NewProjectAudioProcessor::processSidechainEqBlock (double* left, double* right, int n,
                                                        const SidechainEqActiveBands& activeBands) noexcept
{
    // Below 1 the enable fade blends in the signal before the bands: sample by sample.
    if (sidechainEqEnableRamp.isSmoothing() || sidechainEqEnableRamp.getCurrentValue() < 1.0f)
    {
        for (int i = 0; i < n; ++i)
            processSidechainEqSample (left[i], right[i], activeBands);

        return;
    }

    processSidechainEqChain (left, right, n, activeBands);
    sidechainEqEnableRamp.skip (n);
}

// The enable fade is not applied here, so the callers may use this route only while that ramp
// rests at 1.
void NewProjectAudioProcessor::processSidechainEqPasses (double* left, double* right, int n,
                                                         const SidechainEqActiveBands& activeBands) noexcept
{
    // Every filter depends on its own input alone, so each can run over the whole block.
    sidechainPreHighPass[0].processStereoBlock (sidechainPreHighPass[1], left, right, n);
    sidechainPrePeak[0].processStereoBlock (sidechainPrePeak[1], left, right, n);

    for (int i = 0; i < n; ++i)
    {
        left[i] *= sidechainPreGain;
        right[i] *= sidechainPreGain;
    }

    for (int k = 0; k < activeBands.count; ++k)
    {
        const auto band = (size_t) activeBands.bands[(size_t) k];
        SidechainEqFilter::processStereoBlock (sidechainEqFilters[0][band], sidechainEqFilters[1][band], left, right, n);
    }

    for (int i = 0; i < n; ++i)
    {
        const auto level = (double) sidechainEqLevelRamp.getNextValue();
        left[i] *= level;
        right[i] *= level;
    }
}

// Gathers the pre-filter and the active bands as pairs of sections with fixed coefficients. On
// false the chain may be partly filled and must not be used.
bool NewProjectAudioProcessor::collectSidechainEqChain (StereoSectionChain& chain,
                                                        const SidechainEqActiveBands& activeBands) noexcept
{
    chain.clear();

    for (auto* pre : { &sidechainPreHighPass, &sidechainPrePeak })
    {
        auto& [left, right] = *pre;

        if (left.getSectionCount() != right.getSectionCount())
            return false;

        for (int k = 0; k < left.getSectionCount(); ++k)
            if (! chain.add (left.getSection (k), right.getSection (k)))
                return false;
    }

    // The gain goes onto the output of the section added last, here the end of the pre-filter, so
    // this has to come before the bands are added.
    chain.scaleLastOutput (sidechainPreGain);

    for (int b = 0; b < activeBands.count; ++b)
    {
        const auto band = (size_t) activeBands.bands[(size_t) b];
        auto& leftFilter = sidechainEqFilters[0][band];
        auto& rightFilter = sidechainEqFilters[1][band];

        // During a fade a filter is moving from one design to another, which a chain of single
        // sections cannot express.
        if (leftFilter.isFading() || rightFilter.isFading())
            return false;

        auto& left = leftFilter.slots[leftFilter.currentSlot];
        auto& right = rightFilter.slots[rightFilter.currentSlot];

        if (left.sectionCount != right.sectionCount || left.sectionCount <= 0 || &left == &right)
            return false;

        for (int k = 0; k < left.sectionCount; ++k)
        {
            auto& l = left.sections[k];
            auto& r = right.sections[k];

            // A section whose coefficients are still ramping does not fit a chain that takes them
            // as fixed.
            if (l.rampRemaining > 0 || r.rampRemaining > 0 || ! chain.add (l, r))
                return false;
        }
    }

    return true;
}

void NewProjectAudioProcessor::processSidechainEqChain (double* left, double* right, int n,
                                                        const SidechainEqActiveBands& activeBands) noexcept
{
    StereoSectionChain chain;

    // A moving level needs a new factor for each sample, which only the filter-by-filter route
    // provides.
    if (sidechainEqLevelRamp.isSmoothing() || ! collectSidechainEqChain (chain, activeBands))
    {
        processSidechainEqPasses (left, right, n, activeBands);
        return;
    }

    // The level rests, so every sample takes the same factor.
    const auto level = (double) sidechainEqLevelRamp.getTargetValue();
    constexpr int pieceLength = 128;
    double keptLeft[pieceLength], keptRight[pieceLength];

    for (int start = 0; start < n; start += pieceLength)
    {
        const auto length = std::min (pieceLength, n - start);
        // The chain works in place, so the input of the piece is kept for a possible second run.
        // That run relies on chain.process leaving the filter states untouched when it returns
        // false.
        std::copy (left + start, left + start + length, keptLeft);
        std::copy (right + start, right + start + length, keptRight);

        if (chain.process (left + start, right + start, length, level))
            continue;

        // A band's guard acts within the piece: its own handling decides.
        std::copy (keptLeft, keptLeft + length, left + start);
        std::copy (keptRight, keptRight + length, right + start);
        processSidechainEqPasses (left + start, right + start, length, activeBands);

        // The other route may have started a fade or a ramp, so the chain is gathered again. If
        // that fails, the remainder goes the same way: with n = 512 and a stop in the piece at
        // 128, the last 256 samples.
        if (! collectSidechainEqChain (chain, activeBands))
        {
            processSidechainEqPasses (left + start + length, right + start + length, n - start - length, activeBands);
            return;
        }
    }
}
