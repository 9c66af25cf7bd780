/*
 * Supplies the help texts as three constant tables, one per topic enum, and returns a reference to
 * one row. The three lookups work alike: the enumerator's value is the row index, a static_assert
 * ties the table's length to one enumerator, and a clamp keeps the index inside the table.
 * HelpRegistry::add takes such a row and makes juce::String copies of its title and text for a
 * component. Apart from the tables, which are never written, there is no state, and no order of
 * calls is needed.
 */
#include "HelpTopics.h"

#include <iterator>

// The table is a function-local static, so the returned reference stays good until the program
// shuts down and callers can keep it. C++ also makes its initialisation happen once, even when two
// threads call first at the same time. The lookup has no failure result: whatever value comes in,
// the caller gets a row and needs no null check.
const HelpTopic& HelpTopics::editorTopic (EditorTopic topic) noexcept
{
    // Row order is the order of EditorTopic's values: "Options" answers to 0, "Power" to 1 and
    // "Sidechain EQ" to 30. Two swapped rows still compile but show the wrong help, so a new row
    // must go in at the position of its enumerator. The comma between title and text matters too:
    // without it the compiler joins the two literals into one title, and the row count stays the
    // same. Line breaks are part of the text; "Style" uses two in a row to set its paragraphs
    // apart.
    static const HelpTopic topics[] {
        { "Options",
          "Choose visual settings and processing quality without changing your compressor controls.\nTip: Compare high-quality modes at matched levels; use lighter settings while tracking if CPU usage or latency matters." },
        { "Power",
          "Bypass Velmor to hear how compression changes punch, balance and perceived loudness.\nTip: Level-match processed and bypassed audio before deciding whether the compression actually improves the sound." },
        { "Help",
          "Explains the sound and workflow impact of Velmor controls.\nTip: Click ? again to leave Help mode; normal editing remains available." },
        { "About Vantoril",
          "Opens information about Velmor and Vantoril.\nTip: Use the links there for documentation, support and software terms." },
        { "Presets",
          "The preset menu is intended as a starting point for different compressor settings.\nTip: Set attack and release to suit the actual performance rather than relying on a fixed starting preset." },
        { "Style",
          "Clean - Transparent, controlled compression.\n\nWarm - Smooth, gentle leveling with soft coloration.\n\nPunch - Defined transients and lively rhythmic control.\n\nVintage - Rich, warm character with rounded dynamics.\n\nFat - Dense, aggressive compression with strong coloration." },
        { "Threshold",
          "Lower thresholds compress more of the performance, making it denser but potentially reducing musical dynamics.\nTip: Start with a few dB of reduction on louder phrases, then compare at matched loudness. Listen for lost expression." },
        { "Ratio",
          "Higher ratios restrain peaks harder, making levels steadier but sometimes sounding more forceful or flat.\nTip: Try 2:1 to 4:1 for gentle control; raise the ratio only when you need an obvious, assertive effect." },
        { "Attack",
          "Fast attack catches the start of each hit and can soften punch. Slower attack lets more transient impact through.\nTip: On drums, start with a slower attack and shorten it until the peaks sit well without losing their snap." },
        { "Release",
          "Release controls how long the signal stays reduced. Too fast may pump or distort; too slow can flatten the next note.\nTip: Match the recovery to the groove, and check how the kick and bass interact between beats." },
        { "Knee",
          "A soft knee eases compression in around Threshold for a smoother response; a harder knee makes the transition more obvious.\nTip: Try a softer knee for transparent vocal or bus leveling; a harder knee for deliberate transient shaping." },
        { "Ahead / Lookahead",
          "Lookahead lets gain reduction catch sharp peaks earlier. More lookahead can tame spikes but may soften the initial attack.\nTip: Add only enough to catch troublesome transients, and check latency if you are recording live." },
        { "Saturation",
          "Saturation adds harmonics and can make material seem denser, warmer or more present, but too much may add grit and harshness.\nTip: Increase it on the loudest section, then back off until the character remains without masking detail." },
        { "Dry / Wet",
          "Parallel compression blends controlled body with the original transients, helping retain punch and natural movement.\nTip: Set a useful wet compression sound first, then blend in dry signal until the attack and energy feel right." },
        { "Stereo Link",
          "More linking keeps the stereo image stable during gain reduction. Less linking allows independent movement but may shift the image.\nTip: Use stronger linking on a stereo bus; reduce it carefully on uneven material and check mono compatibility." },
        { "Output Gain",
          "Changes final level, which strongly affects how we judge warmth, punch and clarity. It does not restore removed dynamics.\nTip: Match the bypassed loudness before A/B decisions and leave headroom for later processors." },
        { "Auto Gain",
          "Matches the compressed band's level to its uncompressed level using smooth, stereo-linked automatic makeup. Switching Auto on resets the manual Gain knob to 0 dB. Switching Auto off preserves the current Gain setting.\nTip: After editing compression settings the Auto switch pulses quickly, then slows and becomes steady when the gain settles. Check peaks and perceived loudness before exporting." },
        { "Capture Auto Gain",
          "Click the auto button to transfer the current grey Auto Gain indicator to the manual Gain knob. With Auto enabled, the applied correction is added to the existing manual Gain and Auto is switched off to avoid double amplification. With Auto disabled, the learned correction replaces manual Gain. Each selected band captures its own correction and switches Auto off. The Gain knob is limited to -24 to +24 dB." },
        { "Stereo",
          "Processes left and right channels in conventional stereo, with Link controlling how much their dynamics follow together.\nTip: Choose this for normal stereo tracks and busses; listen for image movement when reducing Link." },
        { "Mid / Side",
          "Treats the centre and the stereo-difference content separately. Their compression balance can change focus and apparent width.\nTip: Be conservative on the Side signal and always check the result in mono." },
        { "Gain Reduction Meter",
          "Shows how much the compressor is turning the signal down. Use + to narrow the display range and - to widen it. Choose 4, 8, 12, 24, 36 or 48 dB. The range stays fixed until you change it manually. Continuous heavy reduction can reduce contrast and excitement.\nTip: Watch the strongest phrases, but let the sound decide whether 2 dB or 8 dB is appropriate." },
        { "Gain Reduction Limit",
          "Caps how far gain reduction may go on louder passages. The soft knee spans one third of the limit; the bottom position is unlimited. Use the minus button below the meter to view limits beyond the current display range.\nTip: Use it to keep a vocal, drum bus or mix bus from collapsing on the occasional loud hit." },
        { "Multiband",
          "Split the spectrum into up to five independently processed frequency bands. Select a band to edit its compressor settings. Hover over the band controls in Help mode for gesture instructions." },
        { "Sidechain",
          "The detector decides WHEN the compressor reacts. Shaping its input changes pumping without directly EQing the audio.\nTip: If kick energy makes a mix bus breathe too much, reduce low-frequency sensitivity in the detector EQ." },
        { "Detector Mode",
          "RMS responds more to average energy for smooth leveling. Peak follows short transients for tighter control.\nTip: Lean toward RMS for vocals and glue; move toward Peak when sharp drum hits need catching." },
        { "Sidechain Source",
          "Mixes internal and external detector signals, changing what triggers compression rather than the audio being heard.\nTip: Use an external kick signal to duck bass rhythmically; verify the host's sidechain routing first." },
        { "RMS Detection",
          "Responds to sustained energy more than brief spikes, often creating a smoother, less twitchy compression envelope.\nTip: Start here for gentle bus glue or even vocal leveling." },
        { "Peak Detection",
          "Responds closely to sudden peaks, making transients easier to control but sometimes sounding more aggressive.\nTip: Pair with a suitable Attack so you tame spikes without unnecessarily killing punch." },
        { "Internal Sidechain",
          "The compressor listens to its own input for level detection.\nTip: Adjust detector EQ when low-end energy causes unwanted pumping on the full mix." },
        { "External Sidechain",
          "An external track can drive the compressor without being heard through the processed audio path.\nTip: A common example is ducking bass with the kick; make sure your DAW actually sends the key signal." },
        { "Sidechain EQ",
          "Detector EQ shifts which frequencies trigger gain reduction. It changes compressor behaviour, not the program's tonal EQ.\nTip: High-pass rumble to avoid pumping, or emphasize a harsh band to make the compressor respond more to it." },
    };

    // There are 31 rows, so sidechainEq must have the value 30. With implicit numbering, a name
    // inserted before it raises that value to 31 and stops the build until a row is added as well.
    // The check counts rows and does not look at their order. It names the last enumerator, so a
    // topic appended after sidechainEq has to take its place in this line.
    static_assert (std::size (topics) == (size_t) EditorTopic::sidechainEq + 1);
    // A cast can give the enum a value that has no name; the clamp turns -1 into row 0 and 40 into
    // row 30, where plain indexing would read outside the array. std::size gives an unsigned
    // size_t, so it is cast to int before the 1 is taken off, and jlimit then gets three arguments
    // of one type.
    return topics[juce::jlimit (0, (int) std::size (topics) - 1, (int) topic)];
}

// Same scheme as editorTopic with an enum and table of its own, so one number means a different
// text in each: 1 is "Power" there and "Add Band" here. The distinct parameter types keep a caller
// from passing a topic of one enum to the lookup of another.
const HelpTopic& HelpTopics::multibandTopic (MultibandTopic topic) noexcept
{
    // Limits and gestures in these texts are plain words, not taken from constants, so a change of
    // behaviour has to be repeated here by hand. The limit of five bands stands in "Add Band" and
    // again in the "Multiband" row of editorTopic. "Band Boundary" and "Linked Crossover" both
    // describe a double-click on the grip, with different results: one extends the band, the other
    // separates two bands.
    static const HelpTopic topics[] {
        { "Band Detector Range",
          "Drag either frequency value to resize, drag the selected line to move the whole range, or draw a new range on empty track space. Double-click a frequency value to enter Hz or kHz. Double-click the track or right-click to follow the audio band again." },
        { "Add Band",
          "Click + to split an existing band or create a new band in an empty frequency range. Velmor supports up to five bands." },
        { "Remove Band",
          "Click X to remove this band. At least one band must remain." },
        { "Band Power",
          "Enable or bypass processing for this band without deleting its settings." },
        { "Solo Band",
          "Listen to this frequency band in isolation. Click the headphones again to return to the full signal." },
        { "Crossover Frequency",
          "Double-click the frequency value to enter Hz or kHz directly. Enter applies, Escape cancels. Linked edges move together." },
        { "Band Boundary",
          "Drag to adjust the frequency range. Double-click the grip to extend the band to its neighbour or the spectrum endpoint. Shift-drag joins neighbouring edges." },
        { "Linked Crossover",
          "Drag to move the shared crossover. Alt/Option-drag to detach one edge. Double-click the grip or right-click and choose Unlink band edges to separate the bands." },
        { "Unprocessed Frequency Range",
          "This gap is outside the active compression bands. Double-click or click + near the bottom to add a band, if space is available." },
        { "Frequency Band",
          "Click to select; drag to move the band. Ctrl (Windows) or Cmd (Mac) + click selects multiple bands; Shift-click selects a range. Double-click to close adjacent gaps, or split the band when already docked." },
    };

    // Ten rows, so frequencyBand must be 9. If a name came after it, this test would still pass
    // and the new topic, with the value 10, would be clamped to 9 and show the "Frequency Band"
    // text.
    static_assert (std::size (topics) == (size_t) MultibandTopic::frequencyBand + 1);
    // Values 0 to 9 pass unchanged. The upper bound comes from the table itself, so it follows
    // when a row is added.
    return topics[juce::jlimit (0, (int) std::size (topics) - 1, (int) topic)];
}

// The row is returned by reference and nothing is copied here. A caller that wants a different
// text must make its own copy, since the rows are const and shared between callers.
const HelpTopic& HelpTopics::optionsTopic (OptionsTopic topic) noexcept
{
    // Some facts appear in more than one row and have to be changed together. Saturation
    // oversampling is mentioned under "Quality", "Linear Phase", "Minimum Phase" and "Filter
    // Phase", and the crossover types under the last three. "Auto Frame Rate" and "Frame Rate"
    // describe the two modes that FramePacing::targetFrameRate tells apart by its automatic flag,
    // where the manual rate is clamped to 30..360. The literals hold ASCII characters only, which
    // juce::String's constructor for plain char text expects.
    static const HelpTopic topics[] {
        { "Close",
          "Returns to the main Velmor GUI." },
        { "GUI Brightness",
          "Changes how bright the interface appears. It has no effect on audio processing.\nTip: Lower the brightness in a dark studio to reduce fatigue during long sessions." },
        { "GUI Contrast",
          "Changes separation between light and dark interface elements without affecting the sound. 100% is neutral.\nTip: Keep labels readable without sacrificing subtle meter detail." },
        { "Auto Frame Rate",
          "Matches GUI updates to the detected monitor refresh rate; audio timing is independent.\nTip: Use Auto when the interface feels smooth and CPU usage stays comfortable." },
        { "Frame Rate",
          "Limits the visual update rate when Auto is disabled. It does not set the audio sample rate.\nTip: Lower it if multiple plugin windows compete for GPU or UI resources." },
        { "Show Values",
          "On Hover reveals knob values and the lower detector range while hovering or editing. Always keeps them visible; Never hides them.\nAudio processing and stored detector ranges are unchanged." },
        { "Graphics Default",
          "Saves your current Graphics controls AND window size as the default for future Velmor instances.\nTip: Resize the window to your preferred size before choosing Set as default." },
        { "Apply Graphics to All",
          "Copies Graphics controls AND the current window width to other active Velmor instances.\nTip: Each instance retains its Sidechain open/closed state; only its aspect-correct window size changes." },
        { "Quality",
          "Controls saturation oversampling (1x/2x/4x/8x). The compressor always uses the same 32-section Hilbert detector. At Saturation 0, oversampling is skipped." },
        { "Linear Phase",
          "Uses symmetric FIR crossovers for linear-phase multiband processing. Crossover latency depends on the active frequency boundaries. Both phase modes use the same saturation oversampling." },
        { "Minimum Phase",
          "Uses causal IIR crossovers without additional crossover latency. The phase response is frequency-dependent. Ahead and saturation oversampling may still add latency." },
        { "Filter Phase",
          "Selects the multiband crossover phase response: symmetric FIR for Linear Phase or causal IIR for Minimum Phase. Saturation oversampling is identical in both modes." },
        { "Randomness",
          "Introduces channel differences, slow drift and tape-like wow/flutter. Larger values can add movement but also reduce pitch and stereo stability.\nTip: Test it on sustained pads and vocals, then check bass focus and mono compatibility before using stronger settings." },
        { "AutoGain at Startup",
          "Choose whether AutoGain is enabled in new Velmor instances. The preference is saved immediately. Existing instances and recalled projects are unchanged." },
        { "Processing Default",
          "Saves Compressor/Saturator quality for new Velmor instances." },
        { "Apply Processing to All",
          "Applies Compressor/Saturator quality to active Velmor instances." },
    };

    // Sixteen rows, so processingApplyToAll must be 15. std::size reads the length from the array
    // type at compile time, so the check costs nothing at run time; it needs topics to stay a real
    // array, not a pointer.
    static_assert (std::size (topics) == (size_t) OptionsTopic::processingApplyToAll + 1);
    // Both bounds of jlimit are inclusive, hence the - 1: with 16 rows the highest index is 15,
    // and 16 would be one past the end.
    return topics[juce::jlimit (0, (int) std::size (topics) - 1, (int) topic)];
}
