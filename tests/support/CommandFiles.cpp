/*
 * Builds the command configuration as one XML text by plain concatenation. The fixed head comes
 * first, then one Option element for each entry of the key table, then the caller's entries inside
 * Commands, so that CommandFile() without arguments still gives a complete document.
 */
#include "support/CommandFiles.h"

namespace krwtest {

// The length is written out here and in the extern declaration, and both must change with the
// list: a missing entry would leave a null pointer that the loop below turns into a string.
const char* const kCommandOptionKeys[48] = {
    "2DView",          "3DView",         "after",
    "all",             "allScreenSpaces", "animation_finish",
    "buttonSelect",    "cacheLight",     "current",
    "default",         "down",           "followSystem",
    "followSystemAuto", "forever",        "freeOnReturnToMain",
    "horizontal",      "ignoreOverflow", "ignoreTrans",
    "inBacklog",       "left",           "left.right",
    "lock_xy",         "lock_y",         "middle",
    "movieFin",        "msgboxSelect",   "noBacklogAddition",
    "none",            "obj_destroy",    "on_camera",
    "oneFrameOnly",    "preventContinueRead", "preventEntry",
    "repeat",          "right",          "sameLevelScreenSpaces",
    "skipNone",        "startAtTarget",  "stateUpdate",
    "stopOnCollisionX", "stopOnCollisionY", "textDisplayFin",
    "textInputFin",    "tween_finish",   "up",
    "up.down",         "userCanEnd",     "vertical",
};

std::string CommandFile(std::string_view commandEntries)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<ScriptStrings>\n\t<Keywords>\n\t\t<Types>\n"
                      "\t\t\t<Type name=\"all\" />\n\t\t\t<Type name=\"backlog\" />\n\t\t\t<Type name=\"camera\" />\n"
                      "\t\t</Types>\n\t\t<CmdOptions>\n";
    for (const char* key : kCommandOptionKeys)
        xml += std::string("\t\t\t<Option name=\"") + key + "\" />\n";
    xml += "\t\t</CmdOptions>\n\t</Keywords>\n\t<Commands>\n";
    // Inserted as it stands, without escaping, so the caller passes well-formed XML elements.
    xml += commandEntries;
    xml += "\n\t</Commands>\n</ScriptStrings>\n";
    return xml;
}

} // namespace krwtest
