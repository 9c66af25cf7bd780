/*
 * Provides the steps the editor tests share: building a processor state, running the host on it,
 * parsing the sizes it prints and judging the pictures it saves. A block from makeEditorState goes
 * through writeState to runEditor, while the same block given to EditorLimits::read or
 * renderEditorHere yields the expected side from an editor in this process. The picture checks
 * return assertion results that carry the reason for a failure, so the calling test decides
 * whether to stop.
 */
#include "HostEditorTestSupport.h"

#include "processor/NewProjectAudioProcessor.h"
#include "support/GuiTestSupport.h"

#include <cmath>
#include <set>

// GoogleTest finds this overload by the argument's type and uses it in failure messages.
void PrintTo (const EditorSize& size, std::ostream* os)
{
    *os << size.width << "x" << size.height;
}

// The result becomes part of parameterized test names, so it must stay unique per shape and free
// of spaces and punctuation.
std::string describeShape (EditorShape shape)
{
    return shape == EditorShape::folded ? "Folded" : "Unfolded";
}

void PrintTo (EditorShape shape, std::ostream* os)
{
    *os << describeShape (shape);
}

std::optional<EditorSize> parseEditorSize (const std::string& text)
{
    // Outer blanks are dropped first, so the pieces cut from a resize line can be passed in
    // untrimmed.
    const auto trimmed = juce::String (text).trim();
    const auto separator = trimmed.indexOfChar ('x');
    const auto width = trimmed.substring (0, separator), height = trimmed.substring (separator + 1);

    // The separator is -1 without an "x" and 0 without a width. The height needs its own empty
    // test because containsOnly accepts an empty string. A second "x", as in "1x2x3", stays in the
    // height and fails the digit test.
    if (separator <= 0 || ! width.containsOnly ("0123456789") || height.isEmpty() || ! height.containsOnly ("0123456789"))
        return std::nullopt;

    return EditorSize { width.getIntValue(), height.getIntValue() };
}

std::vector<EditorResize> parseEditorResizes (const std::string& output)
{
    std::vector<EditorResize> resizes;
    juce::StringArray lines;
    lines.addLines (juce::String (output));

    for (const auto& line : lines)
    {
        if (! line.startsWith ("editor resize:"))
            continue;

        const auto sizes = line.fromFirstOccurrenceOf (":", false, false);
        const auto asked = parseEditorSize (sizes.upToFirstOccurrenceOf ("->", false, false).toStdString());
        const auto accepted = parseEditorSize (sizes.fromFirstOccurrenceOf ("->", false, false).toStdString());

        if (asked.has_value() && accepted.has_value())
            resizes.push_back ({ *asked, *accepted });
    }

    return resizes;
}

juce::MemoryBlock makeEditorState (int width, EditorShape shape)
{
    NewProjectAudioProcessor processor;
    processor.editorWidth = width;
    // Rounded to the nearest pixel: 940 gives 406 folded (406.08) and 698 unfolded (698.42).
    processor.editorHeight = (int) std::lround (width * (shape == EditorShape::unfolded ? 0.743 : 0.432));
    processor.sidechainPanelOpen = shape == EditorShape::unfolded;

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

EditorLimits EditorLimits::read (const juce::MemoryBlock& state)
{
    NewProjectAudioProcessor processor;

    // An empty block leaves the new processor at its defaults, which is how the default argument
    // reads a fresh state.
    if (! state.isEmpty())
        processor.setStateInformation (state.getData(), (int) state.getSize());

    // Declared after the processor so that it is destroyed first: an editor refers to its
    // processor until its destructor has run.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    EditorLimits limits;

    if (editor == nullptr || editor->getConstrainer() == nullptr)
    {
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded and zero limits go back; any positive size then fails allows().
        ADD_FAILURE() << "the processor creates no editor with size limits";
        return limits;
    }

    const auto& constrainer = *editor->getConstrainer();
    limits.minWidth = constrainer.getMinimumWidth();
    limits.maxWidth = constrainer.getMaximumWidth();
    limits.minHeight = constrainer.getMinimumHeight();
    limits.maxHeight = constrainer.getMaximumHeight();
    limits.aspect = constrainer.getFixedAspectRatio();
    limits.openSize = { editor->getWidth(), editor->getHeight() };
    return limits;
}

std::unique_ptr<juce::AudioProcessorEditor> createEditorOnTheSystemClock (juce::AudioProcessor& processor)
{
    // Stays in force until the function returns, so it covers the whole construction of the
    // editor.
    const GuiTest::ScopedTimeOfDaySource systemClock (&systemLocalTimeOfDay);
    return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());
}

juce::Image renderEditorHere (const juce::MemoryBlock& state, EditorSize size)
{
    NewProjectAudioProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // Prepared as the host prepares it without an input (the demo's 48 kHz, blocks of
    // 512): the analyzer places its spectrum and its EQ curve by the sample rate.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    const auto editor = createEditorOnTheSystemClock (processor);

    if (editor == nullptr)
        return {};

    // The size is set before messages are pumped, so the callbacks handled in that time, and the
    // picture taken after them, see the final size.
    editor->setSize (size.width, size.height);
    GuiTest::pumpMessages (300);
    return GuiTest::renderComponent (*editor, 1.0f, juce::Colours::black);
}

::testing::AssertionResult EditorLimits::allows (EditorSize size) const
{
    // The bounds are inclusive: a size exactly at a minimum or maximum passes.
    if (size.width < minWidth || size.width > maxWidth || size.height < minHeight || size.height > maxHeight)
        return ::testing::AssertionFailure() << size.width << "x" << size.height << " lies outside " << minWidth << ".." << maxWidth
                                             << " x " << minHeight << ".." << maxHeight;

    // Half a pixel from the exact height, and a hair more: a ratio kept in single
    // precision moves a tie by a few millionths of a pixel.
    if (aspect > 0.0 && std::abs (size.height - heightFor (size.width)) > 0.5 + 1.0e-3)
        return ::testing::AssertionFailure() << size.width << "x" << size.height << " is off the aspect ratio " << aspect
                                             << " (height " << heightFor (size.width) << ")";

    return ::testing::AssertionSuccess();
}

HostResult HostEditorTest::runEditor (const std::vector<std::string>& arguments) const
{
    // A window resized thirty times to sizes up to 6400 wide repaints for tens of seconds
    // on a loaded machine; a minute is too tight there.
    auto result = runHost ({ arguments, folder, {} }, editorRunTimeoutMs);
    // A failed run is recorded but does not stop the caller, which still gets the result and its
    // output to examine.
    EXPECT_TRUE (result.succeeded()) << result.describe();
    return result;
}

std::string HostEditorTest::writeState (const juce::String& name, const juce::MemoryBlock& state) const
{
    // The path is returned even when writing fails; the recorded failure then explains what goes
    // wrong in the later run.
    EXPECT_TRUE (file (name).replaceWithData (state.getData(), state.getSize()));
    return path (name);
}

::testing::AssertionResult showsAPaintedEditor (const juce::Image& picture)
{
    if (! picture.isValid())
        return ::testing::AssertionFailure() << "no picture";

    // The mask drops the alpha byte, so only red, green and blue decide whether a pixel is black.
    const auto isBlack = [&picture] (int x, int y) { return (picture.getPixelAt (x, y).getARGB() & 0xffffff) == 0; };
    const auto w = picture.getWidth(), h = picture.getHeight();

    // Tests a row (horizontal) or a column at the given position, ending at the first pixel that
    // is not black; single black pixels on an edge are therefore fine.
    const auto edgeIsBlack = [&] (bool horizontal, int at)
    {
        for (int i = 0; i < (horizontal ? w : h); ++i)
            if (! (horizontal ? isBlack (i, at) : isBlack (at, i)))
                return false;

        return true;
    };

    if (edgeIsBlack (true, 0) || edgeIsBlack (true, h - 1) || edgeIsBlack (false, 0) || edgeIsBlack (false, w - 1))
        return ::testing::AssertionFailure() << "an edge of the " << w << "x" << h << " window is black: the view does not cover it";

    std::set<juce::uint32> colours;

    // Both loops end once two colours are found, so a painted picture is usually settled after a
    // few pixels. Alpha is forced to opaque so that pixels differing in alpha alone count as one
    // colour.
    for (int y = 0; y < h && colours.size() < 2; ++y)
        for (int x = 0; x < w && colours.size() < 2; ++x)
            colours.insert (picture.getPixelAt (x, y).getARGB() | 0xff000000);

    if (colours.size() < 2)
        return ::testing::AssertionFailure() << "the " << w << "x" << h << " window shows one colour only";

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult showsPaintedColour (juce::Colour seen, juce::Colour painted)
{
    // Blends the level towards white, then scales its distance from mid-grey 128 by the contrast.
    // Level 33 becomes 36.8 at white alpha 0 and about 53.5 at alpha 20.
    const auto shown = [] (float level, float whiteAlpha)
    {
        return (level + (255.0f - level) * whiteAlpha / 255.0f - 128.0f) * 0.96f + 128.0f;
    };

    // Each channel must lie between the darkest and the brightest outcome: the dither widens the
    // painted level by 2 before the mapping, and 1 more level allows for rounding. A painted 33
    // thus accepts 34 to 56.
    for (const auto [got, want] : { std::pair { seen.getRed(), painted.getRed() }, std::pair { seen.getGreen(), painted.getGreen() },
                                    std::pair { seen.getBlue(), painted.getBlue() } })
        if ((float) got < shown ((float) want - 2.0f, 0.0f) - 1.0f || (float) got > shown ((float) want + 2.0f, 20.0f) + 1.0f)
            return ::testing::AssertionFailure() << seen.toDisplayString (true) << " does not show " << painted.toDisplayString (true);

    return ::testing::AssertionSuccess();
}

double meanColourDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // The channels are promoted to int before subtracting, so a negative difference
            // reaches std::abs intact.
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                   + std::abs (p.getBlue() - q.getBlue());
        }
    }

    // Divides by channels times pixels: a change of 30 in red alone over the whole area gives 10.
    // An empty area gives 0 instead of dividing by zero.
    return sum / (3.0 * juce::jmax (1, area.getWidth() * area.getHeight()));
}
