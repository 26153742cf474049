/*
 * Gives tests generated pictures, a clock stepped by hand and the object tree as XML text. SetUp
 * has to run first; after it, the helpers work on the shared object and time managers, so what one
 * helper changes the next one sees.
 */
#include "sprites/EffectObjectFixture.h"

#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "support/XmlText.h"

#include <pugixml.hpp>

#include <vector>

namespace effectobjtest {

using namespace krw;

void EffectObjectTest::SetUp()
{
    SpriteScene::SetUp();
    // Texel for texel: read-back pixels are not blends of neighbours.
    Vars().imageDefaultQuality.setCurVal(ImageQuality::low);
    // A fixed seed gives each test the same random sequence, so expected values can be exact.
    NHelper::seedRandomEngine(20261214);
}

// Pixels are stored row by row, four bytes each: in a picture 3 wide, pixel (1, 2) starts at byte
// (2 * 3 + 1) * 4 = 28. Channels must lie within 0 to 255 to survive the cast.
void EffectObjectTest::Picture(const std::string& name, int width, int height,
                               const std::function<Rgba(int x, int y)>& pixel)
{
    std::vector<uint8_t> bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Rgba c = pixel(x, y);
            for (size_t i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(c[i]));
        }
    _engine.Game().Data("Images/" + name, spritetest::EncodePng(width, height, 4, bytes.data()));
}

void EffectObjectTest::Solid(const std::string& name, int width, int height, const Rgba& colour)
{
    Picture(name, width, height, [&colour](int, int) { return colour; });
}

// Steps time without updating the objects; Tick does both.
void EffectObjectTest::Next(double ms)
{
    _engine.Harness().clock.AdvanceMs(ms);
    CTimeMgr::GetInstance().AddUpdateFrame();
}

void EffectObjectTest::Tick(double ms)
{
    Next(ms);
    CObjMgr::GetInstance().Update();
}

bool EffectObjectTest::AddToTree(const std::shared_ptr<NObj>& obj) { return CObjMgr::GetInstance().AddToEntities(obj); }

// The origin is set first because the position is given relative to it. The object must have a
// CTransform.
void EffectObjectTest::PlaceCentre(NObj& obj, float x, float y)
{
    CTransform& transform = *obj.GetAbstractState().FindComponent<CTransform>();
    transform.SetCreateOrigin({0.5f, 0.5f, 0.f});
    transform.SetPositionAtCreateOriginXY(x, y);
}

// A failed ASSERT leaves only this helper; the calling test runs on.
void EffectObjectTest::Attach(const std::shared_ptr<NObj>& obj)
{
    ASSERT_TRUE(CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(obj));
}

std::string EffectObjectTest::SaveTree()
{
    pugi::xml_document doc;
    EXPECT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
    return krwtest::XmlText(doc, "  ");
}

// Malformed text is recorded as a failure, yet the load still goes ahead with whatever was parsed.
bool EffectObjectTest::LoadTree(const std::string& text)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text.c_str()));
    return CObjMgr::GetInstance().CreateFromData(doc);
}

void EffectObjectTest::ClearTree()
{
    CObjMgr::GetInstance().RemoveEntities();
    CObjMgr::GetInstance().RemoveDead();
}

// Returns only the first child of the first top-level object; later siblings are ignored.
std::string EffectObjectTest::SavedElement()
{
    pugi::xml_document doc;
    EXPECT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
    return krwtest::XmlText(doc.child("Entities").child("obj").child("children").child("obj"), "  ");
}

// Counts matching error lines, not occurrences; an empty text matches every error line.
size_t EffectObjectTest::Errors(std::wstring_view text) const
{
    size_t count = 0;
    for (const krwtest::LogCapture::Line& line : _log.Lines())
        if (line.type == LogType::Error && line.text.find(text) != std::wstring::npos)
            ++count;
    return count;
}

} // namespace effectobjtest
