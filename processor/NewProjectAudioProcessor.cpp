#include "NewProjectAudioProcessor.h"

#include "gui/editor/NewProjectAudioProcessorEditor.h"
#include "presets/FactoryPresetInstaller.h"
#include "presets/ParameterIds.h"

juce::AudioProcessor::BusesProperties NewProjectAudioProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

NewProjectAudioProcessor::NewProjectAudioProcessor (bool isBandChildIn)
    : juce::AudioProcessor (makeBusesProperties()),
      preferences (VelmorPreferences::getSharedInstance()),
      parameters (*this, nullptr, "Parameters", createParameters (isBandChildIn)),
      isBandChild (isBandChildIn)
{
    graphicsSettings = preferences->graphics;
    editorWidth = graphicsSettings.editorWidth;
    editorHeight = graphicsSettings.editorHeight;

    if (auto* quality = parameters.getParameter ("oversampling"))
    {
        // No host listens yet; notifying reaches the parameter state, whose raw value the
        // audio thread and the editor read (a plain setValue would leave it at the default).
        const auto q = (float) juce::jlimit (0, 3, preferences->defaultQuality);
        quality->setValueNotifyingHost (quality->convertTo0to1 (q));
    }

    if (! isBandChild)
    {
        analyzerFifo.setSize (2, analyzerFifoCapacity);
        analyzerFifo.clear();
        cacheLayoutPointers();
        preferences->listeners.add (this);

        // Installs or upgrades the factory presets; a failure (or a busy installation in
        // another instance) only means this instance installs nothing.
        try
        {
            installFactoryPresets (parameters, false);
        }
        catch (...)
        {
        }
    }
}

NewProjectAudioProcessor::~NewProjectAudioProcessor()
{
    if (! isBandChild)
        preferences->listeners.remove (this);

    cancelPendingUpdate();

    // The design worker ends (abandoning a design it is working on) and is joined before
    // anything it could touch goes away.
    try
    {
        linearPhaseCrossover.stopWorker();
    }
    catch (...)
    {
    }
}

void NewProjectAudioProcessor::cacheLayoutPointers()
{
    sidechainEqEnabledValue = parameters.getRawParameterValue ("scEqGlobalEnabled");
    bandCountValue = parameters.getRawParameterValue ("mbCount");

    for (int band = 0; band < 5; ++band)
    {
        bandEnabledValues[(size_t) band] = parameters.getRawParameterValue (bandEnabledParameterId (band));
        detectorOverrideValues[(size_t) band] = parameters.getRawParameterValue (detectorOverrideParameterId (band));

        for (int side = 0; side < 2; ++side)
        {
            bandRangeValues[(size_t) band][(size_t) side] = parameters.getRawParameterValue (bandRangeParameterId (band, side == 1));
            detectorRangeValues[(size_t) band][(size_t) side] = parameters.getRawParameterValue (detectorRangeParameterId (band, side == 1));
        }
    }
}

//==============================================================================
juce::AudioProcessorEditor* NewProjectAudioProcessor::createEditor()
{
    // A failure while the editor is built leaves the host without an editor window
    // instead of taking the host down.
    try
    {
        return new NewProjectAudioProcessorEditor (*this);
    }
    catch (...)
    {
        return nullptr;
    }
}

bool NewProjectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.size() != 1)
        return false;

    if (layouts.inputBuses.size() < 1 || layouts.inputBuses.size() > 2)
        return false;

    const auto output = layouts.outputBuses.getReference (0);

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.inputBuses.getReference (0) != output)
        return false;

    if (layouts.inputBuses.size() == 2)
    {
        const auto sidechain = layouts.inputBuses.getReference (1);

        if (! sidechain.isDisabled()
            && sidechain != juce::AudioChannelSet::mono()
            && sidechain != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

//==============================================================================
void NewProjectAudioProcessor::handleAsyncUpdate()
{
    if ((bandLayoutSequence.load() & 1) != 0)
        return;

    const auto latency = reportedLatency.load();

    // setLatencySamples tells the host itself (a change description with only the
    // latency flag set).
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

bool NewProjectAudioProcessor::isOnMessageThread() const noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread() || std::this_thread::get_id() == constructionThread;
}

void NewProjectAudioProcessor::triggerLatencyReportIfStale()
{
    if (reportedLatency.load() != getLatencySamples())
        triggerAsyncUpdate();
}

void NewProjectAudioProcessor::graphicsSettingsChanged (const VelmorGraphicsSettings& settings)
{
    graphicsSettings = settings;
    editorWidth = juce::jlimit (500, 6400, settings.editorWidth);
    editorHeight = juce::jmax (settings.editorHeight, 1);

    // The framework guards its active-editor pointer itself; the call runs unlocked.
    if (auto* editor = dynamic_cast<NewProjectAudioProcessorEditor*> (getActiveEditor()))
        editor->applyGraphicsSettings (settings);
}

void NewProjectAudioProcessor::defaultQualityChanged (int quality)
{
    applyDefaultQuality (quality);
}

void NewProjectAudioProcessor::applyDefaultQuality (int quality)
{
    auto* parameter = parameters.getParameter ("oversampling");

    if (parameter == nullptr)
        return;

    const auto q = (float) juce::jlimit (0, 3, quality);
    const auto& range = parameter->getNormalisableRange();
    const auto target = range.convertTo0to1 (range.snapToLegalValue (q));

    if (std::abs (parameter->getValue() - target) > 0.0001f)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (target);
        parameter->endChangeGesture();
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NewProjectAudioProcessor (false);
}
