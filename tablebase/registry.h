// Finding and registering the tablebase files at start-up.
#pragma once

// Searches the folders of the "tbpath" setting once, registers the table
// files found there and allocates the block cache of "cache" bytes.
void init_tablebases();
