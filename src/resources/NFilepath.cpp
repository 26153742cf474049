#include "resources/NFilepath.h"
#include "resources/ScriptPath.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <algorithm>

namespace krw {

namespace {

// A literal, not a shared string object: static paths of other files may be built first.
constexpr std::wstring_view kDefaultPath = L"/undefined";

// The resource root folders, each lower case with its trailing slash.
constexpr std::wstring_view kResourceRootFolders[] = {
    L"bgm/",    L"fonts/",   L"images/", L"maps/",    L"models/", L"movies/",
    L"scripts/", L"sfx/",    L"shaders/", L"voices/", L"plugins/",
};
// Script paths written from the top may also name these; they hold no resources.
constexpr std::wstring_view kOtherTopFolders[] = {L"savedata/", L"test_data/"};
static_assert(kOtherTopFolders[1].substr(0, kTestDataFolder.size()) == kTestDataFolder);

// Set by the script and expression subsystems on the core thread, which is also the only
// thread that resolves script paths.
NFilepath::PrefixSource g_prefixSource;
NFilepath::BraceSubstitution g_braceSubstitution;

constexpr wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c + (L'a' - L'A')) : c; }

// Compares a folder name as written with a stored one (lower case, trailing slash).
bool IsFolder(std::wstring_view written, std::wstring_view stored)
{
    if (written.size() + 1 != stored.size())
        return false;
    for (size_t i = 0; i < written.size(); ++i)
        if (LowerAscii(written[i]) != stored[i])
            return false;
    return true;
}

template <size_t N>
std::wstring_view FindFolder(std::wstring_view written, const std::wstring_view (&folders)[N])
{
    for (std::wstring_view folder : folders)
        if (IsFolder(written, folder))
            return folder;
    return {};
}

bool IsAcceptedTopFolder(std::wstring_view written)
{
    return !FindFolder(written, kResourceRootFolders).empty() || !FindFolder(written, kOtherTopFolders).empty();
}

std::wstring Normalise(std::wstring_view first, std::wstring_view second = {})
{
    const wchar_t lead = first.empty() ? (second.empty() ? L'\0' : second.front()) : first.front();
    const bool addSlash = lead != L'/' && lead != L'\\';
    std::wstring out(first.size() + second.size() + (addSlash ? 1 : 0), L'/');
    wchar_t* to = out.data() + (addSlash ? 1 : 0);
    for (std::wstring_view part : {first, second})
        for (wchar_t c : part)
            *to++ = c == L'\\' ? L'/' : LowerAscii(c);
    return out;
}

} // namespace

NFilepath::NFilepath() : _filepath_from_krw_top(kDefaultPath) {}

NFilepath::NFilepath(std::wstring_view text) : _filepath_from_krw_top(Normalise(text)) {}

NFilepath NFilepath::FromNormalised(std::wstring text)
{
    NFilepath path(std::wstring_view{});
    path._filepath_from_krw_top = std::move(text);
    return path;
}

std::wstring NFilepath::GetRelativePath() const { return _filepath_from_krw_top.substr(1); }

bool NFilepath::IsEmpty() const
{
    return _filepath_from_krw_top.empty() || _filepath_from_krw_top == L"/" || _filepath_from_krw_top == kDefaultPath;
}

bool NFilepath::IsInResourceFolder() const { return !ResourceRootFolderOf(_filepath_from_krw_top).empty(); }

void NFilepath::SetPrefixSource(PrefixSource source) { g_prefixSource = std::move(source); }

void NFilepath::SetBraceSubstitution(BraceSubstitution substitution)
{
    g_braceSubstitution = std::move(substitution);
}

namespace {

// A script path resolved to its text, and how that text becomes a path.
struct ResolvedScriptPath
{
    enum class Form
    {
        Empty,      // the default path
        AsText,     // normalised as any text
        Normalised, // already normalised
    };
    Form form = Form::Empty;
    std::wstring text;
    // The resolved text before normalisation: its letters as written.
    std::wstring written;
};

ResolvedScriptPath ResolveScriptPath(std::wstring_view defaultFolder, std::wstring_view scriptPath)
{
    std::wstring path = NHelper::unquoteString(scriptPath);
    // Tested before substitution: a path that is only {{x}} with x empty still resolves.
    if (path.empty())
    {
        Log(LogType::Error, L"empty path");
        return {};
    }
    if (g_prefixSource)
        path.insert(0, g_prefixSource());
    path = g_braceSubstitution ? g_braceSubstitution(path) : NHelper::unquoteString(path);
    std::replace(path.begin(), path.end(), L'\\', L'/');

    using Form = ResolvedScriptPath::Form;
    if (!path.empty() && path.front() == L'/')
    {
        const std::wstring_view inner = std::wstring_view(path).substr(1);
        const size_t slash = inner.find(L'/');
        if (slash != std::wstring_view::npos && IsAcceptedTopFolder(inner.substr(0, slash)))
            return {Form::AsText, std::wstring(inner), path};
        // Named as the function scripts' paths go through.
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"invalid path:'{}'", path),
                                                 MakeSourceLocation(__FILE__, __LINE__, "EvalKrwPath")));
        return {Form::AsText, path, path};
    }
    if (defaultFolder.empty() || path.starts_with(defaultFolder))
        return {Form::AsText, path, path};
    return {Form::Normalised, Normalise(defaultFolder, path), path};
}

} // namespace

NFilepath NFilepath::EvalKrwPath(std::wstring_view defaultFolder, std::wstring_view scriptPath)
{
    ResolvedScriptPath resolved = ResolveScriptPath(defaultFolder, scriptPath);
    switch (resolved.form)
    {
    case ResolvedScriptPath::Form::Empty: return NFilepath();
    case ResolvedScriptPath::Form::AsText: return NFilepath(resolved.text);
    case ResolvedScriptPath::Form::Normalised: return FromNormalised(std::move(resolved.text));
    }
    return NFilepath();
}

NFilepath EvalKrwPathKeepingText(std::wstring_view defaultFolder, std::wstring_view scriptPath, std::wstring& written)
{
    ResolvedScriptPath resolved = ResolveScriptPath(defaultFolder, scriptPath);
    written = std::move(resolved.written);
    // A normalised text is left as it is by the constructor's normalisation.
    return resolved.form == ResolvedScriptPath::Form::Empty ? NFilepath() : NFilepath(resolved.text);
}

std::wstring_view ResourceRootFolderOf(std::wstring_view path)
{
    if (!path.empty() && (path.front() == L'/' || path.front() == L'\\'))
        path.remove_prefix(1);
    return FindFolder(path.substr(0, path.find_first_of(L"/\\")), kResourceRootFolders);
}

} // namespace krw
