// A private system bus with python3-dbusmock's BlueZ template on it, for one
// test: a dbus-daemon on a socket in the test's own temporary directory,
// DBUS_SYSTEM_BUS_ADDRESS pointed at it, and the mock run with Debian's own
// python3 (the interpreter python3-dbusmock is installed for). Each runs
// in a process group of its own, ended (by the ids started here) when the
// object goes, on a failed assertion too; each also dies with the test
// process should that crash. DBUS_SYSTEM_BUS_ADDRESS is put back as it was.
// Their own output goes to logs in the temporary directory. The mock
// answers Connect after a delay, can resolve services before or after that
// reply, and drops temporary devices once discovery stops (the controls are
// described with its template in the source). It is driven with short
// Python statements (`run`) that see:
//   bus            the dbus.SystemBus()
//   bluez          org.bluez.Mock on "/" (AddAdapter, AddDevice, RemoveAdapter, ...)
//   mock(path)     org.freedesktop.DBus.Mock of the object at `path`
//   props(path)    org.freedesktop.DBus.Properties of the object at `path`
//   add(path, interface, properties, methods)
//                  AddObject, then the object manager's InterfacesAdded
//   mockobject_paths()  the object paths the mock's object manager lists
//   wait_until(f)  polls f() until it holds (exits failing after 10 s)
//   uuid(short)    the 128-bit text of a 16-bit UUID ("ffa0" -> "0000ffa0-...")
// Used on the test's thread.
#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TempDirectory.h"

#include <sys/types.h>

#include <string>

namespace testsupport {

class BlueZMockBus {
public:
    // Why the test bed cannot run here ("" when it can): dbus-daemon or
    // python3-dbusmock missing.
    static std::string missingTools();

    BlueZMockBus();
    ~BlueZMockBus();
    BlueZMockBus(const BlueZMockBus&) = delete;
    BlueZMockBus& operator=(const BlueZMockBus&) = delete;

    // Starts the bus and the mock (with no adapter); false with `error` set
    // when either does not come up within a few seconds.
    bool start(std::string& error);
    // Runs Python `statements` against the mock; answers what they print.
    // A failure is reported as a test failure and answers "".
    std::string run(const std::string& statements);
    // Stops the mock only (BlueZ leaving the bus).
    void stopMock();
    // Starts the mock again (BlueZ coming back, with no adapter).
    bool startMock(std::string& error);

    const std::string& address() const { return address_; }
    // For a test that points the system bus elsewhere: restored with the rest.
    ScopedEnvironment& environment() { return environment_; }

private:
    ScopedEnvironment environment_;
    TempDirectory directory_{"bluez-mock"};
    std::string address_;
    pid_t daemon_ = -1;
    pid_t mock_ = -1;
};

}  // namespace testsupport
