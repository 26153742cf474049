#include "foundation/OptionalLibrary.h"

#include <fmt/format.h>

#include <dlfcn.h>

namespace krw {

OptionalLibrary::OptionalLibrary(std::string soname) : _soname(std::move(soname)) {}

bool OptionalLibrary::Open()
{
    std::call_once(_opened, [this] {
        // Each library keeps its own symbols (RTLD_LOCAL): the program resolves what it
        // uses through Find, and nothing it loads later binds to them by accident.
        void* handle = dlopen(_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        std::lock_guard lock(_mutex);
        if (handle)
        {
            _handle = handle;
            _failure.clear();
            return;
        }
        const char* why = dlerror();
        _failure = fmt::format("cannot load {} ({})", _soname, why ? why : "unknown reason");
    });
    std::lock_guard lock(_mutex);
    return _handle != nullptr;
}

void* OptionalLibrary::Find(const char* name)
{
    if (!Open())
        return nullptr;
    void* address = dlsym(_handle, name);
    std::lock_guard lock(_mutex);
    if (!address)
        _failure = fmt::format("{} has no function {}", _soname, name);
    return address;
}

std::string OptionalLibrary::Failure() const
{
    std::lock_guard lock(_mutex);
    return _failure;
}

} // namespace krw
