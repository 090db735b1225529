// Whether this build runs under the address sanitizer, for gcc and clang alike (gcc defines a
// macro; clang answers a feature query).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ALPACA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALPACA_UNDER_ASAN 1
#endif
#endif
