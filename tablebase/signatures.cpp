/*
 * Keeps a ten-level tree keyed by material counts (White P N B R Q, then Black) whose leaves hold
 * signed table ids. init_signatures builds it once. register_signature turns a table name into
 * counts and writes its id, plus the negated id under the colour-exchanged counts. tb_find_table
 * walks the same path to read an id back, giving 0 before the tree exists or for material the tree
 * cannot hold.
 */
#include "tablebase/signatures.h"

#include "tablebase/descriptors.h"
#include "tablebase/tb_malloc.h"

namespace {
SignatureNode::Slot root_slots[5];
}

SignatureNode tb_signatures = {4, root_slots};
bool tb_signatures_done = false;

// Each child of slot i gets max_count - i, so the counts along any path add up to at most the
// root's 4. levels is the number of node layers still below; 0 makes a leaf, whose slots hold ids
// that all start at 0.
SignatureNode* new_signature_node(int32_t max_count, int levels)
{
    // Header and slots in one block; the tree lives for the whole run.
    size_t bytes = sizeof(SignatureNode) + (max_count + 1) * sizeof(SignatureNode::Slot);
    auto* node = static_cast<SignatureNode*>(tb_malloc(bytes));
    node->max_count = max_count;
    node->slots = reinterpret_cast<SignatureNode::Slot*>(node + 1);
    for (int32_t i = 0; i <= max_count; ++i) {
        if (levels == 0) node->slots[i].id = 0;
        else node->slots[i].child = new_signature_node(max_count - i, levels - 1);
    }
    return node;
}

void init_signatures()
{
    // Runs only once per process, so ids written by an earlier registration stay in the leaves.
    if (tb_signatures_done) return;
    tb_signatures.max_count = 4;
    // Root children get eight further layers, so a walk indexes ten counts and ends on the tenth
    // node, the leaf.
    for (int c = 0; c <= 4; ++c) tb_signatures.slots[c].child = new_signature_node(4 - c, 8);
    tb_signatures_done = true;
}

const char* side_counts(int32_t counts[5], const char* letters)
{
    for (int i = 0; i < 5; ++i) counts[i] = 0;
    for (; *letters && *letters != 'k'; ++letters) {
        switch (*letters) {
        case 'n': ++counts[1]; break;
        case 'b': ++counts[2]; break;
        case 'r': ++counts[3]; break;
        case 'q': ++counts[4]; break;
        default: ++counts[0]; break;
        }
    }
    return letters;
}

void name_to_counts(int32_t counts[10], const char* name)
{
    const char* p = name;
    // Example "kbnkp": the first k is skipped and "bn" gives White N 1 and B 1; the second k is
    // skipped and "p" gives Black P 1.
    if (*p == 'k') ++p;
    p = side_counts(counts, p);
    if (*p == 'k') ++p;
    side_counts(counts + 5, p);
}

namespace {

// The leaf slot for the counts, or null when a count is beyond the tree. The
// unsigned comparison also refuses negative counts.
SignatureNode::Slot* leaf_slot(const int32_t counts[10])
{
    SignatureNode* node = &tb_signatures;
    for (int level = 0; level < 10; ++level) {
        if (static_cast<uint32_t>(counts[level]) > static_cast<uint32_t>(node->max_count)) return nullptr;
        if (level == 9) return &node->slots[counts[level]];
        node = node->slots[counts[level]].child;
    }
    return nullptr;
}

} // namespace

bool set_signature(int32_t id, const int32_t counts[10])
{
    SignatureNode::Slot* slot = leaf_slot(counts);
    if (!slot) return false;
    // A later call with the same counts overwrites the id that was there.
    slot->id = id;
    return true;
}

bool register_signature(const TbDescriptor& desc)
{
    int32_t counts[10];
    name_to_counts(counts, desc.name);
    if (!set_signature(desc.id, counts)) return false;
    if (desc.flags & TB_SYMMETRIC) return true;
    int32_t exchanged[10];
    // Swapping the two halves gives the same material with the colours exchanged, so a lookup with
    // the colours reversed finds -id.
    for (int i = 0; i < 5; ++i) {
        exchanged[i] = counts[i + 5];
        exchanged[i + 5] = counts[i];
    }
    return set_signature(-desc.id, exchanged);
}

int32_t tb_find_table(const int32_t counts[10])
{
    if (!tb_signatures_done) return 0;
    const SignatureNode::Slot* slot = leaf_slot(counts);
    return slot ? slot->id : 0;
}
