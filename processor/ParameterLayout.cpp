/*
 * Builds the processor's parameter layout, in a full form for a main instance and a shorter one
 * for a band child. The helpers append to one list that owns the parameters. Band 1's parameters
 * go in first because the copies for bands 2 to 5 take their id, name, range and default from
 * those finished objects. Only then do the multiband and detector parameters follow, and at the
 * end the whole list moves into the returned layout.
 */
#include "NewProjectAudioProcessor.h"

#include "ParameterText.h"
#include "presets/ParameterIds.h"

#include <vector>

namespace
{
    using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

    // An interval of 0 leaves the range continuous. A skew below 1 gives the low end more of the
    // control's travel, and 1 is linear.
    juce::NormalisableRange<float> skewedRange (float start, float end, float interval, float skew)
    {
        return { start, end, interval, skew };
    }

    // The centre value lands at half travel and must lie strictly between start and end, because
    // the skew is a quotient of logarithms. For 0 to 60 with centre 20 it is log(0.5) / log(1/3),
    // about 0.63.
    juce::NormalisableRange<float> centredRange (float start, float end, float interval, float centre)
    {
        juce::NormalisableRange<float> range (start, end, interval);
        range.setSkewForCentre (centre);
        return range;
    }

    // With a skew of 0.33 the middle of the control is 20 + 19980 x 0.5^(1/0.33), about 2466 Hz.
    juce::NormalisableRange<float> frequencyRange()
    {
        return skewedRange (20.0f, 20000.0f, 0.0f, 0.33f);
    }

    void addFloat (ParameterList& list, const juce::String& id, const juce::String& name,
                   juce::NormalisableRange<float> range, float defaultValue)
    {
        // The empty base id makes the parameter's own id choose its unit and decimals.
        list.push_back (makeFloatParameter (id, name, range, defaultValue, {}));
    }

    void addChoice (ParameterList& list, const juce::String& id, const juce::String& name,
                    const juce::StringArray& choices, int defaultIndex)
    {
        list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, defaultIndex));
    }

    void addBool (ParameterList& list, const juce::String& id, const juce::String& name, bool defaultValue)
    {
        list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, defaultValue));
    }

    /** A per-band parameter of band b (2..5) made from its band-1 original. */
    std::unique_ptr<juce::RangedAudioParameter> makeBandCopy (const juce::RangedAudioParameter& original, int bandNumber)
    {
        const auto baseId = original.getParameterID();
        // The id helper receives the band number less one, so band 2 passes 1.
        const auto id = bandParameterId (bandNumber - 1, baseId);

        auto baseName = original.getName (128);

        // The prefix is nine characters long. "Band 1 - Threshold" becomes "Threshold" here and
        // "Band 2 - Threshold" below; a name without the prefix is kept whole.
        if (baseName.startsWith ("Band 1 - "))
            baseName = baseName.substring (9);

        const auto name = "Band " + juce::String (bandNumber) + " - " + baseName;
        // getDefaultValue() is normalised to 0..1 while the constructors below expect real units,
        // so a ratio default of 1.0 has to become 25 again.
        const auto defaultValue = original.convertFrom0to1 (original.getDefaultValue());

        // Choice and bool are tested by their concrete type first, since whatever is left over is
        // rebuilt as a float parameter.
        if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&original))
            return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choice->choices, (int) defaultValue);

        if (dynamic_cast<const juce::AudioParameterBool*> (&original) != nullptr)
            return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, defaultValue > 0.5f);

        // Passing the band-1 id keeps the display rules of the original, which the copy's own id
        // would not match. A threshold copy thus still shows negative dB.
        return makeFloatParameter (id, name, original.getNormalisableRange(), defaultValue, baseId);
    }

    // Defaults by n: band 1 is a high pass at 20 Hz, band 2 a peak at 1 kHz and band 3 a high
    // shelf at 10 kHz, all on. Bands 4 to 10 are peaks that start off, at 180 x n Hz, so 720 Hz
    // for band 4 and 1800 Hz for band 10.
    void addSidechainEqBand (ParameterList& list, int n)
    {
        const auto id = "scEq" + juce::String (n);
        const auto name = "Sidechain EQ " + juce::String (n);

        addChoice (list, id + "_en", name + " State", { "On", "Muted", "Off" }, n <= 3 ? 0 : 2);
        addChoice (list, id + "_type", name + " Type",
                   { "High Pass", "Low Shelf", "Peak", "High Shelf", "Low Pass", "Harmonic Peak" },
                   n == 1 ? 0 : (n == 3 ? 3 : 2));

        const float frequency = n == 1 ? 20.0f : (n == 2 ? 1000.0f : (n == 3 ? 10000.0f : 180.0f * (float) n));
        addFloat (list, id + "_freq", name + " Frequency", skewedRange (20.0f, 20000.0f, 0.0f, 0.35f), frequency);
        addFloat (list, id + "_gain", name + " Gain", skewedRange (-24.0f, 24.0f, 0.01f, 1.0f), 0.0f);
        addFloat (list, id + "_q", name + " Q", skewedRange (0.1f, 18.0f, 0.001f, 0.35f), 0.8f);
        // The text functions show this value times 6, so the default 2 reads 12.0 dB/oct and one
        // step of 1/60 is 0.1 dB/oct.
        addFloat (list, id + "_order", name + " Slope", skewedRange (1.0f / 6.0f, 64.0f, 1.0f / 60.0f, 1.0f), 2.0f);
    }
}

// The preferences object must exist before this call, because the AutoGain default is read from
// it. Ids do not depend on bandChild; the flag changes names and leaves out the multiband block.
juce::AudioProcessorValueTreeState::ParameterLayout NewProjectAudioProcessor::createParameters (bool bandChild)
{
    // Band 1's per-band parameters are named "Band 1 - ..." in a main instance and by
    // their bare names in a band child.
    const juce::String bandOne = bandChild ? "" : "Band 1 - ";
    const bool autoGainDefault = preferences->autoGainAtStartup;

    ParameterList list;

    // Stored as a positive distance below 0 dB: 20 means -20 dB and sits at half travel.
    addFloat (list, "threshold", bandOne + "Threshold", centredRange (0.0f, 60.0f, 0.1f, 20.0f), 0.0f);
    // The top value 25 stands for an infinite ratio and is also the default. The strong skew puts
    // about 2.18:1 at half travel.
    addFloat (list, "ratio", bandOne + "Ratio", skewedRange (1.0f, 25.0f, 0.0001f, 0.23f), 25.0f);
    addFloat (list, "attack", bandOne + "Attack", centredRange (0.02f, 100.0f, 0.001f, 10.0f), 5.0f);
    addFloat (list, "release", bandOne + "Release", centredRange (1.0f, 2000.0f, 0.001f, 50.0f), 30.0f);
    addFloat (list, "saturation", bandOne + "Saturation", skewedRange (0.0f, 100.0f, 0.01f, 1.0f), 50.0f);
    addFloat (list, "drywet", bandOne + "Dry/Wet", skewedRange (0.0f, 100.0f, 0.01f, 1.0f), 100.0f);
    addFloat (list, "link", bandOne + "Link", skewedRange (0.0f, 100.0f, 0.01f, 1.0f), 100.0f);
    addFloat (list, "gain", bandOne + "Gain", skewedRange (-24.0f, 24.0f, 0.1f, 1.0f), 0.0f);
    addBool (list, "power", "Power", true);
    addChoice (list, "oversampling", "Quality", { "Eco", "Good", "Better", "Ultra" }, 1);
    addChoice (list, "filterPhase", "Filter Phase", { "Linear Phase", "Minimum Phase" }, 0);
    addFloat (list, "analogRandomness", "Randomness", skewedRange (0.0f, 100.0f, 0.1f, 1.0f), 25.0f);
    // 0 means no limit; values below 0.05 are treated the same way by the text functions and the
    // band chain.
    addFloat (list, "grLimit", bandOne + "Gain Reduction Limit", skewedRange (0.0f, 48.1f, 0.1f, 1.0f), 0.0f);
    addFloat (list, "knee", bandOne + "Knee", skewedRange (0.0f, 36.0f, 0.1f, 1.0f), 32.0f);
    addFloat (list, "ahead", "Ahead", skewedRange (0.0f, 25.0f, 0.01f, 1.0f), 4.0f);
    addChoice (list, "msMode", bandOne + "Channels", { "Stereo", "M/S" }, 0);
    addBool (list, "auto", bandOne + "Auto Gain", autoGainDefault);
    addFloat (list, "scMix", "Sidechain Source", skewedRange (0.0f, 100.0f, 0.01f, 1.0f), 0.0f);
    addFloat (list, "scDetectorMode", bandOne + "Sidechain Mode", centredRange (0.0f, 1.0f, 0.001f, 0.2f), 0.0f);
    // These two names carry the band prefix in a band child too, unlike the names built from
    // bandOne.
    addFloat (list, "compBandLow", "Band 1 - Low Frequency", frequencyRange(), 20.0f);
    addFloat (list, "compBandHigh", "Band 1 - High Frequency", frequencyRange(), 20000.0f);

    for (int n = 1; n <= 10; ++n)
        addSidechainEqBand (list, n);

    addChoice (list, "compressorHarmonics", bandOne + "Compressor Style", { "Clean", "Warm", "Punch", "Vintage", "Fat" }, 0);

    if (! bandChild)
    {
        // Band 1's per-band parameters in creation order, for the copies of bands 2 to 5.
        std::vector<const juce::RangedAudioParameter*> bandOneParameters;

        // The raw pointers stay valid while the list grows, because reallocation moves the owning
        // pointers and not the parameters. Collecting has to end before anything is appended, as
        // appending would invalidate this loop's iterators.
        for (auto& parameter : list)
            if (isPerBandParameterId (parameter->getParameterID()))
                bandOneParameters.push_back (parameter.get());

        list.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "mbCount", 0 }, "Multi-band Count", 1, 5, 1));

        for (int b = 1; b <= 5; ++b)
        {
            const auto bandName = "Band " + juce::String (b) + " - ";
            addBool (list, "mbEnabled" + juce::String (b), bandName + "Enabled", true);

            // Band 1 is skipped because its range already exists as compBandLow and compBandHigh
            // and its other parameters are the originals.
            if (b >= 2)
            {
                addFloat (list, "mbRange" + juce::String (b) + "Low", bandName + "Low Frequency", frequencyRange(), 20.0f);
                addFloat (list, "mbRange" + juce::String (b) + "High", bandName + "High Frequency", frequencyRange(), 20000.0f);

                for (auto* original : bandOneParameters)
                    list.push_back (makeBandCopy (*original, b));
            }
        }

        addBool (list, "scEqGlobalEnabled", "Sidechain EQ Enabled", true);

        for (int b = 1; b <= 5; ++b)
        {
            const auto id = "mbDetector" + juce::String (b);
            const auto name = "Band " + juce::String (b) + " - Detector ";
            addBool (list, id + "Override", name + "Independent Range", false);
            addFloat (list, id + "Low", name + "Low Frequency", frequencyRange(), 20.0f);
            addFloat (list, id + "High", name + "High Frequency", frequencyRange(), 20000.0f);
        }
    }

    // Outside the branch above, so a band child gets these as well. They follow every other
    // parameter in the list instead of joining their band's group.
    for (int n = 1; n <= 10; ++n)
    {
        const auto id = "scEq" + juce::String (n);
        const auto name = "Sidechain EQ " + juce::String (n);
        list.push_back (makeFloatParameter (id + "_spread", name + " Spread", skewedRange (0.0f, 100.0f, 0.1f, 1.0f), 75.0f, {}));
        addChoice (list, id + "_parity", name + " Harmonics Mode", { "Both", "Odd", "Even" }, 0);
    }

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // This moves the parameters out of the list, leaving null pointers behind, so nothing may read
    // the list afterwards.
    layout.add (list.begin(), list.end());
    return layout;
}
