/*
 * Carries the live objects of the object manager out to XML text and back: a save serialises them
 * into a document, a load parses the text and hands the document to the manager.
 */
#include "support/ObjectTreeSave.h"

#include "components/Node.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "support/XmlText.h"

#include <pugixml.hpp>

namespace krwtest {

using namespace krw;

std::string SaveObjectTree()
{
    pugi::xml_document doc;
    // A refused save gives an empty text.
    if (!CObjMgr::GetInstance().SaveToData(doc))
        return {};
    return XmlText(doc, "  ");
}

bool LoadObjectTree(const std::string& text)
{
    pugi::xml_document doc;
    return doc.load_string(text.c_str()) && CObjMgr::GetInstance().CreateFromData(doc);
}

bool ClearObjectTree()
{
    CObjMgr::GetInstance().RemoveEntities();
    CObjMgr::GetInstance().RemoveDead();
    return CoreHelper::Entities().pRoot->GetAbstractState().FindComponent<CNode>()->GetChildren().empty();
}

} // namespace krwtest
