#pragma once
// Shader: one stage of a GPU program. Every source the engine writes is GLSL ES 3.00: the
// stage starts with the line "#version 300 es", then the added sources in order. A game's
// own fragment file is compiled as written (without the version line), so it names its
// version itself.
// A failed compile writes the driver's info log to the library error output, which the
// log shows in its "<<extern>>" blocks. Core thread; name 0 without a current context.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace krw::GL {

class Shader
{
public:
    enum class Type : uint32_t
    {
        Vertex = 0x8B31,
        Fragment = 0x8B30,
    };

    static constexpr const char* kVersionLine = "#version 300 es\n";

    explicit Shader(Type type);
    ~Shader();
    Shader(Shader&& other) noexcept;
    Shader& operator=(Shader&& other) noexcept;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    uint32_t id() const { return _id; }
    Type type() const { return _type; }

    Shader& addSource(std::string source);
    // Whether the version line goes first (it does unless switched off).
    Shader& setVersionLine(bool withVersionLine);
    // The version line and the sources, as handed to the driver.
    std::string FullSource() const;

    // Compiles; false (with the info log on the library error output) when the driver
    // refuses the source or there is no context.
    bool compile();
    // Compiles every stage, each even after one failed; true when all compiled.
    static bool compile(std::initializer_list<Shader*> shaders);

    const std::string& infoLog() const { return _infoLog; }

private:
    void Release();

    uint32_t _id = 0;
    Type _type;
    std::vector<std::string> _sources;
    std::string _infoLog;
    bool _versionLine = true;
};

} // namespace krw::GL
