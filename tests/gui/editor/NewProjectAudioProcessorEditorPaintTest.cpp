#include "EditorTestAccess.h"

#include "processor/NewProjectAudioProcessor.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct RenderCase
    {
        int width;
        bool open;
    };

    std::ostream& operator<< (std::ostream& os, const RenderCase& c) { return os << c.width << (c.open ? " open" : " folded"); }

    struct EditorRender : ::testing::TestWithParam<RenderCase> {};
}

TEST_P (EditorRender, WritesTheWholeEditor)
{
    NewProjectAudioProcessor processor;
    processor.editorWidth = GetParam().width;
    processor.sidechainPanelOpen = GetParam().open;
    NewProjectAudioProcessorEditor editor (processor);

    EXPECT_EQ (editor.getWidth(), GetParam().width);
    const auto image = GuiTest::renderComponent (editor, 1.0f);
    GuiTest::writePng (image, "editor-" + juce::String (GetParam().width) + (GetParam().open ? "-open" : "-folded"));
}

INSTANTIATE_TEST_SUITE_P (Widths, EditorRender,
                          ::testing::Values (RenderCase { 500, true }, RenderCase { 500, false }, RenderCase { 940, true },
                                             RenderCase { 940, false }, RenderCase { 1880, true }, RenderCase { 1880, false }));
