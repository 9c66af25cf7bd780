#pragma once

#include "BandLayout.h"
#include "DelayRing.h"
#include "LatencyReportPoller.h"
#include "ParameterJumpWatch.h"
#include "PendingBandStages.h"
#include "SaturatorEngineSettings.h"
#include "SmoothedParameter.h"
#include "dsp/dynamics/AlignmentDelay.h"
#include "dsp/dynamics/AnalogVariation.h"
#include "dsp/dynamics/AutoGainAnalyzer.h"
#include "dsp/dynamics/BandRangeFilter.h"
#include "dsp/dynamics/BiquadCascade.h"
#include "dsp/dynamics/CompressorChannel.h"
#include "dsp/dynamics/DetectorRangeFilter.h"
#include "dsp/dynamics/SidechainAuditionBlock.h"
#include "dsp/dynamics/SidechainEqBandRecord.h"
#include "dsp/dynamics/SidechainEqFilter.h"
#include "dsp/dynamics/StyleSampleKernels.h"
#include "dsp/dynamics/SubsonicNetwork.h"
#include "dsp/oversampling/LinearPhaseOversampling.h"
#include "dsp/saturation/ChannelSaturator.h"
#include "presets/VelmorPreferences.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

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

    // Band children and the multiband engine's crossover: the band children are not
    // created yet, so every block runs the single-band chain on this instance.
    int crossoverLatency = 0;                ///< latency of the linear-phase crossover in use
    std::array<DetectorRangeFilter, 5> detectorRangeFilters;

    std::atomic<int> reportedLatency { 0 };
    LatencyReportPoller latencyReportPoller { [this] { triggerAsyncUpdate(); } };   ///< audio-thread latency changes
    juce::CriticalSection processLock;
    bool isPrepared = false;
    int preparedBlockSize = 0;

    std::atomic<int> guiResetCounter { 0 };
    int guiResetCounterSeen = 0;
    std::atomic<int> bandEditSequence { 0 };

    //==============================================================================
    // Prepare and release (ProcessorPrepare.cpp).

    /** The oversampling factor of a quality index: 1, 2, 4 or 8 (1 for index 0 and below). */
    static int oversamplingFactor (int index) noexcept;

    /** The highest sample rate prepare accepts, in Hz. */
    static constexpr double maximumSampleRate = 768000.0;

    /** The body of prepareToPlay after the argument checks; false (or an exception)
        leaves the processor unprepared. Preparing thread, under processLock. */
    bool prepareEngine (double sampleRate, int hostBlockSize);

    /** Resets the four oversamplers, or rebuilds and prepares them when the rate or the
        block size changed; false when one cannot be prepared. */
    bool prepareOversamplers (double sampleRate);

    /** Fills saturatorTuning from the engine self-tuning for every oversampling index. */
    void prepareEngineTuning (double sampleRate);

    /** Sizes the dry ring of the power switch and starts the power state on or off. */
    void prepareDryPath (double sampleRate, int ringLength);

    double preparedSampleRate = 44100.0;     ///< the rate of the last successful prepare
    int oversamplerBlockSize = 0;            ///< what the oversamplers were built for
    double oversamplerSampleRate = 0.0;
    std::array<std::unique_ptr<LinearPhaseOversampling>, 4> oversamplers;
    LinearPhaseOversampling* activeOversampler = nullptr;
    SubsonicNetwork subsonicNetwork;
    std::array<int, 11> subsonicLaneChoice {};   ///< lanes for batches of 2, 4, 6, 8 and 10 channels
    AlignmentDelay alignmentDelay;
    AnalogVariation analogVariation;
    std::vector<ChannelSaturator> saturators;           ///< two after prepare
    std::vector<CompressorChannel> compressorChannels;  ///< two after prepare
    AutoGainAnalyzer autoGainAnalyzer;

    /** The raw value pointers the chain and the block entry read every block. */
    struct GlobalParameterValues
    {
        std::atomic<float>* power = nullptr;
        std::atomic<float>* oversampling = nullptr;
        std::atomic<float>* filterPhase = nullptr;
        std::atomic<float>* grLimit = nullptr;
        std::atomic<float>* msMode = nullptr;
        std::atomic<float>* ahead = nullptr;
        std::atomic<float>* autoGain = nullptr;
        std::atomic<float>* compressorHarmonics = nullptr;
    };
    GlobalParameterValues globalValues;

    //==============================================================================
    // Block entry, power switch and dry path (ProcessorBlockEntry.cpp).

    /** The common entry of processBlock (bypassed false) and processBlockBypassed (true):
        flush-to-zero, the try-lock, the checks, the input clean-up and the chunking into
        pieces of at most preparedBlockSize samples. Audio thread. */
    void processBlockInternal (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    /** One chunk of at most preparedBlockSize samples of a main instance: the dry ring,
        the power state machine, the engines, the dry-delay fade and the output mix. */
    void processChunk (juce::AudioBuffer<float>& chunk, bool bypassed) noexcept;

    juce::AudioBuffer<float> dryRing, dryDelayed, dryDelayedPrevious;
    juce::SmoothedValue<float> powerFade, dryDelayFade;
    int dryWriteIndex = 0;
    int dryDelay = 0;
    int previousDryDelay = 0;
    int warmUpRemaining = 0;
    bool enginesStopped = false;
    bool forcePowerOn = false;
    DelayChangeCrossfade lookaheadCrossfade;
    int lookaheadSamples = 0;

    // Sidechain listen (used by the multiband engine's listen path).
    juce::SmoothedValue<float> listenFade;
    juce::AudioBuffer<float> sidechainSourceBuffer;

    //==============================================================================
    // Single-band chain (ProcessorBandChain.cpp).

    /** The dynamics chain of this instance for one block, in place: parameters, style and
        quality changes, latency, band split, the style kernel and the saturation path,
        then (unless deferSaturation) the output stage. bandDetector is the band's
        detector signal when the multiband engine drives the chain, else null. Audio
        thread. */
    void processBand (juce::AudioBuffer<float>& buffer, bool bypassed, juce::AudioBuffer<double>* bandDetector,
                      bool deferSaturation) noexcept;

    /** Advances smoothed parameter index (0 .. 10) by numSamples and returns the mean of
        its values before and after the step. */
    float stepSmoothedParameter (int index, int numSamples) noexcept;

    std::array<SmoothedParameter, 11> smoothedParameters;   ///< threshold, ratio, attack, release, saturation, drywet, link, gain, analogRandomness, knee, scMix
    float bandGainDb = 0.0f;
    bool autoGainOn = false;
    std::atomic<float>* detectorModeValue = nullptr;
    juce::SmoothedValue<float> detectorModeSmoothing;
    int autoGainCountdown = 0;
    int appliedQuality = -1;
    int designQuality = -1;
    int appliedRateClass = -1;
    int saturatorsNeedPrepare = -1;
    int multibandQuality = 0;                ///< written by the multiband engine
    juce::AudioBuffer<float> wetBuffer;      ///< the six work channels
    juce::AudioBuffer<float> lookaheadRing;
    int lookaheadWriteIndex = 0;
    juce::AudioBuffer<float> bandDryRing, bandDryDelayed;
    int bandDryWriteIndex = 0;
    BandRangeFilter bandRangeFilter;
    std::atomic<float>* bandRangeLowValue = nullptr;
    std::atomic<float>* bandRangeHighValue = nullptr;
    bool bandEdgesTaken = false;
    int restSilentSamples = 0;               ///< how long the part outside the band range has been exactly 0
    int restSilenceLimit = 1;                ///< longer than every history the rest passes through
    bool restSkipped = false;                ///< the silent rest is left out this block
    float lastBandLow = 20.0f, lastBandHigh = 20000.0f;
    std::array<CachedParameterValue, ParameterJumpWatch::slotCount> cachedParameterValues {};
    ParameterJumpWatch parameterJumpWatch;

    //==============================================================================
    // Style sample kernels (ProcessorStyleKernels.cpp).

    /** Runs the per-sample kernel of `kernel` (0 .. 4 the rest styles, 5 the transition)
        over the block described by the inputs. */
    void runStyleKernel (int kernel, StyleKernelInputs& inputs) noexcept;

    template <typename Step>
    void styleKernelLoop (StyleKernelInputs& inputs) noexcept;

    /** Channel 1 skipped its lookahead maximum because it mirrors channel 0's (twin
        Clean form); its tree is brought back before it is used on its own again. */
    bool lookaheadShared = false;

    //==============================================================================
    // Saturation path (ProcessorSaturationPath.cpp).

    /** The tail of the chain: silence watch, pending stages, the wet-path copy, the
        saturation start and the upsampling; n samples, sigma the shaped saturation
        amount, F the oversampling factor. */
    void runSaturationPath (juce::AudioBuffer<float>& buffer, int n, bool deferSaturation) noexcept;

    /** The pending saturator batch and the alignment delay; nothing when none is pending. */
    void flushSaturatorBatch() noexcept;

    /** The alignment delay of the pending batch alone. */
    void applyAlignmentDelay() noexcept;

    PendingBandStages pendingStages;
    juce::AudioBuffer<float> wetPathRing, wetPathDelayed;
    int wetPathWriteIndex = 0;
    int saturatorSilentSamples = 0;
    bool saturatorIdle = false;
    bool saturatorRunning = false;
    int wetLatencyRemaining = 0;
    int wetFadeRemaining = 0;
    int wetFadeLength = 1;

    // Per-block values of the chain that the saturation path and output stage read.
    struct BandBlockValues
    {
        float saturation = 0.0f;     ///< shaped saturation amount
        float dryWet = 0.0f;         ///< 0 .. 1
        float randomness = 0.0f;     ///< 0 .. 1
        float ratio = 1.0f;
        bool running = false;
        bool noRestSignal = true;
        int workChannelCount = 4;
        int factor = 1;
        int wetLatency = 2;
    };
    BandBlockValues blockValues;

    //==============================================================================
    // Output stage (ProcessorOutputStage.cpp).

    /** Completes the pending stages of the block, mixes wet, dry and rest with the output
        gain and AutoGain, runs the analog variation and chooses between the processed
        and the latency-matched dry signal. Nothing when no stages are pending. */
    void processOutputStage (juce::AudioBuffer<float>& buffer) noexcept;

    float neutralBypassAmount = 0.0f;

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
