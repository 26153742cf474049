// The object loader restores the components of this family by their element names; the
// state-animation and terrain elements are written but not read back.

#include "components/BehaviourFixture.h"
#include "components/Clickable.h"
#include "components/Collider.h"
#include "components/ComponentFixture.h"
#include "components/Playable.h"
#include "components/SpriteAnimation.h"
#include "components/State_Animation.h"
#include "components/Terrain.h"
#include "components/TileConfiguration.h"
#include "components/TweenCtrl.h"
#include "components/Volume.h"
#include "objects/NObj.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

// Takes one object through a full save and load: components with recognisable values are written
// to an XML node in memory, a second object is built from that node, and its components are
// compared with what was set. The picture context supplies the managers and textures this needs
// without any image files.
class BehaviourLoaderTest : public ::testing::Test
{
protected:
    krwtest::PictureContext pictures;
    // Declared after the pictures, so it is constructed once their managers exist and is destroyed
    // before them.
    krwtest::LogCapture log;
};

TEST_F(BehaviourLoaderTest, ObjectLoaderRestoresEachComponentAndSkipsTheWriteOnlyOnes)
{
    // Saved from an object that carried every component of the family.
    auto saved = krwtest::MakeObj(L"hero");
    // The values from here on are markers that the second half of the test looks for, such as
    // group 4 and volume 40.
    krwtest::Add<CCollider>(*saved)._data.group_id = 4;
    krwtest::State(*saved).EmplaceComponent(std::make_unique<CPlayable>(PlayState::paused));
    krwtest::Add<CVolume>(*saved).val = 40.0f;
    krwtest::Add<CState_Animation>(*saved)._state_name = L"run";
    krwtest::Add<CTerrain>(*saved)._offset_y = 20.0f;
    krwtest::Add<CClickable>(*saved).on_clicked_up_krw_command = L"print 1";
    krwtest::Add<CTileConfiguration>(*saved).current_tile_x_y = {2, 3};
    krwtest::Add<CTweenCtrl>(*saved).SetExcludedTweenTypesForced({TweenType::jump});
    // The texture has to be in the pool before the next line asks for it by name, as there is no
    // hero.png file to read.
    pictures.Place(L"hero.png", {16, 16});
    ASSERT_TRUE(krwtest::Add<CSpriteAnimationCtrl>(*saved).loadTextureFromFile(L"hero.png"));
    pugi::xml_document doc;
    pugi::xml_node obj = doc.append_child("obj");
    obj.append_attribute("name").set_value("hero");
    // The components go into a child element of obj, while InitFromData below is handed obj itself
    // and finds them there.
    krwtest::State(*saved).SaveToData(obj.append_child("components"));

    auto loaded = krwtest::MakeObj(L"hero");
    ASSERT_TRUE(loaded->InitFromData(obj));
    const NState_Abstract& state = loaded->GetAbstractState();
    // FindComponent returns a pointer, so each presence check is an ASSERT that stops the test
    // before a null pointer is used.
    ASSERT_TRUE(state.HasComponent<CCollider>());
    EXPECT_EQ(state.FindComponent<CCollider>()->_data.group_id, 4u);
    ASSERT_TRUE(state.HasComponent<CPlayable>());
    EXPECT_EQ(state.FindComponent<CPlayable>()->GetOwnPlayState(), PlayState::paused);
    ASSERT_TRUE(state.HasComponent<CVolume>());
    EXPECT_EQ(state.FindComponent<CVolume>()->val, 40.0f);
    ASSERT_TRUE(state.HasComponent<CSpriteAnimationCtrl>());
    EXPECT_EQ(state.FindComponent<CSpriteAnimationCtrl>()->GetAnimName(), L"hero.png");
    ASSERT_TRUE(state.HasComponent<CClickable>());
    EXPECT_EQ(state.FindComponent<CClickable>()->on_clicked_up_krw_command, L"print 1");
    ASSERT_TRUE(state.HasComponent<CTileConfiguration>());
    EXPECT_EQ(state.FindComponent<CTileConfiguration>()->GetCurrentTileXY(), (CoreMath::Vector2<int>{2, 3}));
    ASSERT_TRUE(state.HasComponent<CTweenCtrl>());
    EXPECT_TRUE(state.FindComponent<CTweenCtrl>()->GetExcludedTweenTypesForced().contains(TweenType::jump));
    EXPECT_FALSE(state.HasComponent<CState_Animation>());
    EXPECT_FALSE(state.HasComponent<CTerrain>());
    // Absence alone could also mean that the two were never saved. The messages show that their
    // elements were in the data and that the loader passed over them.
    EXPECT_TRUE(log.Contains(L"not loading component: CState_Animation for object: hero"));
    EXPECT_TRUE(log.Contains(L"not loading component: CTerrain for object: hero"));
}

} // namespace
