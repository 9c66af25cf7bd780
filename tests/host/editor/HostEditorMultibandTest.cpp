#include "HostEditorTestSupport.h"

#include "gui/views/VelmorMultibandView.h"
#include "processor/NewProjectAudioProcessor.h"
#include "support/GuiTestSupport.h"

namespace
{
    /** The band layout of the pictures, as --set arguments: three bands at 20-200,
        200-2000 and 2000-20000 Hz. */
    const std::vector<std::pair<std::string, float>> threeBands {
        { "Multi-band Count", 3.0f },
        { "Band 1 - High Frequency", 200.0f },
        { "Band 2 - Low Frequency", 200.0f },
        { "Band 2 - High Frequency", 2000.0f },
        { "Band 3 - Low Frequency", 2000.0f },
        { "Band 3 - High Frequency", 20000.0f },
    };

    /** A saved project with the lower panel open on the multiband tab, band 2 selected. */
    juce::MemoryBlock makeMultibandTabState (int width)
    {
        NewProjectAudioProcessor processor;
        processor.editorWidth = width;
        processor.editorHeight = (int) std::lround (width * 0.743);
        processor.sidechainPanelOpen = true;
        processor.parameters.state.setProperty ("ui_multibandTab", true, nullptr);
        processor.parameters.state.setProperty ("ui_multibandSelected", 1, nullptr);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    /** The multiband view among the editor's children, or null. */
    VelmorMultibandView* findMultibandView (juce::Component& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* view = dynamic_cast<VelmorMultibandView*> (child))
                return view;

        return nullptr;
    }

    class HostEditorMultibandTest : public HostEditorTest, public ::testing::WithParamInterface<int>
    {
    };

    // The multiband tab of a saved project through the bundle, with the layout set as a
    // host sets parameters: the picture the window shows is what the same editor paints
    // in this process, and that editor shows the three bands in its multiband view. The
    // pictures are kept as host-editor-multiband-<width>.png to be looked at. The pointer
    // rests on the plain corner of the top bar (the editor here sees no pointer, and the
    // wide window covers the screen's middle, where X leaves the pointer: a band's remove
    // button there would be drawn lit).
    TEST_P (HostEditorMultibandTest, ScreenshotShowsTheBandsOfTheMultibandTab)
    {
        const auto width = GetParam();
        const auto state = makeMultibandTabState (width);
        std::vector<std::string> arguments { "--state-in", writeState ("tab.state", state), "--editor-hover", "4,4",
                                             "--screenshot", path ("multiband.png") };

        for (const auto& [name, value] : threeBands)
        {
            arguments.push_back ("--set");
            arguments.push_back (name + "=" + juce::String (value).toStdString());
        }

        const auto result = runEditor (arguments);
        const auto size = parseEditorSize (findReportValue (result.out, "editor size"));
        ASSERT_TRUE (size.has_value()) << result.out;
        EXPECT_EQ (size->width, width);

        const auto picture = juce::ImageFileFormat::loadFrom (file ("multiband.png"));
        ASSERT_TRUE (picture.isValid());
        EXPECT_TRUE (showsAPaintedEditor (picture));
        GuiTest::writePng (picture, "host-editor-multiband-" + juce::String (width));

        // The same project and layout in this process, at the host's sample rate (the
        // spectrum's floor is drawn once the rate is known).
        NewProjectAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.setStateInformation (state.getData(), (int) state.getSize());

        for (const auto& [name, value] : threeBands)
            for (auto* parameter : processor.getParameters())
                if (parameter->getName (100) == juce::String (name))
                    parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (value)));

        const auto editor = createEditorOnTheSystemClock (processor);
        ASSERT_NE (editor, nullptr);
        editor->setSize (size->width, size->height);
        GuiTest::pumpMessages (300);

        auto* view = findMultibandView (*editor);
        ASSERT_NE (view, nullptr);
        EXPECT_TRUE (view->isVisible());
        EXPECT_EQ (view->getBandCount(), 3);
        EXPECT_EQ (view->getSelectedBand(), 1);
        EXPECT_GE (view->linkedEdgeOf (1), 0) << "200 Hz is a linked crossover";
        EXPECT_GE (view->linkedEdgeOf (3), 0) << "and so is 2 kHz";

        const auto here = GuiTest::renderComponent (*editor, 1.0f, juce::Colours::black);
        ASSERT_EQ (here.getBounds(), picture.getBounds());
        EXPECT_LE (GuiTest::maxDifference (here, picture.convertedToFormat (juce::Image::ARGB)), 2);
    }

    INSTANTIATE_TEST_SUITE_P (Widths, HostEditorMultibandTest, ::testing::Values (940, 1880),
                              [] (const ::testing::TestParamInfo<int>& p) { return std::to_string (p.param); });
}
