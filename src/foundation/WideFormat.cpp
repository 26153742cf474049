#include "foundation/WideFormat.h"

// The one compiled copy of fmt's wide formatting, which WideFormat.h declares for every file.
FMT_BEGIN_NAMESPACE
namespace detail {
template void vformat_to<wchar_t>(buffer<wchar_t>& buf, basic_string_view<wchar_t> fmt,
                                  basic_format_args<FMT_BUFFER_CONTEXT(type_identity_t<wchar_t>)> args,
                                  locale_ref loc);
} // namespace detail
FMT_END_NAMESPACE
