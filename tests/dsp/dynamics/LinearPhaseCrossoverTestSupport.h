#pragma once

#include "dsp/dynamics/LinearPhaseCrossover.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

/** A linear-phase crossover with its layout, driven sample by sample the way the engine
    drives it, plus waits for the worker that never stall the "audio" side for long. */
struct LinearPhaseHarness
{
    using Complex = LinearPhaseCrossover::Complex;

    LinearPhaseCrossover crossover;
    std::array<float, 10> edges {};
    int edgeCount = 0;
    std::array<Complex, 11> audio {}, detector {};

    explicit LinearPhaseHarness (const LinearPhaseCrossover::WorkerSettings* settings = nullptr)
    {
        if (settings != nullptr)
            crossover.setWorkerSettings (*settings);
    }

    static CrossoverLayout layoutOf (const std::vector<float>& layoutEdges)
    {
        CrossoverLayout layout;
        layout.edgeCount = (int) layoutEdges.size();

        for (size_t i = 0; i < layoutEdges.size(); ++i)
            layout.edges[i] = layoutEdges[i];

        return layout;
    }

    /** Prepares at the rate and restarts with these edges (what the engine's prepare does). */
    void prepare (double sampleRate, const std::vector<float>& layoutEdges)
    {
        crossover.prepare (sampleRate);
        restart (layoutEdges);
    }

    void restart (const std::vector<float>& layoutEdges)
    {
        edgeCount = (int) layoutEdges.size();
        std::fill (edges.begin(), edges.end(), 0.0f);
        std::copy (layoutEdges.begin(), layoutEdges.end(), edges.begin());
        crossover.restart (crossover.getLatency(), layoutOf (layoutEdges));
    }

    void step (float audioLeft, float audioRight, float detectorLeft, float detectorRight)
    {
        crossover.split (audioLeft, audioRight, detectorLeft, detectorRight, edges.data(), edgeCount,
                         audio.data(), detector.data());
    }

    void step (float x) { step (x, x, x, x); }

    /** Feeds silence block by block, pausing a millisecond between blocks, until a design is
        heard and no crossfade runs (or the timeout, scaled, passes). */
    bool waitForDesign (std::chrono::milliseconds timeout = std::chrono::seconds (30))
    {
        const auto end = std::chrono::steady_clock::now() + testwait::scaled (timeout);

        while (std::chrono::steady_clock::now() < end)
        {
            for (int i = 0; i < crossover.getPartitionSize(); ++i)
                step (0.0f);

            if (crossover.hasAdoptedDesign() && ! crossover.isCrossfading())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return false;
    }

    /** Sum of the audio-left regions of the last step. */
    double audioLeftSum() const
    {
        double sum = 0.0;

        for (int r = 0; r <= edgeCount; ++r)
            sum += audio[(size_t) r].real();

        return sum;
    }

    /** The audio-left impulse response of every region, from a cleared history. */
    std::vector<std::vector<double>> impulseResponses (int length)
    {
        crossover.reset();
        std::vector<std::vector<double>> responses ((size_t) edgeCount + 1, std::vector<double> ((size_t) length));

        for (int i = 0; i < length; ++i)
        {
            step (i == 0 ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);

            for (int r = 0; r <= edgeCount; ++r)
                responses[(size_t) r][(size_t) i] = audio[(size_t) r].real();
        }

        return responses;
    }
};
