// The 64-bit program is built for processors that count bits in one
// instruction. A processor without it must get a message, not an illegal
// instruction: so the test runs before every initialiser of the program (from
// the pre-initialisation array, which the loader runs first), and this file
// alone is compiled without the instruction, so that nothing here can use it.
#include <unistd.h>

namespace {

__attribute__((target("no-popcnt"))) void require_bit_count_instruction(int, char**, char**)
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("popcnt"))
        return;
    static const char message[] = "This program needs a processor with the popcnt instruction.\n";
    if (::write(2, message, sizeof message - 1) < 0) {
        // Nothing more can be said.
    }
    ::_exit(1);
}

} // namespace

__attribute__((section(".preinit_array"), used)) static void (*const bit_count_check)(int, char**, char**) =
    require_bit_count_instruction;
