// Moves the bytes of one file over several connections at once: the missing
// ranges are shared out and written where they belong in the one local file.
#pragma once

#include "core/download/ranged_download.h"

namespace quarrow::download {

// Fetches url into local_path over options.connections connections (1 to 8),
// keeping the ranges options.done says the file holds (of the server file
// options.known). The first request asks for one block from the first missing
// byte; once its answer names the file's size, the missing bytes are shared
// out among the connections as closed ranges, each checked against that size
// and its validators. A piece that breaks off is asked for again from where
// it stopped, a few times; a connection the server refuses gives its piece to
// the others. A server that answers the first request with the whole file,
// without a size, with a 416 or a 503, or a later one with the whole file,
// gets one connection, as ranged_download, from the end of the bytes held at
// the file's start; the ranges held further on stay. An answer of another
// file starts again from byte 0, once. options.on_ranges keeps the record of
// the ranges in the file.
// Progress reports, of the whole file, come from the calling thread.
// Returns "ok" when the file is whole or a stop was asked for, otherwise a
// failure text of ranged_download; the file keeps every byte received.
Text segmented_download(const Text& url, const Text& local_path, const ProgressRoutine& progress,
                        const TransferOptions& options);

}  // namespace quarrow::download
