/*
 * Reads and edits the multiband layout held in the parameters: band count, band ranges, detector
 * ranges and enabled flags. Getters turn raw values into bounded ones, passing ranges through
 * sanitiseBandRanges. Structural edits take a BandLayoutEditScope, which keeps a shared sequence
 * odd while they run, then move settings band by band and write the count last. Parameter writes
 * here go through setParameterValue, so the host is told of each real change.
 */
#include "NewProjectAudioProcessor.h"

#include "presets/ParameterIds.h"

#include <cmath>

BandLayoutEditScope::BandLayoutEditScope (NewProjectAudioProcessor& processor)
    : owner (processor), sequence (&processor.bandLayoutSequence)
{
    auto value = sequence->load();

    // An even sequence means no edit is open, and raising it to odd claims it. If another thread
    // claims it between the load and the exchange, the exchange fails and this scope stays
    // unopened, so callers must check isOpen() before editing.
    if ((value & 1) == 0)
        opened = sequence->compare_exchange_strong (value, value + 1);
}

BandLayoutEditScope::~BandLayoutEditScope()
{
    close();
}

void BandLayoutEditScope::close()
{
    if (! opened)
        return;

    // Cleared first, so the destructor does nothing after an explicit close and the sequence rises
    // only once more per opening, for example 4 to 5 to 6.
    opened = false;
    sequence->fetch_add (1);

    // A latency report that arrived while the edit was open was skipped.
    owner.triggerLatencyReportIfStale();
}

//==============================================================================
int NewProjectAudioProcessor::getBandCount() const
{
    if (bandCountValue == nullptr)
        return 1;

    // The cast drops any fraction before the limit, so 2.9 counts as 2 bands and 0 becomes 1.
    return juce::jlimit (1, 5, (int) bandCountValue->load());
}

float NewProjectAudioProcessor::getMaxCrossoverFrequency() const
{
    const auto rate = getSampleRate();

    // Written as a negation so that a NaN rate also takes the fallback, as does a rate not yet
    // set.
    if (! (rate > 0.0))
        return 20000.0f;

    // The ceiling stays below Nyquist: 44100 Hz gives 19845, while 48000 Hz gives 21600 and is
    // capped at 20000.
    const auto f = (float) (0.45 * rate);
    return f < 100.0f ? 100.0f : juce::jmin (f, 20000.0f);
}

bool NewProjectAudioProcessor::isBandEnabled (int band) const
{
    if (band < 0 || band > 4)
        return false;

    const auto* value = bandEnabledValues[(size_t) band];
    return value != nullptr && value->load() > 0.5f;
}

// Bit n stands for band n, so bands 0 and 2 alone give 5. Bits of slots beyond the current band
// count are included.
int NewProjectAudioProcessor::getEnabledBandMask() const
{
    int mask = 0;

    for (int band = 0; band < 5; ++band)
        if (isBandEnabled (band))
            mask |= 1 << band;

    return mask;
}

BandRanges NewProjectAudioProcessor::getBandRanges (int count) const
{
    BandRanges ranges {};

    for (size_t band = 0; band < 5; ++band)
    {
        const auto* low = bandRangeValues[band][0];
        const auto* high = bandRangeValues[band][1];

        if (low != nullptr && high != nullptr)
            ranges[band] = { low->load(), high->load() };
    }

    // Pending ranges replace the parameter values only when they were made for the same count as
    // requested. The acquire load keeps the range reads from moving ahead of the count.
    const auto pendingCount = pendingBandRanges.count.load (std::memory_order_acquire);

    if (pendingCount > 0 && pendingCount == count)
        for (int band = 0; band < juce::jmin (count, 5); ++band)
            ranges[(size_t) band] = pendingBandRanges.get (band);

    return sanitiseBandRanges (ranges, count, getMaxCrossoverFrequency());
}

BandRange NewProjectAudioProcessor::getBandDetectorRange (int band) const
{
    if (band < 0 || band > 4)
        return {};

    const auto* overrideValue = detectorOverrideValues[(size_t) band];

    if (overrideValue != nullptr && overrideValue->load() > 0.5f)
    {
        // The override is sanitised as a layout of one band, so the edges of the other bands play
        // no part in it.
        BandRanges single {};
        const auto* low = detectorRangeValues[(size_t) band][0];
        const auto* high = detectorRangeValues[(size_t) band][1];

        if (low != nullptr && high != nullptr)
            single[0] = { low->load(), high->load() };

        return sanitiseBandRanges (single, 1, getMaxCrossoverFrequency())[0];
    }

    return getBandRanges (getBandCount())[(size_t) band];
}

//==============================================================================
void NewProjectAudioProcessor::setParameterValue (const juce::String& id, float value)
{
    auto* parameter = parameters.getParameter (id);

    if (parameter == nullptr)
        return;

    // Takes a plain value, snaps it to a legal step and compares in normalised form. A change
    // within 1.0e-6 is dropped, which spares the host an empty gesture.
    const auto& range = parameter->getNormalisableRange();
    const auto norm = range.convertTo0to1 (range.snapToLegalValue (value));

    if (std::abs (parameter->getValue() - norm) > 1.0e-6f)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (norm);
        parameter->endChangeGesture();
    }
}

void NewProjectAudioProcessor::setBandEnabled (int band, bool enabled)
{
    setParameterValue (bandEnabledParameterId (band), enabled ? 1.0f : 0.0f);
}

void NewProjectAudioProcessor::setBandRange (int band, BandRange range)
{
    setParameterValue (bandRangeParameterId (band, false), range.low);
    // A top edge at the ceiling is stored as 20000. At 44100 Hz an edge of 19845 would otherwise
    // stay there and fall short of the ceiling once the rate rises to 48000 Hz.
    setParameterValue (bandRangeParameterId (band, true),
                       range.high >= getMaxCrossoverFrequency() - 0.001f ? 20000.0f : range.high);
}

void NewProjectAudioProcessor::setBandDetectorRange (int band, BandRange range, int expectedBandCount)
{
    BandLayoutEditScope scope (*this);

    // The caller passes the count it based its band index on; if the layout has changed since, the
    // index may mean another band and the edit is dropped.
    if (! scope.isOpen() || getBandCount() != expectedBandCount || band < 0 || band >= expectedBandCount)
        return;

    BandRanges single {};
    single[0] = range;
    const auto s = sanitiseBandRanges (single, 1, getMaxCrossoverFrequency())[0];

    setParameterValue (detectorRangeParameterId (band, false), s.low);
    setParameterValue (detectorRangeParameterId (band, true),
                       s.high >= getMaxCrossoverFrequency() - 0.001f ? 20000.0f : s.high);
    // Switched on after both edges are written, so the override does not start with the previous
    // range.
    setParameterValue (detectorOverrideParameterId (band), 1.0f);
}

void NewProjectAudioProcessor::clearBandDetectorOverride (int band, int expectedBandCount)
{
    BandLayoutEditScope scope (*this);

    if (! scope.isOpen() || getBandCount() != expectedBandCount || band < 0 || band >= expectedBandCount)
        return;

    setParameterValue (detectorOverrideParameterId (band), 0.0f);
}

// Callers set the target's frequency range themselves afterwards, from ranges saved before the
// move.
void NewProjectAudioProcessor::copyBandSettings (int fromBand, int toBand)
{
    setBandEnabled (toBand, isBandEnabled (fromBand));

    for (auto* id : perBandParameterIds)
        if (auto* source = parameters.getParameter (bandParameterId (fromBand, id)))
            setParameterValue (bandParameterId (toBand, id), source->convertFrom0to1 (source->getValue()));

    for (const bool high : { false, true })
        if (auto* source = parameters.getParameter (detectorRangeParameterId (fromBand, high)))
            setParameterValue (detectorRangeParameterId (toBand, high), source->convertFrom0to1 (source->getValue()));

    bool overrideOn = false;

    if (fromBand >= 0 && fromBand <= 4)
        if (const auto* value = detectorOverrideValues[(size_t) fromBand])
            overrideOn = value->load() > 0.5f;

    setParameterValue (detectorOverrideParameterId (toBand), overrideOn ? 1.0f : 0.0f);
}

void NewProjectAudioProcessor::insertBand (int position, BandRange range, int sourceBand, bool shrinkSource)
{
    {
        BandLayoutEditScope scope (*this);

        if (! scope.isOpen())
            return;

        const int count = getBandCount();

        if (count >= 5 || position < 0 || position > count || sourceBand < 0 || sourceBand > count - 1)
            return;

        // Band indices are about to shift, so a kept solo could land on a different band.
        soloBand.store (-1);
        const auto old = getBandRanges (count);

        // Runs from the top down so each band is copied before it is overwritten. With 3 bands and
        // position 1, band 2 moves to 3, then band 1 to 2.
        for (int k = count; k >= position + 1; --k)
        {
            copyBandSettings (k - 1, k);
            setBandRange (k, old[(size_t) k - 1]);
        }

        // A source at or above the position has just moved up one: source 1 with position 1 is now
        // read from band 2.
        copyBandSettings (sourceBand < position ? sourceBand : sourceBand + 1, position);
        setBandRange (position, range);

        // Only a source below the new band gives up its upper part: 100 to 1000 with a new band
        // starting at 400 becomes 100 to 400.
        if (shrinkSource && sourceBand < position)
            setBandRange (sourceBand, { old[(size_t) sourceBand].low, range.low });

        // Written last, so the larger count appears only when all bands hold their settings.
        setParameterValue ("mbCount", (float) (count + 1));
    }

    triggerLatencyReportIfStale();
}

void NewProjectAudioProcessor::removeBand (int band)
{
    {
        BandLayoutEditScope scope (*this);

        if (! scope.isOpen())
            return;

        const int count = getBandCount();

        if (band < 0 || band > count - 1 || count == 1)
            return;

        soloBand.store (-1);
        const auto old = getBandRanges (count);

        // Runs upwards, the reverse of insertion, for the same reason. Removing band 1 of 4 copies
        // 2 to 1, then 3 to 2; slot 3 keeps its old values but falls outside the new count.
        for (int k = band; k <= count - 2; ++k)
        {
            copyBandSettings (k + 1, k);
            setBandRange (k, old[(size_t) k + 1]);
        }

        setParameterValue ("mbCount", (float) (count - 1));
    }

    triggerLatencyReportIfStale();
}

void NewProjectAudioProcessor::setSoloBand (int band)
{
    // Any index outside the current layout clears the solo, since -1 stands for none.
    soloBand.store (band >= 0 && band < getBandCount() ? band : -1);
}
