// The version the program announces; the 64-bit build says so in its text.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr const char* version_text = "2.23 x64";
#else
inline constexpr const char* version_text = "2.23";
#endif
inline constexpr const char* version_date = "July 26th 2008";
