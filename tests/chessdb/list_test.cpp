#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chessdb/List.h"
#include "chessdb/Move.h"
#include "chessdb/PlayedMove.h"
#include "chessdb/Position.h"

namespace {

// An element type of its own gives this test a fresh node pool, and counts
// its live copies so that released nodes are seen to destroy their elements.
struct Probe
{
    static int alive;
    int value;
    Probe(int v) : value(v) { ++alive; }
    Probe(const Probe& other) : value(other.value) { ++alive; }
    ~Probe() { --alive; }
    bool operator==(const Probe& other) const { return value == other.value; }
};
int Probe::alive = 0;

std::vector<int> values(List<Probe>& list)
{
    std::vector<int> out;
    for (bool end = list.First(); !end; end = list.Next())
        out.push_back(list.Element()->value);
    return out;
}

List<Probe> threeElements()
{
    List<Probe> list;
    for (int v : {1, 2, 3})
        list.AddLast(Probe(v));
    return list;
}

TEST(List, CursorFollowsEveryOperation)
{
    const List<Probe> source = threeElements();
    List<Probe> list(source);
    // A copy stands on its first element.
    EXPECT_EQ(list.Index(), 1);
    ASSERT_NE(list.Element(), nullptr);
    EXPECT_EQ(list.Element()->value, 1);

    EXPECT_FALSE(list.Index(2));
    list.AddLast(Probe(4));
    EXPECT_EQ(list.Element(), nullptr);
    EXPECT_EQ(list.Index(), 0);

    list.AddFirst(Probe(0));
    EXPECT_EQ(list.Index(), 1);
    EXPECT_EQ(list.Element()->value, 0);

    ASSERT_FALSE(list.Index(3)); // the element 2
    list.AddBefore(Probe(9));
    EXPECT_EQ(list.Index(), 3);
    EXPECT_EQ(list.Element()->value, 9);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 9, 2, 3, 4}));

    // Remove moves to the follower under the same index; removing the last
    // leaves nothing current, and then Remove answers false.
    ASSERT_FALSE(list.Index(3));
    EXPECT_TRUE(list.Remove());
    EXPECT_EQ(list.Index(), 3);
    EXPECT_EQ(list.Element()->value, 2);
    ASSERT_FALSE(list.Last());
    EXPECT_EQ(list.Index(), 6 - 1);
    EXPECT_TRUE(list.Remove());
    EXPECT_EQ(list.Index(), 0);
    EXPECT_FALSE(list.Remove());
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(list.Size(), 4);
    EXPECT_EQ(list.inList(Probe(2)), 3);
    EXPECT_EQ(list.inList(Probe(7)), 0);

    // Out of range numbers leave the cursor alone.
    ASSERT_FALSE(list.Index(2));
    EXPECT_TRUE(list.Index(0));
    EXPECT_TRUE(list.Index(5));
    EXPECT_EQ(list.Index(), 2);
    EXPECT_FALSE(list.Index(4));
    EXPECT_EQ(list.Element()->value, 3);

    // Next past the end clears the cursor, and Next without one does nothing.
    EXPECT_TRUE(list.Next());
    EXPECT_TRUE(list.Next());
    EXPECT_EQ(list.Index(), 0);

    List<Probe> empty;
    EXPECT_TRUE(empty.First());
    EXPECT_TRUE(empty.Last());
    EXPECT_FALSE(empty.Remove());
    empty.AddBefore(Probe(5)); // on an empty list, as AddFirst
    EXPECT_EQ(empty.Index(), 1);
}

TEST(List, CopiesAreDeepAndNodesGoBackToThePool)
{
    const int before = Probe::alive;
    {
        List<Probe> three = threeElements();
        List<Probe> two;
        two.AddLast(Probe(7));
        two.AddLast(Probe(8));
        List<Probe> copy(three);
        three = two;
        EXPECT_EQ(three.Index(), 1);
        ASSERT_NE(three.Element(), nullptr);
        three.Element()->value = 70;
        EXPECT_EQ(values(three), (std::vector<int>{70, 8}));
        EXPECT_EQ(values(copy), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(two.First(), false);
        EXPECT_EQ(two.Element()->value, 7);

        List<Probe> empty;
        copy = empty;
        EXPECT_EQ(copy.Size(), 0);
        EXPECT_EQ(copy.Index(), 0);
        copy = copy;
        EXPECT_EQ(Probe::alive, before + 4);
    }
    EXPECT_EQ(Probe::alive, before);

    // The last node released is the first one handed out again.
    List<Probe> list;
    list.AddLast(Probe(1));
    list.AddLast(Probe(2));
    list.Last();
    Probe* released = list.Element();
    list.Remove();
    list.AddLast(Probe(3));
    list.Last();
    EXPECT_EQ(list.Element(), released);
}

TEST(List, PoolsHandOutBlocksOfTwenty)
{
    struct Fresh
    {
        int value;
        bool operator==(const Fresh&) const = default;
    };
    List<Fresh> list;
    std::vector<const Fresh*> nodes;
    for (int i = 0; i < 21; ++i) {
        list.AddLast(Fresh{i});
        list.Last();
        nodes.push_back(list.Element());
    }
    // Twenty nodes of one block lie at one stride; the 21st comes from a new block.
    const std::ptrdiff_t stride = reinterpret_cast<const char*>(nodes[1]) -
                                  reinterpret_cast<const char*>(nodes[0]);
    for (int i = 1; i < 20; ++i)
        EXPECT_EQ(reinterpret_cast<const char*>(nodes[i]) -
                      reinterpret_cast<const char*>(nodes[i - 1]),
                  stride);
    EXPECT_NE(reinterpret_cast<const char*>(nodes[20]) -
                  reinterpret_cast<const char*>(nodes[19]),
              stride);

    PlayedMove* a = new PlayedMove(Move("e2e4"));
    delete a;
    PlayedMove* b = new PlayedMove;
    EXPECT_EQ(a, b);
    delete b;
}

} // namespace
