/*
 * Carries one run from files to result: the inputs are read first, then the plug-in is loaded and
 * given its bus layout, state, parameter settings and activation in that order, and one of query,
 * editor, benchmark or render follows. The clips stay in Inputs until takeSource moves the main
 * one out for the branch that needs it. The latency read at activation is the one that the queries
 * and the report use.
 */
#include "OfflineHost.h"

#include "DemoSignal.h"
#include "EditorSession.h"
#include "EnvelopePlot.h"
#include "FactoryInfo.h"
#include "HostBenchmark.h"
#include "HostError.h"
#include "LivePlayer.h"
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

    // Flushes each time, so the text is out before any slow work or stderr output that follows.
    void print (const juce::String& text)
    {
        std::cout << text.toRawUTF8() << std::flush;
    }

    // Puts together one "key: value" line per fact from three sources: the description made when
    // the plug-in was loaded, the live instance, and the factory data read from the bundle.
    juce::String describeInfo (const LoadedPlugin& plugin, const FactoryInfo& factory)
    {
        const auto& description = plugin.description;
        auto& instance = *plugin.instance;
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
        addLine ("parameters", juce::String (instance.getParameters().size()));
        addLine ("input buses", juce::String (instance.getBusCount (true)));
        addLine ("output buses", juce::String (instance.getBusCount (false)));

        // Shows each bus's default layout, not the one configureBuses has set for this run.
        for (int bus = 0; bus < instance.getBusCount (true); ++bus)
            if (auto* b = instance.getBus (true, bus))
                addLine ("input bus " + juce::String (bus), b->getName() + " (" + b->getDefaultLayout().getDescription() + ")");

        addLine ("factory vendor", factory.vendor);
        addLine ("factory url", factory.url);
        addLine ("factory email", factory.email);

        for (const auto& c : factory.classes)
            addLine ("class", c.category + " | " + c.name + " | " + c.subCategories + " | " + c.vendor
                                  + " | " + c.version + " | " + c.sdkVersion);

        return text;
    }

    // True as soon as one sample is a NaN or an infinity; the search ends at the first one found.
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
    // Files first: a missing file fails before the bundle is loaded.
    auto inputs = readInputs();

    PluginLoader loader;
    auto plugin = loader.load (resolveCommandLinePath (options.pluginPath), inputs.sampleRate, options.blockSize);
    auto& instance = *plugin.instance;

    // Declared after plugin and so destroyed before it: when an exception leaves run, the
    // renderer's destructor can still call releaseResources on a living instance.
    OfflineRenderer renderer (instance);
    renderer.configureBuses (inputs.mainChannels, inputs.sidechainChannels);

    RawPluginState state (instance);

    // The state goes in before the settings below; the other way round it would overwrite what
    // --set asked for.
    if (inputs.state.has_value())
        state.restore (*inputs.state);

    PluginParameters parameters (instance);
    juce::StringArray parameterChanges;

    // Keeps the text that set returns for each setting, in command-line order, for the render's
    // report.
    for (const auto& setting : options.settings)
        parameterChanges.add (parameters.set (setting));

    // The latency as a DAW reads it right after activating the plug-in, before its
    // message loop runs again; a plug-in that reports it only later is named.
    renderer.prepare (inputs.sampleRate, options.blockSize,
                      options.opensEditor() ? OfflineRenderer::Mode::realTime : OfflineRenderer::Mode::offline);
    const auto latencySamples = renderer.getLatencyAtActivation();

    // prepare has let the plug-in's messages run by now, so getLatencySamples may have changed.
    // With 0 at activation and 256 now, the warning names both and the run goes on with 0, which
    // the report then uses for its alignment too.
    if (instance.getLatencySamples() != latencySamples)
        std::cerr << "velmor-host: warning: the plug-in reported a latency of " << instance.getLatencySamples()
                  << " samples only after its messages ran; right after activation it was " << latencySamples << '\n';

    // Queries also run on an activated plug-in, because the latency is only known after prepare.
    if (options.isQueryOnly())
    {
        printQueries (plugin, parameters, latencySamples);
        renderer.release();
    }
    else if (options.opensEditor())
    {
        showEditor (plugin, renderer, inputs);
    }
    else if (options.bench)
    {
        const auto source = takeSource (inputs);
        const auto results = HostBenchmark::run (renderer, parameters, source, options.blockSize);
        print (HostBenchmark::describe (results, source, options.blockSize));
    }
    else
    {
        renderToFile (plugin, renderer, inputs, parameterChanges, latencySamples);
    }

    // Read last and after every kind of run, so the file holds the settings from --set and
    // whatever the editor or the processing changed in the plug-in's state.
    if (options.stateOutPath.isNotEmpty())
        RawPluginState::saveFile (resolveCommandLinePath (options.stateOutPath), state.read());

    return 0;
}

OfflineHost::Inputs OfflineHost::readInputs()
{
    Inputs inputs;

    if (options.inputPath.isNotEmpty())
        inputs.input = audioFiles.read (resolveCommandLinePath (options.inputPath), "input", maximumMainChannels);

    // Without an input file the demo's rate and channel count stand in, and the sidechain check,
    // the bus layout and prepare all work from these fields.
    inputs.sampleRate = inputs.input.has_value() ? inputs.input->sampleRate : DemoSignal::defaultSampleRate;
    inputs.mainChannels = inputs.input.has_value() ? inputs.input->getNumChannels() : DemoSignal::defaultChannels;

    if (options.sidechainPath.isNotEmpty())
    {
        inputs.sidechain = audioFiles.read (resolveCommandLinePath (options.sidechainPath), "sidechain", maximumSidechainChannels);
        inputs.sidechainChannels = inputs.sidechain->getNumChannels();

        // The rates must be equal because processSlice reads both clips at the same sample
        // position and nothing converts them: a 44100 Hz sidechain would run too fast beside a
        // 48000 Hz input.
        if (inputs.sidechain->sampleRate != inputs.sampleRate)
            throw HostError (("the sidechain file runs at " + juce::String (inputs.sidechain->sampleRate) + " Hz, the input at "
                              + juce::String (inputs.sampleRate) + " Hz; they must match").toStdString());
    }

    if (options.stateInPath.isNotEmpty())
        inputs.state = RawPluginState::loadFile (resolveCommandLinePath (options.stateInPath));

    // Checked before the plug-in is loaded, so a clash costs no render. The demo has no file to
    // protect, hence the test for an input.
    if (inputs.input.has_value() && options.rendersToFile()
        && options.getOutputFile() == resolveCommandLinePath (options.inputPath))
        throw HostError ("the output file would overwrite the input file: " + options.getOutputFile().getFullPathName().toStdString());

    return inputs;
}

AudioClip OfflineHost::takeSource (Inputs& inputs)
{
    // Moving leaves the optional engaged with an emptied clip, so a second call would return that
    // and not the demo. Each branch of run calls this at most once.
    return inputs.input.has_value() ? std::move (*inputs.input) : DemoSignal::generate (inputs.sampleRate);
}

void OfflineHost::printQueries (const LoadedPlugin& plugin, const PluginParameters& parameters, int latencySamples) const
{
    if (options.showInfo)
        print (describeInfo (plugin, FactoryInfo::read (plugin.bundle)));

    if (options.listParameters)
        print (parameters.describeAll());

    if (options.showLatency)
        print ("latency: " + juce::String (latencySamples) + " samples\n");
}

void OfflineHost::showEditor (const LoadedPlugin& plugin, OfflineRenderer& renderer, Inputs& inputs)
{
    // The order of these two matters: the player keeps a reference to the clip in source, so it
    // has to be destroyed first. If the session below throws, the player's destructor joins its
    // thread while the clip still exists.
    std::optional<AudioClip> source;
    std::optional<LivePlayer> player;

    if (options.play)
    {
        source = takeSource (inputs);
        player.emplace (renderer, *source, inputs.sidechain.has_value() ? &*inputs.sidechain : nullptr);
        player->start();
    }

    EditorSession (*plugin.instance, options, player.has_value() ? &*player : nullptr).run();

    if (player.has_value())
    {
        // Joining first makes the counts below final and keeps releaseResources further down from
        // running during a processBlock call.
        player->stop();
        print ("play: " + juce::String (player->getBlocksPlayed()) + " blocks of up to " + juce::String (options.blockSize)
               + " samples on another thread, " + juce::String (player->getLateBlocks()) + " late\n");
    }

    renderer.release();
}

void OfflineHost::renderToFile (const LoadedPlugin& plugin, OfflineRenderer& renderer, Inputs& inputs,
                                const juce::StringArray& parameterChanges, int latencySamples)
{
    const auto source = takeSource (inputs);
    const auto* sidechain = inputs.sidechain.has_value() ? &*inputs.sidechain : nullptr;

    AudioClip output;
    {
        // The inner scope ends the progress bar before anything else is printed.
        ProgressBar progress (source.getNumSamples(), ! options.quiet);
        output = renderer.render (source, sidechain, [&progress] (juce::int64 done) { progress.update (done); });
        progress.finish();
    }

    // Taken while the plug-in is still prepared, so the report shows the layout that the render
    // ran with.
    const auto buses = renderer.describeBuses();
    renderer.release();

    const auto outputFile = options.getOutputFile();
    audioFiles.writeWav (outputFile, output);

    RenderReport report;
    report.pluginName = plugin.description.name;
    report.pluginVersion = plugin.description.version;
    report.pluginPath = plugin.bundle.getFullPathName();
    report.inputDescription = options.inputPath.isNotEmpty() ? resolveCommandLinePath (options.inputPath).getFullPathName()
                                                             : juce::String ("built-in demo (drums and bass)");
    report.sidechainDescription = sidechain != nullptr ? resolveCommandLinePath (options.sidechainPath).getFullPathName()
                                                       : juce::String ("none");
    report.sidechainChannels = inputs.sidechainChannels;
    report.outputPath = outputFile.getFullPathName();
    // Rate and channel count come from the fields of inputs, since the clip itself has been moved
    // into source.
    report.sampleRate = inputs.sampleRate;
    report.channels = inputs.mainChannels;
    report.lengthSamples = output.getNumSamples();
    report.buses = buses;
    report.blockSize = options.blockSize;
    report.latencySamples = latencySamples;
    report.parameterChanges = parameterChanges;
    report.inputLevels = SignalLevels::measure (source.samples);
    report.outputLevels = SignalLevels::measure (output.samples);
    // The output still carries the plug-in's delay: with a latency of 480, its sample 480 belongs
    // to input sample 0. The comparison needs the latency to line the two up.
    report.levelChange = LevelComparison::measure (source, output, latencySamples);
    report.hasNonFiniteOutput = hasNonFiniteSamples (output.samples);

    if (options.plotPath.isNotEmpty())
    {
        const auto plotFile = resolveCommandLinePath (options.plotPath);
        // Keeps the part after the last slash; the demo's description has none and is used whole.
        EnvelopePlot::writePng (report.levelChange, "Velmor: " + report.inputDescription.fromLastOccurrenceOf ("/", false, false)
                                                        + ", latency " + juce::String (latencySamples) + " samples",
                                plotFile);
        report.plotPath = plotFile.getFullPathName();
    }

    print (report.toText());
}
