// One run on the connected card reader: a sale's reader workflow or a bridge
// read. The card-reader controller keeps at most one open run
// (`beginReaderRun`), refuses a second while it is open and tells the open
// run when its reader disconnects, so that the run can end. Implemented by
// the reader transaction workflow; main thread only.
#pragma once

namespace trovix {

class TVXReaderRun {
public:
    virtual ~TVXReaderRun();

    // The run's reader is gone (unplugged, disconnected, the link lost). The
    // run ends, once, with the reader layer's "not connected" error.
    virtual void readerDisconnected() = 0;
};

}  // namespace trovix
