#pragma once
// Our texts are UTF-8; every window call takes UTF-16.

#include <string>
#include <string_view>

namespace tabsend::win32ui {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace tabsend::win32ui
