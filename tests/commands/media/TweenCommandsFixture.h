#pragma once
// The script runner with the object and tween managers around it, for the tween, fade,
// motion, housekeeping and camera commands: objects under the root, command lines run as
// lines of the main script, and frames in the core's order on the runner's fake clock.
//
//   Start("t_rec a\n.move box 10 0 1000\nt_rec b\n");   // the main script, not read yet
//   auto box = Obj(L"box");                  // under the root: tween control, transform
//   EXPECT_EQ(Line(L"move box 10 20"), CMD_OK);
//   Frames(10, 100);                         // ten frames of 100 ms: objects, script, burial

#include "components/ComponentFixture.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "foundation/CommandResult.h"
#include "foundation/DataCheck.h"
#include "gamestate/Entities.h"
#include "objects/ObjMgr.h"
#include "render/Camera.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/ScriptRunner.h"
#include "tilemaps/ColliderMgr.h"
#include "tweens/TweenMgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mediatest {

using Texts = std::vector<std::wstring>;
using krw::CommandResult;
using krwtest::TestObj;

class TweenCommandsTest : public ::testing::Test
{
protected:
    // The main script (read from the first frame on), then the managers.
    void Start(std::string_view mainScript = "wait\n\n")
    {
        krw::ForgetReportedDataChecks();
        run.Script("main.txt", mainScript);
        ASSERT_TRUE(run.Start());
        krw::CObjMgr::CreateInstance();
        krw::CTweenMgr::CreateInstance();
        krw::CColliderMgr::CreateInstance();
        krw::CoreHelper::Entities().pCamera = krw::NCamera::Create();
        run.log.Clear();
    }

    void TearDown() override
    {
        if (krw::CObjMgr::Exists())
        {
            krw::CObjMgr::GetInstance().RemoveEntities();
            krw::CObjMgr::GetInstance().RemoveDead();
        }
        if (krw::CoreMgr::Exists())
            krw::CoreHelper::Entities().pCamera.reset();
        krw::CColliderMgr::DestroyInstance();
        krw::CTweenMgr::DestroyInstance();
        krw::CObjMgr::DestroyInstance();
        krw::ForgetReportedDataChecks();
    }

    // An object under the root with a tween control and a transform (and the components
    // the test adds afterwards).
    static std::shared_ptr<TestObj> Obj(const std::wstring& name, krw::NType type = krw::NType::cg)
    {
        auto obj = krwtest::MakeObj(name, type);
        krwtest::Add<krw::CTweenCtrl>(*obj);
        krwtest::Add<krw::CTransform>(*obj);
        EXPECT_TRUE(krw::CObjMgr::GetInstance().AddToEntities(obj));
        return obj;
    }

    // Empties the tree (the dead buried at once).
    static void ClearObjects()
    {
        krw::CObjMgr::GetInstance().RemoveEntities();
        krw::CObjMgr::GetInstance().RemoveDead();
    }

    // The line as a line the main script reads now, in its parser's turn.
    CommandResult Line(const std::wstring& line)
    {
        run.Parsers().TopMostParserForRead();
        krw::ParseHandler::ParseInfo info(line, 0);
        return krw::ParseHandler::ParseLine(run.Main()->unique_id, info, krw::CMD_OK);
    }

    // One frame of ms: the objects update (their tweens step), the script step, the burial.
    // A tween made between frames takes its first step of time in the second frame after
    // it: the first one starts it.
    void Frame(double ms)
    {
        run.clock.AdvanceMs(ms);
        krw::CTimeMgr::GetInstance().AddUpdateFrame();
        krw::CObjMgr::GetInstance().Update();
        krw::CTweenMgr::GetInstance().Update();
        run.Tick(ms);
        krw::CObjMgr::GetInstance().RemoveDead();
    }
    void Frames(int count, double ms)
    {
        for (int i = 0; i < count; ++i)
            Frame(ms);
    }

    static krw::CTweenCtrl& Tweens(krw::NObj& obj) { return krwtest::Get<krw::CTweenCtrl>(obj); }
    static krw::CTransform& Transform(krw::NObj& obj) { return krwtest::Get<krw::CTransform>(obj); }
    static const krw::TweenInfo* TweenOf(krw::NObj& obj, krw::TweenType type)
    {
        for (const krw::TweenInfo& tween : Tweens(obj).GetTweenList())
            if (tween.tweenType == type)
                return &tween;
        return nullptr;
    }

    // The error lines that contain the text.
    size_t Errors(std::wstring_view text) const
    {
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : run.log.Lines())
            count += line.type == krw::LogType::Error && line.text.find(text) != std::wstring::npos ? 1 : 0;
        return count;
    }

    krwtest::ScriptRunner run;
};

} // namespace mediatest
