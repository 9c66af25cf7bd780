#include "HostMessageLoop.h"

#include "Vst3Interfaces.h"

namespace
{
    constexpr int sliceMs = 10;
    constexpr int stableSlicesNeeded = 3;
}

int HostMessageLoop::queryProcessorLatency (juce::AudioPluginInstance& instance)
{
    auto* component = findVst3Component (instance);

    if (component == nullptr)
        return -1;

    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    if (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk
        || processor == nullptr)
        return -1;

    const auto latency = (int) processor->getLatencySamples();
    processor->release();
    return latency;
}

void HostMessageLoop::settle (juce::AudioPluginInstance& instance, int maximumMs)
{
    auto* messageManager = juce::MessageManager::getInstance();
    int stableSlices = 0;

    for (int elapsed = 0; elapsed < maximumMs && stableSlices < stableSlicesNeeded; elapsed += sliceMs)
    {
        messageManager->runDispatchLoopUntil (sliceMs);

        if (queryProcessorLatency (instance) == instance.getLatencySamples())
            ++stableSlices;
        else
            stableSlices = 0;
    }
}
