#include "GuiTestSupport.h"
#include "TestHome.h"
#include "TestUserFolders.h"
#include "gui/editor/LocalTimeOfDay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <clocale>
#include <cstdlib>

namespace
{
    /** The whole test run lives in a private home folder with a JUCE message manager. */
    class VelmorTestEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            home = makeTemporaryFolder ("velmor-tests-");
            testfolders::setUserHome (home.getFullPathName());
            juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }

        void TearDown() override
        {
            juceInitialiser.reset();
           #if defined (_WIN32)
            testfolders::clearUserHome();
           #endif
            home.deleteRecursively();
        }

    private:
        juce::File home;
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    };
}

int main (int argc, char** argv)
{
    // The locale of the environment, as a desktop host takes it when it starts (GTK hosts
    // call setlocale at start-up): the plug-in must behave the same in every locale, so a
    // run under LC_ALL=de_DE.UTF-8 tests it in a German host.
    std::setlocale (LC_ALL, "");

    // Every editor a test creates sees the same local time of day, whatever the hour and
    // the time zone of the run; tests of the time-of-day drift set their own.
    setDefaultLocalTimeOfDaySource ([] { return GuiTest::pinnedTimeOfDay; });

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new VelmorTestEnvironment());
    return RUN_ALL_TESTS();
}
