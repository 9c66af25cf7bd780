// velmor-sound-guard: records the reference renders of the sound guard from this build, or
// renders the cases again and compares them with the stored references.
//
//     velmor-sound-guard --record [--references DIR] [--case TEXT]
//     velmor-sound-guard --check [--references DIR] [--case TEXT] [--scalar-saturators] [--baseline-cpu]
//     velmor-sound-guard --list
//
// --case keeps the cases whose name contains TEXT. --scalar-saturators renders with the
// saturators' per-sample reference paths instead of the tuned block kernels, and
// --baseline-cpu without AVX2 and FMA: they show how far the renders of another machine's
// self-tuning can lie from the references. Exit codes: 0 success (every case agrees),
// 1 a case disagrees or fails, 2 wrong arguments.

#include "ReferenceRender.h"
#include "RenderDifference.h"
#include "SoundGuardCases.h"
#include "SoundGuardRenderer.h"

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/kernels/SaturatorEngineTuning.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

namespace
{
    int usage()
    {
        std::cerr << "usage: velmor-sound-guard --record | --check | --list [--references DIR] [--case TEXT]\n"
                     "                          [--scalar-saturators] [--baseline-cpu]\n";
        return 2;
    }

    juce::String describe (double db)
    {
        return std::isinf (db) ? juce::String (db < 0.0 ? "-inf" : "+inf") : juce::String (db, 1);
    }
}

int main (int argc, char** argv)
{
    enum class Mode { none, record, check, list } mode = Mode::none;
    juce::File references (VELMOR_SOUND_GUARD_REFERENCES);
    juce::String filter;
    bool scalarSaturators = false, baselineCpu = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--record" || argument == "--check" || argument == "--list")
        {
            if (mode != Mode::none)
                return usage();

            mode = argument == "--record" ? Mode::record : argument == "--check" ? Mode::check : Mode::list;
        }
        else if ((argument == "--references" || argument == "--case") && i + 1 < argc)
        {
            const juce::String value (argv[++i]);

            if (argument == "--case")
                filter = value;
            else
                references = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (argument == "--scalar-saturators")
            scalarSaturators = true;
        else if (argument == "--baseline-cpu")
            baselineCpu = true;
        else
            return usage();
    }

    if (mode == Mode::none || (mode != Mode::check && (scalarSaturators || baselineCpu)))
        return usage();

    const juce::ScopedJuceInitialiser_GUI juce;
    std::optional<ScopedCpuFeaturesOverride> baseline;
    std::optional<ScopedScalarSaturatorTuning> scalar;

    if (baselineCpu)
        baseline.emplace (CpuFeatures {});

    if (scalarSaturators)
        scalar.emplace();

    if (mode == Mode::record && ! references.createDirectory())
    {
        std::cerr << "cannot create " << references.getFullPathName() << "\n";
        return 1;
    }

    auto failures = 0;
    auto worst = -std::numeric_limits<double>::infinity();

    for (const auto& c : getSoundGuardCases())
    {
        if (filter.isNotEmpty() && ! c.name.contains (filter))
            continue;

        if (mode == Mode::list)
        {
            std::cout << c.name << "\n";
            continue;
        }

        const auto file = references.getChildFile (c.name + ".vgrr");

        try
        {
            const auto render = SoundGuardRenderer::render (c);
            juce::String error;

            if (mode == Mode::record)
            {
                if (! ReferenceRender::writeFile (file, render, SoundGuardRenderer::sampleRate, error))
                {
                    std::cerr << c.name << ": " << error << "\n";
                    ++failures;
                    continue;
                }

                std::cout << c.name << "\t" << file.getSize() << " bytes\n";
                continue;
            }

            const auto reference = ReferenceRender::readFile (file, error);

            if (! reference.has_value())
            {
                std::cerr << c.name << ": " << error << "\n";
                ++failures;
                continue;
            }

            const auto difference = RenderDifference::between (render, reference->samples);
            worst = std::max (worst, difference.energyRatioDb);

            if (! difference.agrees())
                ++failures;

            std::cout << c.name << "\tenergy ratio " << describe (difference.energyRatioDb) << " dB\tpeak "
                      << describe (difference.peakDbfs) << " dBFS" << (difference.agrees() ? "" : "\tDIFFERS") << "\n";
        }
        catch (const std::exception& e)
        {
            std::cerr << c.name << ": " << e.what() << "\n";
            ++failures;
        }
    }

    if (mode == Mode::check)
        std::cout << "worst energy ratio " << describe (worst) << " dB (tolerance " << RenderDifference::toleranceDb
                  << " dB), " << failures << " case(s) failed\n";

    return failures == 0 ? 0 : 1;
}
