// Where card transactions learn which card reader is connected when they are
// created: the card-reader controller implements this and installs itself
// (or a source that makes it on first use), so that creating a card
// transaction reaches the reader stack. Until a source is installed there is
// no card-reader layer and no reader.
//
// The installed source is guarded; `connectedReader` is called on the main
// thread.
#pragma once

#include <memory>

namespace trovix {

class TrovixCardReader;

class TVXConnectedReaderSource {
public:
    virtual ~TVXConnectedReaderSource();

    // The reader connected now; nullptr when none.
    virtual std::shared_ptr<TrovixCardReader> connectedReader() = 0;

    // The installed source; nullptr when none.
    static std::shared_ptr<TVXConnectedReaderSource> sharedInstance();
    static void setSharedInstance(std::shared_ptr<TVXConnectedReaderSource> source);
    // The reader of the installed source; nullptr without a source.
    static std::shared_ptr<TrovixCardReader> currentConnectedReader();
};

}  // namespace trovix
