#include "VelmorPreferences.h"

#include "PresetXml.h"
#include "UserDataFolder.h"
#include "Utf8Text.h"

#include <cmath>
#include <filesystem>
#include <thread>

namespace
{
    juce::PropertiesFile::Options settingsFileOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Velmor";
        options.filenameSuffix = ".settings";
        options.folderName = "Vantoril";
        options.osxLibrarySubFolder = "Application Support";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.processLock = nullptr;
        return options;
    }

    /** True when an element or one below it holds text before an element: the framework
        writes such an element on one line with a null line break (and crashes) when it
        turns a stored XML value back into text. */
    bool hasMixedContent (const juce::XmlElement& element)
    {
        bool text = false;

        for (auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
                text = true;
            else if (text || hasMixedContent (*child))
                return true;
        }

        return false;
    }

    /** True when the framework can read the settings file and save it again: the file is
        UTF-8 XML that the parser can safely read (isSafeForXmlParser), and so is every
        stored value that looks like XML (the framework parses each value when it saves,
        to store XML as an element); a value stored as an element has no mixed content
        (see hasMixedContent). An empty file reads as one without values. */
    bool isReadableSettingsFile (const juce::File& file)
    {
        if (file.getSize() == 0)
            return true;

        juce::String text;

        if (! loadUtf8TextFile (file, text))
            return false;

        const auto root = parsePresetXml (text);

        if (root == nullptr)
            return false;

        for (auto* value : root->getChildIterator())
        {
            const auto stored = value->getStringAttribute ("val");

            if (stored.containsChar ('<') && ! isSafeForXmlParser (stored))
                return false;

            if (auto* xml = value->getFirstChildElement(); xml != nullptr && hasMixedContent (*xml))
                return false;
        }

        return true;
    }

    /** True when the path, followed through any links, is a regular file: a FIFO, device
        or socket would block the reader or never end. */
    bool isRegularFileBehindLinks (const juce::File& file)
    {
       #if JUCE_WINDOWS
        const std::filesystem::path path (file.getFullPathName().toWideCharPointer());
       #else
        const std::filesystem::path path (file.getFullPathName().toRawUTF8());
       #endif
        std::error_code error;
        const auto status = std::filesystem::status (path, error);
        return ! error && status.type() == std::filesystem::file_type::regular;
    }

    /** The settings file, after a file that the framework could not safely read or save
        (it would crash or hang the host, see isReadableSettingsFile; or no regular file,
        such as a FIFO) was moved aside as "Velmor.settings.unreadable" (numbered when
        taken): the defaults then apply and the old content is kept. */
    const juce::File& setAsideUnreadableSettings (const juce::File& file)
    {
        if (file.existsAsFile() && (! isRegularFileBehindLinks (file) || ! isReadableSettingsFile (file)))
            file.moveFileTo (file.getParentDirectory().getNonexistentChildFile (file.getFileName() + ".unreadable", {}, false));

        return file;
    }

    /** Clamp that sends NaN to the lower bound. */
    float clampFloat (float value, float low, float high)
    {
        if (! (value >= low))
            return low;

        return value > high ? high : value;
    }

    int roundHalfAway (double x)
    {
        return (int) std::lround (x);
    }

    struct MigrationStep
    {
        const char* flagKey;
        float oldBrightness;   ///< < 0: the brightness is not compared
        float oldContrast;     ///< < 0: the contrast is not compared
        float newBrightness;   ///< < 0: unchanged
        float newContrast;     ///< < 0: unchanged
    };

    // One-off corrections of stored look defaults, in the order they run.
    const MigrationStep migrationSteps[] {
        { "graphics.neutralContrastMigration",      1.09f, 1.03f, 1.07f, 1.0f },
        { "graphics.contrast98Migration",           -1.0f, 1.0f,  -1.0f, 0.98f },
        { "graphics.contrast95Migration",           -1.0f, 0.98f, -1.0f, 0.95f },
        { "graphics.contrast94Migration",           -1.0f, 0.95f, -1.0f, 0.94f },
        { "graphics.contrast93Migration",           -1.0f, 0.94f, -1.0f, 0.93f },
        { "graphics.contrast97DefaultMigration",    -1.0f, 0.93f, -1.0f, 0.97f },
        { "graphics.contrast96DefaultMigration",    -1.0f, 0.97f, -1.0f, 0.96f },
        { "graphics.brightness110DefaultMigration", 1.07f, -1.0f, 1.1f,  -1.0f },
    };

    struct SharedHolder
    {
        juce::SpinLock lock;
        std::weak_ptr<VelmorPreferences> instance;
    };

    SharedHolder& sharedHolder()
    {
        static SharedHolder holder;
        return holder;
    }

    /** Tries once, then 20 more times, then keeps trying with a yield between tries. */
    void enterSpinLock (juce::SpinLock& lock)
    {
        if (lock.tryEnter())
            return;

        for (int i = 0; i < 20; ++i)
            if (lock.tryEnter())
                return;

        while (! lock.tryEnter())
            std::this_thread::yield();
    }
}

//==============================================================================
VelmorPreferences::VelmorPreferences (const juce::File& file)
    : settingsFile (setAsideUnreadableSettings (file), settingsFileOptions())
{
    graphics = VelmorGraphicsSettings();
    defaultQuality = 1;
    autoGainAtStartup = true;

    loadGraphicsLook();
    runMigrations();
    loadRemainingValues();
}

VelmorPreferences::~VelmorPreferences() = default;

juce::File VelmorPreferences::getDefaultSettingsFile()
{
    const auto base = findUserApplicationDataFolder();

    if (base == juce::File())
        return {};

    return base.getChildFile ("Vantoril").getChildFile ("Velmor.settings");
}

std::shared_ptr<VelmorPreferences> VelmorPreferences::getSharedInstance()
{
    auto& holder = sharedHolder();
    enterSpinLock (holder.lock);

    struct ExitOnReturn
    {
        juce::SpinLock& lock;
        ~ExitOnReturn() { lock.exit(); }
    } exitOnReturn { holder.lock };

    if (auto live = holder.instance.lock())
        return live;

    // A throwing constructor frees the half-built object and leaves the holder as it was.
    auto created = std::make_shared<VelmorPreferences> (getDefaultSettingsFile());
    holder.instance = created;
    return created;
}

//==============================================================================
void VelmorPreferences::loadGraphicsLook()
{
    graphics.brightness = clampFloat ((float) settingsFile.getDoubleValue ("graphics.brightness", 1.1), 0.6f, 1.3f);
    graphics.contrast = clampFloat ((float) settingsFile.getDoubleValue ("graphics.contrast", 0.96), 0.6f, 1.4f);
}

void VelmorPreferences::runMigrations()
{
    for (const auto& step : migrationSteps)
    {
        if (settingsFile.getBoolValue (step.flagKey, false))
            continue;

        const bool brightnessMatches = step.oldBrightness < 0.0f
                                    || std::abs (graphics.brightness - step.oldBrightness) < 1.0e-4f;
        const bool contrastMatches = step.oldContrast < 0.0f
                                  || std::abs (graphics.contrast - step.oldContrast) < 1.0e-4f;

        if (brightnessMatches && contrastMatches)
        {
            if (step.newBrightness >= 0.0f)
            {
                graphics.brightness = step.newBrightness;
                settingsFile.setValue ("graphics.brightness", (double) graphics.brightness);
            }

            if (step.newContrast >= 0.0f)
            {
                graphics.contrast = step.newContrast;
                settingsFile.setValue ("graphics.contrast", (double) graphics.contrast);
            }
        }

        settingsFile.setValue (step.flagKey, true);
        settingsFile.saveIfNeeded();
    }
}

void VelmorPreferences::loadRemainingValues()
{
    graphics.automaticFps = settingsFile.getBoolValue ("graphics.automaticFps", true);
    graphics.manualFps = juce::jlimit (30, 360, settingsFile.getIntValue ("graphics.manualFps", 144));
    graphics.knobValuesMode = juce::jlimit (0, 2, settingsFile.getIntValue ("graphics.knobValuesMode", 0));
    graphics.editorWidth = juce::jlimit (500, 6400, settingsFile.getIntValue ("graphics.editorWidth", 940));
    graphics.editorHeight = juce::jlimit (1, 6400, settingsFile.getIntValue ("graphics.editorHeight", 416));
    defaultQuality = juce::jlimit (0, 3, settingsFile.getIntValue ("processing.defaultQuality", 1));
    autoGainAtStartup = settingsFile.getBoolValue ("processing.autoGainAtStartup", true);
}

//==============================================================================
void VelmorPreferences::setGraphicsDefaults (const VelmorGraphicsSettings& settings, int editorWidth, bool sidechainPanelOpen)
{
    auto stored = settings;
    stored.editorWidth = editorWidth;
    stored.editorHeight = roundHalfAway (editorWidth * (sidechainPanelOpen ? 0.743 : 0.432));
    stored = stored.clamped();
    graphics = stored;

    settingsFile.setValue ("graphics.brightness", (double) stored.brightness);
    settingsFile.setValue ("graphics.contrast", (double) stored.contrast);
    settingsFile.setValue ("graphics.automaticFps", stored.automaticFps);
    settingsFile.setValue ("graphics.manualFps", stored.manualFps);
    settingsFile.setValue ("graphics.knobValuesMode", stored.knobValuesMode);
    settingsFile.setValue ("graphics.editorWidth", stored.editorWidth);
    settingsFile.setValue ("graphics.editorHeight", stored.editorHeight);
    settingsFile.saveIfNeeded();
}

void VelmorPreferences::setDefaultQuality (int quality)
{
    defaultQuality = juce::jlimit (0, 3, quality);
    settingsFile.setValue ("processing.defaultQuality", defaultQuality);
    settingsFile.saveIfNeeded();
}

void VelmorPreferences::setAutoGainAtStartup (bool on)
{
    autoGainAtStartup = on;
    settingsFile.setValue ("processing.autoGainAtStartup", on);
    settingsFile.saveIfNeeded();
}

juce::StringArray VelmorPreferences::getFavouritePresets()
{
    juce::StringArray ids;
    const auto root = parsePresetXml (settingsFile.getValue ("presets.favourites"));

    if (root == nullptr)
        return ids;

    for (auto* element : root->getChildIterator())
    {
        if (! hasTagIgnoringCase (*element, "Preset"))
            continue;

        const auto id = element->getStringAttribute ("id");

        if (id.isNotEmpty() && ! ids.contains (id))
            ids.add (id);
    }

    return ids;
}

void VelmorPreferences::setFavouritePresets (const juce::StringArray& ids)
{
    juce::XmlElement root ("Favourites");
    juce::StringArray written;

    for (const auto& id : ids)
    {
        if (id.isEmpty() || written.contains (id))
            continue;

        root.createNewChildElement ("Preset")->setAttribute ("id", id);
        written.add (id);
    }

    settingsFile.setValue ("presets.favourites", root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    settingsFile.saveIfNeeded();
}

void VelmorPreferences::notifyGraphicsChanged (VelmorGraphicsSettings settings)
{
    const auto copy = settings.clamped();
    listeners.call ([&copy] (Listener& l) { l.graphicsSettingsChanged (copy); });
}

void VelmorPreferences::notifyDefaultQualityChanged (int quality)
{
    const auto q = juce::jlimit (0, 3, quality);
    listeners.call ([q] (Listener& l) { l.defaultQualityChanged (q); });
}
