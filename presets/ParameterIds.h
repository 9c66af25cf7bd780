#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Parameter ids of the plug-in and the conversions of the gain-reduction limit.

    Band 1 uses the bare ids; bands 2 to 5 use "mb" + band number + "_" + id for the
    fourteen per-band parameters, and the band edges, switches and detector ranges carry
    the band number in their own ids. Band indices are 0-based (0 = band 1).

    Everything here is stateless and may be called from any thread.
*/
namespace ParameterIds
{
    /** The ids that exist once per band, in the fixed order that band copies walk. */
    inline const std::array<const char*, 14> perBandParameterIds {
        "threshold", "ratio", "attack", "release", "knee", "saturation", "drywet",
        "link", "gain", "grLimit", "msMode", "auto", "scDetectorMode", "compressorHarmonics"
    };
}

using ParameterIds::perBandParameterIds;

/** True when id is one of the fourteen per-band ids (exact, case-sensitive). */
bool isPerBandParameterId (const juce::String& id);

/** The id of a per-band parameter for a band: bare for band 0, "mb<n>_<id>" otherwise.
    Ids that are not per-band come back unchanged. */
juce::String bandParameterId (int band, const juce::String& id);

/** compBandLow/compBandHigh for band 0, "mbRange<n>Low"/"mbRange<n>High" otherwise. */
juce::String bandRangeParameterId (int band, bool high);

/** "mbDetector<n>Low" or "mbDetector<n>High", band 0 included. */
juce::String detectorRangeParameterId (int band, bool high);

/** "mbDetector<n>Override". */
juce::String detectorOverrideParameterId (int band);

/** "mbEnabled<n>". */
juce::String bandEnabledParameterId (int band);

/** True for "grLimit" and every id that ends in "_grLimit": those values are kept in
    their stored form in saved states and preset files. */
bool isGrLimitParameterId (const juce::String& id);

//==============================================================================
/*  Gain-reduction limit. The parameter value v lies on a 0.1 grid in [0, 48.1]:
    below 0.05 there is no limit, otherwise the limit is 48.1 - v dB. The stored form s
    is 0 for no limit, 24 - limit for limits below 24 dB and 23.9 - limit for limits of
    24 dB and more, so a real limit never stores as 0. All results are on the 0.1 grid
    (round half away from zero, then a multiplication by 0.1).
*/

/** Parameter value -> limit in dB (0 to 48). */
double grLimitToDb (double value);

/** Limit in dB -> parameter value. */
double dbToGrLimit (double db);

/** Parameter value -> stored form. */
double grLimitToStored (double value);

/** Stored form -> parameter value. */
double grLimitFromStored (double stored);
