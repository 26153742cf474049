#include "ObjTestSupport.h"

#include "objects/ObjHelper.h"

#include <pugixml.hpp>

#include <random>

using namespace krw;
using namespace objtest;

namespace {

// Random sequences of the tree changes that move objects in and out of reach (adding,
// re-parenting, destroying, burying, renaming, popping a child, clearing, restoring from
// a document, a snapshot game state that shares the tree): after every step the indexed
// name lookup must answer what the plain walk answers, for every name in play and one
// that is not. Every object made in a sequence is held until the sequence ends, as the
// objects a script keeps outside the tree are.
class ObjNameIndexTest : public ObjTreeTest
{
protected:
    void SetUp() override
    {
        ObjTreeTest::SetUp();
        CObjMgr::SetObjLoader(NType::cg, &NProbe::CreateFromData);
    }
    void TearDown() override
    {
        CObjMgr::SetObjLoader(NType::cg, {});
        ObjTreeTest::TearDown();
    }

    std::wstring RandomName() { return L"n" + std::to_wstring(Pick(kNames)); }
    size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(rng); }

    // Any object made so far, or the root.
    std::shared_ptr<NObj> RandomObject()
    {
        if (made.empty() || Pick(6) == 0)
            return Entities().pRoot;
        return made[Pick(made.size())];
    }

    // Every object of the current tree, so that restored objects take part too.
    void CollectTree(const std::shared_ptr<NObj>& obj)
    {
        for (const auto& child : NodeOf(*obj).GetChildren())
        {
            if (std::find(made.begin(), made.end(), child) == made.end())
                made.push_back(child);
            CollectTree(child);
        }
    }

    void Step()
    {
        switch (Pick(10))
        {
        case 0:
        case 1: {
            auto obj = MakeProbe(RandomName());
            made.push_back(obj);
            NodeOf(*RandomObject()).AddChild(obj);
            break;
        }
        case 2:
            // Any object may move under any other, except the root itself.
            if (!made.empty())
                NodeOf(*RandomObject()).AddChild(made[Pick(made.size())]);
            break;
        case 3:
            RandomObject()->Destroy();
            break;
        case 4:
            CObjMgr::GetInstance().RemoveDead();
            break;
        case 5:
            RandomObject()->Rename(RandomName());
            break;
        case 6:
            NodeOf(*RandomObject()).PopChild();
            break;
        case 7:
            if (Pick(4) == 0)
                CObjMgr::GetInstance().RemoveEntities();
            break;
        case 8: {
            if (Pick(3) != 0)
                break;
            pugi::xml_document doc;
            CObjMgr::GetInstance().SaveToData(doc);
            CObjMgr::GetInstance().CreateFromData(doc);
            CollectTree(Entities().pRoot);
            break;
        }
        case 9: {
            auto& states = CoreMgr::GetInstance().GetVNStates();
            if (states.size() > 1)
                states.pop_back();
            else
                states.push_back(std::make_shared<VNState>(*states.back()));
            break;
        }
        }
    }

    static constexpr size_t kNames = 6;
    std::mt19937 rng;
    std::vector<std::shared_ptr<NObj>> made;
};

TEST_F(ObjNameIndexTest, IndexedLookupAnswersLikeTheWalk)
{
    size_t found = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        rng.seed(seed);
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
        made.clear();
        for (int step = 0; step < 150; ++step)
        {
            Step();
            for (size_t n = 0; n <= kNames; ++n)
            {
                const std::wstring name = L"n" + std::to_wstring(n);
                const std::shared_ptr<NObj> indexed = CObjHelper::getObjWithName(name);
                ASSERT_EQ(indexed, CObjHelper::getObjWithName_byWalk(name))
                    << "seed " << seed << " step " << step << " name n" << n;
                found += indexed ? 1 : 0;
            }
        }
    }
    // The sequences keep names in reach most of the time, not only absent ones.
    EXPECT_GT(found, 40u * 150u);
    log.Clear();
}

} // namespace
