// What the host app implements to hear the Bluetooth LE reader manager: the
// names of the readers found so far, a connected reader, and reader errors
// and failed connections as one text each ("Error: <code> - <domain>", or
// " " when the reader controller gave no error record). Called on the main
// thread. The manager holds its delegate strongly.
#pragma once

#include <string>
#include <vector>

namespace kindra {

class KindraBTMgrDelegate {
public:
    virtual ~KindraBTMgrDelegate();

    // Every name found since the process started, in discovery order, after
    // each discovery.
    virtual void didLocateReaders(const std::vector<std::string>& readers) = 0;
    virtual void didConnectReader() = 0;
    virtual void didReceiveReaderError(const std::string& error) = 0;
    virtual void didFailReaderConnection(const std::string& error) = 0;
};

}  // namespace kindra
