// Game-database speed: games imported per second from a PGN file of random
// legal games (into a database with both indexes, the import's own rebuild
// included), and position searches per second through the position index,
// each search run to its end with per-move statistics. Usage:
// database [games] [searches]; by default 5000 games and 2000 searches. The
// files go to a scratch directory under /tmp that is removed afterwards.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "chessdb/Database.h"
#include "chessdb/Game.h"
#include "chessdb/Position.h"
#include "chessdb/Tag.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A random legal game of 20 to 120 plies; the position after its sixth ply
// is kept as a search target.
void randomGame(std::mt19937& rng, Game& game, std::vector<std::string>& targets) {
    static const char* const names[] = {"Vorel, K", "Quentaro", "Abel", "Zed", "Mora", "Lind"};
    static const char* const results[] = {"1-0", "0-1", "1/2-1/2", "*"};
    Position pos;
    const int plies = 20 + static_cast<int>(rng() % 100);
    for (int ply = 0; ply < plies; ply++) {
        PlayedMove pm;
        const int n = pos.NrMoves();
        bool played = false;
        const int startAt = n > 0 ? static_cast<int>(rng() % static_cast<unsigned>(n)) : 0;
        for (int i = 0; i < n && !played; i++)
            played = pos.PlayMove(1 + (startAt + i) % n, pm) != 0;
        if (!played || game.PlayMove(Move(pm.From(), pm.To(), pm.Promotion())))
            break;
        if (ply == 5)
            targets.emplace_back(pos.GetFEN());
    }
    game.AddTag(Tag(kTagWhite, names[rng() % 6]));
    game.AddTag(Tag(kTagBlack, names[rng() % 6]));
    game.AddTag(Tag(kTagResult, results[rng() % 4]));
}

// Progress lines would measure the terminal; they go to /dev/null.
class Quiet {
public:
    Quiet() : saved(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        if (std::FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), STDOUT_FILENO);
            std::fclose(null);
        }
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }

private:
    int saved;
};

}  // namespace

int main(int argc, char** argv) {
    const int nGames = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int nSearches = argc > 2 ? std::atoi(argv[2]) : 2000;
    if (nGames < 1 || nSearches < 1) {
        std::fprintf(stderr, "usage: database [games] [searches]\n");
        return 2;
    }
    InitializePosition();
    char pattern[] = "/tmp/zorva-bench-db-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = made;
    const std::string pgn = dir + "/games.pgn";
    const std::string base = dir + "/bench";

    std::mt19937 rng(5);
    std::vector<std::string> targets;
    std::FILE* out = std::fopen(pgn.c_str(), "w");
    if (!out) {
        std::perror(pgn.c_str());
        return 1;
    }
    std::fclose(out);
    for (int i = 0; i < nGames; i++) {
        Game g;
        randomGame(rng, g, targets);
        g.PGNWrite(std::fopen(pgn.c_str(), "a"));
    }

    Database db;
    int rc = 0;
    if (db.Create(base.c_str(), true, true)) {
        std::fprintf(stderr, "cannot create %s\n", base.c_str());
        rc = 1;
    }
    double importTime = 0;
    if (rc == 0) {
        const auto t0 = Clock::now();
        bool failed;
        {
            Quiet quiet;
            failed = db.ImportPGN(pgn.c_str());
        }
        importTime = seconds(t0);
        if (failed) {
            std::fprintf(stderr, "import failed\n");
            rc = 1;
        }
    }
    if (rc == 0) {
        std::printf("import: %d games in %.3f s, %.0f games/s\n", db.GetNrGames(), importTime,
                    db.GetNrGames() / importTime);
        std::vector<Position> positions;
        for (int i = 0; i < nSearches && !targets.empty(); i++)
            positions.emplace_back(targets[static_cast<std::size_t>(i) % targets.size()].c_str());
        Position start;
        long found = 0;
        const auto t1 = Clock::now();
        for (const Position& p : positions) {
            db.StartPositionSearch(p);
            while (db.FindPositionNextGame() != 0)
                found++;
        }
        const double searchTime = seconds(t1);
        std::printf("position search: %zu searches in %.3f s, %.0f searches/s (%ld games found)\n",
                    positions.size(), searchTime, positions.size() / searchTime, found);
        const auto t2 = Clock::now();
        db.StartPositionSearch(start);
        long all = 0;
        while (db.FindPositionNextGame() != 0)
            all++;
        std::printf("start position: %ld games in %.3f s\n", all, seconds(t2));
    }
    db.Close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
