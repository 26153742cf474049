#pragma once
// SysVars: the system variables of one game state (engine settings a script changes while
// it runs) and the table of script variables. Almost every member is line-tracked; readers
// take getCurVal, writers pushCurVal. Each game state owns one record; a snapshot copies it
// deeply.

#include "expr/VNVar.h"
#include "foundation/Colour.h"
#include "foundation/Vector.h"
#include "gamestate/KeyTriggers.h"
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

// The automatic wait after a text line: the text-line handling tests 1 and 2; the settings
// default is 2. Other values are kept as stored.
enum class TextAutoWaitMethod : int8_t
{
    none = 0,
    method1 = 1,
    method2 = 2,
};

// How a save stores the current text: with 0 every line feed becomes one blank; other
// values keep the text as it is.
enum class SaveTextMethod : int8_t
{
    single_line = 0,
    keep_newlines = 1,
};

// When rollback points are added without being asked for: 1 after each shown text line.
enum class RollbackPointAutoAdd : int8_t
{
    none = 0,
    on_text_line = 1,
};

class NShader;
class NTextbox;

class SysVars
{
public:
    struct ScreenSpaceInfo
    {
        std::wstring name;
        // The unique id of the parser that opened the screen space.
        int32_t source_parser_unique_id = -1;
        bool can_ignore_on_return_to_main = true;
        // The script position that opened it.
        std::wstring created_at;
    };

    // Draw (or collide) only what lies near a named object (commands "renderFilterObj",
    // "collisionFilterObj"): objects whose sort point is farther than the square root of
    // distance_squared from that object's are left out. An empty name means no filter.
    struct DistanceFilterObj
    {
        std::wstring name;
        int32_t distance_squared = 0;
        bool includes_z = false;
    };

    // A shader applied to every object of the layers layer_min to layer_max (command
    // "shaderEffectAuto"). The shader is shared by every copy of the record.
    struct AutoShader
    {
        int32_t layer_min = -1;
        int32_t layer_max = -1;
        std::shared_ptr<NShader> shader;
    };

    // The mask every new object gets (command "autoApplyMask").
    struct AutoApplyMask
    {
        bool use = false;
        std::wstring mask_name;
        bool mask_inverse = false;
    };

    // method is published as vn_sysVoicePlayType. The three last_voice texts are the voice
    // the backlog replays (command "voiceReplay"); the voice command writes them into the
    // member's initial value, not into a history entry.
    struct VoicePlayConfig
    {
        int8_t method = 0;
        int32_t fadeout_ms = 0;
        std::wstring last_voice_file;
        std::wstring last_voice_extra1;
        std::wstring last_voice_extra2;
    };

    // Screen space -> key -> key state -> command (the key triggers).
    using KeyTriggerMap = krw::KeyTriggerMap;

    // A button wait group (command "setButtonGroup"): the buttons whose names start with
    // prefix, whether one of them was clicked, and the names still in the group.
    struct ButtonWaitGroup
    {
        std::wstring prefix;
        bool one_clicked = false;
        std::unordered_set<std::wstring> names;
    };
    using ButtonWaitGroupStates = std::unordered_map<std::wstring, ButtonWaitGroup>;

    // Screen-space name -> touch filter range (command "touchFilterRange"): 0 every picked
    // object fires, 1 only the topmost.
    using TouchFilterRangeStates = std::unordered_map<std::wstring, int32_t>;

    // Automatic voice files of a speaker (commands "setAutoVoice", "autoVoice"): the file
    // name format, the number the next file gets, and the variables holding its volume
    // and whether voices of that speaker play.
    struct VoiceAuto
    {
        std::wstring format;
        int32_t next_number = 0;
        std::wstring volume_var;
        std::wstring volume_on_var;
    };
    using VoiceAutoRes = std::unordered_map<std::wstring, VoiceAuto>;

    // Texture name (its resource path text) -> the tokens that define the texture made in
    // memory (commands "textureCreate", "textureCreateRect").
    using CustomTextures = std::unordered_map<std::wstring, std::vector<std::wstring>>;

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
    // Animation name -> animation.
    using AnimResCache = std::unordered_map<std::wstring, AnimRes>;

    // Event name -> trigger type -> handler command line (empty: none).
    using Events = std::unordered_map<std::wstring, std::unordered_map<int32_t, std::wstring>>;
    // Variable name -> variable.
    using UserVars = std::unordered_map<std::wstring, VNVar>;

    static constexpr std::wstring_view kMainScreenSpace = L"vn_screen_space_main";

    // Every member at its default; the screen-space stack holds the main screen space.
    SysVars();
    // A deep copy: variables through Token::Clone; only AutoShader::shader is shared.
    SysVars(const SysVars&) = default;
    SysVars& operator=(const SysVars&) = default;

    // Once per update (and right after the settings are applied): drops the key triggers,
    // input locks and touch filters of screen spaces that are gone and the button groups
    // left without buttons, and publishes vn_sysTextSkipMethod, vn_sysTextReadMethod and
    // vn_sysVoicePlayType.
    void Update();
    // The SYSTEM variables of the table in name order: the order settings.xml stores them
    // in, so the file reads the same whoever writes it.
    static std::vector<const UserVars::value_type*> SystemVarsByName(const UserVars& vars);
    // The variables of one range in name order.
    static std::vector<const UserVars::value_type*> VarsByName(const UserVars& vars, VNVarRange range);
    // Reads the GLOBAL variables of the global save ("GlobalVars") into the table; a name
    // already in the table keeps its variable, a child that is no readable GLOBAL variable
    // is skipped with an error line.
    bool LoadGlobalVars();

    // ---- The "SysVars" element of a save (SysVars_save.cpp) ------------------------------
    // Appends "SysVars" to the parent: "Settings" with its nested lists, then the tables,
    // the key triggers, the events and the saved variables (DATA; TEMP_GLOBAL too while the
    // engine state is saveWrite). Maps and sets are written in ascending key order, floats
    // with 9 significant digits. False when a variable cannot be written; what was written
    // stays in the document.
    bool SaveToData(pugi::xml_node parent);
    // A new record from the node's child "SysVars". An attribute the element lacks, or
    // whose value is out of range, leaves the member as a fresh record has it (out of range
    // with an error line); entries of a fresh record's tables that the element does not
    // name stay. Empty (after an error line) when "SysVars" is missing, a button group is
    // malformed or the screen-space stack is empty.
    static std::shared_ptr<SysVars> CreateFromData(const pugi::xml_node& node);

    // The names of the textbox that shows text lines and of the backlog's textbox.
    std::wstring GetCurUseTextareaName();
    std::wstring GetCurBacklogUseTextboxName();
    // The living text or textbox object named by curUseTextareaName; null for an empty
    // name, a missing object or an object of another type (the lookup logs the mismatch).
    std::shared_ptr<NTextbox> GetCurTextbox();

    TextReadMethod sysTextReadMethod = TextReadMethod::normal;
    int8_t sysTextSkipMethod = 1;

    // ---- Line-tracked members, in the order Update trims them -------------------------
    // Text appended to the window title (command "setTitleSuffix").
    LineTrackVar<std::wstring> title_suffix;
    // The script that shows the message box (command "setDialogScript").
    LineTrackVar<NFilepath> sysMsgboxScript;
    // A command segment no command matches is an error (result 16) while this holds, else
    // only a warning; set by the script command of the same name.
    LineTrackVar<bool> errorOnNoCommandMatch{true};
    LineTrackVar<bool> errorOnSameLayerObjects{false};
    // Idle time after which the mouse cursor hides; 0 never (command "mouseCursorAutoHide").
    LineTrackVar<int32_t> mouseCursorAutoHide_ms{0};
    LineTrackVar<int32_t> render_fps_script_defined{0};
    LineTrackVar<uint64_t> releaseUnusedMemoryAutoBound{0};
    // The colours the window (around the scene: the bars) and the scene target are cleared
    // with, 0 to 255 per channel (commands "windowClearRGB", "clearRGB").
    LineTrackVar<CoreMath::Colour> windowClearColour{CoreMath::Colour(0.f, 0.f, 0.f, 255.f)};
    LineTrackVar<CoreMath::Colour> clear{CoreMath::Colour(0.f, 0.f, 0.f, 255.f)};
    // While false the scene target is neither cleared nor redrawn: the window shows the
    // last drawn scene (command "allowRender").
    LineTrackVar<bool> allow_render{true};
    // The depth test while objects are drawn (command "objectDepthTest").
    LineTrackVar<bool> use_depth_test{true};
    // Draw order by squared distance to the camera instead of by layer (command
    // "objectSortByCameraZ"), and objects fixed to the camera drawn after all others.
    LineTrackVar<bool> object_sort_by_camera_z{false};
    LineTrackVar<bool> object_sort_on_camera_to_front{false};
    LineTrackVar<int32_t> light_mode{0};
    LineTrackVar<DistanceFilterObj> render_filter_from_obj;
    LineTrackVar<AutoShader> shader_auto_applied;
    LineTrackVar<AutoApplyMask> autoApplyMask;
    LineTrackVar<DistanceFilterObj> collision_filter_from_obj;
    LineTrackVar<bool> run_physics{true};
    LineTrackVar<int32_t> physics_entry_allowance{0};
    LineTrackVar<float> default_walk_speed_ms_per_unit{100.f};
    // Bottom first; a fresh record holds the main screen space only.
    LineTrackVar<std::list<ScreenSpaceInfo>> screenSpaceStack;
    // The unique id of the parser below which no parser reads (pauseLowerScripts); -1 none.
    LineTrackVar<int32_t> prevent_scripts_under_unique_id{-1};
    // Normalised script path prefixes that may not be started (scriptPrevent).
    LineTrackVar<std::unordered_set<std::wstring>> scripts_to_prevent_load;
    LineTrackVar<KeyTriggerMap> keyTriggers;
    LineTrackVar<std::unordered_set<std::wstring>> input_locked_screenspaces;
    LineTrackVar<bool> keyTriggersActive{true};
    LineTrackVar<ButtonWaitGroupStates> btn_wait_group_prefixes;
    LineTrackVar<TouchFilterRangeStates> touchFilterRange;
    LineTrackVar<VoicePlayConfig> sysVoicePlayConfig;
    LineTrackVar<VoiceAutoRes> voiceAutoRes;
    LineTrackVar<bool> bgmAutoContinue{true};
    // Each amplitude query of a sound logs its value (command "logAmplitude").
    LineTrackVar<bool> logAmplitude{false};
    // Sampling of new textures and of the scaled scene (command "imageDefaultQuality").
    LineTrackVar<ImageQuality> imageDefaultQuality{ImageQuality::high};
    LineTrackVar<CustomTextures> customTextures;
    LineTrackVar<AnimResCache> animations;
    // Line macros (a regular expression -> its replacement, applied to whole script lines),
    // command macros (a command word -> the words that replace it) and string macros (a
    // regular expression applied to shown text), in the order they were made.
    LineTrackVar<MacroTable> macros;
    LineTrackVar<MacroTable> commandMacros;
    LineTrackVar<MacroTable> stringMacros;
    // The backlog's view window is open (not saved).
    LineTrackVar<bool> backlog_showing{false};
    LineTrackVar<std::wstring> backlog_current_speaker;
    LineTrackVar<std::wstring> backlog_new_page_prefix;
    LineTrackVar<CoreMath::Vector2<int>> backlog_voice_button_offset{CoreMath::Vector2<int>{0, 0}};
    LineTrackVar<bool> backlog_overwrite_playing_voices{true};
    LineTrackVar<std::wstring> curBacklogUseTextboxName;
    LineTrackVar<std::wstring> curUseTextareaName;
    LineTrackVar<bool> textOverflowAutoWait{true};
    LineTrackVar<TextAutoWaitMethod> textAutoWait{TextAutoWaitMethod::none};
    LineTrackVar<bool> textAutoNewline{false};
    // continueRead puts the text read method back to normal first.
    LineTrackVar<bool> restoreReadOnContinue{true};
    LineTrackVar<Events> events;
    LineTrackVar<SaveTextMethod> save_text_method{SaveTextMethod::single_line};
    // Regular expressions of object names left out of saves and of save screenshots.
    LineTrackVar<std::wstring> noSaveRange;
    LineTrackVar<std::wstring> noSaveScreenshotRange;
    LineTrackVar<RollbackPointAutoAdd> rollbackPointAutoAddMethod{RollbackPointAutoAdd::none};
    // Most rollback points kept; 0 or less for no limit.
    LineTrackVar<int32_t> rollbackPointsMax{0};
    LineTrackVar<UserVars> variables;
};

} // namespace krw
