/*
 * Decides how a new band design reaches the sound and runs the audio through the result. setDesign
 * and setHarmonicPeak turn parameters into a design record, and applyDesign compares it with the
 * stored ones to drop it, ramp it, crossfade to it or queue it. The process functions then run the
 * current slot, plus the outgoing one while fadingSlot is set, and crossfadeStep counts the
 * samples that end the fade and starts a queued design. Rate and ramp length need to be set before
 * designing, since the slots read both.
 */
#include "SidechainEqFilter.h"

#include "BiquadCascade.h"
#include "SidechainEqOrder.h"

#include <algorithm>
#include <cmath>

bool SidechainEqDesign::equals (const SidechainEqDesign& other) const noexcept
{
    return type == other.type && frequency == other.frequency && q == other.q && gainDb == other.gainDb
        && shelfUsesQ == other.shelfUsesQ && order == other.order && parity == other.parity
        && spread == other.spread;
}

int harmonicPeakCount (double sampleRate, double frequency, double gainDb, int maxCount,
                       double spread, int parity, double minWeight) noexcept
{
    const auto rate = std::max (sampleRate, 8000.0);
    const auto fundamental = std::clamp (frequency, 10.0, 0.49 * rate);
    const auto ratio = std::clamp (spread, 0.0, 1.0);
    const auto gain = std::abs (std::clamp (gainDb, -24.0, 24.0));
    const auto mode = std::clamp (parity, 0, 2);
    const auto limit = std::clamp (maxCount, 0, 64);

    const auto top = std::min (0.49 * rate, 20000.0);
    const auto width = std::max (0.1 * top, 1.0);
    auto ratioPower = 1.0;

    // With a 1000 Hz fundamental at 48 kHz, top is 20000 and width 2000: harmonic 19 has w = 0.5
    // and harmonic 20 has w = 0, so with parity Both and a spread of 1 the row ends at 19 peaks if
    // maxCount and minWeight allow. A gain of 0 dB gives 0 peaks.
    for (int j = 0; j < limit; ++j)
    {
        auto w = 1.0;

        if (j > 0)
        {
            const auto n = mode == sidechainEqParityBoth ? j + 1 : (mode == sidechainEqParityOdd ? 2 * j + 1 : 2 * j);
            w = std::clamp ((top - n * fundamental) / width, 0.0, 1.0);
        }

        const auto weight = gain * ratioPower * w * w * (3.0 - 2.0 * w);

        if (weight <= 0.0 || weight < minWeight)
            return j;

        ratioPower *= ratio;
    }

    return limit;
}

double butterworthSectionQ (int order, int index, double q) noexcept
{
    if (order == 2)
        return q;

    constexpr double pi = 3.14159265358979323846;
    // An order of 4 at q = 0.7071 gives a scale of 1 and the section Qs 1.307 and 0.541.
    const auto scale = std::clamp (q * std::sqrt (2.0), 0.7, 1.4);
    return std::clamp (0.5 / std::sin ((2 * index + 1) * pi / (2.0 * order)) * scale, 0.35, 5.0);
}

//==============================================================================
SidechainEqFilter::SidechainEqFilter() noexcept = default;

void initSidechainEqFilterArray (SidechainEqFilter* filters, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        filters[i] = SidechainEqFilter {};
}

void SidechainEqFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 8000.0);
    currentSlot = 0;
    fadingSlot = pendingSlot = -1;
    holdRemaining = fadeRemaining = 0;
    // Old entries in designs stay behind, so this flag is what keeps applyDesign from comparing
    // with them.
    designed = false;

    for (auto& slot : slots)
    {
        slot.sampleRate = sampleRate;
        slot.designed = false;
        slot.reset();
    }
}

void SidechainEqFilter::setRampLength (int samples) noexcept
{
    rampLength = std::max (samples, 0);

    for (auto& slot : slots)
        slot.rampLength = rampLength;

    if (rampLength == 0 && fadingSlot >= 0)
        settle();
}

void SidechainEqFilter::settle() noexcept
{
    // The queued slot has to be taken over before the indices are cleared, or the newest design
    // would be lost.
    if (fadingSlot >= 0 && pendingSlot >= 0)
        currentSlot = pendingSlot;

    fadingSlot = pendingSlot = -1;
    holdRemaining = fadeRemaining = 0;

    for (auto& slot : slots)
        slot.reset();
}

void SidechainEqFilter::setDesign (int type, double frequencyHz, double q, double gainDb, bool shelfUsesQ) noexcept
{
    const auto minimumOrder = (type == BiquadType::LowPass || type == BiquadType::HighPass) ? 1.0 / 6.0 : 1.0;

    SidechainEqDesign design;
    design.type = type;
    design.frequency = frequencyHz;
    design.q = q;
    design.gainDb = gainDb;
    design.shelfUsesQ = shelfUsesQ;
    design.order = std::max (quantizeEqOrder (order), minimumOrder);
    design.parity = -1;
    design.spread = 0.75;
    applyDesign (design);
}

void SidechainEqFilter::setHarmonicPeak (double frequencyHz, double q, double gainDb, int maxCount,
                                         double spread, int parity, double minWeight) noexcept
{
    SidechainEqDesign design;
    design.type = BiquadType::Peak;
    design.frequency = frequencyHz;
    design.q = q;
    design.gainDb = gainDb;
    design.shelfUsesQ = false;
    // The count is stored as the order, so gaining or losing a peak counts as a new structure and
    // is crossfaded, not ramped.
    design.order = (double) harmonicPeakCount (sampleRate, frequencyHz, gainDb, maxCount, spread, parity, minWeight);
    design.parity = std::clamp (parity, 0, 2);
    design.spread = std::clamp (spread, 0.0, 1.0);
    applyDesign (design);
}

void SidechainEqFilter::applyDesign (const SidechainEqDesign& d) noexcept
{
    if (! designed || rampLength == 0)
    {
        holdRemaining = fadeRemaining = 0;
        fadingSlot = pendingSlot = -1;
        designSlot (currentSlot, d, false);
        designed = true;
        return;
    }

    const auto& current = designs[currentSlot];

    if (fadingSlot < 0)
    {
        if (d.equals (current))
            return;

        if (current.order == d.order && current.type == d.type && current.parity == d.parity)
        {
            designSlot (currentSlot, d, false);
            return;
        }

        const auto slot = (currentSlot + 1) % 3;
        designSlot (slot, d, true);
        startCrossfade (slot);
        return;
    }

    // Going back to the design that is already fading in only needs the queue emptied.
    if (d.equals (current))
    {
        pendingSlot = -1;
        return;
    }

    // The three slot indices add up to 3, so with 0 fading and 1 current the unheard slot is 2. It
    // can be redesigned at will while the fade runs.
    const auto freeSlot = 3 - fadingSlot - currentSlot;

    if (pendingSlot == freeSlot && d.equals (designs[freeSlot]))
        return;

    designSlot (freeSlot, d, true);
    pendingSlot = freeSlot;
}

void SidechainEqFilter::startCrossfade (int slot) noexcept
{
    fadingSlot = currentSlot;
    currentSlot = slot;
    pendingSlot = -1;

    const auto f = std::max (std::min (designs[slot].frequency, designs[fadingSlot].frequency), 10.0);
    // At 50 Hz and 48 kHz this holds for 480 samples and then fades over 1440. Both slots already
    // run during the hold, which lets the new one build up its state before it is heard; the
    // minimum of 2 keeps n - 1 in crossfadeStep above zero.
    holdRemaining = std::max ((int) std::round (std::clamp (0.5 / f, 0.005, 0.025) * sampleRate), 1);
    fadeLength = fadeRemaining = std::max ((int) std::round (std::clamp (1.5 / f, 0.02, 0.06) * sampleRate), 2);
}

double SidechainEqFilter::crossfadeStep (double oldOutput, double newOutput) noexcept
{
    if (holdRemaining > 0)
    {
        --holdRemaining;
        return oldOutput;
    }

    const auto n = fadeLength;
    const auto r = fadeRemaining;
    --fadeRemaining;

    // t runs from 0 at the first fade sample to 1 at the last, so the output ends on the new slot
    // and dropping the old one makes no step.
    const auto t = (double) (n - r) / (double) (n - 1);
    const auto output = oldOutput + (newOutput - oldOutput) * (t * t * (3.0 - 2.0 * t));

    if (r <= 1)
    {
        fadingSlot = -1;

        if (pendingSlot >= 0)
            startCrossfade (pendingSlot);
    }

    return output;
}

void SidechainEqFilter::processStereoBlock (SidechainEqFilter& left, SidechainEqFilter& right, double* l, double* r,
                                            int n) noexcept
{
    if (left.fadingSlot < 0 && right.fadingSlot < 0)
    {
        left.slots[left.currentSlot].processStereoBlock (right.slots[right.currentSlot], l, r, n);
        return;
    }

    // A fade can end in the middle of the block, so the state is looked at again for each sample.
    for (int i = 0; i < n; ++i)
        processStereo (left, right, l[i], r[i]);
}

void SidechainEqFilter::processStereo (SidechainEqFilter& left, SidechainEqFilter& right, double& l, double& r) noexcept
{
    const auto leftFading = left.fadingSlot >= 0;
    const auto rightFading = right.fadingSlot >= 0;

    if (! leftFading && ! rightFading)
    {
        left.slots[left.currentSlot].processStereo (right.slots[right.currentSlot], l, r);
        return;
    }

    if (leftFading && rightFading)
    {
        // Both slots need the unfiltered input, and the current pair overwrites l and r in place.
        auto oldL = l, oldR = r;
        left.slots[left.currentSlot].processStereo (right.slots[right.currentSlot], l, r);
        left.slots[left.fadingSlot].processStereo (right.slots[right.fadingSlot], oldL, oldR);
        l = left.crossfadeStep (oldL, l);
        r = right.crossfadeStep (oldR, r);
        return;
    }

    auto processOne = [] (SidechainEqFilter& filter, double x)
    {
        const auto newOutput = filter.slots[filter.currentSlot].processSample (x);

        if (filter.fadingSlot < 0)
            return newOutput;

        const auto oldOutput = filter.slots[filter.fadingSlot].processSample (x);
        return filter.crossfadeStep (oldOutput, newOutput);
    };

    l = processOne (left, l);
    r = processOne (right, r);
}
