#include "HostMessageLoop.h"

#include "Vst3Interfaces.h"

namespace juce
{
    // The framework's own step of its message loop (declared in its sources, not in a
    // header): dispatches one message or event, or, when there is none and
    // returnIfNoPendingMessages is false, waits for the next one.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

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

void HostMessageLoop::runFor (int ms)
{
    auto* messageManager = juce::MessageManager::getInstance();

    if (ms <= 0)
    {
        messageManager->runDispatchLoopUntil (0);
        return;
    }

    /** Its message wakes the loop's wait when the time is up. */
    struct Alarm final : juce::Timer
    {
        void timerCallback() override
        {
            rang = true;
            stopTimer();
        }

        bool rang = false;
    };

    Alarm alarm;
    alarm.startTimer (ms);
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

    while (! alarm.rang && ! messageManager->hasStopMessageBeenSent()
           && juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::dispatchNextMessageOnSystemQueue (false);
    }
}
