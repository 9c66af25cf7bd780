/*
 * Starts the host on damaged states, settings and presets, and checks that the runs succeed and
 * that sound data stays as it was. Each run gets a HOME below the test's folder, which lets the
 * tests plant files where the plug-in reads them and collect what it leaves. The state and preset
 * tests take their reference from an undisturbed first run, so that run has to come before the
 * damage; the settings test compares with the bytes it planted.
 */
#include "HostTestSupport.h"

#include "support/BinaryTreeBytes.h"

#include <map>

/*  Inputs built to crash or hang the readers of saved states, the settings file and the
    factory presets, each through the bundle as a host loads it.
*/
namespace
{
    class HostHostileInputTest : public HostTest
    {
    protected:
        // Different numbers give runs separate homes, such as home0 and home2, so the files one
        // run leaves don't influence another.
        juce::File home (int n = 0) const { return file ("home" + juce::String (n)); }
        // Relative to the HOME that at() sets, so this path has to agree with the place where the
        // plug-in keeps its settings.
        juce::File settingsFile (int n = 0) const { return home (n).getChildFile (".config/Vantoril/Velmor.settings"); }
        juce::File presetsFolder() const { return home().getChildFile (".config/Vantoril/Velmor/Presets"); }

        // Reusing a number reuses the home with everything earlier runs left in it. The checks on
        // a second start depend on that.
        HostInvocation at (int n, const std::vector<std::string>& arguments) const
        {
            home (n).createDirectory();
            return { arguments, folder, { "HOME=" + home (n).getFullPathName().toStdString() } };
        }

        // Goes by the string's length, so zero bytes inside it are kept.
        static juce::MemoryBlock bytesOf (const std::string& s) { return { s.data(), s.size() }; }

        // Keys are paths relative to the root, in sorted order, so two snapshots can be compared
        // entry by entry. Hidden files are skipped, which keeps the dot-named preset markers out.
        static std::map<juce::String, juce::MemoryBlock> readTree (const juce::File& root)
        {
            std::map<juce::String, juce::MemoryBlock> files;

            for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
                entry.getFile().loadFileAsData (files[entry.getFile().getRelativePathFrom (root)]);

            return files;
        }
    };

    /** The 8 bytes of editor size that precede the tree in the plug-in's state. */
    const std::string stateHeader ("\xac\x03\x00\x00\xa0\x01\x00\x00", 8);

    // A bool var with bytes after its marker, which the framework's reader does not read:
    // they become the root's child count and a child that asks for 2^31 - 1 properties.
    const std::string boolPayloadState = stateHeader
        + BinaryTreeBytes().text ("Parameters").count (1).text ("p")
              .count (10).byte (2).count (1).text ("x").count (0x7fffffff).bytes + '\0';

    // The same trick inside an array: the bool's bytes become a second property, an array
    // of 2^31 - 1 elements.
    const std::string arrayRequestState = stateHeader
        + BinaryTreeBytes().text ("Parameters").count (2).text ("p")
              .count (16).byte (7).count (1)
              .count (11).byte (2).text ("q").count (6).byte (7).count (0x7fffffff)
              .text ("z").count (0).count (0).bytes;

    // A parameter id with a broken UTF-8 sequence (once one byte written past a heap buffer).
    std::string brokenUtf8State()
    {
        juce::MemoryBlock bytes;
        bytes.loadFromHexString ("ac030000a0010000506172616d657465727300000101504152414d0001016964000119056d62345f"
                                 "636f6d70e06573736f724861726d6f6e6963730000");
        // The explicit length matters: built from the pointer alone, the string would end at the
        // first zero byte.
        return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
    }

    TEST_F (HostHostileInputTest, StatesThatFoolTheTreeReaderChangeNothing)
    {
        // Uses the same home and options as the later runs except for --state-in, so a difference
        // in their results comes from the state that was loaded.
        const auto fresh = runHost (at (0, { "--list-parameters", "--state-out", path ("fresh.bin") }));
        ASSERT_TRUE (fresh.succeeded()) << fresh.describe();
        juce::MemoryBlock freshState;
        ASSERT_TRUE (file ("fresh.bin").loadFileAsData (freshState));

        const std::pair<const char*, std::string> states[] {
            { "bool with a payload", boolPayloadState },
            { "array of 2^31 elements", arrayRequestState },
            { "broken UTF-8 in a parameter id", brokenUtf8State() },
        };

        std::vector<HostInvocation> runs;

        // The index ties the files together: states[1] is written to bad1.bin and its run saves
        // after1.bin.
        for (size_t i = 0; i < std::size (states); ++i)
        {
            const auto n = juce::String ((int) i);
            ASSERT_TRUE (file ("bad" + n + ".bin").replaceWithData (states[i].second.data(), states[i].second.size()));
            runs.push_back (at (0, { "--state-in", path ("bad" + n + ".bin"), "--list-parameters", "--state-out", path ("after" + n + ".bin") }));
        }

        const auto results = runHosts (runs);

        for (size_t i = 0; i < std::size (states); ++i)
        {
            SCOPED_TRACE (states[i].first);
            // Refusing a state must not fail the run; the host carries on and still lists and
            // saves.
            ASSERT_TRUE (results[i].succeeded()) << results[i].describe();
            EXPECT_EQ (results[i].out, fresh.out) << "a refused state changes no parameter";

            juce::MemoryBlock after;
            ASSERT_TRUE (file ("after" + juce::String ((int) i) + ".bin").loadFileAsData (after));
            // Compares more than the printed list can show, since the saved state also holds the
            // editor size ahead of the tree.
            EXPECT_TRUE (after == freshState) << "a refused state changes nothing that is saved";
        }
    }

    //==============================================================================
    TEST_F (HostHostileInputTest, AnUnreadableSettingsFileIsSetAsideAtEveryStart)
    {
        // In the first file each "<a>" opens an element and the "/>" after it is plain text, so
        // nothing closes and the nesting grows 40000 deep. The second holds the same pattern
        // escaped in an attribute: the outer XML is well formed, and the nesting appears only when
        // the value is parsed in turn. In the third, a byte that begins a three-byte UTF-8
        // sequence is followed by the closing quote.
        const std::pair<const char*, std::string> files[] {
            { "nesting hidden by text", "<PROPERTIES>" + juce::String::repeatedString ("<a>/>", 40000).toStdString() },
            { "favourites that crash the saving",
              "<PROPERTIES><VALUE name=\"presets.favourites\" val=\"&lt;Favourites&gt;"
                  + juce::String::repeatedString ("&lt;a&gt;/&gt;", 40000).toStdString() + "\"/></PROPERTIES>" },
            { "broken UTF-8", "<PROPERTIES><VALUE name=\"graphics.brightness\" val=\"1.2\xe0\"/></PROPERTIES>" },
        };

        std::vector<HostInvocation> runs;

        for (int i = 0; i < (int) std::size (files); ++i)
        {
            // No host has run in this home yet, so the settings folder has to be made first.
            ASSERT_TRUE (settingsFile (i).getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (settingsFile (i).replaceWithData (files[i].second.data(), files[i].second.size()));
            runs.push_back (at (i, { "--info" }));
        }

        const auto results = runHosts (runs);

        for (int i = 0; i < (int) std::size (files); ++i)
        {
            SCOPED_TRACE (files[i].first);
            ASSERT_TRUE (results[(size_t) i].succeeded()) << results[(size_t) i].describe();

            juce::MemoryBlock kept;
            ASSERT_TRUE (settingsFile (i).getSiblingFile ("Velmor.settings.unreadable").loadFileAsData (kept));
            EXPECT_TRUE (kept == bytesOf (files[i].second)) << "the old file is kept as it was";
            EXPECT_TRUE (settingsFile (i).existsAsFile()) << "a new file with the defaults";
        }

        // Home 0 now holds the replacement file. Setting that aside too would need another name,
        // as the first is taken, hence the check for "_2".
        const auto again = runHost (at (0, { "--info" }));
        EXPECT_TRUE (again.succeeded()) << again.describe();
        EXPECT_FALSE (settingsFile (0).getSiblingFile ("Velmor.settings.unreadable_2").exists()) << "the new file is readable";
    }

    //==============================================================================
    TEST_F (HostHostileInputTest, AHostileFactoryPresetWithoutItsMarkerNeverStopsAStart)
    {
        const auto first = runHost (at (0, { "--info" }));
        ASSERT_TRUE (first.succeeded()) << first.describe();

        auto installed = readTree (presetsFolder());
        // Guards the use of begin() below.
        ASSERT_FALSE (installed.empty());
        const auto victim = presetsFolder().getChildFile (installed.begin()->first);
        const auto hostile = "<VelmorPreset version=\"1\">" + juce::String::repeatedString ("<a>/>", 40000);
        ASSERT_TRUE (victim.replaceWithText (hostile));

        // The presets stay in place but the markers go, so the next start finds the damaged file
        // with no marker beside it. The search doesn't exclude hidden files, which is why it sees
        // these names.
        for (const auto& marker : presetsFolder().findChildFiles (juce::File::findFiles, false, ".bundled-presets-v*"))
            ASSERT_TRUE (marker.deleteFile());

        // The first start meets the planted file, the second whatever the first one left.
        for (int start = 0; start < 2; ++start)
        {
            const auto result = runHost (at (0, { "--info" }));
            ASSERT_TRUE (result.succeeded()) << "start " << start << ": " << result.describe();
        }

        auto after = readTree (presetsFolder());
        // Drops the damaged preset, still the first entry in the map; the test makes no demand on
        // what becomes of it.
        installed.erase (installed.begin());

        // A preset that has vanished is caught as well: the lookup then yields an empty block,
        // which differs from the installed bytes.
        for (const auto& [name, bytes] : installed)
            EXPECT_TRUE (after[name] == bytes) << name << " changed";
    }
}
