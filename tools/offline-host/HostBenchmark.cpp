/*
 * Times repeated renders of one clip at four quality settings and formats the results as text. The
 * setting is changed before the renderer is released and prepared again, and one untimed pass
 * precedes the clock. Afterwards the renderer is released and "Quality" stays at "Ultra", so a
 * caller that renders again must set and prepare it anew.
 */
#include "HostBenchmark.h"

#include "OfflineRenderer.h"
#include "PluginParameters.h"

#include <chrono>

std::vector<HostBenchmark::Result> HostBenchmark::run (OfflineRenderer& renderer, PluginParameters& parameters,
                                                       const AudioClip& source, int blockSize)
{
    std::vector<Result> results;

    for (const auto* quality : { "Eco", "Good", "Better", "Ultra" })
    {
        parameters.set ({ "Quality", quality });
        renderer.release();
        renderer.prepare (source.sampleRate, blockSize);
        (void) renderer.render (source, nullptr, {});

        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto elapsed = 0.0;
        auto passes = 0;

        // Both limits must be met: passes of 0.4 s stop after three (1.2 s), passes of 2 s also
        // after three.
        while (passes < 3 || elapsed < 1.0)
        {
            (void) renderer.render (source, nullptr, {});
            ++passes;
            elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        }

        // Three passes of a 10 s clip in 1.5 s give 30 / 1.5 = 20 times real time.
        const auto audioSeconds = passes * source.getLengthSeconds();
        const auto frames = (double) passes * source.getNumSamples();
        results.push_back ({ quality, audioSeconds / elapsed, 1.0e9 * elapsed / frames });
    }

    renderer.release();
    return results;
}

juce::String HostBenchmark::describe (const std::vector<Result>& results, const AudioClip& source, int blockSize)
{
    juce::String text;
    text << "bench:          " << source.getNumChannels() << " ch at " << juce::String (source.sampleRate, 0) << " Hz, blocks of "
         << blockSize << ", one thread\n";

    for (const auto& r : results)
        text << ("bench " + r.quality + ":").paddedRight (' ', 16) << juce::String (r.realTimeFactor, 1) << "x real time ("
             << juce::String (r.nanosecondsPerFrame, 1) << " ns per frame)\n";

    return text;
}
