/*
 * Exercises the shared preferences object against a settings file in a temporary home: defaults,
 * one-time migrations, clamping, saving, listeners and sharing. Tests seed the file with
 * writeSettings, obtain the object, and look at the file itself through storedValue, because
 * memory and disk may differ on purpose. The object lives as long as somebody holds a pointer to
 * it, so the inner blocks and resets decide when the next getSharedInstance reads the file again.
 */
#include "presets/VelmorPreferences.h"
#include "support/TestHome.h"
#include "support/TestUserFolders.h"

#include <gtest/gtest.h>

namespace
{
    /** Writes a settings file as an earlier run would have left it. */
    void writeSettings (const juce::File& file, std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        // A PropertiesFile loads what is already on disk when it is constructed, so calling this
        // on an existing file adds or replaces the given keys and keeps the others.
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // A negative delay turns off the timed save, which leaves the explicit save below in
        // charge of when the file is written.
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile properties (file, options);

        for (const auto& [key, value] : values)
            properties.setValue (key, value);

        // A failing ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE (properties.save());
    }

    const char* const migrationFlags[] {
        "graphics.neutralContrastMigration", "graphics.contrast98Migration", "graphics.contrast95Migration",
        "graphics.contrast94Migration", "graphics.contrast93Migration", "graphics.contrast97DefaultMigration",
        "graphics.contrast96DefaultMigration", "graphics.brightness110DefaultMigration"
    };

    std::unique_ptr<juce::XmlElement> readSettings (const juce::File& file)
    {
        return juce::parseXML (file);
    }

    // Scans the XML for the entry whose name attribute equals the key and returns its val
    // attribute. A file that is absent or cannot be parsed and an unknown key both give an empty
    // string, so a comparison with a real value fails in either case.
    juce::String storedValue (const juce::File& file, const juce::String& key)
    {
        if (auto xml = readSettings (file))
            for (auto* value : xml->getChildIterator())
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");

        return {};
    }

    class VelmorPreferencesTest : public ::testing::Test
    {
    protected:
        ScopedTestHome home;
    };

    TEST_F (VelmorPreferencesTest, FirstRunCreatesTheFileWithDefaultsAndAllMigrationFlags)
    {
        // The file has to be absent first, otherwise the check that it exists would not show that
        // the preferences created it.
        ASSERT_FALSE (home.getSettingsFile().exists());
        auto preferences = VelmorPreferences::getSharedInstance();

        EXPECT_EQ (VelmorPreferences::getDefaultSettingsFile(), home.getSettingsFile());
        EXPECT_TRUE (home.getSettingsFile().existsAsFile());
        EXPECT_FLOAT_EQ (preferences->graphics.brightness, 1.1f);
        EXPECT_FLOAT_EQ (preferences->graphics.contrast, 0.96f);
        EXPECT_TRUE (preferences->graphics.automaticFps);
        EXPECT_EQ (preferences->graphics.manualFps, 144);
        EXPECT_EQ (preferences->graphics.editorWidth, 940);
        EXPECT_EQ (preferences->graphics.editorHeight, 416);
        EXPECT_EQ (preferences->defaultQuality, 1);
        EXPECT_TRUE (preferences->autoGainAtStartup);

        // A true flag is stored as the text "1". A new file gets the flags at once, so a later run
        // does not migrate values that already are the defaults.
        for (auto* flag : migrationFlags)
            EXPECT_EQ (storedValue (home.getSettingsFile(), flag), juce::String ("1")) << flag;
    }

    // The stored pair goes into the file, with or without the migration flags; the second pair is
    // what the preferences must report after loading.
    struct MigrationCase
    {
        const char* name;
        float storedBrightness, storedContrast;
        bool flagsSet;
        float brightness, contrast;
    };

    // Combining the fixture with the parameter interface gives each case its own temporary home,
    // so no flags leak from one case to the next.
    class PreferenceMigrationTest : public VelmorPreferencesTest, public ::testing::WithParamInterface<MigrationCase> {};

    // GoogleTest finds this through the argument's namespace and uses it to describe the
    // parameter, so it has to stay beside MigrationCase.
    void PrintTo (const MigrationCase& c, std::ostream* os)
    {
        *os << c.name << " {stored brightness " << c.storedBrightness << " contrast " << c.storedContrast
            << (c.flagsSet ? ", flags set" : ", no flags") << " -> brightness " << c.brightness << " contrast " << c.contrast << "}";
    }

    TEST_P (PreferenceMigrationTest, RunsOnceInOrder)
    {
        const auto& c = GetParam();

        if (c.flagsSet)
        {
            writeSettings (home.getSettingsFile(), { { "graphics.brightness", c.storedBrightness }, { "graphics.contrast", c.storedContrast } });
            auto xmlFile = home.getSettingsFile();
            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            // Opening the file just written loads brightness and contrast, so saving the flags
            // keeps both values.
            juce::PropertiesFile properties (xmlFile, options);

            for (auto* flag : migrationFlags)
                properties.setValue (flag, true);

            ASSERT_TRUE (properties.save());
        }
        else
        {
            writeSettings (home.getSettingsFile(), { { "graphics.brightness", c.storedBrightness }, { "graphics.contrast", c.storedContrast } });
        }

        {
            // The pointer is dropped at the end of this block, which makes the later
            // getSharedInstance build a new object from the file.
            auto preferences = VelmorPreferences::getSharedInstance();
            EXPECT_NEAR (preferences->graphics.brightness, c.brightness, 1.0e-6f);
            EXPECT_NEAR (preferences->graphics.contrast, c.contrast, 1.0e-6f);
        }

        // A migrated value is written to disk, unlike a clamped one. The first case must leave
        // 0.96 in the file, not the 1.0 it started with.
        EXPECT_NEAR (storedValue (home.getSettingsFile(), "graphics.contrast").getFloatValue(), c.contrast, 1.0e-6f);

        // A second run changes nothing.
        auto again = VelmorPreferences::getSharedInstance();
        EXPECT_NEAR (again->graphics.contrast, c.contrast, 1.0e-6f);
    }

    // The first and third cases store the same 1.1 and 1.0. Without flags the contrast ends at
    // 0.96, with flags it stays 1.0, so the flags alone make the difference. The names become part
    // of the test names and may hold only letters, digits and underscores.
    INSTANTIATE_TEST_SUITE_P (Cases, PreferenceMigrationTest, ::testing::Values (
        MigrationCase { "ContrastOneWalksTheWholeChain", 1.1f, 1.0f, false, 1.1f, 0.96f },
        MigrationCase { "OldNeutralLookEndsAtTheDefaults", 1.09f, 1.03f, false, 1.1f, 0.96f },
        MigrationCase { "FlagsAlreadySetKeepTheValue", 1.1f, 1.0f, true, 1.1f, 1.0f },
        MigrationCase { "UnrelatedValuesStay", 0.9f, 1.2f, false, 0.9f, 1.2f }),
        [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

    TEST_F (VelmorPreferencesTest, StoredValuesAreClampedOnLoadAndNotWrittenBack)
    {
        // Each value lies outside its range and lands on the nearer limit, for example 10 fps on
        // 30 and quality 7 on 3. The text "abc" counts as 0 when read as a number, so contrast
        // ends at its lower limit 0.6 and not at the default 0.96.
        writeSettings (home.getSettingsFile(), { { "graphics.brightness", 1.5 }, { "graphics.manualFps", 10 },
                                                 { "graphics.editorHeight", 0 }, { "processing.defaultQuality", 7 },
                                                 { "graphics.knobValuesMode", -1 }, { "graphics.contrast", "abc" },
                                                 { "graphics.editorWidth", 99999 } });

        auto preferences = VelmorPreferences::getSharedInstance();
        EXPECT_FLOAT_EQ (preferences->graphics.brightness, 1.3f);
        EXPECT_EQ (preferences->graphics.manualFps, 30);
        EXPECT_EQ (preferences->graphics.editorHeight, 1);
        EXPECT_EQ (preferences->defaultQuality, 3);
        EXPECT_EQ (preferences->graphics.knobValuesMode, 0);
        EXPECT_FLOAT_EQ (preferences->graphics.contrast, 0.6f);
        EXPECT_EQ (preferences->graphics.editorWidth, 6400);
        // The file still holds the unclamped 10, so loading alone does not rewrite a user's value.
        EXPECT_EQ (storedValue (home.getSettingsFile(), "graphics.manualFps"), juce::String ("10"));
    }

    TEST_F (VelmorPreferencesTest, SetAsDefaultDerivesTheHeightFromTheWidth)
    {
        {
            auto preferences = VelmorPreferences::getSharedInstance();
            VelmorGraphicsSettings settings;
            // A height that must not survive: the expected heights depend on the width 1000 and
            // the last argument.
            settings.editorHeight = 5;
            preferences->setGraphicsDefaults (settings, 1000, true);
            EXPECT_EQ (preferences->graphics.editorHeight, 743);
            // The second call replaces the first, so 432 and not 743 is what the file must hold
            // later.
            preferences->setGraphicsDefaults (settings, 1000, false);
            EXPECT_EQ (preferences->graphics.editorHeight, 432);
            preferences->setDefaultQuality (9);
            preferences->setAutoGainAtStartup (false);
        }

        // Read after the object has gone, so the check holds whether a value is saved at once or
        // on destruction.
        EXPECT_EQ (storedValue (home.getSettingsFile(), "graphics.editorHeight"), juce::String ("432"));

        auto reloaded = VelmorPreferences::getSharedInstance();
        EXPECT_EQ (reloaded->graphics.editorWidth, 1000);
        EXPECT_EQ (reloaded->graphics.editorHeight, 432);
        EXPECT_EQ (reloaded->defaultQuality, 3);
        EXPECT_FALSE (reloaded->autoGainAtStartup);
    }

    TEST_F (VelmorPreferencesTest, ApplyToAllInstancesWritesNothing)
    {
        auto preferences = VelmorPreferences::getSharedInstance();
        const auto before = home.getSettingsFile().loadFileAsString();

        struct Recorder : VelmorPreferences::Listener
        {
            VelmorGraphicsSettings last;
            // Starts outside the valid range, so the expected 0 proves that the callback ran and
            // that -4 was clamped.
            int quality = -1;
            void graphicsSettingsChanged (const VelmorGraphicsSettings& s) override { last = s; }
            void defaultQualityChanged (int q) override { quality = q; }
        } recorder;

        // Adding the same listener twice must register it once; otherwise it would be called twice
        // and a single remove would not be enough.
        preferences->listeners.add (&recorder);
        preferences->listeners.add (&recorder);
        EXPECT_EQ (preferences->listeners.size(), 1);

        VelmorGraphicsSettings settings;
        settings.brightness = 3.0f;
        settings.manualFps = 1000;
        preferences->notifyGraphicsChanged (settings);
        preferences->notifyDefaultQualityChanged (-4);

        EXPECT_FLOAT_EQ (recorder.last.brightness, 1.3f);
        EXPECT_EQ (recorder.last.manualFps, 360);
        EXPECT_EQ (recorder.quality, 0);
        // Comparing the whole text also catches a change to a key this test does not name.
        EXPECT_EQ (home.getSettingsFile().loadFileAsString(), before);
        // The recorder is destroyed before the preferences pointer, so it has to leave the list
        // first.
        preferences->listeners.remove (&recorder);
    }

    TEST_F (VelmorPreferencesTest, InstancesShareOneObjectUntilTheLastLetsGo)
    {
        auto a = VelmorPreferences::getSharedInstance();
        auto b = VelmorPreferences::getSharedInstance();
        EXPECT_EQ (a.get(), b.get());

        a->setDefaultQuality (2);
        EXPECT_EQ (b->defaultQuality, 2);

        // Another process changes the file meanwhile: a live object does not reread it.
        writeSettings (home.getSettingsFile(), { { "processing.defaultQuality", 0 } });
        // Both a and b still hold the object, so a third request returns the same one with quality
        // 2 while the file says 0.
        EXPECT_EQ (VelmorPreferences::getSharedInstance()->defaultQuality, 2);

        // Both owners must let go; with one left, the next call would return the old object and
        // its 2.
        a.reset();
        b.reset();
        EXPECT_EQ (VelmorPreferences::getSharedInstance()->defaultQuality, 0);
    }

    // Does not use the fixture, since that would supply a home folder that exists.
    TEST (VelmorPreferencesWithoutHome, NothingIsWrittenWhenTheFolderCannotBeFound)
    {
        const auto previous = testfolders::getUserHome();
        // Two missing levels, so the checks at the end notice a folder created at either of them.
        const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmor-no-such-home/deeper");
        testfolders::setUserHome (missing.getFullPathName());

        EXPECT_EQ (VelmorPreferences::getDefaultSettingsFile(), juce::File());
        {
            // The block destroys the object before the folders are checked, which covers a save on
            // destruction too.
            auto preferences = VelmorPreferences::getSharedInstance();
            preferences->setDefaultQuality (3);
            EXPECT_EQ (preferences->defaultQuality, 3);
        }
        EXPECT_FALSE (missing.exists());
        EXPECT_FALSE (missing.getParentDirectory().exists());

        // Puts the earlier home back, as tests that run later in this process would otherwise get
        // the missing one.
        testfolders::setUserHome (previous);
    }
}
