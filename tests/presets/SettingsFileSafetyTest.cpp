#include "presets/VelmorPreferences.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
    /** Settings files that the XML parser would crash on (deep nesting) or loop on forever
        (an instruction followed by text) are set aside, not read. */
    TEST (SettingsFileSafety, AnUnreadableFileIsSetAsideAndTheDefaultsApply)
    {
        const juce::String texts[] {
            "<PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 100000),
            "<PROPERTIES><VALUE name=\"graphics.brightness\" val=\"1.2\"/><?pi?>text</PROPERTIES>",
        };

        for (const auto& text : texts)
        {
            const auto folder = makeTemporaryFolder ("velmor-settings-");
            const auto file = folder.getChildFile ("Velmor.settings");
            ASSERT_TRUE (file.replaceWithText (text));

            {
                VelmorPreferences preferences (file);
                EXPECT_FLOAT_EQ (preferences.graphics.brightness, 1.1f);
            }

            EXPECT_EQ (folder.getChildFile ("Velmor.settings.unreadable").loadFileAsString(), text);
            EXPECT_TRUE (file.existsAsFile()) << "the first save writes a new file";
            folder.deleteRecursively();
        }
    }

    TEST (SettingsFileSafety, AReadableFileStaysWhereItIs)
    {
        const auto folder = makeTemporaryFolder ("velmor-settings-");
        const auto file = folder.getChildFile ("Velmor.settings");
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                           "  <VALUE name=\"graphics.brightness\" val=\"1.2\"/>\n</PROPERTIES>\n"));
        {
            VelmorPreferences preferences (file);
            EXPECT_FLOAT_EQ (preferences.graphics.brightness, 1.2f);
        }

        EXPECT_FALSE (folder.getChildFile ("Velmor.settings.unreadable").exists());
        folder.deleteRecursively();
    }
}
