/*
 * Moves a plug-in's state between its VST3 component, memory and a file. read() asks the component
 * directly, while restore() goes through JUCE's setStateInformation, so that the controller and
 * the host's parameter values follow the component. The two file functions are static and treat
 * the state as opaque bytes. Problems found on the way are thrown as HostError.
 */
#include "RawPluginState.h"

#include "HostError.h"
#include "Vst3Interfaces.h"

juce::MemoryBlock RawPluginState::read() const
{
    auto* component = findVst3Component (instance);

    if (component == nullptr)
        throw HostError ("the plug-in has no VST3 component to read a state from");

    Steinberg::MemoryStream stream;
    const auto result = component->getState (&stream);

    if (result != Steinberg::kResultOk)
        throw HostError (("the plug-in did not write its state (IComponent::getState returned "
                          + juce::String (result) + ")").toStdString());

    // The returned block makes its own copy, since the stream frees its buffer when this method
    // ends.
    return { stream.getData(), (size_t) stream.getSize() };
}

void RawPluginState::restore (const juce::MemoryBlock& bytes)
{
    // setStateInformation returns no result, so a missing component has to be caught before the
    // call.
    if (findVst3Component (instance) == nullptr)
        throw HostError ("the plug-in has no VST3 component to restore a state into");

    // JUCE's VST3 hosting decodes this entry into a Steinberg::MemoryStream holding the
    // same bytes, passes it to IComponent::setState and then, rewound, to
    // IEditController::setComponentState, and refreshes its parameter values.
    juce::XmlElement container ("VST3PluginState");
    // This is JUCE's own Base64 variant, not the standard one; the hosting code decodes it with
    // the matching MemoryBlock call, so another encoder would not do here.
    container.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (container, wrapped);
    instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

juce::MemoryBlock RawPluginState::loadFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
        throw HostError (("state file not found: " + path).toStdString());

    // Checked before loading, so an oversized file is not read into memory; a file of exactly the
    // maximum size is still accepted.
    if (file.getSize() > maximumFileBytes)
        throw HostError (("state file is larger than " + juce::String (maximumFileBytes / (1024 * 1024)) + " MB: " + path).toStdString());

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        throw HostError (("state file cannot be read: " + path).toStdString());

    return bytes;
}

void RawPluginState::saveFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto path = file.getFullPathName();

    if (! file.getParentDirectory().createDirectory())
        throw HostError (("cannot create the folder for the state file: " + path).toStdString());

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    // replaceWithData deletes the file for an empty block; an empty state is still a file.
    const bool written = bytes.isEmpty() ? temporary.getFile().create().wasOk()
                                         : temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize());

    // The rename is tried only after a complete write, so an existing state file is kept when
    // writing the temporary one fails.
    if (! written || ! temporary.overwriteTargetFileWithTemporary())
        throw HostError (("cannot write the state file: " + path).toStdString());
}
