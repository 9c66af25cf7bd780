#pragma once

#include "BandLayout.h"
#include "SaturatorEngineSettings.h"
#include "dsp/dynamics/BiquadCascade.h"
#include "dsp/dynamics/SidechainAuditionBlock.h"
#include "dsp/dynamics/SidechainEqBandRecord.h"
#include "dsp/dynamics/SidechainEqFilter.h"
#include "presets/VelmorPreferences.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class BandLayoutEditScope;

/** The host-facing audio processor of the plug-in.

    The plug-in factory creates main instances; the multiband engine creates band
    children (isBandChild true) for bands 2 to 5, which have 102 parameters instead of
    188, no analyzer feed, no preferences listener and no preset installation.

    Threads: construction, destruction, the state calls, the editor, the band-layout
    write operations and the preference callbacks run on the message thread; the block
    entry runs on the audio thread; prepare and release run on whatever thread the host
    uses for them, under processLock.
*/
class NewProjectAudioProcessor : public juce::AudioProcessor,
                                 public juce::AsyncUpdater,
                                 public VelmorPreferences::Listener
{
public:
    explicit NewProjectAudioProcessor (bool isBandChild = false);
    ~NewProjectAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Vantoril Velmor"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Reports a changed latency to the host. Skipped while a band-layout edit is open;
        closing the edit re-arms it. Message thread. */
    void handleAsyncUpdate() override;

    void graphicsSettingsChanged (const VelmorGraphicsSettings& settings) override;
    void defaultQualityChanged (int quality) override;

    /** Sets "oversampling" to clamp (quality, 0, 3) as one host gesture, unless it is
        already there. Message thread. */
    void applyDefaultQuality (int quality);

    /** The layout of every parameter of a main instance or a band child. */
    juce::AudioProcessorValueTreeState::ParameterLayout createParameters (bool bandChild);

    /** Appends a "PARAM" child {id, value} unless the tree already has a child with that id. */
    static void addMissingParameter (juce::ValueTree& tree, const juce::String& id, float value);

    //==============================================================================
    // Band layout: read operations (any thread, no side effects).
    int getBandCount() const;
    float getMaxCrossoverFrequency() const;
    bool isBandEnabled (int band) const;
    int getEnabledBandMask() const;
    BandRanges getBandRanges (int count) const;
    BandRange getBandDetectorRange (int band) const;

    // Band layout: write operations (message thread).
    void setParameterValue (const juce::String& id, float value);
    void setBandEnabled (int band, bool enabled);
    void setBandRange (int band, BandRange range);
    void setBandDetectorRange (int band, BandRange range, int expectedBandCount);
    void clearBandDetectorOverride (int band, int expectedBandCount);
    void copyBandSettings (int fromBand, int toBand);
    void insertBand (int position, BandRange range, int sourceBand, bool shrinkSource);
    void removeBand (int band);
    void setSoloBand (int band);

    /** Triggers the latency report when the latency that the host knows is stale. */
    void triggerLatencyReportIfStale();

    //==============================================================================
    // Analyzer FIFO of the detector signal (main instance only).
    /** Audio thread: stores up to n samples of source's first two channels; drops what
        does not fit or when the reader holds the FIFO. */
    void pushAnalyzerSamples (const juce::AudioBuffer<float>& source, int n) noexcept;

    /** Message thread: delivers at most 256 samples into left (and right, when given) and
        re-arms the feeding for a quarter second. Returns the number of samples. */
    int popAnalyzerSamples (float* left, float* right);

    /** Empties the FIFO and stops the feeding; waits for the lock. Prepare only. */
    void resetAnalyzerFifo();

    //==============================================================================
    int editorWidth = 940;
    int editorHeight = 400;
    bool sidechainPanelOpen = false;

    std::shared_ptr<VelmorPreferences> preferences;
    VelmorGraphicsSettings graphicsSettings;

    juce::AudioProcessorValueTreeState parameters;

    // Read-outs written by the audio thread and polled by the editor.
    std::array<std::atomic<float>, 2> meterGainReduction {};
    std::atomic<bool> meterLimitActive { false };
    std::atomic<float> autoGainActivity { 0.0f };

    SaturatorEngineChoice saturatorEngineSettings;

    const bool isBandChild;
    bool bandProcessorsReady = false;
    bool inMultibandEngine = false;
    bool isMultibandBandOne = false;

    // Written by the editor, read by the audio thread.
    std::atomic<int> displayedBand { 0 };
    std::atomic<int> soloBand { -1 };
    std::atomic<bool> sidechainListen { false };

    std::atomic<float>* sidechainEqEnabledValue = nullptr;

    std::atomic<float>* bandCountValue = nullptr;
    std::atomic<int> bandLayoutSequence { 0 };
    PendingBandRanges pendingBandRanges;
    std::array<std::array<std::atomic<float>*, 2>, 5> bandRangeValues {};
    std::array<std::atomic<float>*, 5> bandEnabledValues {};
    std::array<std::atomic<float>, 5> bandAutoGainAppliedDb {};
    std::array<std::atomic<float>, 5> bandAutoGainSuggestedDb {};
    std::array<std::array<std::atomic<float>*, 2>, 5> detectorRangeValues {};
    std::array<std::atomic<float>*, 5> detectorOverrideValues {};

    SaturatorTuning saturatorTuning;

    std::atomic<int> reportedLatency { 0 };
    juce::CriticalSection processLock;
    bool isPrepared = false;
    int preparedBlockSize = 0;

    std::atomic<int> guiResetCounter { 0 };
    int guiResetCounterSeen = 0;
    std::atomic<int> bandEditSequence { 0 };

    // Analyzer FIFO.
    std::atomic<int> analyzerReaderCountdown { 0 };
    std::atomic<int> analyzerFifoLock { 0 };
    int analyzerFifoCapacity = 32768;
    std::atomic<int> analyzerFifoReadIndex { 0 };
    std::atomic<int> analyzerFifoWriteIndex { 0 };
    juce::AudioBuffer<float> analyzerFifo;
    juce::AudioBuffer<float> analyzerTapBuffer;

    //==============================================================================
    // Sidechain EQ (ProcessorSidechainEq.cpp): the fixed pre-filter, the ten bands, the
    // level compensation and the global enable fade that every detector sample passes.

    /** The sidechain-EQ part of prepare: enable and level ramps, design records, pre-filter,
        the audition block (main instance) and the 10 + 10 band filters with a 5 ms ramp.
        Also caches the band parameter pointers. Preparing thread, under processLock;
        allocates (the audition block) on the first call of a main instance. */
    void prepareSidechainEq (double sampleRate);

    /** Designs the fixed 140 Hz high-pass and 39.7 Hz wide peak and the gain that brings
        them to unit mean power over 20 Hz .. min(0.45 fs, 20 kHz). Preparing thread. */
    void prepareSidechainPreFilter (double sampleRate) noexcept;

    /** Once per block before the per-sample loop: turns changed band parameters into new
        designs (here and in the audition copies) and a new compensation target. Audio
        thread; allocates nothing, takes no lock. */
    void updateSidechainEq() noexcept;

    /** One detector sample (left, right in place) through the pre-filter, the active bands,
        the level compensation and the global enable fade. Audio thread. */
    void processSidechainEqSample (double& left, double& right, const SidechainEqActiveBands& activeBands) noexcept;

    /** The bands whose state is "On", ascending; built once per block. Audio thread. */
    SidechainEqActiveBands getSidechainEqActiveBands() const noexcept;

    /** True when "scEqGlobalEnabled" is missing (band children) or above 0.5. Any thread. */
    bool isSidechainEqEnabled() const noexcept;

    std::array<BiquadCascade, 2> sidechainPreHighPass;
    std::array<BiquadCascade, 2> sidechainPrePeak;
    double sidechainPreGain = 1.0;
    std::array<std::array<SidechainEqFilter, 11>, 2> sidechainEqFilters;   // [left, right][band 1..10]
    std::unique_ptr<SidechainAuditionBlock> sidechainAuditionFilters;
    juce::SmoothedValue<float> sidechainEqEnableRamp;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> sidechainEqLevelRamp { 1.0f };
    std::array<SidechainEqBandRecord, 11> sidechainEqBandRecords {};
    bool sidechainEqRedesignAll = true;
    std::array<double, 512> sidechainEqGrid {};
    int sidechainEqGridSize = 0;
    double sidechainEqGridTop = 0.0;
    std::array<std::array<double, 512>, 11> sidechainEqResponses {};
    std::array<bool, 11> sidechainEqResponseValid {};
    std::array<std::array<std::atomic<float>*, 8>, 11> sidechainEqBandValues {};   // en, type, freq, q, gain, order, spread, parity
    std::atomic<float>* oversamplingValue = nullptr;
    double sidechainEqSampleRate = 44100.0;
    // End of the sidechain EQ.

private:
    static BusesProperties makeBusesProperties();
    void cacheLayoutPointers();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessor)
};

/** Marks a band-layout edit as open while it lives, so that readers on other threads
    keep their previous layout. Opens only when no other edit is open; never waits.
    Closing re-arms a latency report that was skipped while the edit was open. */
class BandLayoutEditScope
{
public:
    explicit BandLayoutEditScope (NewProjectAudioProcessor& processor);
    ~BandLayoutEditScope();

    bool isOpen() const noexcept { return opened; }

    /** Closes the edit early; later calls and the destructor do nothing. */
    void close();

private:
    NewProjectAudioProcessor& owner;
    std::atomic<int>* sequence;
    bool opened = false;

    JUCE_DECLARE_NON_COPYABLE (BandLayoutEditScope)
};
