#pragma once
// The engine's name of a resource file, relative to one of the stream loader's base
// directories, and the resolution of paths as scripts write them.
//
// Text is normalised whenever a path is built: backslashes become "/", a leading "/" is
// added, and A-Z are lower-cased. Nothing else changes: repeated slashes, "." and ".."
// stay, and the file layer refuses paths that leave their folder.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace krw {

// The test-data folder: accepted as a top folder of script paths, and tests use it to
// keep their files apart.
inline constexpr std::wstring_view kTestDataFolder = L"test_data";

class NFilepath
{
public:
    // The default path, /undefined, which counts as empty.
    NFilepath();
    explicit NFilepath(std::wstring_view text);

    // The text with its leading "/".
    const std::wstring& filepath_from_krw_top() const { return _filepath_from_krw_top; }
    // The text without its leading "/": the form appended to a base directory.
    std::wstring GetRelativePath() const;
    // True for the default path, for "/" and for an empty text.
    bool IsEmpty() const;
    // True when the first folder is one of the resource root folders (BGM/, Images/, ...).
    bool IsInResourceFolder() const;

    friend bool operator==(const NFilepath&, const NFilepath&) = default;

    // Resolves a path written in a script: unquotes it, puts the running parser's
    // file-path prefix in front, substitutes {{expressions}}, converts backslashes, and
    // then either checks a path written from the top ("/Images/a.png") against the
    // accepted top folders or puts the default folder in front of a relative one.
    // Problems are logged; the result is always usable as a key.
    static NFilepath EvalKrwPath(std::wstring_view defaultFolder, std::wstring_view scriptPath);

    // The script subsystem installs the source of the file-path prefix of the parser that
    // is being parsed (empty when none is); without a source the prefix is empty.
    using PrefixSource = std::function<std::wstring()>;
    static void SetPrefixSource(PrefixSource source);
    // The expression subsystem installs its quote removal and brace substitution; without
    // it only one pair of enclosing quotes is removed and {{...}} stays as written.
    using BraceSubstitution = std::function<std::wstring(const std::wstring&)>;
    static void SetBraceSubstitution(BraceSubstitution substitution);

private:
    static NFilepath FromNormalised(std::wstring text);

    std::wstring _filepath_from_krw_top;
};

// The resource root folder a path starts with, lower case, with its trailing slash and
// without a leading one ("images/" for Images\bg.png, /IMAGES/bg.png or Images), or an
// empty view when the path starts with no root folder.
std::wstring_view ResourceRootFolderOf(std::wstring_view path);

} // namespace krw

template <>
struct std::hash<krw::NFilepath>
{
    size_t operator()(const krw::NFilepath& path) const noexcept
    {
        return std::hash<std::wstring>{}(path.filepath_from_krw_top());
    }
};
