/*
 * Takes one plug-in instance through its life: configureBuses sets the channel counts, prepare
 * activates it, makeBlock and processSlice move audio through it, and release ends it. The calls
 * have to come in that order, as the buffers are sized from the channel counts and the prepared
 * block size. Offline rendering and live playback share processSlice, each with a Block of its
 * own.
 */
#include "OfflineRenderer.h"

#include "HostError.h"
#include "HostMessageLoop.h"

namespace
{
    // Any count other than 0 or 1 becomes stereo, so callers must keep to 0, 1 or 2.
    juce::AudioChannelSet channelSetFor (int channels)
    {
        return channels == 0 ? juce::AudioChannelSet::disabled()
             : channels == 1 ? juce::AudioChannelSet::mono()
                             : juce::AudioChannelSet::stereo();
    }

    juce::String describeLayout (int mainChannels, int sidechainChannels)
    {
        return juce::String (mainChannels == 1 ? "mono" : "stereo") + " in and out, sidechain "
             + (sidechainChannels == 0 ? "off" : sidechainChannels == 1 ? "mono" : "stereo");
    }
}

OfflineRenderer::~OfflineRenderer()
{
    if (prepared)
        instance.releaseResources();
}

void OfflineRenderer::configureBuses (int mainChannelsIn, int sidechainChannelsIn)
{
    mainChannels = mainChannelsIn;
    sidechainChannels = sidechainChannelsIn;

    // Starts from the plug-in's current layout to keep its number of buses, and changes only what
    // each bus carries.
    auto layout = instance.getBusesLayout();

    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        throw HostError ("the plug-in has no main input or output bus");

    if (sidechainChannels > 0 && layout.inputBuses.size() < 2)
        throw HostError ("the plug-in has no sidechain bus");

    layout.inputBuses.getReference (0) = channelSetFor (mainChannels);
    layout.outputBuses.getReference (0) = channelSetFor (mainChannels);

    // Only the first extra input bus serves as sidechain. With three input buses and a mono
    // sidechain, bus 1 becomes mono and bus 2 is disabled.
    for (int bus = 1; bus < layout.inputBuses.size(); ++bus)
        layout.inputBuses.getReference (bus) = bus == 1 ? channelSetFor (sidechainChannels) : juce::AudioChannelSet::disabled();

    for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
        layout.outputBuses.getReference (bus) = juce::AudioChannelSet::disabled();

    if (! instance.setBusesLayout (layout))
        throw HostError (("the plug-in does not accept the bus layout: " + describeLayout (mainChannels, sidechainChannels)).toStdString());
}

void OfflineRenderer::prepare (double sampleRate, int blockSize, Mode mode)
{
    instance.setNonRealtime (mode == Mode::offline);
    instance.prepareToPlay (sampleRate, blockSize);
    preparedBlockSize = blockSize;
    prepared = true;

    // Has to be read before settle, which lets the plug-in's messages run and may change the
    // reported latency. A negative answer means that the query gave no value, and the instance's
    // own figure is used.
    const auto latency = HostMessageLoop::queryProcessorLatency (instance);
    latencyAtActivation = latency >= 0 ? latency : instance.getLatencySamples();
    HostMessageLoop::settle (instance);
}

AudioClip OfflineRenderer::render (const AudioClip& input, const AudioClip* sidechain, const ProgressCallback& progress)
{
    jassert (prepared && input.getNumChannels() == mainChannels);

    const auto totalSamples = input.getNumSamples();

    AudioClip output;
    output.sampleRate = input.sampleRate;
    output.samples.setSize (mainChannels, totalSamples);
    output.samples.clear();

    auto block = makeBlock();

    // With 1000 samples and a block size of 512 the loop runs twice, with 512 and then 488
    // samples.
    for (int start = 0; start < totalSamples; start += preparedBlockSize)
    {
        // The last block may be shorter: the plug-in gets exactly its length.
        const auto length = juce::jmin (preparedBlockSize, totalSamples - start);
        processSlice (input, sidechain, start, length, block);

        for (int channel = 0; channel < mainChannels; ++channel)
            output.samples.copyFrom (channel, start, block.buffer, channel, 0, length);

        if (progress)
            progress (start + length);
    }

    return output;
}

OfflineRenderer::Block OfflineRenderer::makeBlock() const
{
    Block block;
    // Input and output share one buffer, so it needs room for whichever side has more channels.
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), mainChannels);
    block.buffer.setSize (channels, juce::jmax (1, preparedBlockSize));
    block.sidechainFirstChannel = sidechainChannels > 0 ? instance.getChannelIndexInProcessBlockBuffer (true, 1, 0) : -1;
    block.midi.ensureSize (256);
    return block;
}

void OfflineRenderer::processSlice (const AudioClip& input, const AudioClip* sidechain, int start, int length, Block& block) const
{
    jassert (prepared && length > 0 && length <= block.buffer.getNumSamples());

    const auto channels = block.buffer.getNumChannels();
    // Clears what the last block left behind, so channels that get no copy below reach the plug-in
    // silent.
    block.buffer.clear();

    for (int channel = 0; channel < mainChannels; ++channel)
        block.buffer.copyFrom (channel, 0, input.samples, channel, start, length);

    if (sidechain != nullptr && block.sidechainFirstChannel >= 0)
    {
        // Samples left in the sidechain from start, held within 0 and length. For a sidechain of
        // 48000 samples and blocks of 512, the block at 47616 gets 384 samples and 128 of silence;
        // from 48128 on the difference is negative and becomes 0.
        const auto available = juce::jlimit (0, length, sidechain->getNumSamples() - start);

        for (int channel = 0; channel < sidechainChannels && available > 0; ++channel)
            if (block.sidechainFirstChannel + channel < channels)
                block.buffer.copyFrom (block.sidechainFirstChannel + channel, 0, sidechain->samples, channel, start, available);
    }

    // Refers to the block's memory without copying it and shows the plug-in exactly length
    // samples, so a short last block is not processed with its padding. The plug-in writes its
    // output back into block.buffer.
    juce::AudioBuffer<float> view (block.buffer.getArrayOfWritePointers(), channels, length);
    block.midi.clear();
    instance.processBlock (view, block.midi);
}

juce::String OfflineRenderer::describeBuses() const
{
    const auto describe = [this] (bool isInput)
    {
        juce::StringArray buses;

        for (int index = 0; index < instance.getBusCount (isInput); ++index)
            if (auto* bus = instance.getBus (isInput, index))
                buses.add (bus->getName() + " " + (bus->isEnabled() ? bus->getCurrentLayout().getDescription() : juce::String ("off")));

        return buses.joinIntoString (", ");
    };

    return describe (true) + " -> " + describe (false);
}

void OfflineRenderer::release()
{
    // Makes a second call do nothing, and clearing the flag below keeps the destructor from
    // releasing again.
    if (! prepared)
        return;

    instance.releaseResources();
    prepared = false;
    HostMessageLoop::settle (instance);
}
