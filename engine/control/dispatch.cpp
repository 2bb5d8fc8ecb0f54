#include "engine/board/board.h"
#include "engine/control/command.h"
#include "engine/control/handlers_search.h"
#include "engine/control/print.h"
#include "engine/control/state.h"

// The handlers of a running search, of analysis and of edit mode serve every
// protocol mode; the idle handlers of each mode are set at start-up.
CommandHandlers command_handlers = {
    .handle_console_command = nullptr,
    .handle_xboard = nullptr,
    .handle_xboard2 = nullptr,
    .handle_fritz = nullptr,
    .handle_editing = handle_editing,
    .handle_fritz_editing = handle_fritz_editing,
    .handle_analyzing = handle_analyzing,
    .handle_analyzing_v2 = handle_analyzing_v2,
    .handle_analyze_command = handle_analyze_command,
    .handle_pondering = handle_pondering,
    .handle_thinking = handle_thinking,
    .handle_fritz_thinking = handle_fritz_thinking,
};

namespace {

// Empty lines and error entries must not stop a running search.
int result_without_handler()
{
    switch (engine_state) {
    case state_analyze:
    case state_ponder:
    case state_think:
        return 0;
    default:
        return 1;
    }
}

CommandHandler idle_handler()
{
    switch (protocol_mode) {
    case proto_xboard:
        return command_handlers.handle_xboard;
    case proto_xboard2:
        return command_handlers.handle_xboard2;
    case proto_fritz:
        return command_handlers.handle_fritz;
    default:
        return command_handlers.handle_console_command;
    }
}

CommandHandler route()
{
    const bool fritz = protocol_mode == proto_fritz;
    switch (engine_state) {
    case state_edit:
        return fritz ? command_handlers.handle_fritz_editing : command_handlers.handle_editing;
    case state_analyze:
        return protocol_mode == proto_xboard2 ? command_handlers.handle_analyzing_v2
                                              : command_handlers.handle_analyzing;
    case state_analyze_interrupted:
        return command_handlers.handle_analyze_command;
    case state_ponder:
        return command_handlers.handle_pondering;
    case state_think:
        return fritz ? command_handlers.handle_fritz_thinking : command_handlers.handle_thinking;
    default:
        return idle_handler();
    }
}

// The root moves belong to this thread, so "ponder" is looked up here, just
// before its handler sees it, rather than by the parser.
void resolve_ponder_move(CommandEntry& entry)
{
    const int index = find_root_move_text(entry.text);
    entry.arg[0] = index >= 0 ? 0 : -1;
    entry.arg[1] = index;
    if (index >= 0)
        entry.move = static_cast<int32_t>(move_stack[index].move);
}

} // namespace

int dispatch_command()
{
    CommandEntry& entry = command_queue[queue_read_index];
    if (entry.code == cmd_none) {
        consume_command();
        return result_without_handler();
    }
    print_out(out_log, 1, 0, "%s", entry.line);
    if (entry.code == cmd_error) {
        print_out(out_protocol, 1, 1, "%s", entry.text);
        consume_command();
        return result_without_handler();
    }
    if (entry.code == cmd_ponder)
        resolve_ponder_move(entry);
    CommandHandler handler = route();
    if (!handler) {
        consume_command();
        return result_without_handler();
    }
    return handler(entry);
}

int poll_commands()
{
    if (!command_pending.load(std::memory_order_acquire))
        return 0;
    for (;;) {
        int before;
        {
            std::lock_guard<std::mutex> lock(queue_mutex);
            if (!command_pending.load())
                return 0;
            before = queue_read_index;
        }
        if (dispatch_command())
            return 1;
        // An entry left unconsumed by a handler that lets the search go on is
        // for after the search; dispatching it again here would never end.
        std::lock_guard<std::mutex> lock(queue_mutex);
        if (queue_read_index == before)
            return 0;
    }
}
