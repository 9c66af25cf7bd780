/*
 * Pins down how the link table is built and which addresses it lets through. Two base addresses go
 * through normaliseBase, make joins them with fixed paths into captioned links, and isAllowed then
 * compares a candidate address with that finished table. A refused base does not stop the build:
 * its links stay in place with empty addresses, so callers have to cope with empty entries. The
 * last test runs the same checks on the table of the real build, where only the scheme and the
 * paths are known.
 */
#include "gui/panels/AboutLinks.h"

#include <gtest/gtest.h>

namespace
{
    // The seven links are the maker's site with the product's and the maker's paths, and
    // the support site's home, in button order.
    TEST (AboutLinks, BuildsTheSevenAddressesFromTheTwoBases)
    {
        const auto links = AboutLinks::make ("https://www.example.com", "https://help.example.org/");
        const std::pair<const char*, const char*> expected[] {
            { "Check Updates", "https://www.example.com/plugins/velmor" },
            { "User Guide", "https://www.example.com/plugins/velmor/details" },
            { "Changelog", "https://www.example.com/plugins/velmor/changes" },
            { "Website", "https://www.example.com/" },
            { "Contact", "https://help.example.org/" },
            { "About / Support me", "https://www.example.com/about" },
            { "Legal / Software Terms", "https://www.example.com/software-terms" },
        };

        // The loop is bounded by the table but also indexes expected, so a link added to the table
        // needs an entry here at the same position.
        for (size_t i = 0; i < links.size(); ++i)
        {
            EXPECT_EQ (links[i].caption, expected[i].first);
            EXPECT_EQ (links[i].address, expected[i].second);
            EXPECT_TRUE (links[i].tooltip.isNotEmpty());
        }
    }

    // A base is usable only as a plain https origin; anything else leaves its links empty.
    TEST (AboutLinks, AcceptsOnlyPlainHttpsOrigins)
    {
        // Pairs of input and normalised base, where an empty result means refused. An accepted
        // base is lower-cased, loses a single trailing slash and keeps its port. Ports 0 and 65536
        // sit just outside the valid range of 1 to 65535.
        const std::pair<const char*, const char*> cases[] {
            { "https://www.example.com", "https://www.example.com" },
            { "https://www.example.com/", "https://www.example.com" },
            { "HTTPS://WWW.Example.COM", "https://www.example.com" },
            { "https://example.com:8443", "https://example.com:8443" },
            { "http://www.example.com", "" },
            { "ftp://www.example.com", "" },
            { "javascript:alert(1)", "" },
            { "https://", "" },
            { "https:///", "" },
            { "https://www.example.com/path", "" },
            { "https://www.example.com//", "" },
            { "https://www.example.com?x=1", "" },
            { "https://www.example.com#top", "" },
            { "https://user@www.example.com", "" },
            { "https://www.example.com@evil.com", "" },
            { "https://www.exa mple.com", "" },
            { "https://www.example.com\n", "" },
            { "https://-example.com", "" },
            { "https://example..com", "" },
            { "https://example.com.", "" },
            { "https://example.com:", "" },
            { "https://example.com:0", "" },
            { "https://example.com:65536", "" },
            { "https://example.com:80a", "" },
            { "https://ex%61mple.com", "" },
            { " https://example.com", "" },
            { "", "" },
        };

        // The base is printed in quotes so that a leading space or a trailing newline can be seen
        // in a failure message.
        for (const auto& [base, normalised] : cases)
            EXPECT_EQ (AboutLinks::normaliseBase (base), normalised) << "base \"" << base << "\"";

        // Only the first base is bad (http), so the six links built from it are empty while
        // Contact, built from the second base, keeps its address.
        const auto links = AboutLinks::make ("http://www.example.com", "https://help.example.org");

        for (const auto& link : links)
            EXPECT_EQ (link.address.isEmpty(), link.caption != "Contact") << link.caption;

        // This table does contain empty addresses, so a plain search for an equal entry would
        // accept an empty string. It has to be refused explicitly.
        EXPECT_FALSE (AboutLinks::isAllowed ({}, links)) << "an empty address is never one of them";
    }

    // Only the exact addresses pass: near misses of every kind are refused.
    TEST (AboutLinks, AllowsExactlyTheTableAddresses)
    {
        const auto links = AboutLinks::make ("https://www.example.com", "https://help.example.org");

        for (const auto& link : links)
            EXPECT_TRUE (AboutLinks::isAllowed (link.address, links)) << link.address;

        for (const auto* address : { "http://www.example.com/", "https://www.example.com", "https://www.example.com/other",
                                     "https://www.example.com/about/", "https://www.example.com/about?x", "https://www.example.com/about#x",
                                     "HTTPS://www.example.com/about", "https://WWW.example.com/about", "https://www.example.com.evil.com/",
                                     "https://evil.com/plugins/velmor", "https://help.example.org/about", "https://www.example.com/ ",
                                     " https://www.example.com/", "file:///etc/passwd", "--help", "https://www.example.com/about\n" })
            EXPECT_FALSE (AboutLinks::isAllowed (address, links)) << address;
    }

    // This build's links are all https addresses on the two configured sites.
    TEST (AboutLinks, ThisBuildHasSevenHttpsLinks)
    {
        const auto& links = AboutLinks::forThisBuild();
        // Paths in button order. Website and Contact both end in "/", so this list cannot tell
        // them apart, which is why their addresses are compared with each other at the end.
        const char* const paths[] { "/plugins/velmor", "/plugins/velmor/details", "/plugins/velmor/changes", "/", "/", "/about",
                                    "/software-terms" };

        for (size_t i = 0; i < links.size(); ++i)
        {
            // This also fails for an empty address, so it catches a configured base that
            // normaliseBase refused.
            EXPECT_TRUE (links[i].address.startsWith ("https://")) << links[i].caption;
            EXPECT_TRUE (links[i].address.endsWith (paths[i])) << links[i].address;
        }

        EXPECT_NE (links[4].address, links[3].address) << "Contact goes to the support site";
    }
}
