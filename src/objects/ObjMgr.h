#pragma once
// CObjMgr: drives the object tree of the current game state. The tree hangs under the
// root of the current entity record; this manager runs the four per-frame phases of every
// living object, adds a new object under the root (AddToEntities), buries dead objects
// (RemoveDead), empties the tree (RemoveEntities), writes and restores the tree, and keeps
// the counters of generated object names.
//
// The phase walks, the insertion, the burial and the clearing each run under the phase
// lock (ObjMgrLock), so none of them can start inside another; code that may run inside
// a walk asks IsLockFree and defers its insertion to the end of the tick.
//
// Core thread only. The engine core creates it after the layer manager and before the
// input manager, and destroys it first at close.

#include "foundation/Singleton.h"
#include "objects/NType.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace pugi {
class xml_node;
}

namespace krw {

class NObj;

class CObjMgr : public CoreUtility::Singleton<CObjMgr>
{
public:
    CObjMgr();
    virtual ~CObjMgr();

    // ---- Phases (each skips one frame when the lock is held) ----------------------------
    // The root tree, then the camera.
    void Update_First();
    // The root tree, the camera, the backlog, the mouse cursor, the spare slot.
    void Update();
    // The root tree, then the camera.
    void Update_Fixed();
    // The root tree, then the camera; world transforms, once per drawn frame.
    void Update_Last();

    // Buries the dead objects of the tree: children not yet brought to life (silently),
    // then every child not active (with "burying: {} (type: {})" for a terminated one
    // that is not a particle), except the backlog's own "~vn_backlog_" objects; a dead
    // parent's children are buried first. True when at least one object was removed.
    bool RemoveDead();
    // Destroys every child of the root, then "[RemoveEntities] COMPLETE".
    void RemoveEntities();
    // Checks the name (valid, not in use), applies the automatic mask, runs the object's
    // first update walk and appends it as the last child of the root. False (the object
    // is not in the tree) after any refusal, each logged.
    bool AddToEntities(const std::shared_ptr<NObj>& add_entity);
    // True while no tree operation holds the phase lock.
    static bool IsLockFree();

    // ---- Generated names ------------------------------------------------------------------
    // Prefix as given -> the next number to try. Never saved.
    std::unordered_map<std::wstring, int>& GetNameCounters() { return _name_counters; }
    // The clearing of the "clear" command empties the counters once nothing is left.
    void ClearNameCounters() { _name_counters.clear(); }

    // ---- Save and restore ------------------------------------------------------------------
    // Appends "Entities" with the tree under the root to parent_node. False when a node to
    // write under is not valid (the save writer's check then fires).
    bool SaveToData(pugi::xml_node parent_node);
    // Replaces the root's children with the tree saved under the node's "Entities". True
    // when every saved object was rebuilt and attached; a failure loses that object and
    // its saved subtree, and the rest is still restored. A saved tree nested more than
    // kMaxSavedObjectDepth objects below the root is refused whole with an error line
    // before anything changes: the rebuild recurses once per level.
    bool CreateFromData(const pugi::xml_node& node);
    static constexpr size_t kMaxSavedObjectDepth = 100;

    // The loaders of saved objects by type: each object class's CreateFromData, taking the
    // saved "obj" element and answering the rebuilt object (its base fields and components
    // restored through NObj::InitFromData) or none. The classes register theirs as they
    // exist; a type without one is not loaded.
    using ObjLoader = std::function<std::shared_ptr<NObj>(const pugi::xml_node& obj_node)>;
    // Whether the type is one whose objects are restored from a save (32 types).
    static bool IsLoadableType(NType type);
    // Sets (or, with an empty loader, clears) the loader of a loadable type and answers
    // the one it replaces. Any other type changes nothing (and answers no loader).
    static ObjLoader SetObjLoader(NType type, ObjLoader loader);
    static const ObjLoader* FindObjLoader(NType type);
    // Appends the "obj" element of one object and its subtree under the parent node, as the
    // tree's save writes it (objects that are not alive or not saveable are left out).
    // Object classes that save objects outside the tree (a textbox's glyphs) use it too.
    static bool SaveObjToData(NObj& obj, pugi::xml_node parent_node);

private:
    std::unordered_map<std::wstring, int> _name_counters;
};

} // namespace krw
