#pragma once
// CObjHelper: the lookups of objects of the current game state: by name, by name and
// type, by type, by name pattern, or by any condition; whether a text may name a new
// object; numbered object names; whether the tweens of named objects have run out.
//
// The search domain is the current entity record: its camera, its mouse cursor, its spare
// slot and the tree under its root (children in node order). The backlog object itself is
// never searched; the objects it places under the root are. Nothing here changes the tree.
//
// The tree walks visit objects in pre-order and skip an object that is not active with its
// whole subtree. Lookups by name do not walk: they take the bearers of the name from the
// name index and check that each is reachable from the current root; only when more than
// one is (a restored save may hold duplicates) do they fall back to the walk, so the
// answer is always the walk's.
//
// Core thread only.

#include "objects/NType.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace krw {

class NObj;

class CObjHelper
{
public:
    using Predicate = std::function<bool(NObj&)>;
    using ObjList = std::vector<std::shared_ptr<NObj>>;
    using TypeSet = std::unordered_set<NType>;
    using NameSet = std::unordered_set<std::wstring>;

    // The camera when it matches (whatever its run state), else the first match of the
    // first-match walk.
    static std::shared_ptr<NObj> getObjWithCondition(const Predicate& test);
    // The camera, the mouse cursor and the spare slot when they match (whatever their run
    // state), then every match of the collecting walk, which never collects the particles
    // below a particle maker. Reports itself when a call takes 1 ms or more.
    static ObjList getObjsWithCondition(const Predicate& test);

    // The name unquoted; empty for an empty result; the variable placeholder for a user
    // variable's name; else the object bearing the name (camera first).
    static std::shared_ptr<NObj> getObjWithName(const std::wstring& name);
    // getObjWithName by the plain walk, the reference the indexed lookup answers like.
    static std::shared_ptr<NObj> getObjWithName_byWalk(const std::wstring& name);
    // No value: the name (after quotes and {{ }} substitution) or the set is empty, or the
    // object bearing the name has a type outside the set (logged with log_mismatch). A
    // value holding nothing: no object bears the name. Else the object. A name that was
    // evaluated already is passed with evaluate_name false and looked up as it is, so a
    // variable's text is never evaluated a second time.
    static std::optional<std::shared_ptr<NObj>> getObjWithName_andOfType(const std::wstring& name, const TypeSet& types,
                                                                         bool log_mismatch, bool evaluate_name = true);
    static std::shared_ptr<NObj> getObjWithNType(NType type);
    static ObjList getObjsWithNType(NType type);
    // Living objects of the types ("all" matches every type), except the backlog's own.
    static ObjList getObjsWithNTypes(const TypeSet& types);
    // The objects whose whole name matches the pattern (ECMAScript, after quotes and
    // {{ }} substitution). A pattern that does not compile gives nothing, with
    // "[getObjsWithNameRegex] regex error: {}" when log_errors is set.
    static ObjList getObjsWithNameRegex(const std::wstring& pattern, bool log_errors);
    // As getObjsWithNameRegex without error lines, keeping the objects of the types ("all"
    // is no wildcard here).
    static ObjList getObjsWithNameRegex_andOfTypes(const std::wstring& pattern, const TypeSet& types);

    // Whether the text may name a new object: not empty, not a type word, not starting with
    // a digit, not true or false, without "." or "/", not a user variable's name.
    static bool isValidObjNameFormat(const std::wstring& name);
    // The prefix (after quotes and {{ }} substitution) followed by the first number, from
    // the prefix's counter on, that no object of the tree bears; empty text when the
    // numbers run out.
    static std::wstring create_random_obj_name_with_prefix(const std::wstring& prefix);
    // False when an object named in the set, nested at any depth under a living chain from
    // the root, has a tween control with a tween that ends.
    static bool noSyncTweensOnObjs(const NameSet& names);

    // The placeholder answered for a user variable's name: type variable, empty name, alive.
    static const std::shared_ptr<NObj>& VariablePlaceholder();
};

// Brings a name-tracked object reference in line with the name: 0 the name is empty and
// the cache was empty; 1 no object bears the name (cache emptied); 2 the cache changed
// (now the object of that name, or emptied for an empty name); 3 the cache already held a
// living object of that name (no search made).
int RefreshObjCacheByName(std::shared_ptr<NObj>& cache, const std::wstring& name);

} // namespace krw
