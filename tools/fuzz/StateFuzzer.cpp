// Fuzzes the saved-state reader: the bytes are handed to setStateInformation as a host
// would hand a stored project's state, and the state is written back.

#include "FuzzEnvironment.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace
{
    /** A state as the processor writes it: the editor size, then the tree. */
    void writeStateSeed (const juce::File& folder, const juce::String& name, const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        out.writeInt (940);
        out.writeInt (416);
        tree.writeToStream (out);
        fuzz::writeSeed (folder, name, out.getData(), out.getDataSize());
    }

    juce::ValueTree parameterChild (const juce::String& id, double value)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        return child;
    }

    void writeSeeds (const juce::File& folder)
    {
        auto& processor = fuzz::getProcessor();
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        fuzz::writeSeed (folder, "default-state", state.getData(), state.getSize());

        // Every var type the framework's reader knows, in the root and in a child, and
        // arrays nested close to the check's depth limit.
        {
            auto tree = processor.parameters.copyState();
            juce::var nestedArray (juce::Array<juce::var> { 1 });

            for (int i = 0; i < 30; ++i)
                nestedArray = juce::Array<juce::var> { nestedArray, i };

            for (auto target : { tree, tree.getChild (0) })
            {
                target.setProperty ("int", 7, nullptr);
                target.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
                target.setProperty ("on", true, nullptr);
                target.setProperty ("off", false, nullptr);
                target.setProperty ("double", -0.5, nullptr);
                target.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb5")), nullptr);
                target.setProperty ("binary", juce::var (juce::MemoryBlock ("\x00\x01\x02\x03", 4)), nullptr);
                target.setProperty ("void", juce::var(), nullptr);
                target.setProperty ("array", nestedArray, nullptr);
            }

            writeStateSeed (folder, "every-var-type", tree);
        }

        // What the state migration rewrites: retired ids, a band-prefixed sidechain mix,
        // legacy slopes, a stored limit, and no sidechain-EQ switch.
        {
            auto tree = processor.parameters.copyState();

            for (int i = tree.getNumChildren(); --i >= 0;)
                if (tree.getChild (i).getProperty ("id").toString() == "scEqGlobalEnabled")
                    tree.removeChild (i, nullptr);

            for (const auto& [id, value] : { std::pair<const char*, double> { "makeup", 3.0 }, { "mb3_makeup", 2.0 },
                                             { "harmonicVariant", 1.0 }, { "mb2_scMix", 50.0 }, { "scEq4_type", 2.0 },
                                             { "scEq4_order", 0.1 }, { "scEq5_type", 5.0 }, { "scEq5_order", 3.4 },
                                             { "grLimit", -24.1 }, { "mb2_grLimit", 0.0 } })
            {
                for (int i = tree.getNumChildren(); --i >= 0;)
                    if (tree.getChild (i).getProperty ("id").toString() == id)
                        tree.removeChild (i, nullptr);

                tree.appendChild (parameterChild (id, value), nullptr);
            }

            writeStateSeed (folder, "legacy-ids", tree);
        }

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
