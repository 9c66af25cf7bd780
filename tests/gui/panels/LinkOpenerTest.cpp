#include "gui/panels/LinkOpener.h"

#include "support/FakeXdgOpen.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
    // The browser is started as "xdg-open <address>": one argument, no shell, so the
    // characters a shell would act on reach the browser as they are.
    TEST (XdgLinkOpener, StartsXdgOpenWithTheAddressAsItsOneArgument)
    {
        const ScopedTestHome home;
        FakeXdgOpen fake (home.getFolder(), true);
        const juce::String address ("https://www.example.com/a;b$(touch${IFS}pwned)&c|d`touch${IFS}pwned2`?q=1#f");

        // Backquotes are refused; the rest is a valid address with shell characters in it.
        EXPECT_FALSE (XdgLinkOpener().openLink (address));
        const auto plain = address.upToFirstOccurrenceOf ("`", false, false);
        ASSERT_TRUE (XdgLinkOpener().openLink (plain));

        EXPECT_EQ (fake.waitForArguments(), juce::StringArray ("1", plain));
        EXPECT_FALSE (home.getFolder().getChildFile ("pwned").exists());
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    }

    // Anything but a plain https address is refused before a process is started.
    TEST (XdgLinkOpener, RefusesEverythingButPlainHttpsAddresses)
    {
        const ScopedTestHome home;
        FakeXdgOpen fake (home.getFolder(), true);

        for (const auto* address : { "", "https://", "http://www.example.com/", "file:///etc/passwd", "javascript:alert(1)",
                                     "--help", "-https://www.example.com/", " https://www.example.com/", "https://www.example.com/ x",
                                     "https://www.example.com/\"x", "https://www.example.com/'x", "https://www.example.com/\\x",
                                     "https://www.example.com/<x>", "https://www.example.com/\nx", "https://www.example.com/\tx" })
        {
            EXPECT_FALSE (XdgLinkOpener::isPlainHttpsAddress (address)) << address;
            EXPECT_FALSE (XdgLinkOpener().openLink (address)) << address;
        }

        EXPECT_FALSE (XdgLinkOpener().openLink (juce::String (juce::CharPointer_UTF8 ("https://www.exampl\xc3\xa9.com/"))))
            << "no characters outside ASCII";
        EXPECT_FALSE (fake.hasRun (200));
    }
}
