#include "HostEditorTestSupport.h"

#include "gui/panels/AboutLinks.h"

#include "support/FakeXdgOpen.h"
#include "support/GuiTestSupport.h"

namespace
{
    /** The options and about panels of the editor through the bundle, opened with a click
        as a user opens them, in a home of its own. The editor opens folded at 940 x 406:
        the panels cover (0, 45, 940, 361), their scrolled content starts at (28, 53), and
        its two columns start at x 37 and x 495 of the editor. */
    class HostEditorPanelsTest : public HostEditorTest
    {
    protected:
        juce::File home() const { return file ("home"); }

        /** Runs the host with the clicks (editor coordinates) and returns its picture. */
        juce::Image screenshotAfterClicks (const std::vector<std::string>& clicks, const juce::String& name,
                                           std::vector<std::string> environment = {})
        {
            home().createDirectory();
            std::vector<std::string> arguments;

            for (const auto& click : clicks)
                arguments.insert (arguments.end(), { "--editor-click", click });

            arguments.insert (arguments.end(), { "--screenshot", path (name + ".png") });
            environment.push_back ("HOME=" + home().getFullPathName().toStdString());
            const auto result = runHost ({ arguments, folder, environment });
            EXPECT_TRUE (result.succeeded()) << result.describe();

            auto picture = juce::ImageFileFormat::loadFrom (file (name + ".png")).convertedToFormat (juce::Image::ARGB);
            EXPECT_TRUE (showsAPaintedEditor (picture));
            GuiTest::writePng (picture, "host-editor-" + name);
            return picture;
        }

        /** Pixels of light text (titles) in an area. */
        static int lightIn (const juce::Image& picture, juce::Rectangle<int> area)
        {
            return GuiTest::countWhere (picture.getClippedImage (area), [] (juce::Colour c) { return c.getGreen() > 150; });
        }

        /** Pixels of caption text (buttons, dimmer than the titles) in an area. */
        static int captionIn (const juce::Image& picture, juce::Rectangle<int> area)
        {
            return GuiTest::countWhere (picture.getClippedImage (area), [] (juce::Colour c) { return c.getGreen() > 110; });
        }

        static constexpr const char* optionsButton = "851,23";
        static constexpr const char* showValuesButton = "235,118";
        static constexpr const char* qualityButton = "693,119";
        static constexpr const char* aboutArea = "100,23";
    };

    // The options panel shows "GRAPHICS" and "PROCESSING" side by side, each column with
    // its controls and closed by "Set as default" and "Apply to all instances"; behind it
    // the knob panel is gone.
    TEST_F (HostEditorPanelsTest, TheOptionsPanelShowsBothColumns)
    {
        const auto plain = screenshotAfterClicks ({}, "editor-before-options");
        const auto shown = screenshotAfterClicks ({ optionsButton }, "options-panel");

        EXPECT_GT (GuiTest::maxDifference (plain.getClippedImage ({ 0, 60, 940, 300 }), shown.getClippedImage ({ 0, 60, 940, 300 })), 60);

        for (const auto x : { 37, 495 })
        {
            EXPECT_GT (lightIn (shown, { x, 56, 140, 26 }), 150) << "the title at x " << x;
            EXPECT_EQ (lightIn (shown, { x + 200, 56, 190, 26 }), 0) << "and nothing else in its row";
            EXPECT_GT (captionIn (shown, { x, 328, 396, 32 }), 100) << "Set as default";
            EXPECT_GT (captionIn (shown, { x, 362, 396, 32 }), 150) << "Apply to all instances";
        }

        // The chosen filter phase, "Linear Phase", is the accent face at the PROCESSING
        // column's phase row.
        const auto accentish = [] (juce::Colour c) { return c.getRed() > 90 && c.getRed() > c.getBlue() + 40; };
        EXPECT_GT (GuiTest::countWhere (shown.getClippedImage ({ 495, 170, 196, 32 }), accentish), 2500);
        EXPECT_LT (GuiTest::countWhere (shown.getClippedImage ({ 695, 170, 196, 32 }), accentish), 100);
    }

    // The about panel shows the product, its kind and version, the maker and the seven
    // link buttons, three under the product and four under the maker.
    TEST_F (HostEditorPanelsTest, TheAboutPanelShowsItsTextsAndSevenLinks)
    {
        const auto shown = screenshotAfterClicks ({ aboutArea }, "about-panel");

        EXPECT_GT (lightIn (shown, { 68, 64, 200, 28 }), 150) << "VELMOR";
        EXPECT_GT (lightIn (shown, { 37, 138, 200, 38 }), 150) << "the version";
        EXPECT_GT (lightIn (shown, { 521, 64, 200, 28 }), 150) << "VANTORIL";

        for (const auto y : { 266, 301, 336 })
            EXPECT_GT (captionIn (shown, { 37, y, 396, 32 }), 60) << "link at y " << y;

        for (const auto y : { 231, 266, 301, 336 })
            EXPECT_GT (captionIn (shown, { 495, y, 396, 32 }), 60) << "link at y " << y;

        EXPECT_EQ (captionIn (shown, { 495, 196, 396, 30 }), 0) << "no eighth link above them";
    }

    // A click on "Website" starts the desktop's opener with the site's address as its one
    // argument.
    TEST_F (HostEditorPanelsTest, ALinkOpensItsAddressWithTheDesktopsOpener)
    {
        const FakeXdgOpen fake (file ("fake"), false);
        screenshotAfterClicks ({ aboutArea, "693,247" }, "about-panel-website", { fake.getPathWithFake().toStdString() });

        EXPECT_EQ (fake.waitForArguments (2000), juce::StringArray ("1", AboutLinks::forThisBuild()[3].address));
    }

    // With the "SHOW VALUES" list open, one click on "QUALITY" opens the quality list (the
    // open list covers the panel, but does not eat that click).
    TEST_F (HostEditorPanelsTest, OneClickGoesFromOneOpenListToTheOther)
    {
        const auto showValues = screenshotAfterClicks ({ optionsButton, showValuesButton }, "options-show-values-list");
        const auto quality = screenshotAfterClicks ({ optionsButton, showValuesButton, qualityButton },
                                                    "options-quality-list-after-show-values");

        // The rows open under their buttons: three under SHOW VALUES, four under QUALITY;
        // after the third click only the QUALITY list is open.
        const juce::Rectangle<int> showValuesRows (41, 137, 388, 92), qualityRows (499, 137, 388, 124);
        EXPECT_GT (captionIn (showValues, showValuesRows), 150) << "On Hover, Always, Never";
        EXPECT_GT (captionIn (quality, qualityRows), 150) << "Eco, Good, Better, Ultra";
        EXPECT_GT (meanColourDifference (quality, showValues, qualityRows), 4.0) << "the QUALITY list opened";
        EXPECT_GT (meanColourDifference (quality, showValues, showValuesRows), 4.0) << "and the SHOW VALUES list closed";
        const auto accentish = [] (juce::Colour c) { return c.getRed() > 90 && c.getRed() > c.getBlue() + 40; };
        const juce::Rectangle<int> onHoverRow (41, 137, 388, 30);
        EXPECT_GT (GuiTest::countWhere (showValues.getClippedImage (onHoverRow), accentish), 3000) << "the chosen On Hover row";
        EXPECT_LT (GuiTest::countWhere (quality.getClippedImage (onHoverRow), accentish), 100) << "is gone with its list";
    }
}
