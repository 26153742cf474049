/*
 * Puts UI objects through input, picking and the event queues, one tick at a time. The left button
 * can be driven in two ways: Step writes the key's state directly and updates one object, while
 * Left sends a press or release through the input manager, for Tick to age and hand to several
 * objects. In both, the updates come first, then picking, then the queues. Command lines pile up
 * in the parser manager until Lines takes them. The managers are singletons that outlive a test's
 * fixture, so state left in them can reach the next test.
 */
#include "input/UiScene.h"

#include "components/Node.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/DataCheck.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/Button.h"
#include "objects/NRoot.h"
#include "render/PickingMgr.h"
#include "script/ParseHandler.h"
#include "script/ParserMgr.h"
#include "script/TemporaryParseInfo.h"
#include "support/TestInputBackend.h"

#include <SDL.h>

namespace uitest {

using namespace krw;

void UiScene::SetUp()
{
    SpriteScene::SetUp();
    Vars().clear.setCurVal(CoreMath::Colour(float(kClear[0]), float(kClear[1]), float(kClear[2]), 255.f));
    Image("untouched.png", 40, 20, kRed);
    Image("touched.png", 40, 20, kGreen);
    Image("clicked.png", 40, 20, kBlue);
    Image("highlight.png", 40, 20, kYellow);
    ForgetReportedDataChecks();
}

void UiScene::TearDown()
{
    // A test may end with the button down; without this reset the next one would start with it.
    CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = kUp;
    SpriteScene::TearDown();
}

void UiScene::Image(const std::string& name, int width, int height, const Rgba& colour, bool clearLeftHalf)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The halving is in whole pixels: a width of 40 clears columns 0 to 19, a width of 5
            // columns 0 and 1. Clear pixels keep their colour and lose just their alpha.
            const bool clear = clearLeftHalf && x < width / 2;
            pixels.insert(pixels.end(), {uint8_t(colour[0]), uint8_t(colour[1]), uint8_t(colour[2]),
                                         uint8_t(clear ? 0 : colour[3])});
        }
    _engine.Game().Data("Images/" + name, spritetest::EncodePng(width, height, 4, pixels.data()));
}

UIBasicRes UiScene::Res()
{
    UIBasicRes res;
    res.image_untouched = L"untouched.png";
    res.image_touched = L"touched.png";
    res.image_clicked = L"clicked.png";
    res.image_highlighted = L"highlight.png";
    return res;
}

std::shared_ptr<NButton> UiScene::MakeButton(const std::wstring& name, const UIBasicRes& res, float x, float y)
{
    // Res() names no disabled image, so the defaults give the button untouched.png for it.
    std::shared_ptr<NButton> button = NButton::Create(name, UIBasicRes::WithDefaults(res));
    if (!button)
        return nullptr;
    button->GetState().FindComponent<CTransform>()->SetPositionXY(x, y);
    button->Init_BtnState();
    AddToRoot(button);
    return button;
}

void UiScene::AddToRoot(const std::shared_ptr<NObj>& obj)
{
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(obj);
}

void UiScene::PointAt(float x, float y)
{
    CInputMgr& input = CInputMgr::GetInstance();
    // The input manager takes window positions, so the screen point is converted back first.
    input.UpdateMouseKrwPosition(input.ScreenToWindowPos({x, y}));
}

void UiScene::Step(NObj& obj, TriggerKeyState left)
{
    // This bypasses the manager's own key handling, and the state stays until something sets it
    // again. Picking follows the update, so the update cannot see this step's picking result.
    CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = left;
    obj.Update();
    CPickingMgr::GetInstance().Evaluate();
    EndOfTick();
}

void UiScene::EndOfTick() { CoreMgr::GetInstance().ProcessEventFunctionQueues(); }

void UiScene::Left(bool up)
{
    CInputMgr& input = CInputMgr::GetInstance();
    // Installed at the first press or release, so a test that uses Step alone runs without the
    // test backend.
    if (_devices == nullptr)
        _devices = &krwtest::TestInputBackend::Install(input);
    // Set before the key event, so the device already agrees with it. The whole mask is replaced,
    // which lifts any other button as well.
    _devices->buttonMask = up ? 0 : SDL_BUTTON_LMASK;
    input.UpdateKrwKeyState(L"l.click", up);
}

void UiScene::Tick(std::initializer_list<NObj*> objects)
{
    CInputMgr& input = CInputMgr::GetInstance();
    // All objects share one ageing of the keys. Calling Tick once per object instead would age
    // them once for each.
    input.UpdateHeldKeyStates();
    for (NObj* obj : objects)
        obj->Update();
    CPickingMgr::GetInstance().Evaluate();
    input.StartFrame();
    EndOfTick();
}

std::vector<std::wstring> UiScene::Lines()
{
    std::vector<std::wstring> lines;
    auto& queue = CParserMgr::GetInstance().GetTemporaries();
    for (const TemporaryParseInfo& line : queue)
    {
        lines.push_back(line.line);
        // The three members grow over all calls, while the returned list starts anew. After a call
        // that took two lines, the first line of the next call is lines[0] but _tokens[2].
        _tokens.push_back(ParseHandler::Tokenize(line.line, false, false));
        _sources.push_back(line.source_parser_unique_id);
        _origins.push_back(line.source);
    }
    // Dropped as if they had run: a clicked object takes input again.
    queue.clear();
    return lines;
}

} // namespace uitest
