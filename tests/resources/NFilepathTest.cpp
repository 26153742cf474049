/*
 * Runs the path class NFilepath through tables of inputs and expected results. The first half
 * covers the plain value: the normalised form that construction gives, emptiness, equality,
 * hashing and the lookup of a resource root folder. The second half covers EvalKrwPath, which
 * turns a script's text and a default folder into such a path, reports problems to the log and
 * passes the text through two replaceable hooks. Those hooks are set through static calls and
 * outlive the test that sets them, so a test installing them has to take them out again.
 */
#include "resources/NFilepath.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using krw::NFilepath;

namespace {

// Removes the resolution hooks a test installed, also when it fails.
struct HookReset
{
    // Running this from a destructor means a failed ASSERT, which returns from the test early,
    // still clears the hooks. A hook left behind would call a lambda whose captured vector is
    // gone.
    ~HookReset()
    {
        NFilepath::SetPrefixSource(nullptr);
        NFilepath::SetBraceSubstitution(nullptr);
    }
};

} // namespace

// Conversion of backslashes comes before the check for a leading slash: "\\" becomes "/" and gains
// nothing, while "Images\BG.PNG" has no slash in front and gains one. Dot segments and doubled
// slashes are not collapsed, so "./x//Y/" becomes "/./x//y/".
TEST(NFilepath, NormalisesSlashesLeadingSlashAndAsciiCase)
{
    const struct
    {
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {L"Images\\BG.PNG", L"/images/bg.png"},
        {L"", L"/"},
        {L"\\", L"/"},
        {L"/a/../b.png", L"/a/../b.png"},
        {L"./x//Y/", L"/./x//y/"},
        {L"\\\\Server\\Share", L"//server/share"},
        {L"UNDEFINED", L"/undefined"},
        {L"My File.PNG", L"/my file.png"},
        // Only A-Z change: other letters keep their case.
        {L"ÄÖÜ/Éa/ΣΑ/Ǆ.png", L"/ÄÖÜ/Éa/ΣΑ/Ǆ.png"},
        {L"@[`{Z", L"/@[`{z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NFilepath(c.text).filepath_from_krw_top(), c.expected) << c.text;
}

TEST(NFilepath, EmptyDefaultRelativeAndComparison)
{
    // A default-constructed path is not an empty string: it holds the marker "/undefined", the
    // same text that "UNDEFINED" normalises to.
    EXPECT_EQ(NFilepath().filepath_from_krw_top(), L"/undefined");
    const struct
    {
        std::wstring text;
        bool empty;
    } cases[] = {
        {L"", true},          {L"/", true},         {L"\\", true},     {L"UNDEFINED", true}, {L"undefined", true},
        {L"/Undefined", true}, {L"/undefined/", false}, {L"//", false}, {L"a", false},        {L"/undefinedx", false},
    };
    // Emptiness is an exact match on the normalised text, "/" or "/undefined". One character more,
    // as in "//", "/undefined/" or "/undefinedx", makes the path count as non-empty.
    for (const auto& c : cases)
        EXPECT_EQ(NFilepath(c.text).IsEmpty(), c.empty) << c.text;
    EXPECT_TRUE(NFilepath().IsEmpty());

    EXPECT_EQ(NFilepath(L"/images/bg.png").GetRelativePath(), L"images/bg.png");
    // GetRelativePath drops the one leading slash, so "/" leaves an empty text.
    EXPECT_EQ(NFilepath(L"/").GetRelativePath(), L"");
    EXPECT_EQ(NFilepath(L"IMAGES\\a.png"), NFilepath(L"/images/a.png"));
    // Equality compares normalised texts and does not resolve paths, so a doubled slash makes a
    // different path even where a file system would find the same file.
    EXPECT_NE(NFilepath(L"/images/a.png"), NFilepath(L"/images//a.png"));
    // Equal paths must hash alike or an unordered container would miss them: "A" and "/a" both
    // normalise to "/a".
    EXPECT_EQ(std::hash<NFilepath>{}(NFilepath(L"A")), std::hash<NFilepath>{}(NFilepath(L"/a")));
}

TEST(NFilepath, ResourceRootFolders)
{
    // The first path component must match a known folder as a whole, whatever its case and with or
    // without one leading slash. "Images" alone matches, "imagesx/a.png" does not, and
    // "//images/a.png" fails because its first component is empty. An empty folder text means no
    // match.
    const struct
    {
        std::wstring text;
        std::wstring_view folder;
    } cases[] = {
        {L"Images/bg.png", L"images/"}, {L"/IMAGES/bg.png", L"images/"}, {L"\\Images\\bg.png", L"images/"},
        {L"Images", L"images/"},        {L"bgm/a.ogg", L"bgm/"},        {L"Fonts/a", L"fonts/"},
        {L"Maps/a", L"maps/"},          {L"Models/a", L"models/"},      {L"Movies/a", L"movies/"},
        {L"Scripts/a", L"scripts/"},    {L"SFX/a", L"sfx/"},            {L"Shaders/a", L"shaders/"},
        {L"Voices/a", L"voices/"},      {L"Plugins/a", L"plugins/"},    {L"bg.png", L""},
        {L"SaveData/x.xml", L""},       {L"test_data/a.png", L""},      {L"Config/a.xml", L""},
        {L"//images/a.png", L""},       {L"imagesx/a.png", L""},        {L"", L""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(krw::ResourceRootFolderOf(c.text), c.folder) << c.text;
        // The free function takes the raw text and the method works on a constructed path; both
        // must give the same verdict for a row.
        EXPECT_EQ(NFilepath(c.text).IsInResourceFolder(), !c.folder.empty()) << c.text;
    }
}

TEST(EvalKrwPath, ResolvesScriptPathsAndLogsProblems)
{
    const struct
    {
        std::wstring defaultFolder;
        std::wstring scriptPath;
        std::wstring expected;
        // Logged messages quote the path with its slashes converted but its case kept:
        // '/Config/a.xml' is reported while the result is "/config/a.xml". A path that is reported
        // as invalid is still returned and not replaced by an empty one.
        std::vector<std::wstring> log; // error lines; "@" stands for the location suffix
    } cases[] = {
        {L"Images/", L"\"bg.png\"", L"/images/bg.png", {}},
        {L"Images/", L"bg.png", L"/images/bg.png", {}},
        {L"Images/", L"Images/bg.png", L"/images/bg.png", {}},
        {L"Images/", L"Images\\bg.png", L"/images/bg.png", {}},
        // The default-folder test is case-sensitive.
        {L"Images/", L"images/bg.png", L"/images/images/bg.png", {}},
        {L"Images/", L"sub\\BG.png", L"/images/sub/bg.png", {}},
        {L"Images/", L"/Images/bg.png", L"/images/bg.png", {}},
        {L"Images/", L"\"/IMAGES/bg.png\"", L"/images/bg.png", {}},
        {L"Images/", L"\\Images\\bg.png", L"/images/bg.png", {}},
        {L"Images/", L"/foo/bg.png", L"/foo/bg.png", {L"invalid path:'/foo/bg.png'@"}},
        {L"Images/", L"/bg.png", L"/bg.png", {L"invalid path:'/bg.png'@"}},
        {L"Images/", L"//images/bg.png", L"//images/bg.png", {L"invalid path:'//images/bg.png'@"}},
        {L"Images/", L"/Images", L"/images", {L"invalid path:'/Images'@"}},
        {L"Images/", L"/test_data/a.png", L"/test_data/a.png", {}},
        {L"Images/", L"/SaveData/x.xml", L"/savedata/x.xml", {}},
        {L"Scripts/", L"/Config/a.xml", L"/config/a.xml", {L"invalid path:'/Config/a.xml'@"}},
        {L"", L"a.png", L"/a.png", {}},
        {L"", L"\"Sub\\A.png\"", L"/sub/a.png", {}},
        // Without an expression manager, braces stay as written.
        {L"Images/", L"{{x}}.png", L"/images/{{x}}.png", {}},
        // ".." stays; the file layer refuses it later.
        {L"Images/", L"../a.png", L"/images/../a.png", {}},
        {L"Images/", L"", L"/undefined", {L"empty path"}},
        {L"Images/", L"\"\"", L"/undefined", {L"empty path"}},
        // A lone quote is not a quoted text.
        {L"Images/", L"\"", L"/images/\"", {}},
        {L"Images/", L"\"a\\\"b.png\"", L"/images/a\"b.png", {}},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the line count below from including lines of earlier
        // cases.
        krwtest::LogCapture capture;
        const NFilepath path = NFilepath::EvalKrwPath(c.defaultFolder, c.scriptPath);
        EXPECT_EQ(path.filepath_from_krw_top(), c.expected) << c.scriptPath;

        const auto lines = capture.Lines();
        // This has to be fatal: the loop indexes c.log by the number of captured lines and would
        // run past its end if there were more of them.
        ASSERT_EQ(lines.size(), c.log.size()) << c.scriptPath;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_EQ(lines[i].type, krw::LogType::Error);
            const bool withLocation = c.log[i].ends_with(L'@');
            if (!withLocation)
            {
                EXPECT_EQ(lines[i].text, c.log[i]);
                continue;
            }
            // The "@" is cut off and the rest must be followed by a newline and the source
            // location. Only the start and the end of that location are compared, so the line
            // number between "NFilepath.cpp:" and ":EvalKrwPath)" may change freely.
            const std::wstring message = c.log[i].substr(0, c.log[i].size() - 1);
            EXPECT_TRUE(lines[i].text.starts_with(message + L"\n(Kirrow/src/resources/NFilepath.cpp:")) << lines[i].text;
            EXPECT_TRUE(lines[i].text.ends_with(L":EvalKrwPath)")) << lines[i].text;
        }
    }
}

TEST(EvalKrwPath, PrefixThenSubstitutionThenSlashes)
{
    HookReset reset;
    std::vector<std::wstring> substituted;
    NFilepath::SetPrefixSource([] { return L"{{dir}}\\"; });
    NFilepath::SetBraceSubstitution([&](const std::wstring& text) {
        substituted.push_back(text);
        std::wstring out = text;
        // Each marker is replaced until no more is found. A replacement must not contain its own
        // marker, or the inner loop would not end.
        for (auto [from, to] : {std::pair{L"{{dir}}", L"Images"}, std::pair{L"{{x}}", L""}})
            for (size_t at; (at = out.find(from)) != std::wstring::npos;)
                out.replace(at, std::wcslen(from), to);
        return out;
    });

    krwtest::LogCapture capture;
    // The prefix is put in front before substitution, and substitution still sees the
    // backslashes, which are converted afterwards.
    EXPECT_EQ(NFilepath::EvalKrwPath(L"Images/", L"\"Sub\\bg.png\"").filepath_from_krw_top(), L"/images/sub/bg.png");
    // The quotes are already gone when the hook sees the text. It returns "Images\Sub\bg.png",
    // which becomes "Images/Sub/bg.png" and so already starts with the default folder. Testing for
    // that folder before substitution would have given "/images/images/sub/bg.png".
    EXPECT_EQ(substituted, std::vector<std::wstring>{L"{{dir}}\\Sub\\bg.png"});

    // Emptiness is tested before substitution: a path that evaluates to nothing gives
    // the default folder itself.
    NFilepath::SetPrefixSource(nullptr);
    EXPECT_EQ(NFilepath::EvalKrwPath(L"Images/", L"{{x}}").filepath_from_krw_top(), L"/images/");
    EXPECT_TRUE(capture.Lines().empty());

    // An empty path is reported before the hooks run.
    substituted.clear();
    // Two quotes with nothing between them count as empty, so the substitution hook, still
    // installed here, must not be called and one error line is logged.
    EXPECT_TRUE(NFilepath::EvalKrwPath(L"Images/", L"\"\"").IsEmpty());
    EXPECT_TRUE(substituted.empty());
    EXPECT_EQ(capture.Texts(), std::vector<std::wstring>{L"empty path"});
}
