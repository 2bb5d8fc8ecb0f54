// Material signature tree: finds the table of a material, with the colours as
// they are (+id) or exchanged (-id), in ten array steps.
#pragma once

#include <cstdint>

struct TbDescriptor;

// max_count + 1 slots, indexed by a count: child nodes on levels 1 to 9,
// signed descriptor ids on the leaves (level 10).
struct SignatureNode {
    int32_t max_count;
    union Slot {
        SignatureNode* child;
        int32_t id;
    }* slots;
};

extern SignatureNode tb_signatures;
extern bool tb_signatures_done;

// Builds the tree once; it admits every material of at most four men beside
// the kings.
void init_signatures();
SignatureNode* new_signature_node(int32_t max_count, int levels);

// Counts the letters up to the next "k" or the end into white P N B R Q order;
// returns where it stopped. An unknown letter counts as a pawn.
const char* side_counts(int32_t counts[5], const char* letters);
// Ten counts, white then black, from a table name such as "kbnkp".
void name_to_counts(int32_t counts[10], const char* name);

bool set_signature(int32_t id, const int32_t counts[10]);
// Enters a table's material with +id and, unless the table is symmetric, the
// colour-exchanged material with -id. False when a count exceeds the tree.
bool register_signature(const TbDescriptor& desc);

// The signed id for the counts (white P N B R Q, black P N B R Q), or 0.
int32_t tb_find_table(const int32_t counts[10]);
