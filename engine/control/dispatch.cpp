#include "engine/control/command.h"
#include "engine/control/print.h"
#include "engine/control/state.h"

CommandHandlers command_handlers = {};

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
    CommandHandler handler = route();
    if (!handler) {
        consume_command();
        return result_without_handler();
    }
    return handler(entry);
}
