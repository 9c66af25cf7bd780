#include "HostEditorTestSupport.h"

#include "gui/editor/EditorLayout.h"
#include "processor/NewProjectAudioProcessor.h"
#include "support/GuiTestSupport.h"

namespace
{
    /** The threshold knob through the bundle, turned and typed into as a user does, in a
        home of its own. The editor opens folded at 940 x 406; the threshold (the value 18
        shows " -18 dB") sits where the layout puts it. */
    class HostEditorKnobTest : public HostEditorTest
    {
    protected:
        static juce::Rectangle<int> thresholdKnob() { return EditorLayout::compute (940, 406, 0.13f, 0.164f).thresholdKnob; }

        static std::string at (juce::Point<int> p) { return std::to_string (p.x) + "," + std::to_string (p.y); }

        static std::string knobCentre() { return at (thresholdKnob().getCentre()); }

        /** A point on the knob's ring, outside its centre box: where a double-click resets. */
        static std::string knobRing()
        {
            const auto k = thresholdKnob();
            return at ({ k.getCentreX(), k.getY() + k.getHeight() / 5 });
        }

        /** The area of the value editor: the knob's centre box. */
        static juce::Rectangle<int> centreBox()
        {
            const auto k = thresholdKnob();
            return { k.getX() + (int) (0.3 * k.getWidth()), k.getY() + (int) (0.3 * k.getHeight()),
                     (int) (0.4 * k.getWidth()), (int) (0.4 * k.getHeight()) };
        }

        /** Runs the host from a threshold of 18 below zero (or from a state) with the steps;
            returns the threshold's value after them, as the saved state has it. */
        float thresholdAfter (std::vector<std::string> steps, const juce::String& screenshot = {},
                              std::vector<std::string> start = { "--set", "Band 1 - Threshold=18" })
        {
            file ("home").createDirectory();
            auto arguments = start;
            arguments.insert (arguments.end(), steps.begin(), steps.end());
            arguments.insert (arguments.end(), { "--state-out", path ("after.state") });

            if (screenshot.isNotEmpty())
                arguments.insert (arguments.end(), { "--screenshot", path (screenshot + ".png") });

            const auto result = runHost ({ arguments, folder, { "HOME=" + file ("home").getFullPathName().toStdString() } });
            EXPECT_TRUE (result.succeeded()) << result.describe();
            EXPECT_TRUE (result.err.empty()) << result.err;

            juce::MemoryBlock state;
            EXPECT_TRUE (file ("after.state").loadFileAsData (state));
            NewProjectAudioProcessor processor;
            processor.setStateInformation (state.getData(), (int) state.getSize());
            return processor.parameters.getRawParameterValue ("threshold")->load();
        }

        juce::Image picture (const juce::String& name)
        {
            auto image = juce::ImageFileFormat::loadFrom (file (name + ".png")).convertedToFormat (juce::Image::ARGB);
            EXPECT_TRUE (showsAPaintedEditor (image));
            GuiTest::writePng (image, "host-editor-" + name);
            return image;
        }
    };

    struct TypedCase
    {
        const char* name;
        const char* typed;
        const char* key;
        float threshold;
    };

    std::ostream& operator<< (std::ostream& out, const TypedCase& c) { return out << '"' << c.typed << "\" " << c.key; }

    class HostEditorKnobTyping : public HostEditorKnobTest, public ::testing::WithParamInterface<TypedCase> {};

    // A double-click in the knob's centre opens its value editor on the number as the knob
    // shows it; typing the level as the knob shows it, or the same number without its
    // sign, and Return set that level; Escape keeps the level.
    TEST_P (HostEditorKnobTyping, TheValueEditorTakesTheLevelAsTheKnobShowsIt)
    {
        EXPECT_FLOAT_EQ (thresholdAfter ({ "--editor-double-click", knobCentre(), "--editor-type", GetParam().typed,
                                           "--editor-key", GetParam().key }),
                         GetParam().threshold);
    }

    INSTANTIATE_TEST_SUITE_P (Texts, HostEditorKnobTyping, ::testing::Values (
        TypedCase { "AsShown", "-24", "Return", 24.0f },
        TypedCase { "WithoutSign", "24", "Return", 24.0f },
        TypedCase { "EscapeKeepsTheLevel", "-40", "Escape", 18.0f }),
        [] (const ::testing::TestParamInfo<TypedCase>& p) { return std::string (p.param.name); });

    // With values shown always (chosen in the options panel), the open value editor is
    // the only text in the knob's centre, and it is written in the accent: nothing grey
    // or white (the knob's own value text, the framework's selected text) lies there.
    TEST_F (HostEditorKnobTest, TheOpenValueEditorIsTheOnlyTextInTheKnobAndWritesInTheAccent)
    {
        const std::vector<std::string> alwaysShowValues { "--editor-click", "851,23", "--editor-click", "234,117",
                                                          "--editor-click", "234,181", "--editor-click", "914,62" };
        auto steps = alwaysShowValues;
        thresholdAfter (steps, "knob-values-always");
        steps.insert (steps.end(), { "--editor-double-click", knobCentre(), "--editor-wait", "300" });
        thresholdAfter (steps, "knob-value-editor");

        const auto shown = picture ("knob-values-always");
        const auto editing = picture ("knob-value-editor");
        const auto box = centreBox();

        const auto grey = [] (juce::Colour c) { return std::abs (c.getRed() - c.getBlue()) < 30 && c.getGreen() > 95; };
        const auto accent = [] (juce::Colour c) { return c.getRed() > c.getBlue() + 70 && c.getGreen() > c.getBlue() + 40; };

        EXPECT_GT (GuiTest::countWhere (shown.getClippedImage (box), grey), 40) << "the value text shows always";
        EXPECT_EQ (GuiTest::countWhere (editing.getClippedImage (box), grey), 0);
        EXPECT_GT (GuiTest::countWhere (editing.getClippedImage (box), accent), 60);
    }

    struct DragCase
    {
        const char* button;
        bool turns;
    };

    std::ostream& operator<< (std::ostream& out, const DragCase& c) { return out << c.button; }

    class HostEditorKnobDrag : public HostEditorKnobTest, public ::testing::WithParamInterface<DragCase> {};

    // Dragging up with the left button turns the knob up (the threshold further below
    // zero); the right button turns nothing.
    TEST_P (HostEditorKnobDrag, OnlyTheLeftButtonTurnsTheKnob)
    {
        const auto centre = thresholdKnob().getCentre();
        const auto threshold = thresholdAfter ({ "--editor-drag", at (centre) + "," + at (centre.translated (0, -80)) + "," + GetParam().button });

        if (GetParam().turns)
            EXPECT_GT (threshold, 21.0f);
        else
            EXPECT_FLOAT_EQ (threshold, 18.0f);
    }

    INSTANTIATE_TEST_SUITE_P (Buttons, HostEditorKnobDrag, ::testing::Values (DragCase { "left", true }, DragCase { "right", false }),
                              [] (const ::testing::TestParamInfo<DragCase>& p) { return std::string (p.param.button); });

    // A project whose reset snapshot was replaced by a deeply nested text: a double-click
    // on the knob still resets it, to the current preset's value (rebuilt from its file),
    // and the host lives on.
    TEST_F (HostEditorKnobTest, ADoubleClickWithAHostileResetSnapshotResetsToThePreset)
    {
        NewProjectAudioProcessor processor;
        auto* threshold = processor.parameters.getParameter ("threshold");
        ASSERT_NE (threshold, nullptr);
        threshold->setValueNotifyingHost (threshold->convertTo0to1 (18.0f));
        processor.parameters.state.setProperty ("ui_presetResetValues",
                                                "<PresetResetValues>" + juce::String::repeatedString ("<a>/>", 40000), nullptr);
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        EXPECT_FLOAT_EQ (thresholdAfter ({ "--editor-double-click", knobRing(), "--editor-wait", "300" }, {},
                                         { "--state-in", writeState ("hostile.state", state) }),
                         threshold->convertFrom0to1 (threshold->getDefaultValue()));
    }
}
