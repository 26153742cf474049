#pragma once
// CFontMgr: the pool of fonts by resource path (TrueType and OpenType files). Fonts are
// loaded by the template's rules, in the background for commands that fetch them. Created
// by the engine core after the texture manager and destroyed at close.
//
// Fonts add nothing of their own to the loaded-data counter: a font's data is its file's
// stream, which the font keeps and the stream loader counts.

#include "resources/ResourceMgrAbstract.h"
#include "text/Font.h"

namespace krw {

class CFontMgr : public CResourceMgrAbstract<CFontMgr, Font>
{
public:
    CFontMgr();
    ~CFontMgr() override;

    const ExtensionSet& GetSupportedExtensions() const override;
};

} // namespace krw
