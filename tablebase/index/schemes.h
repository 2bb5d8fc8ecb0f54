// Every index scheme by name, and what the descriptor table takes of each.
#pragma once

#include "tablebase/index/scheme.h"
#include "tablebase/index/schemes_3_4.h"
#include "tablebase/index/schemes_5.h"
#include "tablebase/index/schemes_5_bare.h"
#include "tablebase/index/schemes_6_one_piece.h"
#include "tablebase/index/schemes_6_three_pawn.h"
#include "tablebase/index/schemes_6_two_two.h"

namespace tb_scheme {

template <class S>
constexpr TbIndexFunction fn_w()
{
    return &S::w;
}
template <class S>
constexpr TbIndexFunction fn_b()
{
    return &S::b;
}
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
