// Every index scheme by name, and what the descriptor table takes of each.
#pragma once

#include "tablebase/index/scheme.h"
#include "tablebase/index/schemes_3_4.h"
#include "tablebase/index/schemes_5.h"
#include "tablebase/index/schemes_5_bare.h"
#include "tablebase/index/schemes_6_three_against_piece.h"
#include "tablebase/index/schemes_6_three_against_pawn.h"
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

} // namespace tb_scheme
