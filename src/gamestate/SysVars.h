#pragma once
// SysVars: the system variables of one game state (engine settings a script changes while
// it runs) and the table of script variables. Almost every member is line-tracked; readers
// take getCurVal, writers pushCurVal. The members here are those the engine core and its
// start-up read; the game-state subsystem adds the rest with the save element.

#include "expr/VNVar.h"
#include "foundation/Colour.h"
#include "gamestate/LineTrackVar.h"
#include "gamestate/MacroTable.h"
#include "resources/NFilepath.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace krw {

class NTextbox;

// 0 normal reading; 1 automatic reading; 2 skipping. Other values are kept as stored.
enum class TextReadMethod : int8_t
{
    normal = 0,
    automatic = 1,
    skip = 2,
};

// The sampling quality of new textures: 1 linear, 0 nearest. Other values are kept as
// stored.
enum class ImageQuality : int8_t
{
    low = 0,
    high = 1,
};

// The automatic wait after a text line; the text-line handling tests 1 and 2.
enum class TextAutoWaitMethod : int8_t
{
};

class SysVars
{
public:
    struct ScreenSpaceInfo
    {
        std::wstring name;
        int32_t source_parser_unique_id = -1;
        bool can_ignore_on_return_to_main = true;
        std::wstring created_at;
    };

    struct VoicePlayConfig
    {
        int8_t method = 0;
        int32_t fadeout_ms = 0;
        std::wstring last_voice_file;
        std::wstring last_voice_extra1;
        std::wstring last_voice_extra2;
    };

    // The mask every new object gets (command "autoApplyMask").
    struct AutoApplyMask
    {
        bool use = false;
        std::wstring mask_name;
        bool mask_inverse = false;
    };

    // A named animation (commands "animation", "animationEx", "animationSheet"): the
    // command's tokens, its frame images (script paths, in order) and how its textures are
    // cached (a StreamLifetime).
    struct AnimRes
    {
        int32_t type = 0;
        std::vector<std::wstring> tokens;
        std::vector<std::wstring> texture_filepaths;
        int32_t cache_type = 0;
    };

    // Draw only what lies near a named object (command "renderFilterObj"): objects whose
    // sort point is farther than the square root of distance_squared from that object's
    // are left out. An empty name means no filter.
    struct DistanceFilterObj
    {
        std::wstring name;
        int32_t distance_squared = 0;
        bool includes_z = false;
    };

    // Screen-space name -> touch filter range (command "touchFilterRange"): 0 every picked
    // object fires, 1 only the topmost.
    using TouchFilterRangeStates = std::unordered_map<std::wstring, int32_t>;

    // Texture name (its resource path text) -> the tokens that define the texture made in
    // memory (commands "textureCreate", "textureCreateRect").
    using CustomTextures = std::unordered_map<std::wstring, std::vector<std::wstring>>;
    // Animation name -> animation.
    using AnimResCache = std::unordered_map<std::wstring, AnimRes>;
    // Event name -> trigger type -> handler command line (empty: none).
    using Events = std::unordered_map<std::wstring, std::unordered_map<int32_t, std::wstring>>;
    // Variable name -> variable.
    using UserVars = std::unordered_map<std::wstring, VNVar>;

    static constexpr std::wstring_view kMainScreenSpace = L"vn_screen_space_main";

    SysVars();
    SysVars(const SysVars&) = default;
    SysVars& operator=(const SysVars&) = default;

    // Once per update (and right after the settings are applied): drops input locks of
    // screen spaces that are gone and publishes vn_sysTextSkipMethod, vn_sysTextReadMethod
    // and vn_sysVoicePlayType.
    void Update();
    // The SYSTEM variables of the table in name order: the order settings.xml stores them
    // in, so the file reads the same whoever writes it.
    static std::vector<const UserVars::value_type*> SystemVarsByName(const UserVars& vars);
    // Reads the GLOBAL variables of the global save into the table. The global save comes
    // with the game-state subsystem; until then there is nothing to read.
    bool LoadGlobalVars();

    // The name of the current textbox (empty for none), and the textbox object of that
    // name among the living objects (null when there is none or the object is no textbox).
    const std::wstring& GetCurUseTextareaName() const { return curUseTextareaName.getCurVal(); }
    std::shared_ptr<NTextbox> GetCurTextbox() const;

    TextReadMethod sysTextReadMethod = TextReadMethod::normal;
    int8_t sysTextSkipMethod = 1;
    LineTrackVar<std::wstring> title_suffix;
    LineTrackVar<NFilepath> sysMsgboxScript;
    LineTrackVar<int32_t> render_fps_script_defined{0};
    LineTrackVar<uint64_t> releaseUnusedMemoryAutoBound{0};
    LineTrackVar<std::list<ScreenSpaceInfo>> screenSpaceStack;
    // The unique id of the parser below which no parser reads (pauseLowerScripts); -1 none.
    LineTrackVar<int32_t> prevent_scripts_under_unique_id{-1};
    // Normalised script path prefixes that may not be started (scriptPrevent).
    LineTrackVar<std::unordered_set<std::wstring>> scripts_to_prevent_load;
    LineTrackVar<std::unordered_set<std::wstring>> input_locked_screenspaces;
    LineTrackVar<VoicePlayConfig> sysVoicePlayConfig;
    LineTrackVar<CustomTextures> customTextures;
    LineTrackVar<AnimResCache> animations;
    LineTrackVar<std::wstring> curUseTextareaName;
    // continueRead puts the text read method back to normal first.
    LineTrackVar<bool> restoreReadOnContinue{false};
    // Text that does not fit its textbox is kept for the next page instead of being cut.
    LineTrackVar<bool> textOverflowAutoWait{true};
    LineTrackVar<TextAutoWaitMethod> textAutoWait{TextAutoWaitMethod{0}};
    LineTrackVar<AutoApplyMask> autoApplyMask;
    LineTrackVar<Events> events;
    // Regular expressions of object names left out of saves and of save screenshots.
    LineTrackVar<std::wstring> noSaveRange;
    LineTrackVar<std::wstring> noSaveScreenshotRange;
    LineTrackVar<UserVars> variables;
    // The backlog's view window is open (not saved).
    LineTrackVar<bool> backlog_showing{false};
    // A command segment no command matches is an error (result 16) while this holds, else
    // only a warning; set by the script command of the same name.
    LineTrackVar<bool> errorOnNoCommandMatch{true};
    // Line macros (a regular expression -> its replacement, applied to whole script lines)
    // and command macros (a command word -> the words that replace it), made by the macro
    // and commandMacro commands, in the order they were made.
    LineTrackVar<MacroTable> Macros;
    LineTrackVar<MacroTable> CommandMacros;
    // The colours the window (around the scene: the bars) and the scene target are cleared
    // with, 0 to 255 per channel (commands "windowClearRGB", "clearRGB").
    LineTrackVar<CoreMath::Colour> windowClearColour{CoreMath::Colour(0.f, 0.f, 0.f, 255.f)};
    LineTrackVar<CoreMath::Colour> clear{CoreMath::Colour(0.f, 0.f, 0.f, 255.f)};
    // While false the scene target is neither cleared nor redrawn: the window shows the
    // last drawn scene (command "allowRender").
    LineTrackVar<bool> allow_render{true};
    // The depth test while objects are drawn (command "objectDepthTest").
    LineTrackVar<bool> use_depth_test{true};
    // Sampling of new textures and of the scaled scene (command "imageDefaultQuality").
    LineTrackVar<ImageQuality> imageDefaultQuality{ImageQuality::high};
    // Draw order by squared distance to the camera instead of by layer (command
    // "objectSortByCameraZ"), and objects fixed to the camera drawn after all others.
    LineTrackVar<bool> object_sort_by_camera_z{false};
    LineTrackVar<bool> object_sort_on_camera_to_front{false};
    LineTrackVar<DistanceFilterObj> render_filter_from_obj;
    LineTrackVar<TouchFilterRangeStates> touchFilterRange;
    // Each amplitude query of a sound logs its value (command "logAmplitude").
    LineTrackVar<bool> logAmplitude{false};
};

} // namespace krw
