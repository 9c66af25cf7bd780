#include "EditorTestAccess.h"

#include "gui/editor/EditorSizeRules.h"
#include "gui/panels/PresetSelectorTestAccess.h"
#include "presets/PresetLibrary.h"
#include "presets/VelmorPreferences.h"
#include "processor/NewProjectAudioProcessor.h"

#include "support/HeadlessWindow.h"
#include "support/HostGestureRecorder.h"
#include "support/PresetTestSupport.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
    using Access = EditorTestAccess;
    using Bar = PresetSelectorTestAccess;
    using Editor = NewProjectAudioProcessorEditor;

    /** An editor of a processor created in a fresh home, so the factory presets are
        installed as on a new machine. The bar's call-out opens inside the editor and its
        confirmation menus are captured. */
    class EditorPresets : public ::testing::Test
    {
    public:
        void SetUp() override
        {
            open();
        }

        void TearDown() override
        {
            close();
            processor.reset();
        }

        void open()
        {
            editor.reset (dynamic_cast<Editor*> (processor->createEditorIfNeeded()));
            selector = &dynamic_cast<PresetSelector&> (Access::child (*editor, "presetSelector"));
            notice = &dynamic_cast<VelmorPresetNotice&> (Access::child (*editor, "presetNotice"));
            Bar::setCallOutParent (*selector, *editor);
            Bar::captureMenus (*selector, menus);
        }

        void close()
        {
            if (editor != nullptr)
                if (auto* box = Bar::callOut (*selector))
                    box->exitModalState (0);

            GuiTest::pumpMessages (5);
            editor.reset();
        }

        juce::File presets() const { return presettest::presetsFolderOf (home.getFolder()); }
        juce::File presetFile (const juce::String& id) const { return presets().getChildFile (id + ".velmorpreset"); }

        PresetSelector::PresetBrowser& openBrowser()
        {
            Bar::clickName (*selector);
            auto* browser = Bar::browser (*selector);
            jassert (browser != nullptr);
            return *browser;
        }

        /** Types a name into the bar's name field (opened from the browser) and presses Return. */
        void saveAs (const juce::String& typed)
        {
            if (! Bar::field (*selector).isVisible())
                Bar::clickButton (openBrowser(), "Save Preset...");

            Bar::field (*selector).setText (typed);
            Bar::pressReturn (*selector);
        }

        /** Opens the browser on the current preset and asks for one of its actions, then
            confirms with the menu's first item. */
        void confirmedAction (const juce::String& label)
        {
            const auto before = menus.size();
            Bar::clickButton (openBrowser(), label);
            ASSERT_EQ (menus.size(), before + 1) << label;
            menus.back().close (1);
        }

        juce::String shownName() { return Bar::name (*selector).presetText; }
        juce::String currentPresetProperty() { return processor->parameters.state.getProperty ("ui_currentPresetName"); }

        float ratio() { return processor->parameters.getParameterRange ("ratio").convertFrom0to1 (processor->parameters.getParameter ("ratio")->getValue()); }

        void setRatio (float value)
        {
            auto* p = processor->parameters.getParameter ("ratio");
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        void expectNotice (const juce::String& title, const juce::String& text)
        {
            EXPECT_TRUE (notice->isVisible());
            EXPECT_EQ (notice->title, title);
            EXPECT_EQ (notice->messageText.getText(), text);
            EXPECT_TRUE (notice->isError);
            EXPECT_EQ (notice->getBounds(), editor->getLocalBounds());
        }

        ScopedTestHome home;
        std::unique_ptr<NewProjectAudioProcessor> processor = std::make_unique<NewProjectAudioProcessor>();
        std::unique_ptr<Editor> editor;
        PresetSelector* selector = nullptr;
        VelmorPresetNotice* notice = nullptr;
        std::vector<CapturedMenu> menus;
    };

    //==============================================================================
    // The bar opens on "Init" with the factory presets listed; the browser shows them by
    // folder, and a folder's column holds its presets.
    TEST_F (EditorPresets, TheBrowserListsTheFactoryPresetsByFolder)
    {
        EXPECT_EQ (selector->getBounds(), editor->getLayout().presetSelector);
        EXPECT_EQ (shownName(), "Init");
        EXPECT_GT (selector->getPresetList().size(), 50);
        EXPECT_EQ (selector->getPresetList()[0], "Init");

        auto& browser = openBrowser();
        const auto top = Bar::labels (*browser.getColumns()[0]);
        EXPECT_EQ (top, juce::StringArray ({ "Init", "Bass", "Creative", "Drums", "Guitars", "Mastering", "Mix Bus", "Vocals" }));

        browser.openFolder (0, "Drums");
        ASSERT_EQ (browser.getColumns().size(), 2u);
        const auto drums = Bar::labels (*browser.getColumns()[1]);
        EXPECT_TRUE (drums.contains ("Hot Snare"));
        EXPECT_EQ (drums.size(), 12);

        auto picture = GuiTest::renderComponent (*editor, 1.0f);
        GuiTest::writePng (picture, "editor-940-preset-browser");

        // The same in an 1880-wide editor.
        close();
        processor->editorWidth = 1880;
        open();
        ASSERT_EQ (editor->getWidth(), 1880);
        openBrowser().openFolder (0, "Vocals");
        EXPECT_EQ (Bar::browser (*selector)->getRowHeight(), 40);
        GuiTest::writePng (GuiTest::renderComponent (*editor, 1.0f), "editor-1880-preset-browser");
    }

    // "Drums\Snare" typed into the bar is saved as Snare in the Drums folder, becomes the
    // current preset and is listed; nothing else in the library changes.
    TEST_F (EditorPresets, SavingAFolderNameCreatesThePresetInThatFolder)
    {
        const auto before = presettest::listTree (presets());
        setRatio (6.0f);

        saveAs ("  Drums\\Snare ");

        EXPECT_TRUE (presetFile ("Drums/Snare").existsAsFile());
        auto after = presettest::listTree (presets());
        after.removeString ("Drums/Snare.velmorpreset");
        EXPECT_EQ (after, before);

        EXPECT_FALSE (Bar::field (*selector).isVisible());
        EXPECT_FALSE (notice->isVisible());
        EXPECT_EQ (shownName(), "Snare");
        EXPECT_EQ (currentPresetProperty(), "Drums/Snare");
        EXPECT_TRUE (selector->getPresetList().contains ("Drums/Snare"));

        // It loads back what was saved.
        setRatio (2.0f);
        selector->selectPreset (selector->getPresetList().indexOf ("Drums/Snare"), true);
        EXPECT_NEAR (ratio(), 6.0f, 1e-3f);
    }

    // Loading asks nothing: a row of the browser loads at once, and the host hears no
    // gesture left open.
    TEST_F (EditorPresets, LoadingAsksNoConfirmation)
    {
        GuiTest::HostGestureRecorder host (*processor);
        auto& browser = openBrowser();
        browser.openFolder (0, "Drums");
        auto& drums = *browser.getColumns()[1];
        Bar::clickRowText (drums, Bar::labels (drums).indexOf ("Hot Snare"));
        GuiTest::pumpMessages (20);

        EXPECT_TRUE (menus.empty());
        EXPECT_EQ (shownName(), "Hot Snare");
        EXPECT_EQ (currentPresetProperty(), "Drums/Hot Snare");
        EXPECT_FALSE (host.isGestureOpen());

        // And the arrows step through the list, loading each.
        Bar::next (*selector).triggerClick();
        GuiTest::pumpMessages (5);
        EXPECT_EQ (currentPresetProperty(), selector->getPresetList()[selector->getCurrentIndex()]);
        EXPECT_NE (currentPresetProperty(), "Drums/Hot Snare");
    }

    // A preset load in the middle of a drag of an EQ point ends the drag's gestures,
    // deselects the point and closes its detail panel.
    TEST_F (EditorPresets, LoadingEndsAnEqPointEditAndClosesItsPanel)
    {
        close();
        processor->sidechainPanelOpen = true;
        open();
        auto& analyzer = EditorTestAccess::analyzer (*editor);
        GuiTest::HostGestureRecorder host (*processor);

        const juce::Point<float> point (analyzer.frequencyToX (1000.0f), analyzer.gainToY (0.0f));
        analyzer.mouseDown (GuiTest::mouseEvent (analyzer, point, juce::ModifierKeys::leftButtonModifier, point));
        ASSERT_EQ (EditorTestAccess::eqDetailBand (*editor), 2);
        ASSERT_TRUE (host.isGestureOpen());

        ASSERT_TRUE (selector->onLoadPreset (0, "Drums/Hot Snare"));
        GuiTest::pumpMessages (5);

        EXPECT_EQ (analyzer.getSelectedBand(), -1);
        EXPECT_EQ (analyzer.getPressedBand(), -1);
        EXPECT_EQ (EditorTestAccess::eqDetailBand (*editor), -1);
        EXPECT_FALSE (host.isGestureOpen());
    }

    // A loaded layout reaches the views at once: the multiband view shows the preset's bands
    // with the first one selected, the tab opens for a multiband preset, and the analyzer
    // lets go of the point it had selected.
    TEST_F (EditorPresets, LoadingPutsTheViewsOnTheLoadedLayout)
    {
        auto setBandCount = [this] (int count)
        {
            auto* p = processor->parameters.getParameter ("mbCount");
            p->setValueNotifyingHost (p->convertTo0to1 ((float) count));
        };

        setBandCount (3);
        saveAs ("Three Bands");
        ASSERT_TRUE (presetFile ("Three Bands").existsAsFile());

        setBandCount (1);
        auto& view = Access::multibandView (*editor);
        view.update();
        ASSERT_EQ (view.getBandCount(), 1);
        view.setSelectedBands (0u, -1);
        Access::analyzer (*editor).selectBand (3, {});

        selector->selectPreset (selector->getPresetList().indexOf ("Three Bands"), true);

        EXPECT_EQ (view.getBandCount(), 3);
        EXPECT_EQ (view.getSelectionMask(), 1u);
        EXPECT_EQ (view.getSelectedBand(), 0);
        EXPECT_EQ (Access::multibandTab (*editor), 1);
        EXPECT_EQ (Access::analyzer (*editor).getSelectedBand(), -1);
    }

    // Overwrite and delete ask first; "Cancel" leaves the file as it was.
    TEST_F (EditorPresets, OverwriteAndDeleteAskFirst)
    {
        setRatio (3.0f);
        saveAs ("Keys/Soft");
        const auto file = presetFile ("Keys/Soft");
        const auto saved = file.loadFileAsString();

        setRatio (9.0f);
        Bar::clickButton (openBrowser(), "Overwrite Current Preset...");
        ASSERT_EQ (menus.size(), 1u);
        EXPECT_EQ (menus[0].headers(), juce::StringArray ("Overwrite Keys/Soft?"));
        menus[0].close (menus[0].idOf ("Cancel"));
        EXPECT_EQ (file.loadFileAsString(), saved);

        confirmedAction ("Overwrite Current Preset...");
        EXPECT_NE (file.loadFileAsString(), saved);
        EXPECT_FALSE (notice->isVisible());

        // Typing an existing name (any case) asks to overwrite it too.
        setRatio (4.0f);
        saveAs ("keys/SOFT");
        ASSERT_EQ (menus.size(), 3u);
        EXPECT_EQ (menus[2].headers(), juce::StringArray ("Overwrite Keys/Soft?"));
        menus[2].close (1);
        EXPECT_FALSE (Bar::field (*selector).isVisible());

        Bar::clickButton (openBrowser(), "Delete Current Preset...");
        ASSERT_EQ (menus.size(), 4u);
        EXPECT_EQ (menus[3].headers(), juce::StringArray ("Delete Keys/Soft?"));
        menus[3].close (0);
        EXPECT_TRUE (file.existsAsFile());

        confirmedAction ("Delete Current Preset...");
        EXPECT_FALSE (file.existsAsFile());
        EXPECT_EQ (shownName(), "Init");
        EXPECT_EQ (currentPresetProperty(), "Init");
        EXPECT_FALSE (selector->getPresetList().contains ("Keys/Soft"));
        EXPECT_NEAR (ratio(), 4.0f, 1e-3f) << "deleting does not change the sound";
    }

    //==============================================================================
    struct ErrorCase
    {
        const char* name;
        std::function<void (EditorPresets&)> prepare, act;
        const char* title;
        const char* text;
        bool keepsTheNameField;     ///< a typed name stays in the field for another try
        int closingKey;             ///< the key that closes the notice
    };

    std::ostream& operator<< (std::ostream& os, const ErrorCase& c) { return os << c.name; }

    /** The editor in a window, so that keys go where the keyboard focus is. */
    struct EditorPresetsInAWindow : EditorPresets
    {
        void SetUp() override
        {
            EditorPresets::SetUp();
            window = std::make_unique<GuiTest::HeadlessWindow> (*editor);
        }

        void TearDown() override
        {
            window.reset();
            EditorPresets::TearDown();
        }

        std::unique_ptr<GuiTest::HeadlessWindow> window;
    };

    struct EditorPresetError : EditorPresetsInAWindow, ::testing::WithParamInterface<ErrorCase> {};

    /** Every file below the presets folder with its bytes. */
    juce::StringPairArray libraryContents (const juce::File& folder)
    {
        juce::StringPairArray contents;

        for (const auto& path : presettest::listTree (folder))
            contents.set (path, presettest::readBytes (folder.getChildFile (path)));

        return contents;
    }

    // Every failure reaches the notice with its title and the reason, and nothing is lost:
    // the library's files, the current preset and the sound stay as they were, and a
    // typed name stays in the field for another try. The notice's "OK" has the keyboard
    // focus (also after the window got it back), so the key that closes it reaches nothing
    // else, and the name field, when it is open, takes the typing again afterwards.
    TEST_P (EditorPresetError, ReachesTheNoticeAndLosesNothing)
    {
        const auto c = GetParam();
        c.prepare (*this);
        setRatio (5.0f);
        const auto library = libraryContents (presets());
        const auto current = currentPresetProperty();
        const auto menusBefore = menus.size();

        // The window may lose the focus to a menu's window while the action runs, and it
        // gets it back afterwards.
        window->loseFocus();
        c.act (*this);
        window->regainFocus();

        expectNotice (c.title, c.text);
        EXPECT_NEAR (ratio(), 5.0f, 1e-3f);
        EXPECT_EQ (currentPresetProperty(), current);
        EXPECT_EQ (libraryContents (presets()), library);
        EXPECT_FALSE (presets().getParentDirectory().getChildFile ("Outside.velmorpreset").exists());
        EXPECT_EQ (Bar::field (*selector).isVisible(), c.keepsTheNameField);
        EXPECT_EQ (GuiTest::HeadlessWindow::focused(), &notice->okButton) << "OK has the focus";

        const auto typed = Bar::field (*selector).getText();
        EXPECT_TRUE (window->pressKey (juce::KeyPress (c.closingKey)));
        EXPECT_FALSE (notice->isVisible());
        EXPECT_EQ (menus.size(), menusBefore) << "the key asked nothing more";
        EXPECT_EQ (libraryContents (presets()), library);
        EXPECT_EQ (Bar::field (*selector).getText(), typed);

        if (c.keepsTheNameField)
        {
            EXPECT_EQ (GuiTest::HeadlessWindow::focused(), &Bar::field (*selector));
            window->pressKey (juce::KeyPress (juce::KeyPress::endKey));
            window->pressKey (juce::KeyPress ('x', {}, 'x'));
            EXPECT_EQ (Bar::field (*selector).getText(), typed + "x") << "typing goes on in the field";
        }
    }

    // The name field answers its Return through a posted message. A Return that reaches it
    // as the Overwrite menu closes (the window system hands the click and the key over at
    // once) is answered after the refusal's notice has shown: it asks nothing over the
    // notice and saves nothing behind it, and "OK" keeps the focus.
    TEST_F (EditorPresetsInAWindow, AReturnOfTheFieldAnsweredBehindTheNoticeDoesNothing)
    {
        saveAs ("Gone/Soon");
        saveAs ("gone/soon");
        ASSERT_EQ (menus.size(), 1u) << "Overwrite Gone/Soon?";
        presetFile ("Gone/Soon").deleteFile();
        const auto library = libraryContents (presets());

        auto& field = Bar::field (*selector);
        ASSERT_EQ (GuiTest::HeadlessWindow::focused(), &field);
        EXPECT_TRUE (field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        menus.back().close (1);
        expectNotice ("Cannot save preset", "The preset no longer exists.");
        GuiTest::pumpMessages (5);

        EXPECT_EQ (menus.size(), 1u) << "nothing asked over the notice";
        EXPECT_EQ (libraryContents (presets()), library) << "nothing saved behind it";
        EXPECT_TRUE (notice->isVisible());
        EXPECT_EQ (GuiTest::HeadlessWindow::focused(), &notice->okButton);
        EXPECT_EQ (field.getText(), "gone/soon");
    }

    void nothing (EditorPresets&) {}
    void confirm (EditorPresets& fixture) { fixture.menus.back().close (1); }

    /** A saved preset whose file goes while the browser's confirmation for it is open. */
    std::function<void (EditorPresets&)> goneWhileAsking (const char* action)
    {
        return [action] (EditorPresets& fixture)
        {
            fixture.saveAs ("Gone/Soon");
            Bar::clickButton (fixture.openBrowser(), action);
            fixture.presetFile ("Gone/Soon").deleteFile();
        };
    }

    const int escapeKey = juce::KeyPress::escapeKey;
    const int returnKey = juce::KeyPress::returnKey;

    INSTANTIATE_TEST_SUITE_P (EditorPresets, EditorPresetError, ::testing::Values (
        ErrorCase { "SaveAnUnsafeName", nothing, [] (EditorPresets& fixture) { fixture.saveAs ("../Outside"); },
                    "Cannot save preset", "Use a valid preset name or Folder/Preset name.", true, returnKey },
        ErrorCase { "SaveAnUnsafeNameClosedWithEscape", nothing, [] (EditorPresets& fixture) { fixture.saveAs ("../escape"); },
                    "Cannot save preset", "Use a valid preset name or Folder/Preset name.", true, escapeKey },
        ErrorCase { "SaveInAFileThatStandsForAFolder",
                    [] (EditorPresets& fixture) { presettest::writeBytes (fixture.presets().getChildFile ("Blocked"), "not a folder"); },
                    [] (EditorPresets& fixture) { fixture.saveAs ("Blocked/Snare"); },
                    "Cannot save preset", "Invalid or unsafe preset folder.", true, returnKey },
        ErrorCase { "OverwriteFromTheNameFieldAPresetDeletedMeanwhile",
                    [] (EditorPresets& fixture)
                    {
                        fixture.saveAs ("Gone/Soon");
                        fixture.saveAs ("gone/soon");
                        fixture.presetFile ("Gone/Soon").deleteFile();
                    },
                    confirm, "Cannot save preset", "The preset no longer exists.", true, returnKey },
        ErrorCase { "DeleteAPresetDeletedMeanwhile", goneWhileAsking ("Delete Current Preset..."), confirm,
                    "Cannot delete preset", "Preset file not found.", false, escapeKey },
        ErrorCase { "OverwriteAPresetDeletedMeanwhile", goneWhileAsking ("Overwrite Current Preset..."), confirm,
                    "Cannot save preset", "The preset no longer exists.", false, returnKey },
        ErrorCase { "LoadAPresetDeletedMeanwhile",
                    [] (EditorPresets& fixture) { fixture.saveAs ("Gone/Soon"); fixture.openBrowser(); fixture.presetFile ("Gone/Soon").deleteFile(); },
                    [] (EditorPresets& fixture)
                    {
                        Bar::clickRowText (*Bar::browser (*fixture.selector)->getColumns()[1], 0);
                        GuiTest::pumpMessages (20);
                    },
                    "Cannot load preset", "Preset file not found.", false, returnKey }),
        [] (const auto& p) { return std::string (p.param.name); });

    //==============================================================================
    // The star marks a favourite in the preferences file, for every editor and later runs.
    TEST_F (EditorPresets, TheFavouriteStarWritesThePreference)
    {
        auto& browser = openBrowser();
        browser.openFolder (0, "Drums");
        auto& drums = *browser.getColumns()[1];
        Bar::clickStar (drums, Bar::labels (drums).indexOf ("Hot Snare"));

        EXPECT_EQ (VelmorPreferences::getSharedInstance()->getFavouritePresets(), juce::StringArray ("Drums/Hot Snare"));
        VelmorPreferences reread (home.getSettingsFile());
        EXPECT_EQ (reread.getFavouritePresets(), juce::StringArray ("Drums/Hot Snare"));
        EXPECT_TRUE (menus.empty());
        EXPECT_NE (Bar::callOut (*selector), nullptr) << "the browser stays open";
    }

    // Restoring the factory presets asks first, keeps user presets, and says so.
    TEST_F (EditorPresets, RestoringTheFactoryPresetsAsksAndReports)
    {
        saveAs ("Keys/Soft");
        presetFile ("Drums/Hot Snare").deleteFile();

        confirmedAction ("Restore Factory Presets...");
        EXPECT_TRUE (presetFile ("Drums/Hot Snare").existsAsFile());
        EXPECT_TRUE (presetFile ("Keys/Soft").existsAsFile());
        EXPECT_EQ (shownName(), "Soft") << "the selection is kept";

        EXPECT_TRUE (notice->isVisible());
        EXPECT_FALSE (notice->isError);
        EXPECT_EQ (notice->title, "Factory presets restored");
        EXPECT_EQ (notice->messageText.getText(),
                   "Factory presets and Init have been restored. User presets and the current sound are unchanged.");
    }

    // The notice over the editor, in its palette and faces, at 940 and 1880: the pictures
    // are kept for looking at. It takes every key until it closes.
    TEST_F (EditorPresets, TheNoticeShowsItsTitleAndTextOverTheEditor)
    {
        for (const int width : { 940, 1880 })
        {
            close();
            processor->editorWidth = width;
            processor->sidechainPanelOpen = width == 1880;
            open();

            editor->showNotice ("Cannot save preset", "Invalid or unsafe preset folder.", true);
            expectNotice ("Cannot save preset", "Invalid or unsafe preset folder.");
            EXPECT_EQ (notice->titleFont.getTypefaceStyle(), "Medium");
            EXPECT_EQ (notice->okButton.panelColour, juce::Colour (0xff37383b));
            EXPECT_NEAR (notice->getScale(), (float) width / 940.0f, 1e-4f);

            const auto picture = GuiTest::renderComponent (*editor, 1.0f);
            GuiTest::writePng (picture, "editor-" + juce::String (width) + "-preset-notice");

            // A resize lays the notice out again for the new size.
            editor->setSize (width / 2, EditorSizeRules::heightForWidth (width / 2, processor->sidechainPanelOpen));
            EXPECT_EQ (notice->getBounds(), editor->getLocalBounds());
            EXPECT_LT (notice->getBoxBounds().getWidth(), 510 * width / 940);

            EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('x')));
            EXPECT_TRUE (notice->isVisible());
            EXPECT_TRUE (notice->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
            EXPECT_FALSE (notice->isVisible());
        }
    }

    // Closing the editor with the browser open or a confirmation pending leaves nothing
    // behind that could call back into it.
    TEST_F (EditorPresets, ClosingWithTheBarOpenLeavesNothingBehind)
    {
        openBrowser();
        close();
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

        open();
        Bar::clickButton (openBrowser(), "Restore Factory Presets...");
        ASSERT_EQ (menus.size(), 1u);
        close();
        menus[0].close (1);
        GuiTest::pumpMessages (5);
        SUCCEED();
    }
}
