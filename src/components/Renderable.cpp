/*
 * Decides whether an object is drawn into a save screenshot, and turns a script token into a
 * camera relationship. The parser's own setting is applied after the token has been looked up, so
 * it overrides the word without hiding that there was one.
 */
#include "components/Renderable.h"

#include "core/CommandWords.h"
#include "core/CoreHelper.h"
#include "components/Container.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <array>
#include <fmt/xchar.h>

namespace krw {

namespace {

// The running parser's auto_on_camera; off without a parser.
bool RunningParserAutoOnCamera()
{
    // The count is tested before CurParser is asked, so an empty parser stack simply means off.
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return false;
    const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().CurParser();
    return parser && parser->auto_on_camera.getCurVal();
}

struct CameraWord
{
    std::wstring option;
    CameraRelationship relationship;
};

// Tried in this order; the first match wins.
const std::array<CameraWord, 5>& CameraWords()
{
    static const std::array<CameraWord, 5> s_words{{
        {L"on_camera", CameraRelationship::on_camera},
        {L"lock_y", CameraRelationship::lock_y},
        {L"lock_xy", CameraRelationship::lock_xy},
        {L"2DView", CameraRelationship::view2D},
        {L"3DView", CameraRelationship::view3D},
    }};
    return s_words;
}

} // namespace

CRenderable::~CRenderable() = default;

std::unique_ptr<CComponent> CRenderable::Clone() const
{
    return std::make_unique<CRenderable>(*this);
}

bool CRenderable::IsRenderable() const
{
    // Outside the screenshot state neither owner nor name matters, so a component without an owner
    // is drawable then and fails the check only during a screenshot.
    if (CoreHelper::CoreVars().engineState != EngineState::saveScreenshot)
        return true;
    NObj* owner = GetOwnerObjOrNull();
    if (owner == nullptr)
    {
        KRW_FAILED_CHECK("owner", "");
        return false;
    }
    const std::wstring& name = owner->GetName();
    // An unnamed object is refused before the exclusion is consulted.
    if (name.empty() || !owner->IsSavedInScreenshot())
    {
        Logf(LogType::Info, L"NOT SAVING IN SS: {}", name);
        return false;
    }
    return true;
}

CRenderable::ParsedCameraRelationship CRenderable::ParseCameraRelationship(const std::vector<std::wstring>& tokens,
                                                                           int32_t index)
{
    ParsedCameraRelationship parsed;
    // An index outside the tokens is no error; it just leaves matched false.
    if (index >= 0 && static_cast<size_t>(index) < tokens.size())
    {
        for (const CameraWord& word : CameraWords())
        {
            if (CommandWords::IsOptionAt(tokens, index, word.option))
            {
                // For tokens {"x", "lock_y"} and index 1 this gives relationship 4 and matched
                // true; with auto_on_camera the relationship ends as 1.
                parsed.relationship = static_cast<int32_t>(word.relationship);
                parsed.matched = true;
                break;
            }
        }
    }
    // Runs even when no word matched, so a relationship can be set while matched is false; only
    // matched tells whether the token was a camera word.
    if (RunningParserAutoOnCamera())
        parsed.relationship = static_cast<int32_t>(CameraRelationship::on_camera);
    return parsed;
}

} // namespace krw
