#include "PresetSelectorTestAccess.h"

#include "gui/look/VelmorTypefaces.h"

#include "gui/EditorPalette.h"
#include "gui/RenderProbe.h"

#include <gtest/gtest.h>

namespace
{
    using Access = PresetSelectorTestAccess;
    using Choice = PresetSelector::BrowserChoice;

    const juce::String emDash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

    /** A 414 x 32 selector (the bar of a 940-wide editor) on a stand-in screen that also
        holds its call-out, with hooks that log what they are asked. */
    class PresetSelectorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            screen.setSize (1920, 1080);
            screen.addAndMakeVisible (selector);
            selector.setBounds (263, 7, 414, 32);
            selector.setTypeface (VelmorTypefaces::getSharedRegular());
            selector.updateFonts();
            selector.setColours (editorBackground, editorText, juce::Colour (0xff474a4b), editorAccent);
            selector.setPresetList (ids);
            Access::setCallOutParent (selector, screen);
            Access::captureMenus (selector, menus);

            selector.onLoadPreset = [this] (int index, const juce::String& id)
            {
                calls.add ("load " + juce::String (index) + " " + id);
                return loadSucceeds;
            };
            selector.onSavePreset = [this] (const juce::String& name, bool overwrite)
            {
                calls.add ((overwrite ? "overwrite " : "save ") + name);
                return saveSucceeds;
            };
            selector.onDeletePreset = [this] (const juce::String& id)
            {
                calls.add ("delete " + id);
                return true;
            };
            selector.findExistingPreset = [this] (const juce::String& typed)
            {
                for (const auto& id : ids)
                    if (id.equalsIgnoreCase (typed))
                        return id;

                return juce::String();
            };
            selector.getPresetFolders = [] { return juce::StringArray { "Drums", "Drums/Kick", "Vocals" }; };
            selector.onRestoreFactoryPresets = [this] { calls.add ("restore"); };
            selector.onOpenPresetFolder = [this] { calls.add ("open folder"); };
        }

        void TearDown() override
        {
            if (auto* box = Access::callOut (selector))
                box->exitModalState (0);

            GuiTest::pumpMessages (5);
        }

        PresetSelector::PresetBrowser& openBrowser()
        {
            Access::clickName (selector);
            auto* browser = Access::browser (selector);
            jassert (browser != nullptr);
            return *browser;
        }

        /** Opens the browser and takes one of its sidebar actions. */
        void takeBrowserAction (const juce::String& label)
        {
            Access::clickButton (openBrowser(), label);
        }

        juce::String shownName() { return Access::name (selector).presetText; }

        juce::StringArray ids { "Init", "Drums/Kick/Tight", "Drums/Snare Room", "Bass Glue" };
        juce::Component screen;
        PresetSelector selector;
        std::vector<CapturedMenu> menus;
        juce::StringArray calls;
        bool loadSucceeds = true;
        bool saveSucceeds = true;
    };

    //==============================================================================
    struct StepCase
    {
        const char* name;
        int listSize;
        int start;
        int delta;
        bool loadSucceeds;
        int expected;
        const char* loadCall;
    };

    std::ostream& operator<< (std::ostream& os, const StepCase& c) { return os << c.name; }

    struct PresetSelectorStep : PresetSelectorTest, ::testing::WithParamInterface<StepCase> {};

    // The arrows load the neighbouring entry and wrap around; one entry has no neighbour,
    // and a refused load leaves everything where it was.
    TEST_P (PresetSelectorStep, LoadsTheNeighbourAndWraps)
    {
        const auto c = GetParam();
        ids.removeRange (c.listSize, ids.size());
        selector.setPresetList (ids);
        selector.selectPreset (c.start, false);
        const auto nameBefore = shownName();
        loadSucceeds = c.loadSucceeds;

        auto& arrow = c.delta > 0 ? Access::next (selector) : Access::previous (selector);
        arrow.triggerClick();
        GuiTest::pumpMessages (5);

        EXPECT_EQ (calls.joinIntoString (","), juce::String (c.loadCall));
        EXPECT_EQ (selector.getCurrentIndex(), c.expected);

        if (! c.loadSucceeds || c.listSize < 2)
        {
            EXPECT_EQ (shownName(), nameBefore);
        }
    }

    INSTANTIATE_TEST_SUITE_P (PresetSelector, PresetSelectorStep, ::testing::Values (
        StepCase { "NextOnTheLastIsTheFirst", 4, 3, 1, true, 0, "load 0 Init" },
        StepCase { "PreviousOnTheFirstIsTheLast", 4, 0, -1, true, 3, "load 3 Bass Glue" },
        StepCase { "NextInTheMiddle", 4, 1, 1, true, 2, "load 2 Drums/Snare Room" },
        StepCase { "OneEntryHasNoNeighbour", 1, 0, 1, true, 0, "" },
        StepCase { "ARefusedLoadKeepsTheSelection", 4, 1, -1, false, 1, "load 0 Init" }),
        [] (const auto& p) { return std::string (p.param.name); });

    // An entry that does not load is stepped past: the next press of either arrow goes on
    // from it, and the selection stays on the last preset that loaded.
    TEST_F (PresetSelectorTest, TheArrowsStepPastAnEntryThatDoesNotLoad)
    {
        struct Case { const char* presses; juce::StringArray refused; const char* loads; int index; };

        for (const auto& c : {
                 Case { "++", { "Drums/Kick/Tight" }, "load 1 Drums/Kick/Tight,load 2 Drums/Snare Room", 2 },
                 Case { "+-", { "Drums/Kick/Tight" }, "load 1 Drums/Kick/Tight,load 0 Init", 0 },
                 Case { "--", { "Bass Glue" }, "load 3 Bass Glue,load 2 Drums/Snare Room", 2 },
                 Case { "+++", { "Drums/Kick/Tight", "Drums/Snare Room", "Bass Glue" },
                        "load 1 Drums/Kick/Tight,load 2 Drums/Snare Room,load 3 Bass Glue", 0 },
                 Case { "++++", { "Drums/Kick/Tight", "Drums/Snare Room", "Bass Glue" },
                        "load 1 Drums/Kick/Tight,load 2 Drums/Snare Room,load 3 Bass Glue,load 0 Init", 0 } })
        {
            selector.selectPreset (0, false);
            calls.clear();
            selector.onLoadPreset = [&] (int index, const juce::String& id)
            {
                calls.add ("load " + juce::String (index) + " " + id);
                return ! c.refused.contains (id);
            };

            for (const auto press : juce::String (c.presses))
            {
                (press == '+' ? Access::next (selector) : Access::previous (selector)).triggerClick();
                GuiTest::pumpMessages (5);
            }

            EXPECT_EQ (calls.joinIntoString (","), juce::String (c.loads)) << c.presses;
            EXPECT_EQ (selector.getCurrentIndex(), c.index) << c.presses;
            EXPECT_EQ (shownName(), ids[c.index].fromLastOccurrenceOf ("/", false, false)) << c.presses;
        }

        // A list set again, or a preset chosen otherwise, starts the arrows from the selection.
        selector.onLoadPreset = [this] (int index, const juce::String& id)
        {
            calls.add ("load " + juce::String (index) + " " + id);
            return id != "Drums/Kick/Tight";
        };

        for (const auto& restart : std::vector<std::function<void()>> { [this] { selector.setPresetList (ids); },
                                                                         [this] { selector.selectPreset (0, false); } })
        {
            selector.selectPreset (0, false);
            Access::next (selector).triggerClick();
            GuiTest::pumpMessages (5);
            ASSERT_EQ (calls.joinIntoString (",").getLastCharacters (16), "Drums/Kick/Tight");
            restart();
            calls.clear();
            Access::next (selector).triggerClick();
            GuiTest::pumpMessages (5);
            EXPECT_EQ (calls.joinIntoString (","), "load 1 Drums/Kick/Tight");
            EXPECT_EQ (selector.getCurrentIndex(), 0);
        }
    }

    // The name shows the preset's own name, the tooltip its whole id; an empty list shows
    // a dash.
    TEST_F (PresetSelectorTest, TheNameIsTheLastPartOfTheId)
    {
        struct Case { int index; const char* shown; const char* tooltip; };

        for (const auto& c : { Case { 2, "Snare Room", "Drums/Snare Room" }, Case { 0, "Init", "Init" },
                               Case { 3, "Bass Glue", "Bass Glue" } })
        {
            selector.selectPreset (c.index, false);
            EXPECT_EQ (shownName(), c.shown);
            EXPECT_EQ (Access::name (selector).getTooltip(), c.tooltip);
        }

        selector.setPresetList ({});
        EXPECT_EQ (selector.getCurrentIndex(), -1);
        EXPECT_EQ (shownName(), emDash);

        Access::clickName (selector);
        EXPECT_EQ (Access::browser (selector), nullptr) << "no browser on an empty list";
    }

    // A new list keeps the selected id only when it holds it with the very same letters.
    TEST_F (PresetSelectorTest, ANewListKeepsTheSelectionOnlyWithTheSameLetters)
    {
        selector.selectPreset (2, false);
        selector.setPresetList ({ "Init", "Bass Glue", "Drums/Snare Room" });
        EXPECT_EQ (selector.getCurrentIndex(), 2);

        selector.setPresetList ({ "Init", "Bass Glue", "drums/snare room" });
        EXPECT_EQ (selector.getCurrentIndex(), 0);
        EXPECT_EQ (shownName(), "Init");

        selector.setCurrentPresetName ("Bass Glue");
        EXPECT_EQ (selector.getCurrentIndex(), 1);
        selector.setCurrentPresetName ("bass glue");
        EXPECT_EQ (selector.getCurrentIndex(), 1) << "no exact match changes nothing";
        EXPECT_TRUE (calls.isEmpty()) << "nothing was loaded";
    }

    // The bar of a 940-wide editor: arrows as wide as 0.95 of the height, the name between
    // them, the name field inset in it; the fonts follow the height.
    TEST_F (PresetSelectorTest, LaysOutArrowsNameAndFieldFromItsHeight)
    {
        EXPECT_EQ (Access::previous (selector).getBounds(), juce::Rectangle<int> (0, 0, 30, 32));
        EXPECT_EQ (Access::next (selector).getBounds(), juce::Rectangle<int> (384, 0, 30, 32));
        EXPECT_EQ (Access::name (selector).getBounds(), juce::Rectangle<int> (32, 0, 350, 32));
        EXPECT_EQ (Access::field (selector).getBounds(), juce::Rectangle<int> (37, 1, 340, 30));

        EXPECT_NEAR (Access::name (selector).font.getHeight(), 18.24f, 1e-4f);
        EXPECT_NEAR (selector.getMenuLookAndFeel()->fontHeight, 17.328f, 1e-4f);
        EXPECT_EQ (Access::name (selector).font.getTypefaceStyle(), "Regular");

        selector.setSize (20, 10);
        EXPECT_EQ (Access::name (selector).font.getHeight(), 11.0f) << "at least 11";
        EXPECT_EQ (Access::name (selector).getWidth(), 0);
    }

    //==============================================================================
    // Opening the browser: rows of 0.85 of the bar's height, a call-out centred under the
    // bar; the name is shadowed while it is open, and a dismissal performs nothing.
    TEST_F (PresetSelectorTest, TheBrowserOpensCentredUnderTheBar)
    {
        auto& browser = openBrowser();
        auto* box = Access::callOut (selector);
        ASSERT_NE (box, nullptr);

        EXPECT_TRUE (Access::menuOpen (selector));
        EXPECT_TRUE (Access::name (selector).openMark);
        EXPECT_TRUE (box->isCurrentlyModal());
        EXPECT_EQ (box->getLookAndFeel().getCallOutBoxBorderSize (*box), 2);

        EXPECT_EQ (browser.getRowHeight(), 27);
        EXPECT_EQ (browser.getSidebarWidth(), 200) << "the column width, 7.4 rows";
        EXPECT_EQ (browser.getColumns().size(), 1u);
        EXPECT_EQ (browser.getWidth(), 200 + 269);
        EXPECT_EQ (browser.getHeight(), 6 * 27) << "at least six rows";
        EXPECT_EQ (box->getWidth(), browser.getWidth() + 4);
        EXPECT_EQ (box->getX() + box->getWidth() / 2, selector.getBounds().getCentreX());
        EXPECT_GE (box->getY(), selector.getBottom() - 1) << "under the bar (the arrow room overlaps it by a pixel)";

        // Arrows and the name do nothing while it is open.
        Access::next (selector).triggerClick();
        Access::clickName (selector);
        EXPECT_TRUE (calls.isEmpty());

        const auto picture = GuiTest::renderComponent (screen, 1.0f, editorBackground)
                                 .getClippedImage (box->getBounds().getUnion (selector.getBounds()).expanded (8));
        GuiTest::writePng (picture, "preset-selector-browser-940");

        box->exitModalState (0);
        GuiTest::pumpMessages (5);
        EXPECT_EQ (Access::callOut (selector), nullptr);
        EXPECT_EQ (Access::browser (selector), nullptr);
        EXPECT_FALSE (Access::menuOpen (selector));
        EXPECT_FALSE (Access::name (selector).openMark);
        EXPECT_TRUE (calls.isEmpty());
    }

    // Opened on a preset in folders, the browser shows their columns, growing to the right,
    // and stays on the screen: wider than the room left of the bar's centre, it keeps 4
    // pixels from the screen's left edge.
    TEST_F (PresetSelectorTest, TheBrowserOpensOnTheCurrentPresetsFolders)
    {
        selector.selectPreset (1, false);
        auto& browser = openBrowser();
        auto* box = Access::callOut (selector);

        EXPECT_EQ (browser.getColumns().size(), 3u) << "top level, Drums, Drums/Kick";
        EXPECT_EQ (browser.getWidth(), 200 + 269 + 2 * 361);
        EXPECT_EQ (box->getX(), 4);

        // Closing a folder shrinks the browser and the call-out follows, centred again.
        browser.openFolder (0, "Drums");
        EXPECT_EQ (browser.getColumns().size(), 1u);
        EXPECT_EQ (box->getWidth(), 200 + 269 + 4);
        EXPECT_EQ (box->getX() + box->getWidth() / 2, selector.getBounds().getCentreX());
    }

    // The browser asks the hooks afresh every time it opens.
    TEST_F (PresetSelectorTest, TheBrowserTakesTheListFromTheHookEachTime)
    {
        selector.selectPreset (3, false);
        selector.getPresetNames = [] { return juce::StringArray { "Init", "Bass Glue", "Keys" }; };

        auto& browser = openBrowser();
        EXPECT_EQ (selector.getPresetList(), juce::StringArray ({ "Init", "Bass Glue", "Keys" }));
        EXPECT_EQ (selector.getCurrentIndex(), 1) << "the selected id is kept";
        EXPECT_EQ (Access::labels (*browser.getColumns()[0]), juce::StringArray ({ "Init", "Drums", "Vocals", "Bass Glue", "Keys" }));
    }

    // A browser in a window apart from the bar's (as on the desktop) shows its tips itself,
    // in the bar's look (the editor's); inside the bar's window the editor's tooltip window
    // serves it, and a second one would show every tip twice.
    TEST_F (PresetSelectorTest, TheBrowserShowsItsOwnTipsOnlyInAWindowApart)
    {
        juce::LookAndFeel_V4 editorLook;
        screen.setLookAndFeel (&editorLook);
        EXPECT_EQ (openBrowser().getTooltipWindow(), nullptr) << "in the bar's window";
        Access::callOut (selector)->exitModalState (0);
        GuiTest::pumpMessages (5);

        juce::Component desktop;
        desktop.setSize (1920, 1080);
        Access::setCallOutParent (selector, desktop);
        auto* tip = openBrowser().getTooltipWindow();
        ASSERT_NE (tip, nullptr) << "in a window apart";
        EXPECT_EQ (&tip->getLookAndFeel(), &editorLook);

        Access::callOut (selector)->exitModalState (0);
        GuiTest::pumpMessages (5);
        EXPECT_EQ (Access::browser (selector), nullptr);
        screen.setLookAndFeel (nullptr);
    }

    // Choosing a preset row closes the browser and loads it.
    TEST_F (PresetSelectorTest, AChosenPresetIsLoaded)
    {
        auto& browser = openBrowser();
        auto& top = *browser.getColumns()[0];
        Access::clickRowText (top, Access::labels (top).indexOf ("Bass Glue"));
        GuiTest::pumpMessages (20);

        EXPECT_EQ (Access::callOut (selector), nullptr);
        EXPECT_EQ (calls, juce::StringArray ("load 3 Bass Glue"));
        EXPECT_EQ (shownName(), "Bass Glue");
    }

    // "Save Preset..." opens the name field with the rightmost column's folder typed in and
    // "New Preset" selected, so typing replaces it. Init stands at the top level, whatever
    // a user folder "Init" holds.
    TEST_F (PresetSelectorTest, SaveStartsTheNameFieldInTheRightmostFolder)
    {
        struct Case { int current; const char* text; int selectionStart; };
        selector.getPresetFolders = [] { return juce::StringArray { "Drums", "Drums/Kick", "Init", "Vocals" }; };

        for (const auto& c : { Case { 1, "Drums/Kick/New Preset", 11 }, Case { 0, "New Preset", 0 } })
        {
            Access::pressEscape (selector);
            selector.selectPreset (c.current, false);
            takeBrowserAction ("Save Preset...");

            auto& field = Access::field (selector);
            EXPECT_TRUE (field.isVisible());
            EXPECT_FALSE (Access::name (selector).isVisible());
            EXPECT_EQ (field.getText(), c.text);
            EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (c.selectionStart, field.getText().length()));
        }

        GuiTest::writePng (GuiTest::renderComponent (selector, 2.0f, editorBackground), "preset-selector-name-field-x2");

        Access::pressEscape (selector);
        EXPECT_FALSE (Access::field (selector).isVisible());
        EXPECT_TRUE (Access::name (selector).isVisible());
        EXPECT_TRUE (calls.isEmpty());
    }

    // Return saves the typed name, trimmed and with backslashes as folder separators; an
    // existing name (in any letter case) asks to overwrite the stored id instead.
    TEST_F (PresetSelectorTest, ReturnSavesANewNameAndConfirmsAnExistingOne)
    {
        takeBrowserAction ("Save Preset...");
        auto& field = Access::field (selector);

        field.setText ("  Drums\\Snare  ");
        saveSucceeds = false;
        Access::pressReturn (selector);
        EXPECT_EQ (calls, juce::StringArray ("save Drums/Snare"));
        EXPECT_TRUE (field.isVisible()) << "a refused save keeps the typed name";

        saveSucceeds = true;
        Access::pressReturn (selector);
        EXPECT_FALSE (field.isVisible());

        calls.clear();
        takeBrowserAction ("Save Preset...");
        field.setText ("drums/snare ROOM");
        Access::pressReturn (selector);
        ASSERT_EQ (menus.size(), 1u);
        EXPECT_EQ (menus[0].headers(), juce::StringArray ("Overwrite Drums/Snare Room?"));
        EXPECT_EQ (menus[0].items(), juce::StringArray ({ "Overwrite", "Cancel" }));
        EXPECT_TRUE (calls.isEmpty());

        // While the confirmation is open, Return, the arrows and the name do nothing.
        Access::pressReturn (selector);
        Access::next (selector).triggerClick();
        GuiTest::pumpMessages (5);
        EXPECT_EQ (menus.size(), 1u);
        EXPECT_TRUE (calls.isEmpty());

        menus[0].close (menus[0].idOf ("Overwrite"));
        EXPECT_EQ (calls, juce::StringArray ("overwrite Drums/Snare Room"));
        EXPECT_FALSE (field.isVisible());
        EXPECT_FALSE (Access::menuOpen (selector));
    }

    // Every field that Return does nothing with: empty, blank, or no save hook.
    TEST_F (PresetSelectorTest, ReturnWithNothingToSaveKeepsTheField)
    {
        takeBrowserAction ("Save Preset...");
        auto& field = Access::field (selector);

        for (const char* text : { "", "   " })
        {
            field.setText (text);
            Access::pressReturn (selector);
        }

        selector.onSavePreset = nullptr;
        field.setText ("Keys");
        Access::pressReturn (selector);

        EXPECT_TRUE (calls.isEmpty());
        EXPECT_TRUE (menus.empty());
        EXPECT_TRUE (field.isVisible());
    }

    //==============================================================================
    struct ConfirmCase
    {
        const char* name;
        const char* current;
        bool initByHook;
        const char* action;
        const char* header;      ///< empty: no confirmation
        const char* confirmed;   ///< the hook call after the first item
    };

    std::ostream& operator<< (std::ostream& os, const ConfirmCase& c) { return os << c.name; }

    struct PresetSelectorConfirm : PresetSelectorTest, ::testing::WithParamInterface<ConfirmCase> {};

    // Overwrite and delete ask first, naming the preset; "Init" is never deleted (also when
    // the hook knows another spelling of it), but it may be overwritten.
    TEST_P (PresetSelectorConfirm, AsksBeforeOverwriteOrDelete)
    {
        const auto c = GetParam();
        ids.add (c.current);
        selector.setPresetList (ids);
        selector.setCurrentPresetName (c.current);
        selector.isInitPreset = [c] (const juce::String& id) { return id.equalsIgnoreCase ("Init") || (c.initByHook && id == c.current); };

        // The browser's own buttons refuse a delete of Init; the selector checks again.
        Access::clickName (selector);
        auto& browser = *Access::browser (selector);
        const auto isDelete = juce::String (c.action) == "Delete Current Preset...";
        EXPECT_EQ (Access::button (browser, isDelete ? 2 : 1).isEnabled(), juce::String (c.header).isNotEmpty());
        browser.choose (isDelete ? Choice::deletePreset : Choice::overwritePreset, c.current);
        GuiTest::pumpMessages (20);

        if (juce::String (c.header).isEmpty())
        {
            EXPECT_TRUE (menus.empty());
            EXPECT_FALSE (Access::menuOpen (selector));
            return;
        }

        ASSERT_EQ (menus.size(), 1u);
        const auto& menu = menus[0];
        EXPECT_EQ (menu.headers(), juce::StringArray (c.header));
        EXPECT_EQ (menu.options.getTargetComponent(), &Access::name (selector));
        EXPECT_EQ (menu.options.getStandardItemHeight(), 27);
        EXPECT_EQ (menu.options.getMinimumWidth(), 414) << "at least 180, or the bar's width";
        EXPECT_TRUE (Access::name (selector).openMark);

        menu.close (menu.idOf ("Cancel"));
        EXPECT_TRUE (calls.isEmpty());
        EXPECT_FALSE (Access::menuOpen (selector));

        Access::clickName (selector);
        Access::browser (selector)->choose (isDelete ? Choice::deletePreset : Choice::overwritePreset, c.current);
        GuiTest::pumpMessages (20);
        ASSERT_EQ (menus.size(), 2u);
        menus[1].close (1);
        EXPECT_EQ (calls, juce::StringArray (c.confirmed));
    }

    INSTANTIATE_TEST_SUITE_P (PresetSelector, PresetSelectorConfirm, ::testing::Values (
        ConfirmCase { "DeleteAskedForAUserPreset", "Keys/Soft", false, "Delete Current Preset...", "Delete Keys/Soft?", "delete Keys/Soft" },
        ConfirmCase { "OverwriteAskedForAUserPreset", "Keys/Soft", false, "Overwrite Current Preset...", "Overwrite Keys/Soft?", "overwrite Keys/Soft" },
        ConfirmCase { "NoDeleteOfInit", "Init", false, "Delete Current Preset...", "", "" },
        ConfirmCase { "NoDeleteOfInitSpelledOtherwise", " Init", true, "Delete Current Preset...", "", "" },
        ConfirmCase { "OverwriteOfInitAsked", "Init", false, "Overwrite Current Preset...", "Overwrite Init?", "overwrite Init" }),
        [] (const auto& p) { return std::string (p.param.name); });

    // The factory restore explains itself in two dimmer lines under its question.
    TEST_F (PresetSelectorTest, TheFactoryRestoreAsksWithItsExplanation)
    {
        takeBrowserAction ("Restore Factory Presets...");
        ASSERT_EQ (menus.size(), 1u);
        EXPECT_EQ (menus[0].headers(), juce::StringArray ({ "Restore Factory Presets and Init?",
                                                            "Modified factory presets will be replaced.",
                                                            "Other user presets will be kept." }));
        EXPECT_EQ (menus[0].items(), juce::StringArray ({ "Restore", "Cancel" }));
        EXPECT_EQ (menus[0].options.getMinimumWidth(), 414);

        menus[0].close (0);
        EXPECT_TRUE (calls.isEmpty()) << "dismissed";

        takeBrowserAction ("Restore Factory Presets...");
        menus[1].close (menus[1].idOf ("Restore"));
        EXPECT_EQ (calls, juce::StringArray ("restore"));

        takeBrowserAction ("Open Preset Folder...");
        EXPECT_EQ (calls, juce::StringArray ({ "restore", "open folder" }));
        EXPECT_EQ (menus.size(), 2u) << "opening the folder asks nothing";
    }

    // A narrow bar still gets menus wide enough for their text.
    TEST_F (PresetSelectorTest, NarrowBarsGetMenusOfAMinimumWidth)
    {
        selector.setSize (120, 18);
        selector.selectPreset (3, false);
        takeBrowserAction ("Overwrite Current Preset...");
        Access::clickName (selector);
        EXPECT_EQ (Access::browser (selector), nullptr) << "one menu at a time";

        ASSERT_EQ (menus.size(), 1u);
        EXPECT_EQ (menus[0].options.getMinimumWidth(), 180);
        EXPECT_EQ (menus[0].options.getStandardItemHeight(), 18);
        menus[0].close (0);

        takeBrowserAction ("Restore Factory Presets...");
        ASSERT_EQ (menus.size(), 2u);
        EXPECT_EQ (menus[1].options.getMinimumWidth(), 260);
    }

    // Callbacks that arrive after the selector has gone do nothing.
    TEST_F (PresetSelectorTest, LateCallbacksFindTheSelectorGone)
    {
        selector.selectPreset (3, false);
        takeBrowserAction ("Delete Current Preset...");
        ASSERT_EQ (menus.size(), 1u);

        auto other = std::make_unique<PresetSelector>();
        Access::captureMenus (*other, menus);
        other->setPresetList (ids);
        other->onDeletePreset = [this] (const juce::String& id) { calls.add ("late delete " + id); return true; };
        other->setCurrentPresetName ("Bass Glue");
        screen.addAndMakeVisible (*other);
        other->setBounds (0, 0, 414, 32);
        Access::setCallOutParent (*other, screen);

        Access::clickName (*other);
        Access::browser (*other)->choose (Choice::deletePreset, "Bass Glue");
        GuiTest::pumpMessages (20);
        ASSERT_EQ (menus.size(), 2u);

        other.reset();
        menus[1].close (1);
        EXPECT_TRUE (calls.isEmpty());

        // And a selector closed with its browser open leaves no modal call-out behind.
        other = std::make_unique<PresetSelector>();
        other->setPresetList (ids);
        screen.addAndMakeVisible (*other);
        other->setBounds (0, 0, 414, 32);
        Access::setCallOutParent (*other, screen);
        Access::clickName (*other);
        ASSERT_NE (Access::callOut (*other), nullptr);
        other.reset();
        GuiTest::pumpMessages (5);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    // Brightness and contrast reach the lists of an open browser at once.
    TEST_F (PresetSelectorTest, BrightnessAndContrastRecolourAnOpenBrowser)
    {
        auto& browser = openBrowser();
        auto& list = browser.getColumns()[0]->list;
        EXPECT_EQ (list.findColour (juce::ListBox::backgroundColourId), editorBackground);

        selector.setBrightnessContrast (2.0f, 0.1f);
        const auto& look = *selector.getMenuLookAndFeel();
        EXPECT_EQ (look.brightness, 1.3f);
        EXPECT_EQ (look.contrast, 0.6f);
        EXPECT_EQ (list.findColour (juce::ListBox::backgroundColourId), look.adjustColour (editorBackground));
        EXPECT_NE (look.adjustColour (editorBackground), editorBackground);
    }

    // The bar itself, for looking at: rim, face and grain in the background colour, the
    // arrows dim, the name in the text colour; at the widths of a 940- and an 1880-wide editor.
    TEST_F (PresetSelectorTest, PaintsRimFaceArrowsAndName)
    {
        selector.selectPreset (2, false);

        struct Case { int width, height; float scale; const char* file; };

        for (const auto& c : { Case { 414, 32, 1.0f, "preset-selector-940" }, Case { 414, 32, 2.0f, "preset-selector-940-x2" },
                               Case { 827, 64, 1.0f, "preset-selector-1880" } })
        {
            selector.setSize (c.width, c.height);
            const auto image = GuiTest::renderComponent (selector, c.scale, editorBackground);
            GuiTest::writePng (image, c.file);

            // The face is a little darker than the editor around it; the name is light, centred.
            const auto face = RenderProbe::pixelAt (image, c.scale, 0.2f * (float) c.width, 0.5f * (float) c.height);
            EXPECT_LT (face.getBrightness(), editorBackground.getBrightness()) << c.file;

            const auto ink = GuiTest::boundsWhere (image, [] (juce::Colour p) { return p.getRed() > 150 && p.getGreen() > 150; });
            EXPECT_NEAR ((float) ink.getCentreX() / c.scale, 0.5f * (float) c.width, 0.02f * (float) c.width) << c.file;
            EXPECT_GT ((float) ink.getHeight() / c.scale, 0.2f * (float) c.height) << c.file;
        }
    }
}
