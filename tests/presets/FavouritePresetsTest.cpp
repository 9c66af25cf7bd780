/*
 * Checks how favourite preset ids are kept as a short XML text under one settings key, and how
 * toggling an id rewrites that text. Each test has its own temporary folder and settings file.
 * storeRaw() plants text that a toggle might not produce, storedText() gives the exact text held,
 * and readFromDisk() shows what has reached the file.
 */
#include "presets/FavouritePresets.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
    class FavouritePresetsTest : public ::testing::Test
    {
    protected:
        void TearDown() override { folder.deleteRecursively(); }

        // Declaration order matters here: file is built from folder, and preferences from file.
        juce::File folder = makeTemporaryFolder ("velmor-favourites-");
        juce::File file = folder.getChildFile ("Velmor.settings");
        VelmorPreferences preferences { file };

        void storeRaw (const juce::String& text)
        {
            preferences.settingsFile.setValue ("presets.favourites", text);
        }

        juce::String storedText() { return preferences.settingsFile.getValue ("presets.favourites"); }

        /** What a later instance reads back from the file on disk. */
        juce::StringArray readFromDisk()
        {
            // A second object shares no memory with the first, so it finds a change just when the
            // toggle has already saved it.
            VelmorPreferences later (file);
            return later.getFavouritePresets();
        }
    };

    TEST_F (FavouritePresetsTest, NoKeyMeansNoFavourites)
    {
        EXPECT_TRUE (preferences.getFavouritePresets().isEmpty());
    }

    TEST_F (FavouritePresetsTest, ToggleAppendsAndRemovesAndSavesAtOnce)
    {
        toggleFavouritePreset (preferences, "Vocals/Smooth Vocal");
        toggleFavouritePreset (preferences, "Drums/Kick");
        EXPECT_EQ (storedText(), juce::String ("<Favourites><Preset id=\"Vocals/Smooth Vocal\"/><Preset id=\"Drums/Kick\"/></Favourites>"));

        const auto list = toggleFavouritePreset (preferences, "Vocals/Smooth Vocal");
        EXPECT_EQ (list, juce::StringArray ("Drums/Kick"));
        EXPECT_EQ (storedText(), juce::String ("<Favourites><Preset id=\"Drums/Kick\"/></Favourites>"));
        EXPECT_EQ (readFromDisk(), juce::StringArray ("Drums/Kick"));

        // Removing the last favourite leaves an empty root element, not a missing key.
        toggleFavouritePreset (preferences, "Drums/Kick");
        EXPECT_EQ (storedText(), juce::String ("<Favourites/>"));
    }

    TEST_F (FavouritePresetsTest, IdsAreComparedWithCase)
    {
        toggleFavouritePreset (preferences, "a");
        // Differs from the first id in case alone, so it must be added as a second favourite, not
        // remove the first.
        toggleFavouritePreset (preferences, "A");
        EXPECT_EQ (preferences.getFavouritePresets(), juce::StringArray ("a", "A"));
    }

    TEST_F (FavouritePresetsTest, HandEditedValues)
    {
        struct Case { juce::String stored; juce::StringArray expected; };
        // Repeated ids collapse to one. The root name is free and the Preset tag matches in either
        // case, but other tags and missing or empty ids are skipped. Text that cannot be accepted
        // gives an empty list, including 100000 nested tags that are never closed.
        const Case cases[] {
            { "<Favourites><Preset id=\"X\"/><Preset id=\"X\"/></Favourites>", juce::StringArray ("X") },
            { "<Other><preset id=\"A\"/><PRESET id=\"B\"/><Item id=\"C\"/><Preset/><Preset id=\"\"/></Other>", juce::StringArray ("A", "B") },
            { "not xml", {} },
            { "<Favourites><Preset id=\"A\"><?pi?>text</Preset></Favourites>", {} },
            { "<Favourites>" + juce::String::repeatedString ("<Preset id=\"deep\">", 100000), {} },
            { "", {} },
        };

        for (const auto& c : cases)
        {
            storeRaw (c.stored);
            // The message is cut to 80 characters because the nested case is huge.
            EXPECT_EQ (preferences.getFavouritePresets(), c.expected) << c.stored.substring (0, 80);
        }
    }

    TEST_F (FavouritePresetsTest, OneClickRemovesEveryCopyAndReplacesAnUnreadableValue)
    {
        storeRaw ("<Favourites><Preset id=\"X\"/><Preset id=\"Y\"/><Preset id=\"X\"/></Favourites>");
        // Both copies of X must go in one toggle; dropping just the first would leave the preset a
        // favourite.
        EXPECT_EQ (toggleFavouritePreset (preferences, "X"), juce::StringArray ("Y"));
        EXPECT_EQ (storedText(), juce::String ("<Favourites><Preset id=\"Y\"/></Favourites>"));

        storeRaw ("}{ not xml");
        // An unreadable value counts as an empty list, so the toggle adds Z and overwrites the old
        // text.
        EXPECT_EQ (toggleFavouritePreset (preferences, "Z"), juce::StringArray ("Z"));
        EXPECT_EQ (storedText(), juce::String ("<Favourites><Preset id=\"Z\"/></Favourites>"));
    }

    TEST_F (FavouritePresetsTest, AnEmptyIdWritesNothing)
    {
        storeRaw ("kept as it is");
        // With an empty id the toggle must return before writing, so even text it cannot read
        // survives unchanged.
        EXPECT_TRUE (toggleFavouritePreset (preferences, {}).isEmpty());
        EXPECT_EQ (storedText(), juce::String ("kept as it is"));
    }

    TEST_F (FavouritePresetsTest, IdsNeedNotExistAndAreEscaped)
    {
        // Names no known preset and holds characters that XML reserves, so it survives the trip
        // through the file just when writing escapes them and reading restores them.
        const juce::String odd ("Odd & \"quoted\" <id>");
        toggleFavouritePreset (preferences, odd);
        EXPECT_EQ (readFromDisk(), juce::StringArray (odd));
    }
}
