#include "PanelTestHost.h"

#include "gui/panels/AboutPanel.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

/** The about panel's children for tests. Message thread. */
struct AboutPanelTestAccess
{
    static juce::Viewport& viewport (AboutPanel& p) { return p.viewport; }
    static VelmorOptionsContent& content (AboutPanel& p) { return p.content; }
    static VelmorMenuCloseButton& closeButton (AboutPanel& p) { return p.closeButton; }
    static VelmorOptionsActionButton& link (AboutPanel& p, int i) { return p.linkButtons[(size_t) i]; }
    static juce::Label& label (AboutPanel& p, const juce::String& name)
    {
        const std::map<juce::String, juce::Label*> labels { { "title", &p.titleLabel }, { "heading", &p.headingLabel },
                                                            { "version", &p.versionLabel }, { "maker", &p.makerLabel },
                                                            { "kind", &p.kindLabel }, { "body", &p.bodyLabel } };
        return *labels.at (name);
    }
    static AboutPanel::VelmorMark& productMark (AboutPanel& p) { return p.productMark; }
    static AboutPanel::VantorilMark& makerMark (AboutPanel& p) { return p.makerMark; }
    static const VelmorMenuScrollbarLookAndFeel& scrollbarLook (const AboutPanel& p) { return p.scrollbarLook; }
};

namespace
{
    using Access = AboutPanelTestAccess;

    /** Records the addresses it is asked to open instead of starting a browser. */
    struct RecordingOpener : LinkOpener
    {
        bool openLink (const juce::String& address) override
        {
            opened.add (address);
            return true;
        }

        juce::StringArray opened;
    };

    /** An about panel as the editor holds it: inside a parent with the editor's look,
        940 x 361, its links going to a recording opener. */
    class AboutPanelTest : public ::testing::Test
    {
    protected:
        AboutPanelTest()
        {
            panel.setLinkOpener (opener);
            host.hold (panel);
        }

        /** The green level of a backdrop pixel clear of every child. */
        int backdropLevel()
        {
            return (int) GuiTest::renderComponent (panel, 1.0f).getPixelAt (300, 200).getGreen();
        }

        PanelTestHost host;
        AboutPanel panel { editorBackground, editorAccent, PanelTestHost::font(), PanelTestHost::font() };
        RecordingOpener opener;
    };

    // At 940: content 872 wide, two columns of 414 with a gap of 44, the second from x 467,
    // items 396 wide; the last link at y 283; the content as high as the viewport (at
    // least 332).
    TEST_F (AboutPanelTest, LaysOutTwoColumnsAt940)
    {
        auto& content = Access::content (panel);
        EXPECT_EQ (Access::viewport (panel).getBounds(), juce::Rectangle<int> (28, 8, 907, 345));
        EXPECT_EQ (Access::closeButton (panel).getBounds(), juce::Rectangle<int> (901, 3, 28, 28));
        EXPECT_EQ (content.getWidth(), 872);
        EXPECT_EQ (content.getHeight(), 345);
        EXPECT_FLOAT_EQ (content.dividerX, 436.0f);
        EXPECT_FLOAT_EQ (content.dividerTop, 12.0f);
        EXPECT_FLOAT_EQ (content.dividerBottom, 321.0f);

        const int linkYs[] { 213, 248, 283, 178, 213, 248, 283 };

        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (Access::link (panel, i).getBounds(), juce::Rectangle<int> (i < 3 ? 9 : 467, linkYs[i], 396, 32))
                << Access::link (panel, i).getButtonText();

        EXPECT_EQ (Access::label (panel, "title").getBounds(), juce::Rectangle<int> (40, 11, 365, 28));
        EXPECT_EQ (Access::productMark (panel).getBounds(), juce::Rectangle<int> (9, 16, 21, 17));
        EXPECT_EQ (Access::label (panel, "kind").getBounds(), juce::Rectangle<int> (9, 42, 396, 26));
        EXPECT_EQ (Access::label (panel, "heading").getBounds(), juce::Rectangle<int> (9, 72, 396, 18));
        EXPECT_EQ (Access::label (panel, "version").getBounds(), juce::Rectangle<int> (9, 85, 396, 38));
        EXPECT_EQ (Access::label (panel, "maker").getBounds(), juce::Rectangle<int> (493, 11, 370, 28));
        EXPECT_EQ (Access::makerMark (panel).getBounds(), juce::Rectangle<int> (467, 16, 16, 16));
        EXPECT_EQ (Access::label (panel, "body").getBounds(), juce::Rectangle<int> (467, 42, 396, 42));

        panel.setBounds (0, 45, 940, 200);
        EXPECT_EQ (content.getHeight(), 332) << "a short panel scrolls";
        EXPECT_TRUE (Access::viewport (panel).getVerticalScrollBar().isVisible());
    }

    // The texts as the panel shows them; the version is marked as a beta.
    TEST_F (AboutPanelTest, ShowsTheProductTheMakerAndTheVersion)
    {
        const std::pair<const char*, const char*> texts[] {
            { "title", "VELMOR" }, { "kind", "Dynamics Compressor" }, { "heading", "INSTALLED VERSION" },
            { "version", "0.9.0 (Beta)" }, { "maker", "VANTORIL" },
            { "body", "Independent audio software. Free to use, supported by donations." },
        };

        for (const auto& [name, text] : texts)
            EXPECT_EQ (Access::label (panel, name).getText(), text) << name;

        EXPECT_EQ (Access::label (panel, "title").getFont().getHeight(), 24.0f);
        EXPECT_EQ (Access::label (panel, "version").getFont().getHeight(), 28.0f);
        EXPECT_FLOAT_EQ (Access::label (panel, "heading").getFont().getExtraKerningFactor(), 0.105f);

        const juce::StringArray captions { "Check Updates", "User Guide", "Changelog", "Website", "Contact",
                                           "About / Support me", "Legal / Software Terms" };

        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ (Access::link (panel, i).getButtonText(), captions[i]);
            EXPECT_EQ (Access::link (panel, i).getTooltip(), panel.getLinks()[(size_t) i].tooltip);
        }
    }

    // Each link button opens its own address, and only that.
    TEST_F (AboutPanelTest, EachLinkOpensItsAddress)
    {
        for (int i = 0; i < 7; ++i)
        {
            Access::link (panel, i).triggerClick();
            GuiTest::pumpMessages (5);
        }

        juce::StringArray expected;

        for (const auto& link : panel.getLinks())
            expected.add (link.address);

        EXPECT_EQ (opener.opened, expected);
    }

    // An address that is not one of the seven never reaches the browser.
    TEST_F (AboutPanelTest, RefusesEveryOtherAddress)
    {
        const auto website = panel.getLinks()[3].address;

        for (const auto& address : { juce::String(), website + "x", website.replace ("https://", "http://"), website.toUpperCase(),
                                     juce::String ("https://evil.example/"), juce::String ("file:///etc/passwd"),
                                     juce::String ("--help"), website + "\n" })
            EXPECT_FALSE (panel.openLink (address)) << address;

        EXPECT_TRUE (opener.opened.isEmpty()) << opener.opened.joinIntoString (" ");
        EXPECT_TRUE (panel.openLink (website));
    }

    // The veil: white at alpha 0.09 at brightness 1.3, black at alpha 0.4 at 0.6, none at
    // 1; the brightness is clamped and small moves are ignored.
    TEST_F (AboutPanelTest, TheBrightnessVeilsThePanel)
    {
        const auto neutral = backdropLevel();

        panel.setBrightness (2.0f);
        EXPECT_FLOAT_EQ (panel.getBrightness(), 1.3f);
        EXPECT_NEAR (backdropLevel(), neutral + (255 - neutral) * 0.09, 1.5);

        panel.setBrightness (0.1f);
        EXPECT_FLOAT_EQ (panel.getBrightness(), 0.6f);
        EXPECT_NEAR (backdropLevel(), neutral * 0.6, 1.5);

        panel.setBrightness (0.6005f);
        EXPECT_FLOAT_EQ (panel.getBrightness(), 0.6f) << "moves of 0.001 or less are ignored";

        panel.setBrightness (1.0f);
        EXPECT_EQ (backdropLevel(), neutral);
    }

    // A new accent recolours the close button, the scroll bar and the seven links, not
    // the product mark; the current accent changes nothing.
    TEST_F (AboutPanelTest, ANewAccentRecoloursAllButTheMark)
    {
        const juce::Colour grey (0xff5a5a5a);
        panel.setAccentColour (grey);

        EXPECT_EQ (Access::closeButton (panel).accentColour, grey);
        EXPECT_EQ (Access::scrollbarLook (panel).accentColour, grey);

        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (Access::link (panel, i).accentColour, grey);

        EXPECT_EQ (Access::productMark (panel).colour, editorAccent);

        Access::closeButton (panel).setColours (editorAccent, editorText);
        panel.setAccentColour (grey);
        EXPECT_EQ (Access::closeButton (panel).accentColour, editorAccent) << "nothing for the current accent";
    }

    // The panel at 940 and twice that, kept for looking at: the body text wraps onto a
    // second line inside its label, both marks are drawn and the links carry captions.
    TEST_F (AboutPanelTest, RendersBothColumns)
    {
        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto width = juce::roundToInt (940 * scale);
            panel.setBounds (0, 45, width, juce::roundToInt (361 * scale));
            const auto image = GuiTest::renderComponent (panel, 1.0f);
            GuiTest::writePng (image, "about-panel-x" + juce::String (scale));

            const auto at = [&] (juce::Component& c) { return panel.getLocalArea (&c, c.getLocalBounds()); };
            const auto lit = [] (juce::Colour c) { return c.getGreen() > 120; };

            const auto body = at (Access::label (panel, "body"));
            const auto textRows = GuiTest::boundsWhere (image.getClippedImage (body), lit);
            EXPECT_GT (textRows.getHeight(), juce::roundToInt (30 * scale)) << "two lines of text";
            EXPECT_LE (textRows.getRight(), body.getWidth());

            const auto accentish = [] (juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getBlue() + 60; };
            EXPECT_GT (GuiTest::countWhere (image.getClippedImage (at (Access::productMark (panel))), accentish), 20 * scale * scale);
            EXPECT_GT (GuiTest::countWhere (image.getClippedImage (at (Access::makerMark (panel))), lit), 40 * scale * scale);

            for (int i = 0; i < 7; ++i)
                EXPECT_GT (GuiTest::countWhere (image.getClippedImage (at (Access::link (panel, i))), lit), 60 * scale * scale)
                    << Access::link (panel, i).getButtonText();
        }
    }
}
