// The command queue between the input thread and the main thread, and the
// dispatcher's routing.
#include "engine/board/board.h"
#include "engine/control/command.h"
#include "engine/control/state.h"
#include "engine/search/time_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds a zeroed entry whose line records the argument. The text is copied through a "%s" format,
// so a "%" in it is kept as it is, and snprintf cuts both strings to their buffers.
CommandEntry make_entry(uint16_t code, int32_t arg = 0, const char* text = "")
{
    CommandEntry entry{};
    entry.code = code;
    entry.arg[0] = arg;
    std::snprintf(entry.line, sizeof entry.line, "Command received: %d\n", arg);
    std::snprintf(entry.text, sizeof entry.text, "%s", text);
    return entry;
}

// Handlers that write down which of them was called and consume the entry.
std::vector<std::string> calls;
// This is the value every record handler returns to the dispatcher. SetUp resets it to 0 so each
// test starts with handlers that report no stop.
int stop_result = 0;

// There is one instantiation per handler slot. N indexes names, so the order of names must match
// the order of the record<N> list that SetUp assigns to command_handlers. Each call logs
// "name:arg" and then consumes the entry, as a real handler would.
template <int N>
int record(CommandEntry& entry)
{
    static const char* const names[] = {
        "console", "xboard", "xboard2", "fritz", "editing", "fritz_editing",
        "analyzing", "analyzing_v2", "analyze_command", "pondering", "thinking", "fritz_thinking",
    };
    calls.push_back(std::string(names[N]) + ":" + std::to_string(entry.arg[0]));
    consume_command();
    return stop_result;
}

// Like a handler that stops the search and leaves its entry for later.
int stop_without_consuming(CommandEntry& entry)
{
    calls.push_back("stop:" + std::to_string(entry.arg[0]));
    return 1;
}

// SetUp swaps every real handler for a recorder and keeps the originals. TearDown puts them back
// and resets the state, the mode and the queue, because all of these are globals shared with the
// other tests.
class DispatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        clear_command_queue();
        calls.clear();
        stop_result = 0;
        saved = command_handlers;
        command_handlers = {record<0>, record<1>, record<2>, record<3>, record<4>, record<5>,
                            record<6>, record<7>, record<8>, record<9>, record<10>, record<11>};
    }
    void TearDown() override
    {
        command_handlers = saved;
        engine_state = state_idle;
        protocol_mode = proto_console;
        clear_command_queue();
    }
    CommandHandlers saved;
};

} // namespace

// The seconds field is clamped at 32767, the largest positive 16-bit value, so 36000 stays
// positive. Moves clamp at 255 (300 becomes 255), and an increment of 999 also clamps to 255.
TEST(TimeControlWord, PacksAndClampsEachField)
{
    const int32_t period = pack_time_control(300, 40, 12);
    EXPECT_EQ(time_control_seconds(period), 300);
    EXPECT_EQ(time_control_moves(period), 40);
    EXPECT_EQ(time_control_increment(period), 12);
    // Ten hours would wrap to a negative 16-bit time; it is clamped instead.
    // The increment field holds up to 255 seconds.
    const int32_t large = pack_time_control(36000, 300, 200);
    EXPECT_EQ(time_control_seconds(large), 32767);
    EXPECT_EQ(time_control_moves(large), 255);
    EXPECT_EQ(time_control_increment(large), 200);
    EXPECT_EQ(unpack_time_control(static_cast<uint32_t>(large)).increment, 200);
    EXPECT_EQ(time_control_increment(pack_time_control(0, 0, 999)), 255);
}

// The producer pushes three queues' worth of entries, so it must block on a full queue at least
// twice.
TEST(CommandQueue, AFullQueueBlocksTheProducerAndLosesNothing)
{
    clear_command_queue();
    constexpr int total = 3 * command_queue_size;
    std::thread producer([] {
        for (int i = 0; i < total; ++i)
            push_command(make_entry(cmd_ping, i));
    });
    // Let the producer fill the queue before the first entry is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int unread_at_most = 0;
    for (int expected = 0; expected < total; ++expected) {
        wait_for_command();
        {
            std::lock_guard<std::mutex> lock(queue_mutex);
            // The unread count is (write - read + size) % size. Equal indices read as empty, so
            // this formula never exceeds size-1. For example, with size 8, write 7 and read 0 give
            // 7. A full queue therefore shows size-1, which the check below expects to be reached.
            const int unread = (queue_write_index - queue_read_index + command_queue_size) % command_queue_size;
            unread_at_most = std::max(unread_at_most, unread);
        }
        ASSERT_EQ(command_queue[queue_read_index].arg[0], expected);
        consume_command();
        // These pauses let the blocked producer refill the queue while the reader waits.
        if (expected % 200 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    producer.join();
    EXPECT_EQ(unread_at_most, command_queue_size - 1);
    EXPECT_EQ(command_pending.load(), 0);
}

// Each of the 24 state and mode pairs gets a distinct argument s*4+m. For example, state_ponder
// (s=4) under fritz (m=3) pushes 19 and expects "pondering:19".
TEST_F(DispatchTest, RoutesByProtocolModeAndEngineState)
{
    const int32_t modes[] = {proto_console, proto_xboard, proto_xboard2, proto_fritz};
    const int32_t states[] = {state_idle, state_edit, state_analyze, state_analyze_interrupted,
                              state_ponder, state_think};
    // Rows: state; columns: console, xboard, protocol 2, fritz.
    const char* const expected[6][4] = {
        {"console", "xboard", "xboard2", "fritz"},
        {"editing", "editing", "editing", "fritz_editing"},
        {"analyzing", "analyzing", "analyzing_v2", "analyzing"},
        {"analyze_command", "analyze_command", "analyze_command", "analyze_command"},
        {"pondering", "pondering", "pondering", "pondering"},
        {"thinking", "thinking", "thinking", "fritz_thinking"},
    };
    for (int s = 0; s < 6; ++s) {
        for (int m = 0; m < 4; ++m) {
            engine_state = states[s];
            protocol_mode = modes[m];
            calls.clear();
            push_command(make_entry(cmd_new, s * 4 + m));
            // Stdout is captured only to keep the dispatcher's printing out of the test log, and
            // the captured text is dropped.
            testing::internal::CaptureStdout();
            dispatch_command();
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], std::string(expected[s][m]) + ":" + std::to_string(s * 4 + m));
            EXPECT_EQ(command_pending.load(), 0);
        }
    }
}

// Neither an empty line nor an error reaches a handler. dispatch_command returns 1 when idle,
// editing or in interrupted analysis, and 0 while analyzing, pondering or thinking.
TEST_F(DispatchTest, EmptyLinesAndErrorsAreHandledWithoutAHandler)
{
    const struct {
        int32_t state;
        int result;
    } cases[] = {
        {state_idle, 1}, {state_edit, 1}, {state_analyze_interrupted, 1},
        {state_analyze, 0}, {state_ponder, 0}, {state_think, 0},
    };
    for (const auto& c : cases) {
        engine_state = c.state;
        push_command(make_entry(cmd_none));
        // The message is received text: a "%" in it is printed, never formatted.
        push_command(make_entry(cmd_error, 0, "Error {Error on input}: syntax error, unexpected STRING %s%n\n"));
        testing::internal::CaptureStdout();
        EXPECT_EQ(dispatch_command(), c.result);
        EXPECT_EQ(dispatch_command(), c.result);
        // Only the error's text is printed. The empty line adds nothing, and the "%s%n" comes out
        // literally.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Error {Error on input}: syntax error, unexpected STRING %s%n\n");
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(command_pending.load(), 0);
    }
}

TEST_F(DispatchTest, PollHandlesEveryPendingEntryInOrder)
{
    engine_state = state_think;
    // With nothing queued, poll returns 0 and calls no handler.
    EXPECT_EQ(poll_commands(), 0);
    for (int i = 1; i <= 3; ++i)
        push_command(make_entry(cmd_post, i));
    EXPECT_EQ(poll_commands(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"thinking:1", "thinking:2", "thinking:3"}));

    // A handler that stops the search leaves its entry for the main loop.
    command_handlers.handle_thinking = stop_without_consuming;
    push_command(make_entry(cmd_quit, 9));
    push_command(make_entry(cmd_post, 10));
    EXPECT_EQ(poll_commands(), 1);
    EXPECT_EQ(calls.back(), "stop:9");
    EXPECT_EQ(command_queue[queue_read_index].arg[0], 9);
    EXPECT_EQ(command_pending.load(), 1);
}

TEST_F(DispatchTest, AnEmptyHandlerSlotConsumesTheEntry)
{
    // With the slot set to null, dispatch still consumes the entry and returns 1.
    command_handlers.handle_console_command = nullptr;
    push_command(make_entry(cmd_hint));
    testing::internal::CaptureStdout();
    EXPECT_EQ(dispatch_command(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(command_pending.load(), 0);
}

TEST_F(DispatchTest, PonderMovesAreLookedUpAmongTheRootMoves)
{
    // Root moves: e2e4, and a7a8 promoting to a queen or a knight.
    const EngineMove roots[] = {
        make_engine_move(52, 36, 0, mf_pawn | mf_double),
        make_engine_move(8, 0, 5, mf_pawn | mf_promotion),
        make_engine_move(8, 0, 2, mf_pawn | mf_promotion),
    };
    // The root moves are the move_stack entries from first_move[0] up to first_move[1], here slots
    // 0 to 2.
    first_move[0] = 0;
    first_move[1] = 3;
    for (int i = 0; i < 3; ++i)
        move_stack[i].move = roots[i];
    const struct {
        const char* text;
        int32_t found, index;
    } cases[] = {{"e2e4", 0, 0}, {"a7a8n", 0, 2}, {"a7a8", 0, 1}, {"h2h4", -1, -1}};
    protocol_mode = proto_fritz;
    for (const auto& c : cases) {
        CommandEntry entry = make_entry(cmd_ponder, -1, c.text);
        entry.arg[1] = -1;
        push_command(entry);
        testing::internal::CaptureStdout();
        dispatch_command();
        testing::internal::GetCapturedStdout();
        // This is the slot just behind the read index, which is the entry dispatch has just
        // consumed and whose fields it rewrote. Adding the size handles wrap-around: a read index
        // of 0 gives size-1.
        const CommandEntry& seen = command_queue[(queue_read_index + command_queue_size - 1) % command_queue_size];
        EXPECT_EQ(seen.arg[0], c.found) << c.text;
        EXPECT_EQ(seen.arg[1], c.index) << c.text;
        if (c.index >= 0) {
            EXPECT_EQ(static_cast<EngineMove>(seen.move), roots[c.index]) << c.text;
        }
    }
    // first_move[1] is set back to 0 so later code sees an empty root list.
    first_move[1] = 0;
}
