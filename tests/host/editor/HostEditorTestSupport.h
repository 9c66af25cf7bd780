#pragma once

#include "HostTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <string>
#include <vector>

/** A width and height in pixels, as the host prints them ("940x406"). */
struct EditorSize
{
    int width = 0;
    int height = 0;

    bool operator== (const EditorSize& other) const noexcept { return width == other.width && height == other.height; }
    bool operator!= (const EditorSize& other) const noexcept { return ! operator== (other); }
};

void PrintTo (const EditorSize& size, std::ostream* os);

/** "940x406" as a size; nullopt when the text is not one. */
std::optional<EditorSize> parseEditorSize (const std::string& text);

/** One "editor resize: 500x350 -> 500x216" line of the host's output. */
struct EditorResize
{
    EditorSize asked, accepted;
};

/** Every resize line of an output, in order. */
std::vector<EditorResize> parseEditorResizes (const std::string& output);

/** The editor's shape: the lower panel folded away or open. */
enum class EditorShape
{
    folded,
    unfolded
};

void PrintTo (EditorShape shape, std::ostream* os);

/** "Folded" or "Unfolded", for test names. */
std::string describeShape (EditorShape shape);

/** A processor state (as getStateInformation writes it, which the VST3 wrapper takes as it
    is) with the editor stored at width, its height 0.432 (folded) or 0.743 (open) of it,
    and the lower panel folded or open. */
juce::MemoryBlock makeEditorState (int width, EditorShape shape);

/** The size rules of the editor, read from an editor that a processor creates in this
    process, from a fresh state or from the given one: what the hosted editor must keep
    to, whatever editor the build has. */
struct EditorLimits
{
    int minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    double aspect = 0.0;        ///< width / height; 0: the height is free
    EditorSize openSize;        ///< the size it opens at

    static EditorLimits read (const juce::MemoryBlock& state = {});

    /** The height that goes with width under the aspect ratio, as a real number. */
    double heightFor (int width) const { return width / aspect; }

    /** Whether a size keeps every limit and, with an aspect, has a height that is the
        exact one rounded to a whole pixel (either way at a tie: the editor's rounding rule
        is its own; that it never answers one width with two heights is tested apart). */
    ::testing::AssertionResult allows (EditorSize size) const;
};

/** The processor's editor, reading the system's wall clock for its time-of-day
    brightness as the bundle's editor does (the test programs pin the time of day of
    editors otherwise): beside the hosted editor, it draws the brightness of the moment. */
std::unique_ptr<juce::AudioProcessorEditor> createEditorOnTheSystemClock (juce::AudioProcessor& processor);

/** The editor that a processor with state creates in this process (prepared as the host
    prepares it), at size, painted with the framework's software renderer after its first
    frames, at the time of day of the system's clock as the bundle reads it: what the
    hosted editor's window should show. */
juce::Image renderEditorHere (const juce::MemoryBlock& state, EditorSize size);

/** Host tests of the editor: each runs under its own virtual X server. */
class HostEditorTest : public HostTest
{
protected:
    /** Runs the host; the result must be a success. */
    HostResult runEditor (const std::vector<std::string>& arguments) const;

    /** The time one host run of an editor case may take (scaled like every host run). */
    static constexpr int editorRunTimeoutMs = 150000;

    /** Writes a state into the test's folder; returns its path. */
    std::string writeState (const juce::String& name, const juce::MemoryBlock& state) const;
};

/** Whether a picture of the window shows a painted editor: more than one colour, and no
    edge of it wholly black (JUCE's hosting fills the window black where the plug-in's
    view does not cover it). */
::testing::AssertionResult showsAPaintedEditor (const juce::Image& picture);

/** Whether a pixel of the bundle's picture shows a colour the editor painted opaquely, as
    its default graphics settings show it: brightness 1.1 with the time of day's drift
    (white at alpha 0..20 over everything) and contrast 0.96, with 2 levels of dither. */
::testing::AssertionResult showsPaintedColour (juce::Colour seen, juce::Colour painted);

/** The mean difference of the red, green and blue channels of two pictures over an area
    (0..255): how much a step changed what the area shows. */
double meanColourDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);
