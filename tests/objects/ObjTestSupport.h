#pragma once
// Small object trees for the object-model tests: a probe object class on StateObj that
// records its phases, and a fixture that makes a CoreMgr with one game state (root, axes
// and grid from the entity record) and the object manager.
//
//   ObjTreeTest: Add(L"a") puts a probe under the root, Add(L"b", NType::cg, a) under a.

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "components/Node.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "objects/StateObj.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace objtest {

struct sProbe : public krw::NState_Abstract
{
    sProbe() = default;
    sProbe(const sProbe&) = default;
};

// A script object that records each phase it runs as "name:phase" in the shared log.
class NProbe : public krw::StateObj<sProbe>
{
public:
    NProbe(krw::NType type, const std::wstring& name) : StateObj<sProbe>(type, name) {}

    void Update_First() override
    {
        Record(L"first");
        StateObj::Update_First();
    }
    void Update() override
    {
        Record(L"update");
        if (onUpdate)
            onUpdate(*this);
        UpdateState();
    }
    void Update_Last() override
    {
        Record(L"last");
        StateObj::Update_Last();
    }
    void Update_Fixed() override
    {
        Record(L"fixed");
        StateObj::Update_Fixed();
    }
    void Release() override
    {
        ++releases;
        StateObj::Release();
    }
    void Restore() override
    {
        ++restores;
        StateObj::Restore();
    }

    krw::CNode& Node() { return *GetState(krw::NStateGetMethod::PUSH).FindComponent<krw::CNode>(); }

    // The loader of saved probes: the saved name, then the base fields and components.
    static std::shared_ptr<krw::NObj> CreateFromData(const pugi::xml_node& obj_node);

    std::function<void(NProbe&)> onUpdate;
    int releases = 0;
    int restores = 0;
    static std::vector<std::wstring> s_phaseLog;

private:
    void Record(const wchar_t* phase) { s_phaseLog.push_back(GetName() + L":" + phase); }
};

inline std::vector<std::wstring> NProbe::s_phaseLog;

inline std::shared_ptr<NProbe> MakeProbe(const std::wstring& name, krw::NType type = krw::NType::cg)
{
    return std::make_shared<NProbe>(type, name);
}

// Appends child to parent's node (the writable record) directly, as restored objects are.
inline void Attach(krw::NObj& parent, const std::shared_ptr<krw::NObj>& child)
{
    ASSERT_TRUE(parent.GetAbstractState(krw::NStateGetMethod::PUSH).FindComponent<krw::CNode>()->AddChild(child));
}

inline krw::CNode& NodeOf(krw::NObj& obj)
{
    return *obj.GetAbstractState(krw::NStateGetMethod::PUSH).FindComponent<krw::CNode>();
}

// The names of the children of an object, in order.
inline std::vector<std::wstring> ChildNames(krw::NObj& obj)
{
    std::vector<std::wstring> names;
    for (const auto& child : NodeOf(obj).GetChildren())
        names.push_back(child ? child->GetName() : L"<null>");
    return names;
}

class ObjTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        krw::ForgetReportedDataChecks();
        NProbe::s_phaseLog.clear();
        krw::CoreMgr::CreateInstance(&app);
        krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
        krw::CObjMgr::CreateInstance();
    }
    void TearDown() override
    {
        krw::NObj::SetOnDestroyLineQueue(nullptr);
        if (krw::CObjMgr::Exists())
            krw::CObjMgr::DestroyInstance();
        krw::CoreMgr::GetInstance().GetVNStates().clear();
        krw::CoreMgr::DestroyInstance();
    }

public:
    krw::Entities& Entities() { return krw::CoreHelper::Entities(); }
    krw::SysVars& Vars() { return krw::CoreHelper::SysVars(); }
    krw::NRoot& Root() { return *Entities().pRoot; }

    // A probe attached under the parent (the root when none), as a restore attaches it.
    std::shared_ptr<NProbe> Add(const std::wstring& name, krw::NType type = krw::NType::cg,
                                const std::shared_ptr<krw::NObj>& parent = nullptr)
    {
        auto probe = MakeProbe(name, type);
        Attach(parent ? *parent : static_cast<krw::NObj&>(Root()), probe);
        return probe;
    }

    krwtest::RecordingApp app;
    krwtest::LogCapture log;
};

} // namespace objtest
