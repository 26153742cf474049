#include "platform/GlDriverPin.h"

#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <string_view>

namespace krw {

void KeepGlDriverLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) -> int {
                const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
                if (name.find("/dri/") != std::string_view::npos && name.ends_with("_dri.so"))
                    // The handle is kept on purpose: it is what keeps the library mapped.
                    dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
    });
}

} // namespace krw
