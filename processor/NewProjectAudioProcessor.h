#pragma once

#include "BandParameterBinding.h"
#include "DelayRing.h"
#include "LatencyReportPoller.h"
#include "ParameterJumpWatch.h"
#include "PendingBandStages.h"
#include "SmoothedParameter.h"
#include "SplitBlockPlan.h"
#include "dsp/dynamics/AlignmentDelay.h"
#include "dsp/dynamics/AnalogVariation.h"
#include "dsp/dynamics/AutoGainAnalyzer.h"
#include "dsp/dynamics/BandLayout.h"
#include "dsp/dynamics/BandRangeFilter.h"
#include "dsp/dynamics/BiquadCascade.h"
#include "dsp/dynamics/CompressorChannel.h"
#include "dsp/dynamics/DetectorRangeFilter.h"
#include "dsp/dynamics/LinearPhaseCrossover.h"
#include "dsp/dynamics/MinimumPhaseCrossover.h"
#include "dsp/dynamics/SidechainAuditionBlock.h"
#include "dsp/dynamics/SidechainEqBandRecord.h"
#include "dsp/dynamics/SidechainEqFilter.h"
#include "dsp/dynamics/StereoSectionChain.h"
#include "dsp/dynamics/StyleSampleKernels.h"
#include "dsp/dynamics/SubsonicNetwork.h"
#include "dsp/oversampling/LinearPhaseOversampling.h"
#include "dsp/saturation/ChannelSaturator.h"
#include "dsp/saturation/SaturatorEngineSettings.h"
#include "presets/VelmorPreferences.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class BandLayoutEditScope;
struct ReductionLane;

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

    /** True on a thread that may report to the host directly: the framework's message
        thread, or the thread that constructed this processor. A VST3 host creates and
        activates its components on its own UI thread, which on Linux is not the
        framework's message thread until the host attaches a run loop through an editor
        (the plug-in runs a message thread of its own until then). Any thread. */
    bool isOnMessageThread() const noexcept;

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
    LatencyReportPoller latencyReportPoller { [this] { triggerAsyncUpdate(); }, ! isBandChild };   ///< audio-thread latency changes; a band child reports none
    const std::thread::id constructionThread { std::this_thread::get_id() };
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

    //==============================================================================
    // Band children (ProcessorBandChildren.cpp): bands 2 to 5 run the single-band chain
    // on child instances of this class, whose parameters follow this instance's band
    // copies (the "mb<n>_" ids); band 1 runs on this instance.

    /** Creates the band children on first use, binds their parameters to this instance,
        prepares them, sizes the multiband engine's buffers, prepares both crossovers and
        adopts the current band layout; sets bandProcessorsReady when all of it worked.
        A layout with more than 4 inputs or 2 outputs, a layout a child refuses or a child
        that stays unprepared leave it false. Main instance, preparing thread, under
        processLock; allocates. */
    void prepareBandProcessors (double sampleRate);

    /** Creates (first use), binds and prepares the child of slot (1..4); false when it
        refuses the bus layout or stays unprepared. A step of prepareBandProcessors. */
    bool prepareBandChild (int slot, double sampleRate);

    /** Writes the values of slot (1..4) that its child cannot read from this instance
        directly: the fixed ones every block, "gain" and "auto" only while no multi-
        parameter edit is open, as one pair. Audio thread (and prepare). */
    void forwardBandParameters (int slot) noexcept;

    using BandParameterBindings = std::vector<BandParameterBinding>;

    /** Points every pointer table of child that holds a bound child value at the parent's
        value instead and removes those bindings (stable); the fixed and the deferred ones
        stay. Returns the new end of the list. Preparing thread. */
    static BandParameterBindings::iterator rebindBandProcessorParameters (BandParameterBindings::iterator begin,
                                                                          BandParameterBindings::iterator end,
                                                                          NewProjectAudioProcessor& child);

    std::array<BandParameterBindings, 5> bandParameterBindings;                 ///< slot 0 stays empty
    std::array<std::unique_ptr<NewProjectAudioProcessor>, 5> bandProcessors;    ///< slots 1..4: bands 2..5

    //==============================================================================
    // Multiband engine (ProcessorMultiband.cpp, ProcessorSplitBands.cpp,
    // ProcessorDeferredStages.cpp): the chunk engine of a main instance once its band
    // children are ready, also with one band.

    /** One chunk in place: layout read and change fades, the crossover split of audio and
        detector, the band chains (band 1 here, bands 2..5 on the children), the deferred
        stages of all bands together, the output stages, solo gains, the sum, the read-outs,
        the latency report, the layout fade to the delayed dry input and the sidechain
        listen path. Main instance, audio thread, processLock held. */
    void processMultiband (juce::AudioBuffer<float>& chunk) noexcept;

    /** processMultiband for a leading part of chunk: the layout is read and the change
        state moves on at its start, then the part runs. The part is the whole chunk but
        while a layout change fades out, when it ends where the fade reaches 0, so the
        new layout starts at the same sample whatever the block size. Returns the
        samples done. */
    int processMultibandPart (juce::AudioBuffer<float>& chunk) noexcept;

    /** The split part of processMultiband, for every layout but one full-range band: the
        latency report, the split, the band chains, the deferred and output stages, solo
        gains, the sum and the read-outs. Returns the chunk's total latency. */
    int processSplitBands (juce::AudioBuffer<float>& chunk, int layoutSequence, float maxFrequency) noexcept;

    // The steps of processSplitBands, in order (ProcessorSplitBands.cpp).

    /** Sizes, latencies (reported when they change), the bands present; forwards the
        parameters of the children with a region. */
    SplitBlockPlan planSplitBands (int numSamples) noexcept;

    /** The sidechain mix and source, the sidechain EQ's update, the analyzer tap and the
        detector range filters (set up only from a steady layout). */
    void prepareRegionSplit (SplitBlockPlan& plan, juce::AudioBuffer<float>& chunk, int layoutSequence, float maxFrequency) noexcept;

    /** The edge glide, the detector source through the sidechain EQ, the crossover split
        of audio and detector into the band buffers and the rest sum: in the stages below,
        or sample by sample when perSampleRegionSplit is set. */
    void splitIntoRegions (const SplitBlockPlan& plan) noexcept;

    /** splitIntoRegions sample by sample (the stages' reference in tests). */
    void splitIntoRegionsPerSample (const SplitBlockPlan& plan) noexcept;

    /** The detector source of the chunk (input, or mixed with the external sidechain):
        as floats into sidechainSourceBuffer, in double into regionDetectorSource 0 and 1. */
    void mixDetectorSource (const SplitBlockPlan& plan) noexcept;

    /** The full-band detector after the sidechain EQ delayed like the regions (channels 2
        and 3 of regionDetectorSource, or the undelayed source when the crossover has no
        latency), the analyzer tap, and the crossover's input (regionSplitInput). */
    void delayFullBandDetector (const SplitBlockPlan& plan) noexcept;

    /** The crossover split of the chunk into regionSplitOutput, in runs of 16 samples
        while the edges glide. */
    void splitRegionBlock (const SplitBlockPlan& plan) noexcept;

    /** Each region to its band's audio and detector buffers (the detector through the
        band's range filter) or into the rest sum. */
    void routeRegions (const SplitBlockPlan& plan) noexcept;

    /** The rest delayed like the compressed bands; the analyzer tap pushed. */
    void delayRestAndTapAnalyzer (const SplitBlockPlan& plan) noexcept;

    /** The band chains (a soloed disabled band only delayed), their deferred stages
        together, then each band's output stage and AutoGain read-outs. */
    void runSplitBandChains (const SplitBlockPlan& plan) noexcept;

    /** Solo gains, then rest and bands summed into chunk. */
    void sumSplitBands (juce::AudioBuffer<float>& chunk, const SplitBlockPlan& plan) noexcept;

    /** Meters of the displayed band, or zeros when it has no processed region. */
    void publishDisplayedBandReadOuts (const SplitBlockPlan& plan) noexcept;

    /** Takes the layout's edges as the glide targets; hard also sets the edges at once and
        clears the rest delay, the crossovers' and range filters' state and restarts the
        linear-phase crossover with crossoverLatency. Audio thread (prepare once). */
    void resetBandLayout (const CrossoverLayout& layout, bool hard) noexcept;

    /** The glide of the crossover edges, one step of 16 samples. Audio thread. */
    void smoothCrossoverEdges (int edgeCount) noexcept;

    /** Multiplies the first numChannels channels of buffer by the ramp (per sample while
        it moves, else by its value when that is not 1); with hasSignal false the ramp
        only skips numSamples ahead. */
    static void applySoloRamp (int numSamples, int numChannels, juce::AudioBuffer<float>& buffer,
                               juce::SmoothedValue<float>& ramp, bool hasSignal) noexcept;

    /** destination = sources[0] + sources[1] + ..., added left to right, for count 0..6
        (0 writes zeros, 1 copies); other counts write nothing. */
    static void sumBandBuffers (float* destination, const float* const* sources, int count, int numSamples) noexcept;

    /** The latency of the linear-phase crossover when the layout would use it ("Linear
        Phase" chosen, at least one edge, a worker that can design), else 0. A crossover
        without a worker never delivers a design, so "Linear Phase" then splits with the
        minimum-phase crossover instead of holding the dry signal forever. */
    int getLinearPhaseLatencyInUse (const CrossoverLayout& layout) const noexcept;

    /** The linear-phase crossover is in use and its first design, the start-up hold or the
        fade-in after it has not finished: the power fade-in waits. Audio thread. */
    bool isCrossoverStartPending() const noexcept;

    /** The saturators, the decimation and the subsonic filters that the chains of the
        compressed bands left pending, run for all of them together (pairs of saturators,
        up to four bands per decimation pass, one subsonic batch). instances in ascending
        band order. Audio thread. */
    void runDeferredBandStages (NewProjectAudioProcessor* const* instances, int count, int numSamples) noexcept;

    CrossoverLayout layoutSnapshot;                  ///< the layout the engine runs with
    std::array<float, 10> targetEdges {};            ///< Hz, edges of the adopted layout
    std::array<float, 10> smoothedEdges {};          ///< Hz, the gliding edges the crossovers use
    std::array<float, 10> lastSmoothedEdges {};      ///< -1 after a hard reset
    float edgeSmoothingCoefficient = 0.0f;           ///< one glide step of 16 samples at 16.5 ms
    int crossoverLatency = 0;                        ///< latency of the crossover in use: linear phase, or 0
    bool linearPhaseAvailable = false;               ///< the linear-phase crossover is prepared and has its worker
    MinimumPhaseCrossover minimumPhaseCrossover;
    LinearPhaseCrossover linearPhaseCrossover;       ///< owns the design worker thread
    std::array<DetectorRangeFilter, 5> detectorRangeFilters;
    std::array<juce::AudioBuffer<float>, 5> bandBuffers;           ///< input channels x block: each band's audio
    std::array<juce::AudioBuffer<double>, 5> bandDetectorBuffers;  ///< 2 x block: each band's detector
    std::array<juce::AudioBuffer<float>, 5> soloBypassRings;       ///< a soloed disabled band, delayed
    std::array<int, 5> soloBypassRingPositions {};
    juce::AudioBuffer<float> soloBypassScratch;      ///< output channels x block; also the undelayed rest
    juce::AudioBuffer<double> detectorDelayRing;     ///< the full-band detector delayed by crossoverLatency
    juce::AudioBuffer<double> regionDetectorSource;  ///< 4 x block: the detector source, then the delayed full band
    std::vector<float> regionSplitInput;             ///< 4 per sample: audio left, right, detector left, right
    std::vector<float> regionSplitOutput;            ///< 11 regions x block x the same 4
    bool perSampleRegionSplit = false;               ///< splitIntoRegions sample by sample (tests)
    int detectorDelayRingPosition = 0;
    juce::AudioBuffer<float> chunkInputCopy;         ///< the chunk's main input as it arrived
    juce::AudioBuffer<float> restDelayRing;          ///< the out-of-band rest, delayed by the chain latency
    int restDelayRingPosition = 0;
    juce::AudioBuffer<float> restBuffer;             ///< the delayed rest, then the delayed dry input
    juce::AudioBuffer<float> dryInputRing;           ///< the input, delayed for the layout fade
    int dryInputRingPosition = 0;
    juce::SmoothedValue<float> layoutFade;           ///< 0 the delayed dry input, 1 the engine output
    int layoutFadeHold = 0;                          ///< samples the layout fade stays at 0
    int layoutFadeSteps = 0;                         ///< samples of a layout fade
    int layoutFadeOutRemaining = 0;                  ///< samples until a fade out of the layout reaches 0
    DelayChangeCrossfade layoutDelayCrossfade;       ///< the delayed dry input across a crossover latency change
    juce::SmoothedValue<float> restSoloRamp;
    std::array<juce::SmoothedValue<float>, 5> bandSoloRamps;

    //==============================================================================
    // Sidechain listen (ProcessorSidechainListen.cpp): the detector source through the
    // sidechain-EQ bands in place of the output.

    /** The last step of every multiband chunk: keeps the sidechain source delayed by
        latency samples and, while listening (or fading), crossfades the chunk's output
        channels to it, passed through the audition copies of the "On" sidechain-EQ bands,
        over 12 ms. Audio thread. */
    void renderSidechainListen (juce::AudioBuffer<float>& chunk, int latency) noexcept;

    juce::SmoothedValue<float> listenFade;           ///< 0 the output, 1 the sidechain
    juce::AudioBuffer<float> sidechainSourceBuffer;  ///< 2 x block: the chunk's detector source before the EQ
    juce::AudioBuffer<float> listenDelayRing;        ///< output channels x the dry ring's length
    juce::AudioBuffer<float> listenBuffer;           ///< output channels x block: the delayed source
    int listenDelayRingPosition = 0;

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

    /** The values of one block of the chain, read once. */
    struct BandBlockParameters
    {
        float threshold = 0.0f;        ///< dB below 0 dBFS, 0 .. 60
        float ratio = 1.0f;
        double slope = 0.0;            ///< 1 - 1/ratio, 1 from 24.9999 up
        float attack = 0.0f, release = 0.0f;   ///< ms
        float sigma = 0.0f;            ///< the shaped saturation amount
        float mix = 0.0f, link = 0.0f; ///< percent
        bool running = false;
        int quality = 0;               ///< after the quality hold
        int style = 0;                 ///< after the style hold
        int rateClass = 1;
        float randomness = 0.0f;       ///< 0 .. 1
        float grLimit = 0.0f;          ///< the raw gain-reduction limit
        float knee = 0.0f;             ///< knee half-width in dB
        bool midSide = false;
        float sidechainMix = 0.0f;     ///< 0 .. 1, 0 with a band detector
    };

    /** The stages of processBand, in the order it runs them (ProcessorBandChain.cpp). */
    BandBlockParameters readBandBlockValues (int numSamples, bool bypassed, bool hasBandDetector) noexcept;
    void prepareForQuality (const BandBlockParameters& values) noexcept;
    int updateLookaheadAndLatency() noexcept;
    void delayBandDryInput (const juce::AudioBuffer<float>& mainBus, int latency) noexcept;
    void updateAnalogVariationTargets (float randomness, float shapedRandomness) noexcept;
    void updateSaturatorParameters (const BandBlockParameters& values, float shapedRandomness) noexcept;

    /** Whether the band edges moved by more than a small tolerance since the last block,
        and by how much (for AutoGain). */
    struct BandEdgeJump
    {
        bool jumped = false;
        float change = 0.0f;
    };
    BandEdgeJump updateBandEdges() noexcept;

    void writeCompressorChannels (const BandBlockParameters& values, float shapedRandomness) noexcept;

    /** Fills the work channels (and splits off the rest when splitBand); true when the
        rest channels 4/5 are not used this block. */
    bool fillWorkChannels (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& mainBus, int sidechainChannels,
                           bool splitBand, bool hasBandDetector) noexcept;
    void watchParameterJumps (int numSamples, const BandEdgeJump& edges) noexcept;

    /** The kernel inputs, the lookahead of a band detector's audio, the twin forms, the
        kernel, and after it channel 1's copies of channel 0's twin states and the analyzer
        feed. link 0 .. 1. */
    void runBandKernel (int numSamples, const BandBlockParameters& values, float link, bool noRestSignal,
                        juce::AudioBuffer<double>* bandDetector, const SidechainEqActiveBands& activeBands,
                        bool deferReductions) noexcept;
    void finishBandKernel (int numSamples) noexcept;

    /** processBand in two halves, for the multiband engine to run the bands' reductions
        together in between: beginBand runs every stage up to the style kernel (with
        deferReductions a staged kernel stops before its reductions) and returns false
        when the block ends there; finishBand runs the kernel's gains if its reductions
        were deferred (runDeferredReductions must have run them), the kernel's tail and
        the saturation path. */
    bool beginBand (juce::AudioBuffer<float>& buffer, bool bypassed, juce::AudioBuffer<double>* bandDetector,
                    bool deferReductions) noexcept;
    void finishBand (juce::AudioBuffer<float>& buffer, bool deferSaturation) noexcept;

    /** The deferred reductions of the staged kernels of `count` band chains, the bands of
        one style as the lanes of one vector step (bit for bit each band's own). */
    static void runDeferredReductions (NewProjectAudioProcessor* const* instances, int count, int numSamples) noexcept;

    StyleKernelInputs bandKernelInputs;   ///< the block's kernel inputs, from beginBand to finishBand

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

    /** Runs the kernel of `kernel` (0 .. 4 the rest styles, 5 the transition) over the
        block described by the inputs: a rest style in stages over the whole block, the
        transition (and a block longer than the prepared one) sample by sample. */
    void runStyleKernel (int kernel, StyleKernelInputs& inputs, bool deferReductions = false) noexcept;

    /** The per-sample kernel: every step of a sample before the next sample. */
    template <typename Step>
    void styleKernelLoop (StyleKernelInputs& inputs) noexcept;

    /** A rest style's kernel in four stages over the block, each the per-sample kernel's
        work in the same order: the detector signal (lookahead, sidechain mix and EQ,
        range filter, link or mid/side, analyzer tap, detector blend), the envelopes, the
        reduction stage of both channels as lanes of one vector step
        (runReductionLanes), and the gains with the outputs and meters. The results are
        those of styleKernelLoop bit for bit. runStyleKernel runs it through the three
        functions below; with deferReductions it stops after the start and the multiband
        engine runs the reductions of all bands together before each band finishes.

        The start: stages 1 and 2. */
    void startStagedStyleKernel (int style, StyleKernelInputs& inputs) noexcept;

    /** The two lanes (channels 0 and 1) of a started staged kernel's reductions. */
    void getStagedReductionLanes (ReductionLane* lanes) noexcept;

    /** The staged kernel after its reductions: stage 4 and the end of the twin forms. */
    void finishStagedStyleKernel (StyleKernelInputs& inputs) noexcept;

    int stagedKernelStyle = -1;    ///< style of a started staged kernel until it finishes, else -1
    int stagedTwinEnd = 0;
    int stagedKernelLength = 0;

    /** Stage 1: writes the audio the gains apply to into work 0/1, the dry signal and
        rest into work 2 .. 5 and the detector samples and blend into kernelSignals;
        returns the sample at which the twin form ends (the block length when it holds). */
    int fillKernelSignals (StyleKernelInputs& inputs) noexcept;

    /** Stage 1's link or mid/side of the detector samples left/right (kernelSignals' own
        or a band's detector) into kernelSignals, trimmed by each channel's detector gain;
        twinEnd moves to the first sample where a twin form ends. */
    void linkKernelDetectors (const StyleKernelInputs& inputs, const double* left, const double* right, int& twinEnd) noexcept;

    /** Stage 1's lookahead delay: the audio (work 0/1) delayed into work 2/3 and the rest
        (work 4/5) in place, through the lookahead ring, crossfaded while the delay changes. */
    void delayKernelAudio (const StyleKernelInputs& inputs) noexcept;

    /** Stage 2: the envelopes of both channels, channel 0's alone while the twin form holds. */
    void runKernelEnvelopes (const StyleKernelInputs& inputs, int twinEnd) noexcept;

    /** Stage 4: each channel's lookahead maximum, hard limit and gain on its reductions
        (the twin forms of channel 1 before twinEnd) into kernelSignals. The gains are then
        applied with the harmonics (HarmonicEngine::applyGainLanes) and storeKernelOutputs
        ends the kernel. */
    void applyKernelGains (int style, const StyleKernelInputs& inputs, int twinEnd) noexcept;

    /** Stage 4's end, after the gains were applied with the harmonics: the outputs (mid/side
        back to left/right), the meters and the end of the twin forms; the kernel is finished. */
    void storeKernelOutputs (StyleKernelInputs& inputs) noexcept;

    /** Stage 4 of every started staged kernel among the instances (the bands): the gains of
        each, the gains applied with the harmonics of all bands together (their transient
        ducks as lanes of one vector step), then each one's outputs. Runs after
        runDeferredReductions; finishBand then finds the kernels finished. */
    static void finishDeferredKernels (NewProjectAudioProcessor* const* instances, int count) noexcept;

    /** The block signals of the staged kernel, sized at prepare: of channels 0 and 1 the
        detector samples, the envelopes, the reductions of the style step, the gains and the
        applied reductions, and the blend of both; and the limit flags (channel k at k x
        block size). */
    enum KernelSignal { signalDetectorLeft, signalDetectorRight, signalEnvelopeLeft, signalEnvelopeRight, signalBlend,
                        signalReductionLeft, signalReductionRight, signalGainLeft, signalGainRight,
                        signalAppliedLeft, signalAppliedRight, signalCount };
    juce::AudioBuffer<double> kernelSignals;
    std::vector<uint8_t> kernelLimited;
    std::vector<float> kernelFadeWeights;   ///< the lookahead crossfade's weight per sample of the block

    /** Runs the rest styles sample by sample as the transition does (the staged kernel's
        reference in tests). */
    bool perSampleStyleKernels = false;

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

    /** The output stage's steps, in order. */
    void returnWetToHostRate (int n) noexcept;
    void mixWetDryAndRest (int n) noexcept;
    void publishAutoGainReadOuts() noexcept;
    void selectOutput (juce::AudioBuffer<float>& output, int channels, int n) noexcept;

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

    /** processSidechainEqSample over numSamples detector samples, in place: while the
        enable fade rests at 1 the filters run as one skewed chain (processSidechainEqChain),
        else sample by sample. The same bits. Audio thread. */
    void processSidechainEqBlock (double* left, double* right, int numSamples, const SidechainEqActiveBands& activeBands) noexcept;

    /** processSidechainEqBlock's form while the enable fade rests at 1: every filter over
        the whole block in turn, then the level compensation. Audio thread. */
    void processSidechainEqPasses (double* left, double* right, int numSamples, const SidechainEqActiveBands& activeBands) noexcept;

    /** Fills chain with the pre-filter's and the active bands' sections (the pre-filter's
        gain on its last stage); false when a filter is fading or ramping, the two channels
        differ in section counts or a band has no section, or the chain is too short (then
        processSidechainEqPasses runs the block). Audio thread. */
    bool collectSidechainEqChain (StereoSectionChain& chain, const SidechainEqActiveBands& activeBands) noexcept;

    /** processSidechainEqPasses through the skewed one-pass chain where
        collectSidechainEqChain allows it, in pieces whose input is kept, so that a piece
        in which a band's guard acts runs through the passes instead. The same bits. */
    void processSidechainEqChain (double* left, double* right, int numSamples, const SidechainEqActiveBands& activeBands) noexcept;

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
