#pragma once
// OptionalLibrary: a shared library the program opens the first time a feature asks for it,
// not at start. Movies (FFmpeg), WebP pictures and the scripts' regular expressions (PCRE2)
// are needed by few games, and every library linked to the program is loaded, relocated and
// paged in at every start. Opened once per process and never closed; a library that cannot
// be opened fails only the feature that wanted it, with the reason.

#include <mutex>
#include <string>

namespace krw {

class OptionalLibrary
{
public:
    // soname: the name the dynamic loader looks up ("libwebp.so.7").
    explicit OptionalLibrary(std::string soname);
    OptionalLibrary(const OptionalLibrary&) = delete;
    OptionalLibrary& operator=(const OptionalLibrary&) = delete;

    const std::string& Soname() const { return _soname; }
    // Opens the library on the first call; false when it cannot be opened (Failure says why).
    // Safe from any thread.
    bool Open();
    // The address of a function of the open library; null when the library is not open or
    // has no such function, and Failure then names it.
    void* Find(const char* name);
    // Find, typed as the pointer it is stored in: library.Resolve(api.WebPDecode, "WebPDecode").
    template <typename Function>
    bool Resolve(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(Find(name));
        return function != nullptr;
    }
    // Why the library could not be opened, "cannot load <soname> (<the loader's reason>)",
    // or which function it lacks, "<soname> has no function <name>"; empty while neither.
    std::string Failure() const;

private:
    std::string _soname;
    std::once_flag _opened;
    void* _handle = nullptr;
    mutable std::mutex _mutex;
    std::string _failure;
};

} // namespace krw
