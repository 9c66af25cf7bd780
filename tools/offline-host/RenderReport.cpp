/*
 * Formats the fields of a finished render as aligned lines of text. toText() only reads what the
 * caller has filled in; the values it works out itself are the length in seconds and the latency
 * in milliseconds. Lines about parameter changes, the plot and non-finite output appear only when
 * there is something to tell, and the gain figures depend on whether any window was measured.
 */
#include "RenderReport.h"

namespace
{
    void addLine (juce::String& text, const juce::String& key, const juce::String& value)
    {
        // The longest key, "gain reduction", takes 15 characters with its colon, which leaves one
        // space before the value; a longer key would need a wider column.
        text << (key + ":").paddedRight (' ', 16) << value << '\n';
    }

    juce::String describeLevels (const SignalLevels& levels)
    {
        return "peak " + SignalLevels::format (levels.peakDb) + " dBFS, RMS " + SignalLevels::format (levels.rmsDb) + " dBFS";
    }
}

juce::String RenderReport::toText() const
{
    // A rate of 0, the field's default, gives 0 instead of a division by zero. At 48000 Hz, 96000
    // samples are 2.000 s and a latency of 480 samples is 10.00 ms.
    const auto seconds = sampleRate > 0.0 ? (double) lengthSamples / sampleRate : 0.0;
    const auto latencyMs = sampleRate > 0.0 ? 1000.0 * latencySamples / sampleRate : 0.0;

    juce::String text ("Velmor offline render\n");
    addLine (text, "plug-in", pluginName + " " + pluginVersion + " (" + pluginPath + ")");
    addLine (text, "input", inputDescription);
    addLine (text, "sidechain", sidechainDescription
                                    + (sidechainChannels > 0 ? " (" + juce::String (sidechainChannels) + " ch)" : juce::String()));
    addLine (text, "output", outputPath);
    addLine (text, "sample rate", juce::String (sampleRate, 0) + " Hz");
    addLine (text, "channels", juce::String (channels));
    addLine (text, "length", juce::String (lengthSamples) + " samples (" + juce::String (seconds, 3) + " s)");
    addLine (text, "buses", buses);
    addLine (text, "block size", juce::String (blockSize));
    addLine (text, "latency", juce::String (latencySamples) + " samples (" + juce::String (latencyMs, 2) + " ms)");

    for (const auto& change : parameterChanges)
        addLine (text, "set", change);

    addLine (text, "input level", describeLevels (inputLevels));
    addLine (text, "output level", describeLevels (outputLevels));

    // Without an active window there is nothing to average, so the reduction and crest lines give
    // way to a single statement.
    if (levelChange.activeWindows > 0)
    {
        addLine (text, "gain reduction", "max " + juce::String (levelChange.maximumReductionDb, 1) + " dB, mean "
                                             + juce::String (levelChange.meanReductionDb, 1) + " dB (output vs input delayed by the latency, "
                                             + juce::String (levelChange.activeWindows) + " windows of 10 ms above -60 dBFS)");
        addLine (text, "crest factor", "input " + juce::String (levelChange.inputCrestDb, 1) + " dB, output "
                                           + juce::String (levelChange.outputCrestDb, 1) + " dB");
    }
    else
    {
        addLine (text, "gain reduction", "none measured (the input is silent)");
    }

    if (plotPath.isNotEmpty())
        addLine (text, "plot", plotPath);

    if (hasNonFiniteOutput)
        addLine (text, "warning", "the output holds NaN or infinite samples");

    return text;
}
