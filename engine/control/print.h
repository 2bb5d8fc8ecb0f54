// The engine's print routine: every line it prints goes through print_out.
#pragma once

enum OutputKind { out_protocol = 0, out_console = 1, out_log = 2, out_stop = 3 };

// kind: OutputKind; log: 1 to write the line to the log; continued: 1 when the
// line continues the previous log paragraph. Received text is only ever passed
// as the value of a "%s", never as the format.
void print_out(int kind, int log, int continued, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
