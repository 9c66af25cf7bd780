// The front stages of ChannelSaturator's block kernels: the first half of each scalar
// sample (ChannelSaturatorSamples.h), one per rate, style and drive form.

#include "dsp/saturation/ChannelSaturatorSamples.h"

using KS = SaturatorKernelStyle;

// The forwarders differ only in their template constants: rate, style and drive form. The digit 2
// goes with the oversampled front and 1 with the host rate. A wrong constant would still compile,
// so name and arguments have to be changed together.
PairSampleState ChannelSaturator::frontStage2Classic (float x) noexcept       { return singleFrontStage<Front::oversampled, KS::classic, true, false> (x); }
// Static names pass false as the third argument, which selects the form without dynamic drive.
PairSampleState ChannelSaturator::frontStage2ClassicStatic (float x) noexcept { return singleFrontStage<Front::oversampled, KS::classic, false, false> (x); }
PairSampleState ChannelSaturator::frontStage2Vintage (float x) noexcept       { return singleFrontStage<Front::oversampled, KS::vintage, true, false> (x); }
PairSampleState ChannelSaturator::frontStage2VintageStatic (float x) noexcept { return singleFrontStage<Front::oversampled, KS::vintage, false, false> (x); }
// Punch exists only with dynamic drive, at both rates, matching the block kernels, which never
// hand Punch over to a static twin.
PairSampleState ChannelSaturator::frontStage2Punch (float x) noexcept         { return singleFrontStage<Front::oversampled, KS::punch, true, false> (x); }
// Oversampled Fat likewise has just the dynamic form here.
PairSampleState ChannelSaturator::frontStage2Fat (float x) noexcept           { return singleFrontStage<Front::oversampled, KS::fat, true, false> (x); }
PairSampleState ChannelSaturator::frontStage1Classic (float x) noexcept       { return singleFrontStage<Front::hostRate, KS::classic, true, false> (x); }
PairSampleState ChannelSaturator::frontStage1ClassicStatic (float x) noexcept { return singleFrontStage<Front::hostRate, KS::classic, false, false> (x); }
PairSampleState ChannelSaturator::frontStage1Vintage (float x) noexcept       { return singleFrontStage<Front::hostRate, KS::vintage, true, false> (x); }
PairSampleState ChannelSaturator::frontStage1VintageStatic (float x) noexcept { return singleFrontStage<Front::hostRate, KS::vintage, false, false> (x); }
PairSampleState ChannelSaturator::frontStage1Punch (float x) noexcept         { return singleFrontStage<Front::hostRate, KS::punch, true, false> (x); }
PairSampleState ChannelSaturator::frontStage1Fat (float x) noexcept           { return singleFrontStage<Front::hostRate, KS::fat, true, false> (x); }
// Fat gains a static form at the host rate, the counterpart of the static host-rate Fat block
// kernel.
PairSampleState ChannelSaturator::frontStage1FatStatic (float x) noexcept     { return singleFrontStage<Front::hostRate, KS::fat, false, false> (x); }
