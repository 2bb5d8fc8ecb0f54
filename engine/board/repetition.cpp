// Repetition detection over the game stack. Only the last `fifty` records can
// hold a repeated position; rep_table, a count per 12 bits of the key, lets
// the scans stop early when no position of that window can match.
#include "engine/board/board.h"

int repetition_count()
{
    if (fifty < 4 || rep_table[rep_index(hash_key)] == 0)
        return 0;
    int count = 0;
    const int last = hply - fifty;
    // The same side was to move 4, 6, ... plies back; two plies back can
    // never be the same position.
    for (int i = hply - 4; i >= last && i >= 0;) {
        if (game_stack[i].hash_key == hash_key) {
            count++;
            i -= 4;
        } else {
            i -= 2;
        }
    }
    return count;
}

bool repetition_in_search(uint64_t key)
{
    if (fifty < 3 || rep_table[rep_index(key)] < 1)
        return false;
    bool seen = false;
    for (int i = hply - 3; i >= hply - fifty && i >= 0; i -= 2)
        if (game_stack[i].hash_key == key) {
            if (i >= root_hply || seen)
                return true;
            seen = true;
        }
    return false;
}

bool repetition_in_game(int32_t& count)
{
    count = 0;
    if (fifty < 4 || rep_table[rep_index(hash_key)] == 0)
        return false;
    const int last = hply - fifty > 0 ? hply - fifty : 0;
    for (int i = hply - 4; i >= last;) {
        if (game_stack[i].hash_key == hash_key) {
            if (i >= root_hply || hply >= root_hply + 4) {
                count = 1;
                return true;
            }
            count++;
            i -= 4;
        } else {
            i -= 2;
        }
    }
    return count >= 2;
}

void build_repetition_table()
{
    for (int i = 0; i < 4096; i++)
        rep_table[i] = 0;
    for (int i = hply - 1; i >= hply - fifty && i >= 0; i--)
        rep_table[rep_index(game_stack[i].hash_key)]++;
}
