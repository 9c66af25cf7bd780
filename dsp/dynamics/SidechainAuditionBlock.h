#pragma once

#include "SidechainEqFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

/** The copies of the ten bands that the sidechain listen mode plays through, with their own
    enable fade. Created on the heap at the first prepare of a main instance. */
struct SidechainAuditionBlock
{
    std::array<SidechainEqFilter, 11> left;
    std::array<SidechainEqFilter, 11> right;
    juce::SmoothedValue<float> enableRamp;
    bool active = false;
};

/** A new audition block (about 700 KB; allocates: prepare only). */
std::unique_ptr<SidechainAuditionBlock> createSidechainAuditionFilters();
