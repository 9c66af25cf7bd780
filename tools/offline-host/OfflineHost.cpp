#include "OfflineHost.h"

#include "AudioFileIO.h"
#include "DemoSignal.h"
#include "FactoryInfo.h"
#include "HostError.h"
#include "HostMessageLoop.h"
#include "OfflineRenderer.h"
#include "PluginLoader.h"
#include "PluginParameters.h"
#include "ProgressBar.h"
#include "RawPluginState.h"
#include "RenderReport.h"

#include <cmath>
#include <iostream>

namespace
{
    constexpr int maximumMainChannels = 2;
    constexpr int maximumSidechainChannels = 2;

    void print (const juce::String& text)
    {
        std::cout << text.toRawUTF8() << std::flush;
    }

    juce::String describeInfo (const LoadedPlugin& plugin, const FactoryInfo& factory)
    {
        const auto& description = plugin.description;
        juce::String text;

        const auto addLine = [&text] (const juce::String& key, const juce::String& value)
        {
            text << key << ": " << value << '\n';
        };

        addLine ("name", description.name);
        addLine ("vendor", description.manufacturerName);
        addLine ("category", description.category);
        addLine ("version", description.version);
        addLine ("format", description.pluginFormatName);
        addLine ("file", description.fileOrIdentifier);
        addLine ("unique id", juce::String::toHexString (description.uniqueId));
        addLine ("parameters", juce::String (plugin.instance->getParameters().size()));
        addLine ("input buses", juce::String (plugin.instance->getBusCount (true)));
        addLine ("output buses", juce::String (plugin.instance->getBusCount (false)));

        for (int bus = 0; bus < plugin.instance->getBusCount (true); ++bus)
            if (auto* b = plugin.instance->getBus (true, bus))
                addLine ("input bus " + juce::String (bus), b->getName() + " (" + b->getDefaultLayout().getDescription() + ")");

        addLine ("factory vendor", factory.vendor);
        addLine ("factory url", factory.url);
        addLine ("factory email", factory.email);

        for (const auto& c : factory.classes)
            addLine ("class", c.category + " | " + c.name + " | " + c.subCategories + " | " + c.vendor
                                  + " | " + c.version + " | " + c.sdkVersion);

        return text;
    }

    bool hasNonFiniteSamples (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return true;

        return false;
    }
}

int OfflineHost::run()
{
    AudioFileIO audioFiles;

    // Audio first: a missing file fails before the bundle is loaded.
    std::optional<AudioClip> input;
    std::optional<AudioClip> sidechain;

    if (options.inputPath.isNotEmpty())
        input = audioFiles.read (resolveCommandLinePath (options.inputPath), "input", maximumMainChannels);

    if (options.sidechainPath.isNotEmpty())
    {
        sidechain = audioFiles.read (resolveCommandLinePath (options.sidechainPath), "sidechain", maximumSidechainChannels);
        const auto rate = input.has_value() ? input->sampleRate : DemoSignal::defaultSampleRate;

        if (sidechain->sampleRate != rate)
            throw HostError (("the sidechain file runs at " + juce::String (sidechain->sampleRate) + " Hz, the input at "
                              + juce::String (rate) + " Hz; they must match").toStdString());
    }

    juce::MemoryBlock stateIn;

    if (options.stateInPath.isNotEmpty())
        stateIn = RawPluginState::loadFile (resolveCommandLinePath (options.stateInPath));

    const auto outputFile = options.getOutputFile();

    if (input.has_value() && ! options.isQueryOnly() && outputFile == resolveCommandLinePath (options.inputPath))
        throw HostError ("the output file would overwrite the input file: " + outputFile.getFullPathName().toStdString());

    const auto sampleRate = input.has_value() ? input->sampleRate : DemoSignal::defaultSampleRate;
    const auto mainChannels = input.has_value() ? input->getNumChannels() : DemoSignal::defaultChannels;
    const auto sidechainChannels = sidechain.has_value() ? sidechain->getNumChannels() : 0;

    PluginLoader loader;
    auto plugin = loader.load (resolveCommandLinePath (options.pluginPath), sampleRate, options.blockSize);
    auto& instance = *plugin.instance;

    OfflineRenderer renderer (instance);
    renderer.configureBuses (mainChannels, sidechainChannels);

    RawPluginState state (instance);

    if (options.stateInPath.isNotEmpty())
        state.restore (stateIn);

    PluginParameters parameters (instance);
    juce::StringArray parameterChanges;

    for (const auto& setting : options.settings)
        parameterChanges.add (parameters.set (setting));

    renderer.prepare (sampleRate, options.blockSize);
    const auto latencyAfterPrepare = instance.getLatencySamples();
    const auto buses = renderer.describeBuses();

    if (options.isQueryOnly())
    {
        if (options.showInfo)
            print (describeInfo (plugin, FactoryInfo::read (plugin.bundle)));

        if (options.listParameters)
            print (parameters.describeAll());

        if (options.showLatency)
            print ("latency: " + juce::String (latencyAfterPrepare) + " samples\n");

        renderer.release();
    }
    else
    {
        const auto source = input.has_value() ? std::move (*input) : DemoSignal::generate (sampleRate);

        AudioClip output;
        {
            ProgressBar progress (source.getNumSamples(), ! options.quiet);
            output = renderer.render (source, sidechain.has_value() ? &*sidechain : nullptr,
                                      [&progress] (juce::int64 done) { progress.update (done); });
            progress.finish();
        }

        renderer.release();
        audioFiles.writeWav (outputFile, output);

        RenderReport report;
        report.pluginName = plugin.description.name;
        report.pluginVersion = plugin.description.version;
        report.pluginPath = plugin.bundle.getFullPathName();
        report.inputDescription = options.inputPath.isNotEmpty() ? resolveCommandLinePath (options.inputPath).getFullPathName()
                                                                 : juce::String ("built-in demo (drums and bass)");
        report.sidechainDescription = sidechain.has_value() ? resolveCommandLinePath (options.sidechainPath).getFullPathName()
                                                            : juce::String ("none");
        report.sidechainChannels = sidechainChannels;
        report.outputPath = outputFile.getFullPathName();
        report.sampleRate = sampleRate;
        report.channels = mainChannels;
        report.lengthSamples = output.getNumSamples();
        report.buses = buses;
        report.blockSize = options.blockSize;
        report.latencySamples = latencyAfterPrepare;
        report.parameterChanges = parameterChanges;
        report.inputLevels = SignalLevels::measure (source.samples);
        report.outputLevels = SignalLevels::measure (output.samples);
        report.hasNonFiniteOutput = hasNonFiniteSamples (output.samples);
        print (report.toText());
    }

    if (options.stateOutPath.isNotEmpty())
        RawPluginState::saveFile (resolveCommandLinePath (options.stateOutPath), state.read());

    return 0;
}
