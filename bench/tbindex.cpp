// Index computations per second over random legal positions of every table,
// by number of men.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tablebase/descriptors.h"
#include "tablebase/index/enumeration.h"

namespace {

// One position ready for its index function: the squares of each side's men in fixed slots, with
// the function for the side to move.
struct Sample {
    uint32_t white[16], black[16];
    TbIndexFunction fn;
};

// Xorshift generator with a fixed seed, so every run draws the same positions.
uint64_t rng_state = 0x2545F4914F6CDD1Dull;
uint64_t next_random()
{
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return rng_state;
}

// colour 0 is white; type 0 to 5 runs pawn, knight, bishop, rook, queen, king; sq is file plus 8
// times rank.
struct Man {
    int colour, type, sq;
};

bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// Pawns take one file aside and one rank forward (up for white); bishops, rooks and queens slide
// along their lines and are stopped by any man on a square between.
bool attacks(const Man& m, int target, const std::vector<Man>& men)
{
    int f = m.sq & 7, r = m.sq >> 3, tf = target & 7, tr = target >> 3;
    int df = tf - f, dr = tr - r, adf = std::abs(df), adr = std::abs(dr);
    switch (m.type) {
    case 0: return adf == 1 && dr == (m.colour == 0 ? 1 : -1);
    case 1: return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case 5: return adf <= 1 && adr <= 1;
    default: {
        bool straight = df == 0 || dr == 0, diagonal = adf == adr;
        if ((m.type == 2 && !diagonal) || (m.type == 3 && !straight) || (!straight && !diagonal)) return false;
        int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
        // The walk stops before target: a rook on square 0 aiming at square 24 checks squares 8
        // and 16.
        for (int x = f + sf, y = r + sr; on_board(x, y) && x + 8 * y != target; x += sf, y += sr)
            for (const Man& o : men)
                if (o.sq == x + 8 * y) return false;
        return true;
    }
    }
}

// Rejects pawns on the first or last rank, two men on one square, touching kings, and positions
// where side can take the other king.
bool legal(const std::vector<Man>& men, int side)
{
    for (size_t i = 0; i < men.size(); ++i) {
        if (men[i].type == 0 && (men[i].sq < 8 || men[i].sq > 55)) return false;
        for (size_t j = 0; j < i; ++j)
            if (men[i].sq == men[j].sq) return false;
    }
    int kings[2] = {0, 0};
    for (const Man& m : men)
        if (m.type == 5) kings[m.colour] = m.sq;
    if (std::abs((kings[0] & 7) - (kings[1] & 7)) <= 1 && std::abs((kings[0] >> 3) - (kings[1] >> 3)) <= 1)
        return false;
    for (const Man& m : men)
        if (m.colour == side && attacks(m, kings[1 - side], men)) return false;
    return true;
}

Sample random_sample(const TbDescriptor& d, int side)
{
    std::vector<Man> men;
    int colour = -1;
    // Each 'k' starts a new colour, so the men after the first king are white and those after the
    // second black; for kqk that is a white king and queen and a black king.
    for (const char* c = d.name; *c; ++c) {
        if (*c == 'k') ++colour;
        int type = *c == 'p' ? 0 : *c == 'n' ? 1 : *c == 'b' ? 2 : *c == 'r' ? 3 : *c == 'q' ? 4 : 5;
        men.push_back({colour, type, 0});
    }
    // Squares are redrawn for all men until the whole position is legal.
    do {
        for (Man& m : men) m.sq = static_cast<int>(next_random() % 64);
    } while (!legal(men, side));
    Sample s = {};
    int count[2][5] = {};
    for (const Man& m : men) {
        uint32_t* slots = m.colour == 0 ? s.white : s.black;
        // The king goes to slot 15, the others to 3 times type plus their count so far: pawns 0 to
        // 2, knights 3 to 5, on up to queens 12 to 14.
        if (m.type == 5) slots[15] = static_cast<uint32_t>(m.sq);
        else slots[3 * m.type + count[m.colour][m.type]++] = static_cast<uint32_t>(m.sq);
    }
    s.fn = d.index_fn[side];
    return s;
}

} // namespace

int main()
{
    init_enumerations();
    std::printf("tablebase index functions, random legal positions without en passant\n");
    for (int men = 3; men <= 6; ++men) {
        std::vector<Sample> samples;
        for (int id = 1; id < tb_table_count; ++id)
            for (int side = 0; side < 2; ++side)
                if (tb_men(id) == men)
                    for (int n = 0; n < 64; ++n) samples.push_back(random_sample(tb_descriptors[id], side));
        // Interleave the tables, as a search probes them.
        for (size_t i = samples.size(); i > 1; --i) std::swap(samples[i - 1], samples[next_random() % i]);
        // About twenty million calls per men count: 640 samples give 31251 rounds, 20000640 calls.
        const int rounds = 20000000 / static_cast<int>(samples.size()) + 1;
        uint64_t sum = 0;
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            for (const Sample& s : samples) sum += s.fn(s.white, s.black, 127, 0);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double calls = double(rounds) * double(samples.size());
        std::printf("%d men: %zu sides sampled, %.0f calls in %.3f s: %.1f million index computations/s "
                    "(checksum %llu)\n",
                    men, samples.size() / 64, calls, seconds, calls / seconds / 1e6,
                    static_cast<unsigned long long>(sum));
    }
    return 0;
}
