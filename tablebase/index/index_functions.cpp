/*
 * Defines both index functions of every listed table by instantiating its scheme template with the
 * table's four kinds, constant-initialised.
 */
#include "tablebase/index/index_functions.h"

#include "tablebase/index/schemes.h"

#define TB(id, name, flags, w_entries, b_entries, scheme, a, b, c, d)                            \
    constinit const TbIndexFunction index_##name##_w = tb_scheme::fn_w<tb_scheme::scheme<a, b, c, d>>(); \
    constinit const TbIndexFunction index_##name##_b = tb_scheme::fn_b<tb_scheme::scheme<a, b, c, d>>();
#include "tablebase/tb_descriptors.inc"
#undef TB
