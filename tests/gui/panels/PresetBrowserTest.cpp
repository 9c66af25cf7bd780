#include "PresetSelectorTestAccess.h"

#include "gui/look/CustomLookAndFeel.h"
#include "gui/look/VelmorColourMath.h"
#include "gui/look/VelmorTypefaces.h"
#include "presets/VelmorPreferences.h"

#include "gui/EditorPalette.h"
#include "support/HeadlessWindow.h"
#include "support/TestHome.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

namespace
{
    using Access = PresetSelectorTestAccess;
    using Browser = PresetSelector::PresetBrowser;
    using Choice = PresetSelector::BrowserChoice;

    const juce::StringArray libraryPresets { "Init", "Drums/Kick/Tight", "Drums/Kick/Punchy", "Drums/Snare", "Vocals/Smooth",
                                             "Bass Glue", "Zed" };
    const juce::StringArray libraryFolders { "Drums", "Drums/Kick", "Empty", "Vocals" };

    /** A browser in a call-out on a stand-in screen, as the selector of a 940-wide editor
        opens it (rows of 27, a 614-wide browser with 200-wide columns), in a fresh home
        so the favourites start empty. The call-out's result is recorded. */
    class PresetBrowserTest : public ::testing::Test
    {
    protected:
        PresetBrowserTest()
        {
            look->backgroundColour = editorBackground;
            look->textColour = editorText;
            look->accentColour = editorAccent;
            look->typeface = VelmorTypefaces::getSharedRegular();
            look->fontHeight = 17.328f;
            screen.setSize (1600, 900);
        }

        ~PresetBrowserTest() override
        {
            close();
        }

        Browser& open (const juce::String& current, bool currentIsInit = false, int maxWidth = 1576,
                       const juce::StringArray& presets = libraryPresets)
        {
            close();
            choice = std::make_shared<Choice>();
            browser = std::make_unique<Browser> (look, presets, libraryFolders, current, choice, 27, 614, 540, 200, maxWidth,
                                                 currentIsInit);
            box = std::make_unique<juce::CallOutBox> (*browser, juce::Rectangle<int> (263, 7, 414, 32), &screen);
            box->setLookAndFeel (look.get());
            box->setArrowSize (1.0f);
            box->updatePosition ({ 263, 7, 414, 32 }, screen.getLocalBounds());
            result = -1;
            box->enterModalState (true, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }), false);
            return *browser;
        }

        void close()
        {
            if (box != nullptr)
            {
                box->exitModalState (0);
                box->setLookAndFeel (nullptr);
            }

            box.reset();
            browser.reset();
            GuiTest::pumpMessages (5);
        }

        Browser::FolderColumn& column (size_t index) { return *browser->getColumns()[index]; }
        juce::StringArray labels (size_t index) { return Access::labels (column (index)); }
        int rowOf (size_t index, const juce::String& label) { return labels (index).indexOf (label); }

        /** The favourites as stored in the settings file now. */
        juce::String storedFavourites()
        {
            return VelmorPreferences::getSharedInstance()->settingsFile.getValue ("presets.favourites");
        }

        ScopedTestHome home;
        std::shared_ptr<PresetSelector::MenuLNF> look = std::make_shared<PresetSelector::MenuLNF>();
        juce::Component screen;
        std::shared_ptr<Choice> choice;
        std::unique_ptr<Browser> browser;
        std::unique_ptr<juce::CallOutBox> box;
        int result = -1;
    };

    //==============================================================================
    // The top level: "Init" first, then the folders, then the presets stored there, each
    // in the order the lists come in; a folder column lists its subfolders, then presets.
    TEST_F (PresetBrowserTest, ColumnsListFoldersBeforePresets)
    {
        open ("Init", true);
        ASSERT_EQ (browser->getColumns().size(), 1u);
        EXPECT_EQ (labels (0), juce::StringArray ({ "Init", "Drums", "Empty", "Vocals", "Bass Glue", "Zed" }));
        EXPECT_EQ (column (0).getTooltipForRow (1), "Drums");

        browser->openFolder (0, "Drums");
        ASSERT_EQ (browser->getColumns().size(), 2u);
        EXPECT_EQ (labels (1), juce::StringArray ({ "Kick", "Snare" }));
        EXPECT_EQ (column (1).getTooltipForRow (1), "Drums/Snare");

        browser->openFolder (0, "Empty");
        ASSERT_EQ (browser->getColumns().size(), 2u);
        EXPECT_TRUE (labels (1).isEmpty());
    }

    // Opened on Drums/Kick/Tight: three columns, the way there marked as open, the preset
    // ticked, and the view at its right end.
    TEST_F (PresetBrowserTest, OpensOnTheCurrentPresetsFolders)
    {
        open ("Drums/Kick/Tight");
        ASSERT_EQ (browser->getColumns().size(), 3u);
        EXPECT_EQ (column (0).openChild, "Drums");
        EXPECT_EQ (column (1).openChild, "Drums/Kick");
        EXPECT_EQ (column (2).folderPath, "Drums/Kick");
        EXPECT_EQ (labels (2), juce::StringArray ({ "Tight", "Punchy" }));

        auto& viewport = Access::viewport (*browser);
        EXPECT_EQ (viewport.getViewPositionX(), juce::jmax (0, Access::content (*browser).getWidth() - viewport.getWidth()));

        const auto picture = GuiTest::renderComponent (*box, 1.0f);
        GuiTest::writePng (picture, "preset-browser-three-columns");

        // The ticked row is darker than a plain one; the open folder is drawn toward the accent.
        const auto rowColour = [&] (size_t c, const juce::String& label)
        {
            const auto at = box->getLocalPoint (&column (c).list, juce::Point<int> (4, rowOf (c, label) * 27 + 3));
            return picture.getPixelAt (at.x, at.y);
        };

        EXPECT_LT (rowColour (2, "Tight").getBrightness(), rowColour (2, "Punchy").getBrightness());
        EXPECT_GT (rowColour (0, "Drums").getRed() - rowColour (0, "Drums").getBlue(),
                   rowColour (0, "Vocals").getRed() - rowColour (0, "Vocals").getBlue() + 20);
    }

    // Only the folders that exist open: the walk stops at the first one missing. A preset
    // at the top level opens no folder, also when a folder has its name.
    TEST_F (PresetBrowserTest, AMissingFolderStopsTheWayToTheCurrentPreset)
    {
        struct Case { const char* current; size_t columns; };

        for (const auto& c : { Case { "Gone/Kick/Tight", 1 }, Case { "Drums/Gone/Tight", 2 }, Case { "Zed", 1 },
                               Case { "", 1 }, Case { "Vocals", 1 }, Case { "Drums/Kick", 2 } })
        {
            open (c.current);
            EXPECT_EQ (browser->getColumns().size(), c.columns) << c.current;
        }
    }

    // A click on the open folder closes it and every column to its right.
    TEST_F (PresetBrowserTest, ClickingTheOpenFolderAgainClosesIt)
    {
        open ("Drums/Kick/Tight");
        Access::clickRowText (column (0), rowOf (0, "Drums"));
        ASSERT_EQ (browser->getColumns().size(), 1u);
        EXPECT_EQ (column (0).openChild, juce::String());

        Access::clickRowText (column (0), rowOf (0, "Vocals"));
        ASSERT_EQ (browser->getColumns().size(), 2u);
        EXPECT_EQ (column (0).openChild, "Vocals");
        EXPECT_EQ (result, -1) << "folders never close the browser";
    }

    // A preset row outside its star closes the call-out with the choice to load it.
    TEST_F (PresetBrowserTest, APresetClickChoosesItsLoad)
    {
        open ("Init", true);
        Access::clickRowText (column (0), rowOf (0, "Zed"));
        GuiTest::pumpMessages (5);

        EXPECT_EQ (result, 1);
        EXPECT_EQ (choice->action, (int) Choice::loadPreset);
        EXPECT_EQ (choice->name, "Zed");
        EXPECT_FALSE (box->isVisible());

        // The keyboard's Return does the same on the selected row.
        open ("Init", true);
        column (0).returnKeyPressed (rowOf (0, "Bass Glue"));
        GuiTest::pumpMessages (5);
        EXPECT_EQ (choice->name, "Bass Glue");
        EXPECT_EQ (result, 1);
    }

    // Escape closes the browser without a choice; with a modifier it is not the browser's.
    TEST_F (PresetBrowserTest, EscapeClosesWithoutAChoice)
    {
        open ("Init", true);
        EXPECT_FALSE (browser->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_FALSE (browser->keyPressed (juce::KeyPress ('a')));
        EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        GuiTest::pumpMessages (20);

        EXPECT_EQ (result, 0);
        EXPECT_EQ (choice->action, (int) Choice::none);
    }

    // Return, pressed as a key in the open browser, acts on the row under the pointer (the
    // highlighted one) in whichever column it is: a folder opens, a preset is chosen. The
    // sidebar's buttons never take it, and with no row highlighted nothing is chosen.
    TEST_F (PresetBrowserTest, ReturnActsOnTheHighlightedRow)
    {
        GuiTest::HeadlessWindow window (screen);
        const auto rowCentre = [this] (size_t c, const juce::String& label)
        {
            return screen.getLocalPoint (&column (c).list, juce::Point<int> (40, rowOf (c, label) * 27 + 13));
        };
        const auto returnKey = juce::KeyPress (juce::KeyPress::returnKey);

        open ("Drums/Kick/Tight");
        window.moveMouse (rowCentre (0, "Vocals"));
        window.pressKey (returnKey);
        EXPECT_EQ (result, -1) << "a folder opens inside the browser";
        ASSERT_EQ (browser->getColumns().size(), 2u);
        EXPECT_EQ (column (0).openChild, "Vocals");

        window.moveMouse (rowCentre (1, "Smooth"));
        GuiTest::writePng (GuiTest::renderComponent (*box, 1.0f), "preset-browser-highlighted-row");
        window.pressKey (returnKey);
        EXPECT_EQ (result, 1);
        EXPECT_EQ (choice->action, (int) Choice::loadPreset);
        EXPECT_EQ (choice->name, "Vocals/Smooth");

        open ("Init", true);
        window.moveMouse ({ 5, 890 });
        window.pressKey (returnKey);
        EXPECT_EQ (result, -1);
        EXPECT_EQ (choice->action, (int) Choice::none) << "no row highlighted, nothing chosen";

        window.pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (result, 0);
        EXPECT_EQ (choice->action, (int) Choice::none);
    }

    //==============================================================================
    struct SidebarCase
    {
        const char* name;
        const char* current;
        bool currentIsInit;
        bool overwrite, remove;
    };

    std::ostream& operator<< (std::ostream& os, const SidebarCase& c) { return os << c.name; }

    struct PresetBrowserSidebar : PresetBrowserTest, ::testing::WithParamInterface<SidebarCase> {};

    // Delete needs a current preset that is not Init; overwrite only a current preset.
    TEST_P (PresetBrowserSidebar, EnablesOverwriteAndDeleteForTheCurrentPreset)
    {
        const auto c = GetParam();
        open (c.current, c.currentIsInit);

        EXPECT_TRUE (Access::button (*browser, 0).isEnabled());
        EXPECT_EQ (Access::button (*browser, 1).isEnabled(), c.overwrite);
        EXPECT_EQ (Access::button (*browser, 2).isEnabled(), c.remove);

        for (int i = 3; i < 6; ++i)
            EXPECT_TRUE (Access::button (*browser, i).isEnabled());
    }

    INSTANTIATE_TEST_SUITE_P (PresetBrowser, PresetBrowserSidebar, ::testing::Values (
        SidebarCase { "UserPreset", "Drums/Snare", false, true, true },
        SidebarCase { "Init", "Init", true, true, false },
        SidebarCase { "InitAsTheHookSaysIt", " init", true, true, false },
        SidebarCase { "NothingSelected", "", false, false, false }),
        [] (const auto& p) { return std::string (p.param.name); });

    // Each sidebar action closes the call-out with its choice: save names the rightmost
    // column's folder, overwrite and delete the current preset.
    TEST_F (PresetBrowserTest, SidebarActionsNameWhatTheyActOn)
    {
        struct Case { const char* label; int action; const char* name; };

        for (const auto& c : { Case { "Save Preset...", Choice::newPreset, "Drums/Kick" },
                               Case { "Overwrite Current Preset...", Choice::overwritePreset, "Drums/Kick/Tight" },
                               Case { "Delete Current Preset...", Choice::deletePreset, "Drums/Kick/Tight" },
                               Case { "Open Preset Folder...", Choice::openPresetFolder, "" },
                               Case { "Restore Factory Presets...", Choice::restoreFactoryPresets, "" } })
        {
            open ("Drums/Kick/Tight");
            Access::clickButton (*browser, c.label);
            EXPECT_EQ (result, 1) << c.label;
            EXPECT_EQ (choice->action, c.action) << c.label;
            EXPECT_EQ (choice->name, c.name) << c.label;
        }
    }

    //==============================================================================
    // The widths: a first column of the span less a peek, further columns wider by the peek;
    // the browser grows with its columns until the maximum width, then they scroll.
    TEST_F (PresetBrowserTest, GrowsWithItsColumnsUntilTheMaximumThenScrolls)
    {
        open ("Init", true);
        EXPECT_EQ (browser->getSidebarWidth(), 200);
        EXPECT_EQ (browser->columnsWidth(), 269);
        EXPECT_EQ (browser->getWidth(), 469);
        EXPECT_EQ (browser->getHeight(), 6 * 27);

        browser->openFolder (0, "Drums");
        browser->openFolder (1, "Drums/Kick");
        EXPECT_EQ (browser->columnsWidth(), 269 + 2 * 361);
        EXPECT_EQ (browser->getWidth(), 200 + 269 + 2 * 361);

        open ("Drums/Kick/Tight", false, 700);
        EXPECT_EQ (browser->getWidth(), 700);
        EXPECT_EQ (browser->getHeight(), 6 * 27 + 7) << "room for the horizontal scroll bar (0.25 of a row)";

        auto& viewport = Access::viewport (*browser);
        EXPECT_EQ (Access::content (*browser).getHeight(), viewport.getHeight() - 7);
        EXPECT_EQ (viewport.getViewPositionX(), Access::content (*browser).getWidth() - viewport.getWidth());

        // The height follows the longest column, from 6 to 24 rows, within the list height.
        juce::StringArray many { "Init" };
        for (int i = 0; i < 30; ++i)
            many.add ("Preset " + juce::String (i));

        open ("Init", true, 1576, many);
        EXPECT_EQ (browser->getHeight(), juce::jmin (24 * 27, 540));
    }

    //==============================================================================
    // The star toggles the favourite in the shared preferences (one line of XML), starting
    // from what is stored then, so a star set elsewhere in the meantime is kept.
    TEST_F (PresetBrowserTest, TheStarWritesTheFavouritesToThePreferences)
    {
        open ("Init", true);
        Access::clickStar (column (0), rowOf (0, "Zed"));
        EXPECT_EQ (storedFavourites(), "<Favourites><Preset id=\"Zed\"/></Favourites>");
        EXPECT_EQ (browser->getFavourites(), juce::StringArray ("Zed"));
        EXPECT_EQ (result, -1) << "a star does not close the browser";

        VelmorPreferences::getSharedInstance()->setFavouritePresets ({ "Zed", "Drums/Snare" });
        Access::clickStar (column (0), rowOf (0, "Bass Glue"));
        EXPECT_EQ (browser->getFavourites(), juce::StringArray ({ "Zed", "Drums/Snare", "Bass Glue" }));

        Access::clickStar (column (0), rowOf (0, "Zed"));
        EXPECT_EQ (storedFavourites(), "<Favourites><Preset id=\"Drums/Snare\"/><Preset id=\"Bass Glue\"/></Favourites>");

        // A right click, or a click beside the star, is no star click; folders have none.
        Access::clickRow (column (0), rowOf (0, "Bass Glue"), column (0).getWidth() - 4, juce::ModifierKeys::rightButtonModifier);
        GuiTest::pumpMessages (5);
        EXPECT_EQ (result, 1) << "it loads instead";
        EXPECT_TRUE (browser->getFavourites().contains ("Bass Glue"));

        open ("Init", true);
        Access::clickStar (column (0), rowOf (0, "Drums"));
        EXPECT_EQ (browser->getColumns().size(), 2u) << "the folder opened";
        EXPECT_FALSE (browser->getFavourites().contains ("Drums"));

        const auto file = home.getSettingsFile();
        EXPECT_TRUE (file.loadFileAsString().contains ("Bass Glue")) << "saved to the file at once";
    }

    // Under the filter: only favourites and the folders that lead to one that exists;
    // nothing at all shows "No favourites yet"; an unstarred preset leaves after the click.
    TEST_F (PresetBrowserTest, TheFavouritesFilterShowsOnlyFavourites)
    {
        open ("Drums/Kick/Tight");
        Access::clickButton (*browser, "Favourites");
        EXPECT_TRUE (browser->isFavouritesOnly());
        ASSERT_EQ (browser->getColumns().size(), 1u) << "no favourite below Drums";
        EXPECT_TRUE (labels (0).isEmpty());

        const auto empty = GuiTest::renderComponent (*browser, 1.0f);
        GuiTest::writePng (empty, "preset-browser-no-favourites");
        const auto rowArea = juce::Rectangle<int> (browser->getSidebarWidth() + 10, 0, 200, 27);
        EXPECT_GT (GuiTest::countWhere (empty.getClippedImage (rowArea), [] (juce::Colour c) { return c.getGreen() > 80; }), 20)
            << "the first row reads No favourites yet";

        VelmorPreferences::getSharedInstance()->setFavouritePresets ({ "Drums/Kick/Punchy", "Gone/Old", "Init", "Zed" });
        Access::clickButton (*browser, "Favourites");
        EXPECT_FALSE (browser->isFavouritesOnly());
        Access::clickButton (*browser, "Favourites");
        EXPECT_EQ (labels (0), juce::StringArray ({ "Init", "Drums", "Zed" })) << "no folder for a favourite that is gone";

        browser->openFolder (0, "Drums");
        browser->openFolder (1, "Drums/Kick");
        ASSERT_EQ (browser->getColumns().size(), 3u);
        EXPECT_EQ (labels (1), juce::StringArray ("Kick"));
        EXPECT_EQ (labels (2), juce::StringArray ("Punchy"));

        // Starring under the filter keeps the row; unstarring takes it away once the click is over.
        Access::clickStar (column (0), rowOf (0, "Zed"));
        EXPECT_EQ (labels (0), juce::StringArray ({ "Init", "Drums", "Zed" }));
        GuiTest::pumpMessages (10);
        EXPECT_EQ (labels (0), juce::StringArray ({ "Init", "Drums" }));

        Access::clickStar (column (2), rowOf (2, "Punchy"));
        GuiTest::pumpMessages (10);
        EXPECT_EQ (browser->getColumns().size(), 1u) << "the folders led to nothing any more";
        EXPECT_EQ (labels (0), juce::StringArray ("Init"));
    }

    // A queued refresh that arrives after the browser has gone does nothing.
    TEST_F (PresetBrowserTest, AQueuedRefreshOutlivesNothing)
    {
        VelmorPreferences::getSharedInstance()->setFavouritePresets ({ "Zed" });
        open ("Init", true);
        Access::clickButton (*browser, "Favourites");
        Access::clickStar (column (0), rowOf (0, "Zed"));
        close();
        GuiTest::pumpMessages (10);
        EXPECT_EQ (storedFavourites(), "<Favourites/>");
    }

    //==============================================================================
    // For looking at: the browser at the row heights of a 940- and an 1880-wide editor,
    // with a favourite, the current preset ticked and a folder open.
    TEST_F (PresetBrowserTest, PaintsSidebarColumnsAndStars)
    {
        VelmorPreferences::getSharedInstance()->setFavouritePresets ({ "Drums/Snare", "Bass Glue" });

        open ("Drums/Snare");
        const auto picture = GuiTest::renderComponent (*box, 1.0f);
        GuiTest::writePng (picture, "preset-browser-940");
        GuiTest::writePng (GuiTest::renderComponent (*box, 2.0f), "preset-browser-940-x2");

        // The sidebar is darker than the columns; the favourite's star is accent-coloured.
        const auto sidebar = picture.getPixelAt (4, picture.getHeight() - 4);
        const auto columnPixel = picture.getPixelAt (picture.getWidth() - 8, picture.getHeight() - 4);
        EXPECT_LT (sidebar.getBrightness(), columnPixel.getBrightness());

        const auto accentish = [] (juce::Colour c) { return c.getRed() > 180 && c.getBlue() < 150 && c.getRed() > c.getBlue() + 50; };
        EXPECT_GT (GuiTest::countWhere (picture, accentish), 40) << "stars of Drums/Snare and Bass Glue";

        close();
        choice = std::make_shared<Choice>();
        look->fontHeight = 26.6f;
        browser = std::make_unique<Browser> (look, libraryPresets, libraryFolders, "Drums/Snare", choice, 40, 1123, 540, 296, 2376, false);
        box = std::make_unique<juce::CallOutBox> (*browser, juce::Rectangle<int> (526, 14, 827, 64), &screen);
        box->setLookAndFeel (look.get());
        box->setArrowSize (1.0f);
        box->updatePosition ({ 526, 14, 827, 64 }, screen.getLocalBounds());
        GuiTest::writePng (GuiTest::renderComponent (*box, 1.0f), "preset-browser-1880");
        EXPECT_EQ (browser->getRowHeight(), 40);
    }

    //==============================================================================
    // The browser is a window of its own, which the editor's tooltip window does not serve:
    // its own shows the tip of the button or row where the pointer rests (the full id of a
    // row), drawn by the look it is given (the editor's), with the sidebar's edge kept off it.
    TEST_F (PresetBrowserTest, ShowsTheTipWhereThePointerRestsInTheGivenLook)
    {
        GuiTest::HeadlessWindow window (screen);
        CustomLookAndFeel editorLook;
        editorLook.setColours (editorBackground, editorAccent, editorText, juce::Font (VelmorTypefaces::getSharedRegular()));

        open ("Drums/Kick/Tight");
        ASSERT_EQ (browser->getColumns().size(), 3u);
        EXPECT_EQ (browser->getTooltipWindow(), nullptr) << "none unless asked for";
        browser->showTooltips (editorLook);
        auto* tip = browser->getTooltipWindow();
        ASSERT_NE (tip, nullptr);
        EXPECT_EQ (&tip->getLookAndFeel(), &editorLook);

        const auto rowCentre = [this] (size_t c, const juce::String& label)
        {
            return screen.getLocalPoint (&column (c).list, juce::Point<int> (40, rowOf (c, label) * 27 + 13));
        };
        auto& favourites = Access::button (*browser, 5);

        struct Case { const char* name; juce::Point<int> pointer; juce::String text; };

        for (const auto& c : { Case { "Favourites", screen.getLocalPoint (&favourites, favourites.getLocalBounds().getCentre()),
                                      "Show only favourite presets" },
                               Case { "a folder row", rowCentre (1, "Kick"), "Drums/Kick" },
                               Case { "a preset row", rowCentre (2, "Tight"), "Drums/Kick/Tight" } })
        {
            window.moveMouse (c.pointer);

            // The window sizes itself for the text it shows.
            const auto expected = editorLook.getTooltipBounds (c.text, {}, browser->getLocalBounds()).getWidth();
            EXPECT_TRUE (testwait::pumpUntil ([&] { return tip->isVisible() && tip->getWidth() == expected; }))
                << c.name << ": " << tip->isVisible() << " " << tip->getWidth() << " for " << expected;
            EXPECT_TRUE (browser->getLocalBounds().contains (tip->getBounds())) << c.name;
        }

        // Over the sidebar's edge (right of the pointer on Favourites), the tip is painted
        // whole. Here the tip is placed by hand: without a display the framework reads the
        // pointer's position as the screen's origin.
        tip->displayTip (favourites.localPointToGlobal (favourites.getLocalBounds().getCentre()), "Show only favourite presets");
        ASSERT_TRUE (tip->getX() < browser->getSidebarWidth() - 1 && tip->getRight() > browser->getSidebarWidth())
            << tip->getBounds().toString() << " beside a sidebar " << browser->getSidebarWidth() << " wide";
        const auto picture = GuiTest::renderComponent (*browser, 1.0f);
        GuiTest::writePng (picture.getClippedImage (tip->getBounds().expanded (30)), "preset-browser-tooltip");
        const auto fill = picture.getPixelAt (tip->getX() + 3, tip->getY() + 2);
        EXPECT_LE (GuiTest::channelDistance (fill, VelmorColourMath::scaledRgb (editorBackground, 0.75f)), 2) << "the look's fill";
        EXPECT_LE (GuiTest::channelDistance (picture.getPixelAt (browser->getSidebarWidth() - 1, tip->getY() + 2), fill), 1)
            << "no edge through the tip";
    }
}
