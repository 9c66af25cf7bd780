/*
 * Checks the scan that preset XML must pass before the framework's parser may read it.
 * isSafeForXmlParser() judges the raw text, and parsePresetXml() has to return null for what is
 * refused. One table holds texts that must be turned away, the other holds odd but well-formed
 * texts that must pass, and both functions are tried on each entry. The last test confirms that
 * markup inside values, comments and text is read as plain content.
 */
#include "presets/PresetXml.h"

#include <gtest/gtest.h>

namespace
{
    juce::String repeated (const juce::String& piece, int times)
    {
        return juce::String::repeatedString (piece, times);
    }

    // nested (2) is <a><a></a></a>, so the argument equals the number of elements open at the
    // deepest point.
    juce::String nested (int depth)
    {
        return repeated ("<a>", depth) + repeated ("</a>", depth);
    }

    struct ShapeCase
    {
        const char* label;
        juce::String text;
    };

    // Prints the label alone, because some texts run to several hundred thousand characters.
    void PrintTo (const ShapeCase& c, std::ostream* os) { *os << c.label; }

    //==============================================================================
    // Texts the parser would recurse through without bound, loop on, or expand entities
    // of: each one is refused before the parser sees it.
    class HostileXmlTest : public ::testing::TestWithParam<ShapeCase> {};

    TEST_P (HostileXmlTest, IsRefused)
    {
        EXPECT_FALSE (isSafeForXmlParser (GetParam().text));
        // parsePresetXml() has to refuse the text by itself, without relying on its caller to ask
        // isSafeForXmlParser() first.
        EXPECT_EQ (parsePresetXml (GetParam().text), nullptr);
    }

    const int deep = 40000;

    // The ClosesIn cases open an element and then show a closing mark where it closes nothing,
    // such as the /> in <a>/>. A scan that counted those marks would see the depth fall back each
    // time, while the real nesting grows with every repeat. In EmptyElementAboveTheLimit, <b/>
    // counts as one more level although it closes at once. The nine digits of &#x000000041; are
    // refused for their number; the value itself, 0x41, is a plain A.
    INSTANTIATE_TEST_SUITE_P (Texts, HostileXmlTest, ::testing::Values (
        ShapeCase { "PlainDeepNesting", "<r>" + repeated ("<a>", deep) },
        ShapeCase { "OneLevelAboveTheLimit", nested (maximumPresetXmlDepth + 1) },
        ShapeCase { "EmptyElementAboveTheLimit", repeated ("<a>", maximumPresetXmlDepth) + "<b/>" + repeated ("</a>", maximumPresetXmlDepth) },
        ShapeCase { "ClosesInText", "<PROPERTIES>" + repeated ("<a>/>", deep) },
        ShapeCase { "ClosesInAttributeValues", "<r>" + repeated ("<a v=\"/>\" w='</'>", deep) },
        ShapeCase { "ClosesInComments", "<r>" + repeated ("<a><!-- </a> -->", deep) },
        ShapeCase { "ClosesInCdata", "<r>" + repeated ("<a><![CDATA[</a>]]>", deep) },
        ShapeCase { "ClosesInInstructions", "<r>" + repeated ("<a><?x </a>?>", deep) },
        ShapeCase { "EntityNamedLikeMarkup", "<r>&" + repeated ("<a>", deep) + ";</r>" },
        ShapeCase { "DocumentTypeWithEntities", "<!DOCTYPE r [<!ENTITY e \"<a>&e;</a>\">]><r>&e;</r>" },
        ShapeCase { "InstructionBeforeText", "<r><?pi?>text</r>" },
        ShapeCase { "UnknownEntity", "<r>&nbsp;</r>" },
        ShapeCase { "EntityInValueWithoutEnd", "<r v=\"&amp\"/>" },
        ShapeCase { "CharacterZero", "<r>&#0;</r>" },
        ShapeCase { "CharacterAboveUnicode", "<r v=\"&#x110000;\"/>" },
        ShapeCase { "CharacterSurrogate", "<r>&#xD800;</r>" },
        ShapeCase { "TooManyHexDigits", "<r>&#x000000041;</r>" },
        ShapeCase { "DecimalWithLetters", "<r>&#6x5;</r>" },
        ShapeCase { "UnterminatedComment", "<r><!-- </r>" },
        ShapeCase { "UnterminatedCdata", "<r><![CDATA[ </r>" },
        ShapeCase { "UnclosedRoot", "<r><a/>" },
        ShapeCase { "UnclosedCloseTag", "<r></r" },
        ShapeCase { "GapAfterTheBracket", "<r>< a/></r>" },
        ShapeCase { "UnquotedValue", "<r v=1/>" },
        ShapeCase { "ValueWithoutEquals", "<r v \"1\"/>" },
        ShapeCase { "UnterminatedValue", "<r v=\"1/>" },
        ShapeCase { "CommentInsideATag", "<r <!-- x --> v=\"1\"/>" },
        ShapeCase { "NonAsciiName", juce::String (juce::CharPointer_UTF8 ("<r\xc3\xa9/>")) },
        ShapeCase { "InstructionAfterTheRoot", "<r/><?xml version=\"1.0\"?>" },
        ShapeCase { "TextAfterTheRoot", "<r/> &bogus; <a>" },
        ShapeCase { "NoElement", "just text" },
        ShapeCase { "Empty", "" }),
        [] (const ::testing::TestParamInfo<ShapeCase>& p) { return std::string (p.param.label); });

    //==============================================================================
    // What we write, and XML that only looks odd, still parses; the comment, CDATA and
    // value texts hold markup that counts for nothing.
    class PlainXmlTest : public ::testing::TestWithParam<ShapeCase> {};

    TEST_P (PlainXmlTest, Parses)
    {
        EXPECT_TRUE (isSafeForXmlParser (GetParam().text));
        // Passing the scan is not enough: the parser has to return a tree as well.
        EXPECT_NE (parsePresetXml (GetParam().text), nullptr);
    }

    juce::String writtenByTheFramework()
    {
        // Built with the framework's own writer, so this case follows its real escaping and not a
        // hand-written copy of it.
        juce::XmlElement root ("PROPERTIES");
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", "presets.favourites");
        // The value is itself markup, with quotes, an ampersand and control characters. The writer
        // turns these into entities and numeric references, which the scan then has to accept.
        value->setAttribute ("val", "<Favourites><Preset id=\"A & B's \"<1>\"\"/></Favourites>\n\t\x01");
        root.createNewChildElement ("VALUE")->addTextElement ("text with <, & and ]]>");
        return root.toString();
    }

    // AtTheLimit is the partner of OneLevelAboveTheLimit: the maximum depth itself is allowed.
    // Entity names match without case, as &QUOT; shows, and &#x10FFFF; passes where the next
    // higher number is refused. The value '"' holds a double quote between single ones, so a value
    // ends at the same kind of quote that began it.
    INSTANTIATE_TEST_SUITE_P (Texts, PlainXmlTest, ::testing::Values (
        ShapeCase { "AtTheLimit", nested (maximumPresetXmlDepth) },
        ShapeCase { "WrittenByTheFramework", writtenByTheFramework() },
        ShapeCase { "DeclarationCommentsAndBlanks", "<?xml version=\"1.0\"?>\n<!-- a -->\n<r/>\n<!-- after -->" },
        ShapeCase { "MarkupInsideCommentsCdataAndValues",
                    "<r v=\"/> </r> <a>\" w='\"'><!-- <a> </r> --><![CDATA[<a><a>]]><b>/> </b></r>" },
        ShapeCase { "EveryEntityForm", "<r v=\"&amp;&QUOT;&apos;&lt;&gt;&#65;&#x10FFFF;\">&lt;a&gt; &#x3C;a&#62;</r>" },
        ShapeCase { "BlanksAroundAttributes", "<r \t v = \"1\"\r\n w='2' ></r >" },
        ShapeCase { "NonAsciiText", juce::String (juce::CharPointer_UTF8 ("<r v=\"\xc3\xa9\">\xe2\x82\xac \xf0\x9f\x8e\xb5</r>")) }),
        [] (const ::testing::TestParamInfo<ShapeCase>& p) { return std::string (p.param.label); });

    TEST (PresetXml, MarkupInValuesAndTextIsReadAsText)
    {
        // Three lookalikes in one text: /> inside a value, an element inside a comment, and /&gt;,
        // which decodes to /> in the text of a.
        const auto root = parsePresetXml ("<r v=\"/>\"><!-- <x/> --><a>/&gt;</a></r>");
        // Asserted, not just expected, because the lines below use the pointer.
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getStringAttribute ("v"), juce::String ("/>"));
        // The comment adds no child, so a is the single element found.
        ASSERT_EQ (root->getNumChildElements(), 1);
        EXPECT_EQ (root->getChildElement (0)->getAllSubText(), juce::String ("/>"));
    }
}
