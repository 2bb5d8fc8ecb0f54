#include "books/learning.h"

#include "books/buckets.h"

#include <cstdlib>

#include "engine/board/board.h"
#include "engine/control/settings.h"

int32_t learn_mode = 0;
LearnBucket learn_table[2][learn_buckets];
int32_t learn_mask = 65535;
int32_t learn_size[2];

namespace {

LearnBucket& bucket_of(int half, uint64_t key)
{
    return learn_table[half][int32_t(uint32_t(key)) & learn_mask];
}

} // namespace

LearnEntry* learn_find(int half, uint64_t key)
{
    LearnBucket& b = bucket_of(half, key);
    for (int32_t i = 0; i < b.count; i++)
        if (b.entries[i].key == key)
            return &b.entries[i];
    return nullptr;
}

int32_t learn_add(int half, uint64_t key, EngineMove move, int16_t score, int16_t depth)
{
    LearnBucket& b = bucket_of(half, key);
    if (!make_room(b.entries, b.count, b.capacity))
        return 1;
    b.entries[b.count++] = LearnEntry{key, move, score, depth};
    learn_size[half]++;
    return 0;
}

int32_t learn_update(int half, uint64_t key, EngineMove move, int16_t score, int16_t depth)
{
    LearnEntry* e = learn_find(half, key);
    if (e == nullptr)
        return learn_add(half, key, move, score, depth);
    if (e->depth < depth) {
        e->move = move;
        e->score = score;
        e->depth = depth;
    }
    return 0;
}

void clear_learning()
{
    for (auto& halfTable : learn_table)
        for (LearnBucket& b : halfTable) {
            std::free(b.entries);
            b = LearnBucket{nullptr, 0, 0};
        }
    learn_size[0] = learn_size[1] = 0;
    learn_mask = 65535;
}

const LearnEntry* learn_lookup()
{
    if (!(learning & 1))
        return nullptr;
    const LearnEntry* e = learn_find(learn_half(), hash_key);
    if (e == nullptr || ply != 0)
        return e;
    // At the root the search plays the learned move as it stands, so an entry
    // from another version's file or a key collision must not hand it a move
    // this position does not have. The answer is a copy carrying the root
    // move as the generator makes it; the table keeps what was stored.
    const int index = find_root_move(e->move);
    if (index < 0 || !makemove(move_stack[index].move))
        return nullptr;
    takeback();
    static LearnEntry root_answer;
    root_answer = *e;
    root_answer.move = move_stack[index].move;
    return &root_answer;
}

int32_t learn_store(EngineMove move, int32_t score, int32_t depth)
{
    if (!(learning & 2) || score >= 30000 || score <= -30000)
        return 0;
    // Without bit 1 nothing is found, so every store appends; a later load
    // merges the duplicates.
    LearnEntry* e = (learning & 1) ? learn_find(learn_half(), hash_key) : nullptr;
    if (e != nullptr) {
        e->move = move;
        e->score = int16_t(score);
        e->depth = int16_t(depth);
        return 0;
    }
    return learn_add(learn_half(), hash_key, move, int16_t(score), int16_t(depth));
}
