/*
 * Writes the processor's state to a memory block and reads it back. A block is two 4-byte
 * integers, the editor's width and height, followed by the parameter tree in binary form. Saving
 * works on a copy of the tree, converting the GR limit values to their stored form. Loading
 * refuses a block that fails its checks before any member changes, then brings the tree up to the
 * current ids and fills it from the live parameters, and only then swaps it in.
 */
#include "NewProjectAudioProcessor.h"

#include "BinaryTreeCheck.h"
#include "dsp/dynamics/SidechainEqOrder.h"
#include "presets/ParameterIds.h"

#include <cmath>

namespace
{
    /** A state block larger than this is not a state of this plug-in. */
    constexpr int maximumStateBytes = 16 * 1024 * 1024;

    // These are matched against the id without its "mb..._" prefix, so one entry covers the plain
    // id and the band forms alike.
    const char* const retiredParameterIds[] {
        "autoGainSmoothing", "saturationDynamic", "makeup", "scLevel",
        "harmonicTransientVariant", "adaaFrequencyCorrection", "matchedSaturationOS", "harmonicVariant"
    };

    bool isRetiredParameterId (const juce::String& baseId)
    {
        for (auto* retired : retiredParameterIds)
            if (baseId == retired)
                return true;

        return false;
    }

    bool hasChildWithId (const juce::ValueTree& tree, const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == id)
                return true;

        return false;
    }

    /** The "value" of the child whose id is id, or fallback when there is none. */
    double childValue (const juce::ValueTree& tree, const juce::String& id, double fallback)
    {
        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == id)
                return (double) child.getProperty ("value");

        return fallback;
    }

    // Does not look for an existing child, so callers check first. With two children of one id,
    // childValue would return the first one.
    void appendParameter (juce::ValueTree& tree, const juce::String& id, double value)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    }

    /** Brings a tree written by any earlier version up to the current parameter set. */
    void migrateTree (juce::ValueTree& tree, bool isBandChild)
    {
        if (! hasChildWithId (tree, "scEqGlobalEnabled"))
            appendParameter (tree, "scEqGlobalEnabled", 1.0);

        // Added only where missing and only outside a band child: override 0 and the two range ids
        // at 20 and 20000.
        if (! isBandChild)
        {
            for (int band = 0; band < 5; ++band)
            {
                NewProjectAudioProcessor::addMissingParameter (tree, detectorOverrideParameterId (band), 0.0f);
                NewProjectAudioProcessor::addMissingParameter (tree, detectorRangeParameterId (band, false), 20.0f);
                NewProjectAudioProcessor::addMissingParameter (tree, detectorRangeParameterId (band, true), 20000.0f);
            }
        }

        for (int n = 1; n <= 10; ++n)
        {
            const auto prefix = "scEq" + juce::String (n) + "_";

            if (! hasChildWithId (tree, prefix + "spread"))
                appendParameter (tree, prefix + "spread", 75.0);

            if (! hasChildWithId (tree, prefix + "parity"))
                appendParameter (tree, prefix + "parity", 0.0);
        }

        // Runs backwards because removeChild moves the later children down one index; the indices
        // still to visit stay valid.
        for (int j = tree.getNumChildren() - 1; j >= 0; --j)
        {
            auto child = tree.getChild (j);
            const auto id = child.getProperty ("id").toString();
            const bool prefixed = id.startsWith ("mb") && id.containsChar ('_');
            // The text after the first underscore: "mb2_scMix" gives "scMix", and
            // "mb2_scEq3_order" gives "scEq3_order".
            const auto baseId = prefixed ? id.fromFirstOccurrenceOf ("_", false, false) : id;

            // A value that is not a finite number would reach the parameter as NaN or Inf.
            if (child.hasProperty ("value") && ! std::isfinite ((double) child.getProperty ("value")))
            {
                // The defaults above are already in place, so a child dropped here is not given
                // one of them. setStateInformation fills the gap with the value the parameter has
                // at that moment.
                tree.removeChild (j, nullptr);
                continue;
            }

            // "scMix" goes only in its prefixed form; the plain id stays in the tree.
            if (isRetiredParameterId (baseId) || (prefixed && baseId == "scMix"))
            {
                tree.removeChild (j, nullptr);
            }
            else if (isGrLimitParameterId (id))
            {
                // The reverse of the conversion in getStateInformation; the two must change
                // together.
                if (child.hasProperty ("value"))
                    child.setProperty ("value", grLimitFromStored ((double) child.getProperty ("value")), nullptr);
            }
            else if (id.startsWith ("scEq") && id.endsWith ("_order"))
            {
                // "_order" has six characters, so "scEq3_order" leads to "scEq3_type".
                const auto typeId = id.dropLastCharacters (6) + "_type";
                const auto typeValue = childValue (tree, typeId, 2.0);
                // The type child may not have been visited yet and can still hold NaN, whose cast
                // to int is undefined. Such a value counts as type 2, like a missing child, and
                // the rest is clamped to -1 .. 6 before the cast.
                const auto type = std::isfinite (typeValue) ? (int) juce::jlimit (-1.0, 6.0, typeValue) : 2;

                if (child.hasProperty ("value"))
                    child.setProperty ("value", sanitizeEqOrder ((double) child.getProperty ("value"), type), nullptr);
            }
        }
    }
}

void NewProjectAudioProcessor::addMissingParameter (juce::ValueTree& tree, const juce::String& id, float value)
{
    // An existing child keeps its value, so a repeated call changes nothing.
    if (! hasChildWithId (tree, id))
        appendParameter (tree, id, (double) value);
}

void NewProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    try
    {
        // The flag makes the stream append to what the block already holds.
        juce::MemoryOutputStream stream (destData, true);
        stream.writeInt (editorWidth);
        stream.writeInt (editorHeight);

        // A deep copy, so the conversion to stored values below does not touch the live
        // parameters.
        auto copy = parameters.copyState();

        for (auto child : copy)
        {
            const auto id = child.getProperty ("id").toString();

            if (isGrLimitParameterId (id) && child.hasProperty ("value"))
                child.setProperty ("value", grLimitToStored ((double) child.getProperty ("value")), nullptr);
        }

        copy.setProperty ("ui_sidechainPanelOpen", sidechainPanelOpen, nullptr);
        copy.writeToStream (stream);
    }
    catch (...)
    {
        // Nothing may reach the host; the block keeps what was written before the failure.
    }
}

void NewProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // 8 bytes are the two integers ahead of the tree.
    if (data == nullptr || sizeInBytes < 8 || sizeInBytes > maximumStateBytes)
        return;

    try
    {
        juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
        const auto width = stream.readInt();
        const auto height = stream.readInt();

        const auto* treeData = static_cast<const char*> (data) + 8;
        const auto treeSize = (size_t) sizeInBytes - 8;

        if (! isCompleteBinaryValueTree (treeData, treeSize))
            return;

        auto tree = juce::ValueTree::readFromData (treeData, treeSize);

        if (! tree.isValid() || ! tree.hasType (parameters.state.getType()))
            return;

        // Reset only once the tree is accepted; a refused block leaves both as they are.
        soloBand.store (-1);
        sidechainListen.store (false);

        migrateTree (tree, isBandChild);

        // The framework resets a parameter without a child to its default when it
        // attaches the new tree; a parameter the state does not mention keeps its value.
        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (! hasChildWithId (tree, ranged->getParameterID()))
                    appendParameter (tree, ranged->getParameterID(), (double) ranged->convertFrom0to1 (ranged->getValue()));

        pendingBandRanges.clear();
        parameters.replaceState (tree);

        // A width of 300 becomes 500 and a height of 0 becomes 1. These come after replaceState,
        // so an exception there keeps the previous editor size.
        editorWidth = juce::jlimit (500, 6400, width);
        editorHeight = juce::jmax (height, 1);
        sidechainPanelOpen = (bool) tree.getProperty ("ui_sidechainPanelOpen", false);
    }
    catch (...)
    {
        // A state that cannot be read leaves the processor as it was as far as it got.
    }
}
