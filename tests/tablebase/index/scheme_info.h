// What the data table says of each id's scheme, for the tests that check
// the descriptors and the index functions against it: the scheme's name, its
// piece kinds, the index range of each side (the largest index of its formula
// + 1) and, for schemes that index en-passant positions separately, where that
// part of each side begins (null for the others). Index 0 (kk) is empty.
#pragma once

#include "tablebase/index/schemes.h"

#include <cstdint>

namespace tb_scheme {

template <class S>
constexpr uint64_t (*range_w())()
{
    return &S::range_w;
}
template <class S>
constexpr uint64_t (*range_b())()
{
    return &S::range_b;
}

template <class S>
constexpr uint64_t (*ep_start_w())()
{
    if constexpr (requires { S::ep_start_w(); }) return &S::ep_start_w;
    else return nullptr;
}
template <class S>
constexpr uint64_t (*ep_start_b())()
{
    if constexpr (requires { S::ep_start_b(); }) return &S::ep_start_b;
    else return nullptr;
}

} // namespace tb_scheme

struct TbSchemeInfo {
    const char* scheme;
    int kinds[4];
    uint64_t (*range[2])();
    uint64_t (*ep_start[2])();
};

inline constinit const TbSchemeInfo tb_schemes[441] = {
    {"", {0, 0, 0, 0}, {nullptr, nullptr}, {nullptr, nullptr}},
#define TB(id, name, flags, w_entries, b_entries, scheme, a, b, c, d) \
    {#scheme,                                                         \
     {a, b, c, d},                                                    \
     {tb_scheme::range_w<tb_scheme::scheme<a, b, c, d>>(), tb_scheme::range_b<tb_scheme::scheme<a, b, c, d>>()}, \
     {tb_scheme::ep_start_w<tb_scheme::scheme<a, b, c, d>>(), tb_scheme::ep_start_b<tb_scheme::scheme<a, b, c, d>>()}},
#include "tablebase/tb_descriptors.inc"
#undef TB
};
