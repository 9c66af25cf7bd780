/*
 * Builds the fixed list of 38 render cases and turns a case into parameter values on a processor.
 * getSoundGuardCases only fills in plain descriptions with their names; nothing touches a
 * processor until apply runs. The style names and quality names are indexed by the same integers
 * that apply writes to the parameters, so their order has to match the parameters' choices.
 */
#include "SoundGuardCases.h"

#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

const char* const soundGuardStyleNames[5] { "Clean", "Warm", "Punch", "Vintage", "Fat" };
const char* const soundGuardQualityNames[4] { "Eco", "Good", "Better", "Ultra" };

namespace
{
    // Takes the value in the parameter's own units (Hz, a choice index, per cent) and normalises
    // it to 0..1, which setValueNotifyingHost expects. An unknown id throws, so a renamed
    // parameter can't silently leave a case on its defaults.
    void setPlain (NewProjectAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);

        if (parameter == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Gives the inner edges in Hz, one fewer than the bands. Another multiband count needs its own
    // entry here, since apply indexes the result without checking its size.
    std::vector<float> edgesFor (int bandCount)
    {
        if (bandCount == 3)
            return { 200.0f, 2000.0f };

        if (bandCount == 5)
            return { 100.0f, 500.0f, 2000.0f, 8000.0f };

        return {};
    }

    const char* variantSuffix (SoundGuardCase::Variant variant)
    {
        switch (variant)
        {
            case SoundGuardCase::Variant::midSide:     return "-MidSide";
            case SoundGuardCase::Variant::partialLink: return "-Link40";
            case SoundGuardCase::Variant::defaults:    break;
        }

        return "";
    }
}

void SoundGuardCase::apply (NewProjectAudioProcessor& processor) const
{
    setPlain (processor, "analogRandomness", 0.0f);
    setPlain (processor, "oversampling", (float) quality);
    setPlain (processor, "filterPhase", minimumPhase ? 1.0f : 0.0f);

    const auto edges = edgesFor (bandCount);
    setPlain (processor, "mbCount", (float) bandCount);

    for (int band = 0; band < bandCount; ++band)
    {
        if (bandCount > 1)
        {
            // Neighbouring bands share an edge: three bands become 20 to 200, 200 to 2000 and 2000
            // to 20000 Hz.
            setPlain (processor, bandRangeParameterId (band, false), band == 0 ? 20.0f : edges[(size_t) band - 1]);
            setPlain (processor, bandRangeParameterId (band, true), band == bandCount - 1 ? 20000.0f : edges[(size_t) band]);
        }

        // Style 3 on five bands gives 3, 4, 0, 1, 2, so a five-band case runs every style once.
        setPlain (processor, bandParameterId (band, "compressorHarmonics"), (float) ((style + band) % 5));

        // Its default follows a user preference.
        setPlain (processor, bandParameterId (band, "auto"), 1.0f);

        if (variant == Variant::midSide)
            setPlain (processor, bandParameterId (band, "msMode"), 1.0f);
        else if (variant == Variant::partialLink)
            setPlain (processor, bandParameterId (band, "link"), 40.0f);
    }
}

std::vector<SoundGuardCase> getSoundGuardCases()
{
    std::vector<SoundGuardCase> cases;

    auto add = [&cases] (int bands, bool minimumPhase, int quality, int style, SoundGuardCase::Variant variant)
    {
        SoundGuardCase c;
        c.bandCount = bands;
        c.minimumPhase = minimumPhase;
        c.quality = quality;
        c.style = style;
        c.variant = variant;
        // The name is the stem of the reference file, so it must stay unique and a change of
        // format loses the match with stored references. One-band names leave out the phase.
        c.name = juce::String (bands) + (bands == 1 ? "band-" : "bands-")
               + (bands == 1 ? "" : (minimumPhase ? "MinimumPhase-" : "LinearPhase-"))
               + soundGuardQualityNames[quality] + "-" + soundGuardStyleNames[style] + variantSuffix (variant);
        cases.push_back (c);
    };

    for (int style = 0; style < 5; ++style)
        for (int quality = 0; quality < 4; ++quality)
            add (1, false, quality, style, SoundGuardCase::Variant::defaults);

    add (1, false, 1, 2, SoundGuardCase::Variant::midSide);
    add (1, false, 3, 3, SoundGuardCase::Variant::partialLink);

    const SoundGuardCase::Variant variants[] { SoundGuardCase::Variant::defaults, SoundGuardCase::Variant::midSide,
                                               SoundGuardCase::Variant::partialLink };
    auto k = 0;

    // k runs on through all three loops. As 5 and 3 share no factor, the first 15 of the 16 cases
    // cover each pairing of style and variant once. For example, k = 7 is
    // "3bands-MinimumPhase-Ultra-Punch-MidSide" (7 % 5 = 2, 7 % 3 = 1).
    for (const auto bands : { 3, 5 })
        for (const auto minimumPhase : { false, true })
            for (int quality = 0; quality < 4; ++quality, ++k)
                add (bands, minimumPhase, quality, k % 5, variants[k % 3]);

    return cases;
}
