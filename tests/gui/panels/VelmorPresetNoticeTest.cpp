/*
 * Checks a modal-style notice laid over an editor: its scaled geometry, its handling of keys and
 * focus, and the pixels it draws. Most tests build a NoticeFixture, which places, fills, shows and
 * lays out the notice in that order, and then query its bounds or render the whole editor
 * component. The layout test uses a bare notice instead, because it needs one that has not been
 * shown. Closing only hides the notice, so tests read isVisible() for the outcome and can still
 * inspect the content afterwards.
 */
#include "gui/panels/VelmorPresetNotice.h"

#include "gui/look/VelmorColourMath.h"
#include "gui/look/VelmorTypefaces.h"

#include "gui/EditorPalette.h"
#include "support/GuiTestSupport.h"
#include "support/HeadlessWindow.h"

#include <gtest/gtest.h>

namespace
{
    /** A notice filled as the editor fills it, shown over a stand-in editor. */
    struct NoticeFixture
    {
        NoticeFixture (int width, int height, bool isError, const juce::String& title = "Cannot save preset",
                       const juce::String& message = "A preset with this name already exists.")
        {
            editor.setSize (width, height);
            // Adding the child this way leaves it hidden, so the bounds set next do not lay it out
            // yet.
            editor.addChildComponent (notice);
            notice.setBounds (editor.getLocalBounds());

            const juce::Font regular (VelmorTypefaces::getSharedRegular());
            notice.title = title;
            notice.isError = isError;
            notice.backgroundColour = editorBackground;
            notice.textColour = editorText;
            notice.accentColour = editorAccent;
            notice.bodyFont = regular;
            notice.titleFont = juce::Font (VelmorTypefaces::createTypeface (VelmorTypefaces::Face::medium));
            notice.okButton.panelColour = VelmorColourMath::lightenedRgb (editorBackground, 0.88495576f);
            notice.okButton.textColour = editorText;
            notice.okButton.accentColour = editorAccent;
            notice.okButton.font = regular;
            // A TextEditor gives its text colour to text as it is inserted, so the colour has to
            // be set before setText. The false argument keeps the change from being announced to
            // listeners.
            notice.messageText.setColour (juce::TextEditor::textColourId, editorText.withAlpha ((juce::uint8) 232));
            notice.messageText.setText (message, false);
            notice.setVisible (true);
            // The bounds were set while the notice was hidden and do not change again, so the
            // layout is requested here, once the fonts and the text are in place.
            notice.resized();
        }

        // Renders the parent rather than the notice, so that the picture also shows how the notice
        // covers the editor. At scale 1 component coordinates are pixel coordinates, which the
        // tests below rely on.
        juce::Image render (float scale = 1.0f) { return GuiTest::renderComponent (editor, scale, editorBackground); }

        // Declared before the notice and therefore destroyed after it: the notice leaves its
        // parent while that still exists.
        juce::Component editor;
        VelmorPresetNotice notice;
    };

    //==============================================================================
    struct GeometryCase
    {
        // Becomes the last part of the test's name, so it must be unique among the cases and hold
        // only letters, digits or underscores.
        const char* name;
        int width, height;
        bool isError;
        float scale;
        // Expected bounds in the notice's coordinates, which equal the editor's because the notice
        // fills it from the origin.
        juce::Rectangle<int> box;
        int titleHeight;
        juce::Rectangle<int> button;
    };

    // Lets GoogleTest print a failing case by its name instead of dumping its bytes.
    std::ostream& operator<< (std::ostream& os, const GeometryCase& c) { return os << c.name; }

    struct PresetNoticeGeometry : ::testing::TestWithParam<GeometryCase> {};

    // The box scales with the editor (its width over 940, its height over 340), centred,
    // taller for an error; it is never larger than the editor.
    TEST_P (PresetNoticeGeometry, CentresAScaledBox)
    {
        const auto c = GetParam();
        NoticeFixture f (c.width, c.height, c.isError);

        EXPECT_NEAR (f.notice.getScale(), c.scale, 1e-4f);
        EXPECT_EQ (f.notice.getBoxBounds(), c.box);
        EXPECT_EQ (f.notice.getTitleBounds().getHeight(), c.titleHeight);
        EXPECT_EQ (f.notice.okButton.getBounds(), c.button);
        EXPECT_TRUE (f.editor.getLocalBounds().contains (f.notice.getBoxBounds()));

        // The message fills the space between the title and the button.
        const auto message = f.notice.messageText.getBounds();
        EXPECT_GE (message.getY(), f.notice.getTitleBounds().getBottom());
        EXPECT_LE (message.getBottom(), c.button.getY());
        // The message font follows the same scale as the box: 19 at 940 wide, about 10.1 in the
        // folded editor.
        EXPECT_NEAR (f.notice.messageText.getFont().getHeight(), juce::jmax (0.1f, 19.0f * c.scale), 1e-3f);
    }

    // The smaller ratio decides: 500 x 232 gives 0.532 by width and 0.682 by height, so the scale
    // is 0.532 and the 510 x 192 box becomes 271 x 102. At 40 x 12 both ratios fall below 0.1,
    // where the scale stops; the error box would then be about 51 x 23 and is cut to the editor's
    // 40 x 12.
    INSTANTIATE_TEST_SUITE_P (VelmorPresetNotice, PresetNoticeGeometry, ::testing::Values (
        GeometryCase { "Information940", 940, 698, false, 1.0f, { 215, 253, 510, 192 }, 29, { 418, 394, 104, 35 } },
        GeometryCase { "Error940", 940, 698, true, 1.0f, { 215, 232, 510, 234 }, 29, { 418, 415, 104, 35 } },
        GeometryCase { "Error1880", 1880, 1397, true, 2.0f, { 430, 464, 1020, 468 }, 58, { 836, 830, 208, 70 } },
        GeometryCase { "Folded500", 500, 232, false, 0.5319149f, { 114, 65, 271, 102 }, 15, { 222, 139, 55, 19 } },
        GeometryCase { "Tiny", 40, 12, true, 0.1f, { 0, 0, 40, 12 }, 3, { 15, 6, 10, 4 } }),
        [] (const auto& p) { return std::string (p.param.name); });

    // Hidden, the notice lays nothing out.
    TEST (VelmorPresetNotice, LaysOutOnlyWhileShown)
    {
        VelmorPresetNotice notice;
        EXPECT_FALSE (notice.isVisible());
        // A size change calls resized() on a hidden component too, so an empty box means that the
        // notice itself skipped the layout.
        notice.setBounds (0, 0, 940, 698);
        EXPECT_TRUE (notice.getBoxBounds().isEmpty());
        EXPECT_TRUE (notice.getWantsKeyboardFocus());
        EXPECT_TRUE (notice.okButton.getWantsKeyboardFocus());
        EXPECT_TRUE (notice.isAlwaysOnTop());
        EXPECT_TRUE (notice.messageText.isReadOnly());
    }

    // Every key is taken while the notice has the focus; only a plain Escape or Return
    // closes it. "OK" closes it too.
    TEST (VelmorPresetNotice, TakesEveryKeyAndClosesOnEscapeReturnOrOk)
    {
        struct Case { int key; juce::ModifierKeys mods; bool closes; };

        for (const auto& c : { Case { 'a', {}, false }, Case { juce::KeyPress::spaceKey, {}, false },
                               Case { juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, false },
                               Case { juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, false },
                               Case { juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, false },
                               Case { juce::KeyPress::escapeKey, {}, true }, Case { juce::KeyPress::returnKey, {}, true } })
        {
            // A new fixture for each key, since a closing key leaves the notice hidden.
            NoticeFixture f (940, 698, true);
            // Returning true marks the key as used, which keeps it from travelling on to the
            // parent components, even when the notice stays open.
            EXPECT_TRUE (f.notice.keyPressed (juce::KeyPress (c.key, c.mods, 0))) << c.key;
            EXPECT_EQ (f.notice.isVisible(), ! c.closes) << c.key << " " << c.mods.getRawFlags();
        }

        NoticeFixture f (940, 698, false);
        f.notice.okButton.triggerClick();
        // triggerClick only posts the click; the notice is not hidden until the message loop has
        // run.
        GuiTest::pumpMessages (5);
        EXPECT_FALSE (f.notice.isVisible());
        EXPECT_EQ (f.notice.title, "Cannot save preset") << "the content stays until the next notice";
    }

    // A click on the dimmed editor, the box or the message leaves the focus with "OK", so
    // Return still closes the notice (the read-only message would take it and do nothing).
    TEST (VelmorPresetNotice, AClickBesideOkLeavesItTheFocus)
    {
        // 406 / 340 is above 1, so the width still decides and the scale is 1. The 234-high box
        // starts at y 86, which leaves the point (20, 20) on the dimmed area.
        NoticeFixture f (940, 406, true);
        GuiTest::HeadlessWindow window (f.editor);
        f.notice.okButton.grabKeyboardFocus();
        // Stops here if the focus was never on "OK", as the checks after each click would then say
        // nothing about the click.
        ASSERT_EQ (GuiTest::HeadlessWindow::focused(), &f.notice.okButton);

        for (const auto& at : { juce::Point<int> (20, 20), f.notice.getTitleBounds().getCentre(),
                                f.notice.messageText.getBounds().getCentre() })
        {
            window.click (at);
            EXPECT_EQ (GuiTest::HeadlessWindow::focused(), &f.notice.okButton) << at.toString();
            EXPECT_TRUE (f.notice.isVisible());
        }

        EXPECT_TRUE (window.pressKey (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_FALSE (f.notice.isVisible());
    }

    // The notice dims the editor and draws its box with the icon, the title and the rule;
    // an empty title leaves only the text out. Pictures at 940 and 1880 for looking at.
    TEST (VelmorPresetNotice, DimsTheEditorAndDrawsIconTitleAndRule)
    {
        NoticeFixture error (940, 698, true);
        const auto picture = error.render();
        GuiTest::writePng (picture, "preset-notice-940-error");

        const auto dimmed = picture.getPixelAt (20, 20);
        // Black at 125 of 255 leaves about 51 % of each background channel; one step of difference
        // allows for rounding.
        EXPECT_LE (GuiTest::channelDistance (dimmed, editorBackground.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 125))), 1);

        const auto title = error.notice.getTitleBounds();
        const auto accentish = [] (juce::Colour c) { return c.getRed() > 120 && c.getRed() > c.getBlue() + 60; };
        // The icon is sought in the title's first 25 pixels and the text from pixel 33 on, so
        // neither can be counted as the other. Bounds found in a clipped image start at the clip's
        // corner, hence only their sizes are compared.
        const auto icon = GuiTest::boundsWhere (picture.getClippedImage (title.withWidth (25)), accentish);
        EXPECT_GT (icon.getHeight(), 15) << "the warning triangle";

        const auto light = [] (juce::Colour c) { return c.getGreen() > 150 && c.getBlue() > 120; };
        const auto titleInk = GuiTest::boundsWhere (picture.getClippedImage (title.withTrimmedLeft (33)), light);
        EXPECT_GT (titleInk.getWidth(), 150) << "Cannot save preset";

        const auto messageInk = GuiTest::boundsWhere (picture.getClippedImage (error.notice.messageText.getBounds()), light);
        EXPECT_GT (messageInk.getWidth(), 250) << "A preset with this name already exists.";

        // The braces pass an empty string, which replaces the default title.
        NoticeFixture untitled (940, 698, false, {});
        const auto bare = untitled.render();
        GuiTest::writePng (bare, "preset-notice-940-untitled");
        const auto bareTitle = untitled.notice.getTitleBounds();
        EXPECT_TRUE (GuiTest::boundsWhere (bare.getClippedImage (bareTitle.withTrimmedLeft (33)), light).isEmpty());
        EXPECT_GT (GuiTest::boundsWhere (bare.getClippedImage (bareTitle.withWidth (25)), accentish).getHeight(), 15)
            << "the information circle";
        // Compares two points inside the box, 3 and 6 pixels below the title, so the check needs
        // no exact colour for the rule.
        const auto rule = bare.getPixelAt (bareTitle.getCentreX(), bareTitle.getBottom() + 3);
        const auto beside = bare.getPixelAt (bareTitle.getCentreX(), bareTitle.getBottom() + 6);
        EXPECT_LT (rule.getBrightness(), beside.getBrightness()) << "the rule under the title";

        NoticeFixture info (940, 698, false, "Factory presets restored",
                            "Factory presets and Init have been restored. User presets and the current sound are unchanged.");
        GuiTest::writePng (info.render(), "preset-notice-940-information");

        NoticeFixture large (1880, 1397, true, "Cannot delete preset", "Preset file not found.");
        GuiTest::writePng (large.render(), "preset-notice-1880-error");
        // Twice the 510 of the 940-wide editor.
        EXPECT_EQ (large.notice.getBoxBounds().getWidth(), 1020);
    }

    // The "OK" face: its text turns to the accent while hovered or pressed.
    TEST (VelmorPresetNotice, OkTextTakesTheAccentWhenHoveredOrPressed)
    {
        NoticeFixture f (940, 698, false);
        auto& ok = f.notice.okButton;
        const auto accentish = [] (juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getBlue() + 80; };

        const auto paintAs = [&] (juce::Button::ButtonState state)
        {
            // Sets the state directly, so no mouse is needed; each call sets its own and does not
            // depend on the one before.
            ok.setState (state);
            return GuiTest::renderComponent (ok, 2.0f, editorBackground);
        };

        const auto normal = paintAs (juce::Button::buttonNormal);
        GuiTest::writePng (normal, "preset-notice-ok-x2");
        // No match in the normal state shows that the plain text and the face do not pass as
        // accent, which gives the two counts below their meaning.
        EXPECT_EQ (GuiTest::countWhere (normal, accentish), 0);
        EXPECT_GT (GuiTest::countWhere (paintAs (juce::Button::buttonOver), accentish), 20);
        EXPECT_GT (GuiTest::countWhere (paintAs (juce::Button::buttonDown), accentish), 20);
    }
}
