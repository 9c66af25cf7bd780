#include "GuiTestSupport.h"
#include "TestHome.h"
#include "TestUserFolders.h"
#include "gui/editor/LocalTimeOfDay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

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
    // Every editor a test creates sees the same local time of day, whatever the hour and
    // the time zone of the run; tests of the time-of-day drift set their own.
    setDefaultLocalTimeOfDaySource ([] { return GuiTest::pinnedTimeOfDay; });

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new VelmorTestEnvironment());
    return RUN_ALL_TESTS();
}
