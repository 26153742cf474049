#pragma once
// Small objects and an engine context for the component tests.
//
//   krwtest::GameContext context;          // CoreMgr with one game state (system variables)
//   auto a = krwtest::MakeObj(L"a");       // an object whose record holds CNode, CLocation
//   krwtest::Add<krw::CTransform>(*a);     // emplaces into its working record
//   krwtest::Node(*a).AddChild(b);

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "components/Node.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/VNState.h"
#include "objects/NState_Abstract.h"
#include "objects/StateObj.h"
#include "support/GameFolder.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"
#include "support/XmlText.h"

#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>

namespace krw {
class Parser;
}

namespace krwtest {

struct TestState : krw::NState_Abstract
{
};

class TestObj : public krw::StateObj<TestState>
{
public:
    TestObj(krw::NType type, const std::wstring& name) : StateObj(type, name) {}
    void Update() override { UpdateState(); }
};

inline std::shared_ptr<TestObj> MakeObj(const std::wstring& name, krw::NType type = krw::NType::cg)
{
    return std::make_shared<TestObj>(type, name);
}

inline krw::NState_Abstract& State(krw::NObj& obj)
{
    return obj.GetAbstractState(krw::NStateGetMethod::PUSH);
}

inline krw::CNode& Node(krw::NObj& obj)
{
    return *State(obj).FindComponent<krw::CNode>();
}

template <class T>
T& Add(krw::NObj& obj)
{
    return *State(obj).EmplaceComponent(std::make_unique<T>());
}

template <class T>
T& Get(krw::NObj& obj)
{
    return *State(obj).FindComponent<T>();
}

// A chain root -> ... of `depth` objects named n0, n1, ...; the last is the deepest.
inline std::vector<std::shared_ptr<TestObj>> MakeChain(size_t depth)
{
    std::vector<std::shared_ptr<TestObj>> chain;
    for (size_t i = 0; i < depth; ++i)
    {
        chain.push_back(MakeObj(L"n" + std::to_wstring(i)));
        if (i > 0)
            Node(*chain[i - 1]).AddChild(chain[i]);
    }
    return chain;
}

// CoreMgr with one game state, so the system variables exist; data checks forgotten and
// CoreVars reset on both ends so each test sees its own.
class GameContext
{
public:
    GameContext()
    {
        krw::ForgetReportedDataChecks();
        krw::CoreMgr::CreateInstance(&_app);
        krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
    }
    ~GameContext()
    {
        krw::CoreMgr::DestroyInstance();
        krw::ForgetReportedDataChecks();
    }
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;

private:
    ScopedCoreVars _coreVars;
    RecordingApp _app;
};

// The first element a component writes under a fresh "components" element, as XmlText
// prints it: compact, or each level indented by the given text.
template <class T>
std::string SavedText(const T& component, const char* indent = "")
{
    pugi::xml_document doc;
    component.SaveToData(doc.append_child("components"));
    return XmlText(doc.child("components").first_child(), indent);
}

// A parsed document that lives as long as the holder.
struct XmlDoc
{
    explicit XmlDoc(const std::string& text) { ok = static_cast<bool>(doc.load_string(text.c_str())); }
    pugi::xml_node Root() const { return doc.first_child(); }
    pugi::xml_document doc;
    bool ok = false;
};

} // namespace krwtest

namespace krwtest {

// GameContext plus a stream loader on a game folder whose Scripts/p.txt the parser
// manager runs as its main parser (unique id 0, path "/scripts/p.txt").
class ParserContext
{
public:
    ParserContext();
    ~ParserContext();
    ParserContext(const ParserContext&) = delete;
    ParserContext& operator=(const ParserContext&) = delete;

    std::shared_ptr<krw::Parser> MainParser();

private:
    GameFolder _game;
    std::optional<LoaderSession> _loader;
    std::optional<GameContext> _context;
};

} // namespace krwtest
