/*
 * Holds the position book as two halves of hashed buckets of distinct 64-bit keys. Loading opens
 * the two files of a base name, White's into half 0 and then Black's into half 1, reading each
 * 8-byte record through get_le into position_book_add, which drops and counts repeated keys.
 * open_position_book clears both halves first, so a reload never mixes books. After a move is
 * made, in_position_book looks for the board's hash_key in the half of the side that just moved;
 * list_book_moves makes each root move, asks it, and takes the move back.
 */
#include "books/posbook.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "books/buckets.h"
#include "books/le_bytes.h"
#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/print.h"
#include "engine/control/settings.h"

PositionBookBucket position_book[2][position_book_buckets];
int32_t position_book_mask = 32767;
int32_t position_book_size[2];
int32_t position_book_duplicates;

namespace {

PositionBookBucket& bucket_of(int half, uint64_t key)
{
    // The bucket comes from the key's low 32 bits under the mask: a key ending in 0x18005 with
    // mask 32767 lands in bucket 5.
    return position_book[half][int32_t(uint32_t(key)) & position_book_mask];
}

} // namespace

void clear_position_book()
{
    for (auto& halfTable : position_book)
        for (PositionBookBucket& b : halfTable) {
            std::free(b.keys);
            b = PositionBookBucket{nullptr, 0, 0};
        }
    position_book_size[0] = position_book_size[1] = 0;
    position_book_duplicates = 0;
    position_book_mask = 32767;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

int32_t position_book_add(int half, uint64_t key)
{
    PositionBookBucket& b = bucket_of(half, key);
    // Room is made before the duplicate scan, so a repeated key still needs memory and returns 1
    // when none is left.
    if (!make_room(b.keys, b.count, b.capacity))
        return 1;
    for (int32_t i = 0; i < b.count; i++)
        if (b.keys[i] == key) {
            position_book_duplicates++;
            return 0;
        }
    b.keys[b.count++] = key;
    position_book_size[half]++;
    return 0;
}

int32_t load_position_book(int half, const char* name)
{
    FILE* f = std::fopen(name, "rb");
    if (f == nullptr) {
        print_out(out_console, 1, 0, "Not able to open the openingbook: %s\n", name);
        return -1;
    }
    unsigned char record[8];
    // A final record shorter than 8 bytes ends the loop and is ignored.
    while (std::fread(record, 1, sizeof record, f) == sizeof record)
        position_book_add(half, get_le(record, 8));
    // A folder of that name opens but reads nothing: no book, not an empty one.
    const bool unread = std::ferror(f) != 0;
    std::fclose(f);
    if (unread) {
        print_out(out_console, 1, 0, "Not able to read the openingbook: %s\n", name);
        return -1;
    }
    return 0;
}

int32_t open_position_book(const char* name)
{
    clear_position_book();
    const std::string base = name ? name : "";
    // Black's file is tried only after White's loads; either failure returns -1 and leaves what
    // was already read.
    if (load_position_book(0, (base + "W.obp").c_str()) != 0)
        return -1;
    print_out(out_console, 1, 0, "Size of White book: %ld entries\n", long(position_book_size[0]));
    if (load_position_book(1, (base + "B.obp").c_str()) != 0)
        return -1;
    print_out(out_console, 1, 1, "Size of Black book: %ld entries\n", long(position_book_size[1]));
    return 0;
}

int32_t in_position_book()
{
    if (dbbook)
        return 0;
    // xside 1 (White just moved) gives half 0, and -1 gives half 1.
    const int half = (1 - xside) / 2;
    const PositionBookBucket& b = bucket_of(half, hash_key);
    for (int32_t i = 0; i < b.count; i++)
        if (b.keys[i] == hash_key)
            return 1;
    return 0;
}

void list_book_moves()
{
    if (dbbook) {
        print_out(out_protocol, 1, 1, " Function not supported for the new book format\n\n");
        return;
    }
    int32_t found = 0;
    for (int i = first_move[0]; i < first_move[1]; i++) {
        const EngineMove move = move_stack[i].move;
        if (!makemove(move))
            continue;
        if (in_position_book()) {
            found++;
            // Repetition is counted while the move is still on the board, before takeback restores
            // it.
            const bool repeated = repetition_count() != 0;
            takeback();
            print_out(out_protocol, 1, 1, repeated ? " %s (repeated position)\n" : " %s\n", coord_move_text(move));
        } else {
            takeback();
        }
    }
    if (found > 0)
        print_out(out_protocol, 1, 1, " %d bookmoves found\n\n", found);
    else
        print_out(out_protocol, 1, 1, " Out of book\n\n");
}
