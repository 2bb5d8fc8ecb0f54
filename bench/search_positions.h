// Ten middlegame positions with all kinds of play in them: the work of the
// search benchmark, and the positions in which the search tests stop a search
// part-way.
#pragma once

inline const char* const search_positions[] = {
    "r3kn1r/pp2bpp1/2p1bn1p/q2p4/3P3B/2NBP2P/PPQ1NPP1/1K1R3R w kq -",
    "2kr2nr/ppp2ppp/2b1pq2/8/1b1PP3/2NBBPP1/PP5P/R2QK2R b KQ -",
    "2rq1rk1/pb3ppp/1p2p3/n7/3PP3/3B1N2/P2Q1PPP/3RR1K1 w - -",
    "r1bqr1kb/pp5p/4ppp1/2pPP3/2P2P2/8/P2QB1PP/1RB1K2R w K -",
    "1r2q1k1/p1rn3p/1pp1pp2/P2n4/1P1P4/Q4N2/5PPP/2RR1BK1 w - -",
    "r2q1rk1/pppnb1pp/8/3P1p2/N1PQ4/8/PP2B1PP/R4RK1 b - -",
    "r3rbk1/1bqn1ppp/pp1ppn2/8/2PNP3/2N1BP2/PP1Q2PP/2RR1BK1 w - -",
    "r1bq1rk1/1pp1bppp/p1p5/2n1P3/3N4/2N5/PPP2PPP/R1BQR1K1 b - -",
    "r2qr1k1/pp3pbp/n5p1/2pP1b2/2Q1nB2/2N2N2/PP2BPPP/3R1RK1 w - -",
    "r3k2r/pp1bb1pp/1q2pn2/3pB3/1P6/2PB4/P4PPP/RN1Q1RK1 w kq -",
};
