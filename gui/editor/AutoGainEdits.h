#pragma once

class NewProjectAudioProcessor;

/*  The knob panel's two AutoGain edits over every selected band. Each writes several
    bands inside one BandEditScope, so the audio thread switches all of their gains and
    AutoGain flags in the same block, and each parameter it changes is one host gesture.
    Message thread.
*/

/** The per-band "auto" toggle. Turning on sets the selected band's "gain" to 0 dB (when
    it is not there yet) and its "auto" on; every other band of bandMask below the band
    count gets "gain" 0 dB and "auto" on, each as a gesture of its own. Turning off turns
    "auto" off on all of them. */
void setAutoGainOfBands (NewProjectAudioProcessor& processor, int selectedBand, unsigned int bandMask, bool on);

/** The AutoGain capture: moves each selected band's own AutoGain correction into its
    "gain" and turns its "auto" off. With "auto" on the applied correction is added to the
    gain; with it off the suggested correction becomes the gain; both within the gain
    range. Writes nothing (and returns false) while a band-layout edit is open, when no
    selected band exists, or when any selected band lacks a parameter or has a read-out
    or gain that is not finite. */
bool captureAutoGainOfBands (NewProjectAudioProcessor& processor, unsigned int bandMask);
