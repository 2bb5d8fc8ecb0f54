// Every index scheme by name. Schemes that are not available yet stand here
// as NoScheme: their tables get no index function.
#pragma once

#include "tablebase/index/scheme.h"
#include "tablebase/index/schemes_3_4.h"
#include "tablebase/index/schemes_5.h"
#include "tablebase/index/schemes_5_bare.h"

namespace tb_scheme {

#define TB_PENDING(name) \
    template <int, int, int, int> \
    struct name : NoScheme {};

TB_PENDING(KXXKxx) TB_PENDING(KXYKxy) TB_PENDING(KXYKxx) TB_PENDING(KXXKxy) TB_PENDING(KXPKxy)
TB_PENDING(KPPKpp) TB_PENDING(KXPKpp) TB_PENDING(KXPKxp) TB_PENDING(KXXKpp) TB_PENDING(KXYKpp)
TB_PENDING(KXXKxp) TB_PENDING(KXPKxx) TB_PENDING(KXYKxp) TB_PENDING(KPPPKp) TB_PENDING(KXPPKp)
TB_PENDING(KXXPKp) TB_PENDING(KXYPKp) TB_PENDING(KXXXKp) TB_PENDING(KXYYKp) TB_PENDING(KXXYKp)
TB_PENDING(KXYZKp) TB_PENDING(KXXXKx) TB_PENDING(KXYYKx) TB_PENDING(KXXYKx) TB_PENDING(KXYZKx)
TB_PENDING(KPPPKx) TB_PENDING(KXPPKx) TB_PENDING(KXXPKx) TB_PENDING(KXYPKx)

#undef TB_PENDING

template <class S>
constexpr TbIndexFunction fn_w()
{
    if constexpr (S::built) return &S::w;
    else return nullptr;
}
template <class S>
constexpr TbIndexFunction fn_b()
{
    if constexpr (S::built) return &S::b;
    else return nullptr;
}
template <class S>
constexpr uint64_t (*range_w())()
{
    if constexpr (S::built) return &S::range_w;
    else return nullptr;
}
template <class S>
constexpr uint64_t (*range_b())()
{
    if constexpr (S::built) return &S::range_b;
    else return nullptr;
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
