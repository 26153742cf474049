#pragma once
// fmt formats wide text with a function template that every file using fmt::format(L"…")
// would otherwise compile for itself: the library ships it compiled only for char. This
// declares it instantiated elsewhere (WideFormat.cpp), so each file only calls it. The
// arguments' types and checks of the format string at compile time are as before.

#include <fmt/format.h>
#include <fmt/xchar.h>

FMT_BEGIN_NAMESPACE
namespace detail {
extern template void vformat_to<wchar_t>(buffer<wchar_t>& buf, basic_string_view<wchar_t> fmt,
                                         basic_format_args<FMT_BUFFER_CONTEXT(type_identity_t<wchar_t>)> args,
                                         locale_ref loc);
} // namespace detail
FMT_END_NAMESPACE
