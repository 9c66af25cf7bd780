/*
 * Saves parameter values as preset XML, loads them back, and keeps a snapshot of the loaded values
 * for resetting single parameters. Loading edits a copy of the parameter state and swaps it in as
 * the last step, so an error leaves the live parameters as they were. Saving collects values from
 * a given state and goes through a staged write. The snapshot is XML text held in a property of
 * the state itself; when it is missing, it is rebuilt by loading the current preset into a
 * separate tree.
 */
#include "PresetFile.h"

#include "FactoryPresets.h"
#include "ParameterIds.h"
#include "PresetFileSystem.h"
#include "PresetLibrary.h"
#include "PresetParameters.h"
#include "PresetXml.h"
#include "StagedFileWrite.h"
#include "Utf8Text.h"
#include "dsp/dynamics/SidechainEqOrder.h"

#include <cmath>
#include <limits>

namespace
{
    // Both properties sit on the state's root node, beside its parameter children, so replaceState
    // brings them in together with the values.
    const char* const presetNameProperty = "ui_currentPresetName";
    const char* const resetValuesProperty = "ui_presetResetValues";

    float clampNormalised (float value)
    {
        // The negated test also catches NaN, which would pass the comparison with 1 and be
        // returned unchanged.
        if (! (value >= 0.0f))
            return 0.0f;

        return value > 1.0f ? 1.0f : value;
    }

    /** A parameter's default in real units, as the Init reset computes it. */
    double defaultValueOf (const juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        return (double) range.snapToLegalValue (range.convertFrom0to1 (clampNormalised (parameter.getDefaultValue())));
    }

    bool isEqOrderId (const juce::String& id)
    {
        return id.startsWith ("scEq") && id.endsWith ("_order");
    }

    /** Every "mb" parameter and the band range back to their defaults. */
    void resetMultibandLayout (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state)
    {
        // Loading starts from the current state, so a file that names none of these parameters
        // would otherwise keep the previous preset's bands. Each child is a handle to the shared
        // node; setting its property writes into state.
        for (auto child : state)
        {
            const auto id = child.getProperty (stateIdProperty()).toString();

            if (! (id.startsWith ("mb") || id == "compBandLow" || id == "compBandHigh"))
                continue;

            if (auto* parameter = parameters.getParameter (id))
                child.setProperty (stateValueProperty(), defaultValueOf (*parameter), nullptr);
        }
    }

    /** The slope of every sidechain-EQ band made usable for the band's type. */
    void sanitiseEqSlopes (juce::ValueTree& state)
    {
        for (auto child : state)
        {
            const auto id = child.getProperty (stateIdProperty()).toString();

            if (! isEqOrderId (id) || ! child.hasProperty (stateValueProperty()))
                continue;

            // Dropping the six characters of "_order" leaves the stem, so "scEq1_order" looks up
            // "scEq1_type". A band without a type node counts as type 2.
            const auto typeChild = findStateChild (state, id.dropLastCharacters (6) + "_type");
            const auto typeValue = typeChild.isValid() ? (double) typeChild.getProperty (stateValueProperty()) : 2.0;

            // Truncated like an integer read, without casting a value no int can hold.
            const auto type = std::isfinite (typeValue) ? (int) juce::jlimit (-1.0, 6.0, typeValue) : 2;
            const auto slope = (double) child.getProperty (stateValueProperty());

            child.setProperty (stateValueProperty(), sanitizeEqOrder (slope, type), nullptr);
        }
    }

    /** Applies the "Parameter" elements of root to state; an error text or empty. */
    juce::String applyPresetElements (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state,
                                      const juce::XmlElement& root, const juce::String& name)
    {
        // Elements are applied in document order, so the last of several with the same id wins. An
        // error return leaves the earlier values written, so state must be a copy that the caller
        // can drop.
        int applied = 0;
        bool autoGiven = false;

        for (auto* element : root.getChildIterator())
        {
            if (! hasTagIgnoringCase (*element, "Parameter"))
                continue;

            const auto id = element->getStringAttribute ("id");

            if (isPresetExcludedParameterId (id))
                continue;

            auto* parameter = parameters.getParameter (id);
            auto child = findStateChild (state, id);

            // Unknown ids are skipped, not refused, and do not count towards applied.
            if (parameter == nullptr || ! child.isValid())
                continue;

            const auto& range = parameter->getNormalisableRange();
            const auto start = (double) range.start;
            const auto end = (double) range.end;

            auto value = element->hasAttribute ("value") ? element->getDoubleAttribute ("value")
                                                         : std::numeric_limits<double>::quiet_NaN();
            const bool finite = std::isfinite (value);

            // These adjustments must come before the range test. A threshold from 0 to 70 is
            // capped at the range's end, and a slope from 0 up to the range's start is raised to
            // it. A limit is converted because the range is in parameter units: stored -0.1
            // becomes 24.1.
            if (id == "threshold" && finite && value >= 0.0 && value <= 70.0)
                value = juce::jmin (value, end);
            else if (isEqOrderId (id) && finite && value >= 0.0 && value < start)
                value = start;
            else if (isGrLimitParameterId (id) && finite)
                value = grLimitFromStored (value);

            // A missing value is NaN here and fails too. The margin of 1e-6 absorbs rounding at
            // the range's ends; a value inside it is stored without snapping.
            if (! std::isfinite (value) || value < start - 1.0e-6 || value > end + 1.0e-6)
                return "Preset contains an invalid value for " + id;

            child.setProperty (stateValueProperty(), value, nullptr);
            ++applied;

            if (id == "auto")
                autoGiven = true;
        }

        if (applied == 0)
            return "Preset does not contain any valid parameters.";

        // A preset that says nothing about AutoGain takes the factory default for its name. For a
        // name without a factory record the result is -1, and the value already in state stays.
        if (! autoGiven)
        {
            const auto autoGain = getFactoryAutoGainDefault (name);
            auto autoChild = findStateChild (state, "auto");

            if ((autoGain == 0 || autoGain == 1) && autoChild.isValid())
                autoChild.setProperty (stateValueProperty(), autoGain, nullptr);
        }

        return {};
    }
}

//==============================================================================
juce::String writePresetFile (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& state,
                              const juce::File& file, bool overwrite)
{
    juce::XmlElement root ("VelmorPreset");
    root.setAttribute ("version", 1);
    int written = 0;

    for (const auto& child : state)
    {
        const auto id = child.getProperty (stateIdProperty()).toString();

        if (isPresetExcludedParameterId (id))
            continue;

        // Nodes without a registered parameter are left out; applyPresetElements would skip them
        // on loading.
        if (id.isEmpty() || ! child.hasProperty (stateValueProperty()) || parameters.getParameter (id) == nullptr)
            continue;

        const auto value = toStoredPresetValue (id, (double) child.getProperty (stateValueProperty()));

        auto* element = root.createNewChildElement ("Parameter");
        element->setAttribute ("id", id);
        element->setAttribute ("value", formatPresetValue (value));
        ++written;
    }

    // applyPresetElements refuses a preset without parameters, so none is written.
    if (written == 0)
        return "No plugin parameters could be saved.";

    const bool hasPath = file.getFullPathName().isNotEmpty();

    // An early answer before anything is written. Another program can still create the file after
    // this test, which is why the outcome of the move is checked for targetExists as well.
    if (! overwrite && hasPath && pathExists (file))
        return "A preset with this name already exists.";

    if (overwrite && (! hasPath || ! pathExists (file) || isDirectoryPath (file)))
        return "The preset no longer exists.";

    StagedFileWrite write (file);

    if (! write.stage (root.toString()))
        return "Could not write the preset file.";

    const auto outcome = overwrite ? write.replaceTarget() : write.moveIntoPlaceIfAbsent();

    if (outcome == StagedFileWrite::Outcome::targetExists)
        return "A preset with this name already exists.";

    if (outcome != StagedFileWrite::Outcome::moved)
        return "Could not write the preset file.";

    return {};
}

// Returns an error text, or empty on success. With a target, the finished state goes to the
// caller, and the live parameters, preset name and snapshot stay untouched; without one, it
// replaces the live state. Except for Init, the values that a file does not name start from the
// current state, apart from the multiband layout.
juce::String loadPresetFile (juce::AudioProcessorValueTreeState& parameters, const juce::String& requestedName,
                             juce::ValueTree* target)
{
    const auto name = resolvePresetName (requestedName);
    auto copy = parameters.copyState();

    resetMultibandLayout (parameters, copy);

    bool readFile = true;

    if (presetNamesEqualIgnoringCase (name, initPresetName))
    {
        const auto initFile = getPresetFile (initPresetName);

        // Without a presets folder there is no Init file: the built-in Init applies.
        const bool noPresetsFolder = getPresetsFolder() == juce::File();

        if (initFile == juce::File() && ! noPresetsFolder)
            return "Unsafe Init preset path.";

        // Init starts from the defaults, and an Init file, if there is one, is applied on top.
        // Without it the defaults alone are the preset, and its absence is no error.
        resetStateToDefaults (parameters, copy);
        readFile = initFile != juce::File() && isRegularFilePath (initFile);
    }

    if (readFile)
    {
        if (! isValidPresetName (name))
            return "Invalid preset name.";

        const auto file = getPresetFile (name);

        if (file == juce::File())
            return "Preset file not found.";

        // Only a regular file is opened, never through a link and never blocking (a FIFO
        // named like a preset would wait for a writer for ever).
        juce::MemoryBlock content;

        switch (readRegularFile (file, maximumPresetFileBytes, content))
        {
            case RegularFileRead::notRegular: return "Preset file not found.";
            case RegularFileRead::tooLarge:   return "Preset file is too large (over 1 MB).";
            case RegularFileRead::failed:     return "Invalid or unsupported preset file.";
            case RegularFileRead::read:       break;
        }

        juce::String text;
        const auto root = utf8TextFromBytes (content, text) ? parsePresetXml (text) : nullptr;

        if (root == nullptr || ! isVersionOnePresetRoot (*root))
            return "Invalid or unsupported preset file.";

        if (auto error = applyPresetElements (parameters, copy, *root, name); error.isNotEmpty())
            return error;
    }

    // Runs after all elements are applied, because a band's slope can precede its type in the file
    // and the check needs both final values.
    sanitiseEqSlopes (copy);

    if (target != nullptr)
    {
        *target = copy;
        return {};
    }

    // Set on the copy before the swap, so that name and snapshot arrive with the values they
    // describe. The snapshot is taken after the slopes are corrected and therefore holds what is
    // really loaded.
    copy.setProperty (presetNameProperty, name, nullptr);
    capturePresetResetValues (parameters, copy);
    parameters.replaceState (copy);
    return {};
}

//==============================================================================
void capturePresetResetValues (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state)
{
    // Holds one attribute per parameter, named by its id, with the value in the same form as in
    // preset files.
    juce::XmlElement snapshot ("PresetResetValues");

    for (const auto& child : state)
    {
        const auto id = child.getProperty (stateIdProperty()).toString();

        if (id.isEmpty() || isPresetExcludedParameterId (id) || ! child.hasProperty (stateValueProperty()))
            continue;

        auto* parameter = parameters.getParameter (id);

        if (parameter == nullptr)
            continue;

        const auto value = (float) (double) child.getProperty (stateValueProperty());

        if (! std::isfinite (value))
            continue;

        const auto& range = parameter->getNormalisableRange();
        // Snapping, converting to 0..1 and back, and snapping again yields the value that survives
        // the normalised form, with anything outside the range brought to its nearer end.
        const auto normalised = clampNormalised (range.convertTo0to1 (range.snapToLegalValue (value)));
        const auto legal = range.snapToLegalValue (range.convertFrom0to1 (normalised));

        snapshot.setAttribute (id, formatPresetValue (toStoredPresetValue (id, (double) legal)));
    }

    state.setProperty (resetValuesProperty, snapshot.toString(), nullptr);
}

std::unique_ptr<juce::XmlElement> getPresetResetValues (juce::AudioProcessorValueTreeState& parameters)
{
    // A stored snapshot with the right root tag is returned as it is. Otherwise it is rebuilt from
    // the named preset, or from Init when no name is stored, and kept in the live state for later
    // calls. The result is null when that preset cannot be loaded.
    if (auto stored = parsePresetXml (parameters.state.getProperty (resetValuesProperty).toString()))
        if (hasTagIgnoringCase (*stored, "PresetResetValues"))
            return stored;

    const auto name = parameters.state.getProperty (presetNameProperty, initPresetName).toString();
    juce::ValueTree loaded;

    // Passing a target is essential: without it, this lookup would replace the user's current
    // settings with the preset.
    if (loadPresetFile (parameters, name, &loaded).isNotEmpty())
        return {};

    capturePresetResetValues (parameters, loaded);
    const auto text = loaded.getProperty (resetValuesProperty);
    parameters.state.setProperty (resetValuesProperty, text, nullptr);
    return parsePresetXml (text.toString());
}

float getPresetResetValue (const juce::RangedAudioParameter& parameter, const juce::String& id,
                           const juce::XmlElement* snapshot)
{
    // The result is normalised to 0..1 on both paths. A null snapshot, an id it lacks or a value
    // that is not finite leads to the parameter's default.
    if (snapshot != nullptr && snapshot->hasAttribute (id))
    {
        auto value = snapshot->getDoubleAttribute (id);

        if (std::isfinite (value))
        {
            // The snapshot holds limits in stored form. A 20 dB limit is kept as 4 and must become
            // 28.1 first; taken directly as a parameter value, 4 would mean 44.1 dB.
            if (isGrLimitParameterId (id))
                value = grLimitFromStored (value);

            const auto& range = parameter.getNormalisableRange();
            return range.convertTo0to1 (range.snapToLegalValue ((float) value));
        }
    }

    return parameter.getDefaultValue();
}
