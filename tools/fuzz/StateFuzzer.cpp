// Fuzzes the saved-state reader: the bytes are handed to setStateInformation as a host
// would hand a stored project's state, and the state is written back.

#include "FuzzEnvironment.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace
{
    void writeSeeds (const juce::File& folder)
    {
        auto& processor = fuzz::getProcessor();
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        fuzz::writeSeed (folder, "default-state", state.getData(), state.getSize());

        processor.parameters.getParameter ("mbCount")->setValueNotifyingHost (0.75f);
        processor.parameters.getParameter ("grLimit")->setValueNotifyingHost (0.5f);
        processor.parameters.state.setProperty ("ui_currentPresetName", "Vocals/Smooth Vocal", nullptr);
        state.reset();
        processor.getStateInformation (state);
        fuzz::writeSeed (folder, "edited-state", state.getData(), state.getSize());
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    fuzz::handleSeedFlag (*argc, *argv, writeSeeds);
    fuzz::getProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzz::getProcessor();
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    juce::MemoryBlock written;
    processor.getStateInformation (written);
    return 0;
}
