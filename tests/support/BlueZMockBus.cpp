#include "support/BlueZMockBus.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
// Debian's own interpreter: python3-dbusmock is installed for it, not for
// whatever python3 comes first on PATH.
constexpr const char* kPython = "/usr/bin/python3";

constexpr const char* kPrelude = R"PY(
import sys, time, dbus
bus = dbus.SystemBus()
def obj(path): return bus.get_object('org.bluez', path)
def mock(path='/'): return dbus.Interface(obj(path), 'org.freedesktop.DBus.Mock')
def props(path): return dbus.Interface(obj(path), 'org.freedesktop.DBus.Properties')
def uuid(short): return '0000%s-0000-1000-8000-00805f9b34fb' % short
def add(path, interface, properties, methods=[]):
    mock().AddObject(path, interface, properties, methods)
    mock().EmitSignal('org.freedesktop.DBus.ObjectManager', 'InterfacesAdded', 'oa{sa{sv}}',
                      [dbus.ObjectPath(path), {interface: dbus.Dictionary(properties, signature='sv')}])
def mockobject_paths():
    manager = dbus.Interface(obj('/'), 'org.freedesktop.DBus.ObjectManager')
    return [str(p) for p in manager.GetManagedObjects()]
def wait_until(condition, timeout=10):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline: sys.exit('condition not met in time')
        time.sleep(0.02)
wait_until(lambda: bus.name_has_owner('org.bluez'))
bluez = dbus.Interface(obj('/'), 'org.bluez.Mock')
exec(sys.argv[1])
)PY";

// The mock's template: python3-dbusmock's bluez5, made to behave as BlueZ
// does where the reader link depends on it:
// - Connect answers after a delay (50 ms unless SetConnectDelay(device, ms)
//   says otherwise), without blocking the mock; a Disconnect in that time
//   aborts the pending Connect, which then fails as BlueZ's does.
// - SetServicesResolved(device, when): "before" sets ServicesResolved before
//   the Connect reply (BlueZ's own order once it has the GATT database),
//   "after" some 20 ms after it; "never" (the default) leaves it to the test.
//   Disconnect clears it.
// - SetTemporaryTimeout(adapter, ms): once discovery stops, the adapter's
//   devices that are neither connected nor paired are dropped after `ms`, as
//   BlueZ drops its temporary devices (30 s there).
constexpr const char* kTemplate = R"PY(
from dbusmock.templates.bluez5 import *
from dbusmock.templates import bluez5
from dbusmock import mockobject
from gi.repository import GLib
import time
import dbus
import dbus.service


def _log_call(obj, name):
    obj.call_log.append((int(time.time()), name, []))
    obj.MethodCalled(name, [])


def _set(obj, **properties):
    obj.UpdateProperties(DEVICE_IFACE, {k: dbus.Boolean(v) for k, v in properties.items()})


def _delayed_connect(obj, ok, err):
    _log_call(obj, 'Connect')
    if obj.props[DEVICE_IFACE].get('Connected'):
        err(dbus.exceptions.DBusException('Already Connected', name='org.bluez.Error.AlreadyConnected'))
        return
    pending = {'ok': ok, 'err': err}
    obj.connect_pending = pending

    def resolve():
        if obj.props[DEVICE_IFACE].get('Connected'):
            _set(obj, ServicesResolved=True)
        return False

    def finish():
        if obj.connect_pending is not pending:
            return False
        obj.connect_pending = None
        obj.connected = True
        _set(obj, Connected=True)
        if obj.resolve_when == 'before':
            resolve()
        ok()
        if obj.resolve_when == 'after':
            GLib.timeout_add(20, resolve)
        return False

    GLib.timeout_add(obj.connect_delay_ms, finish)


def _disconnect(obj, ok, err):
    _log_call(obj, 'Disconnect')
    pending = obj.connect_pending
    if pending is not None:
        obj.connect_pending = None
        pending['err'](dbus.exceptions.DBusException('Software caused connection abort',
                                                     name='org.bluez.Error.Failed'))
        ok()
        return
    if not obj.props[DEVICE_IFACE].get('Connected'):
        err(dbus.exceptions.DBusException('Not Connected', name='org.bluez.Error.NotConnected'))
        return
    obj.connected = False
    _set(obj, Connected=False, ServicesResolved=False)
    ok()


def _install(obj, interface, name, fn, in_signature='', async_callbacks=('ok', 'err')):
    fn.__name__ = name
    method = dbus.service.method(interface, in_signature=in_signature, out_signature='',
                                 async_callbacks=async_callbacks)(fn)
    obj.methods[interface][name] = (in_signature, '', '', method)


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='sss', out_signature='s')
def AddDevice(self, adapter_device_name, device_address, alias):
    path = bluez5.AddDevice(self, adapter_device_name, device_address, alias)
    device = mockobject.objects[path]
    device.connect_delay_ms = 50
    device.connect_pending = None
    device.resolve_when = 'never'
    _install(device, DEVICE_IFACE, 'Connect', _delayed_connect)
    _install(device, DEVICE_IFACE, 'Disconnect', _disconnect)
    return path


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='ou', out_signature='')
def SetConnectDelay(self, device_path, milliseconds):
    mockobject.objects[device_path].connect_delay_ms = int(milliseconds)


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='os', out_signature='')
def SetServicesResolved(self, device_path, when):
    mockobject.objects[device_path].resolve_when = str(when)


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='su', out_signature='')
def SetTemporaryTimeout(self, adapter_device_name, milliseconds):
    adapter_path = '/org/bluez/' + adapter_device_name
    adapter = mockobject.objects[adapter_path]

    def drop_temporary():
        if adapter_path not in mockobject.objects or adapter.props[ADAPTER_IFACE]['Discovering']:
            return False
        for path, obj in list(mockobject.objects.items()):
            if not path.startswith(adapter_path + '/dev_') or path.count('/') != 4:
                continue
            if obj.props[DEVICE_IFACE].get('Connected') or obj.props[DEVICE_IFACE].get('Paired'):
                continue
            bluez5.RemoveDevice(adapter, path)
        return False

    def stop_discovery(obj, ok, err):
        _log_call(obj, 'StopDiscovery')
        bluez5.StopDiscovery(obj)
        GLib.timeout_add(int(milliseconds), drop_temporary)
        ok()

    _install(adapter, ADAPTER_IFACE, 'StopDiscovery', stop_discovery)
)PY";

// Starts `args` with stdout (and stderr, when given) on the descriptors
// given. The child dies with the test process (PR_SET_PDEATHSIG), even when
// the test crashes; with `ownGroup` it leads a process group of its own, so
// that stopping it reaches whatever it started. Only async-signal-safe calls
// between fork and exec: the argument list is made before.
pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd = -1, bool ownGroup = false) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ownGroup) ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the test process is already gone
        if (stdoutFd >= 0) ::dup2(stdoutFd, STDOUT_FILENO);
        if (stderrFd >= 0) ::dup2(stderrFd, STDERR_FILENO);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    if (pid > 0 && ownGroup) ::setpgid(pid, pid);  // also here: no window before the child's own call
    return pid;
}

// Ends the process group `pid` leads: SIGTERM, then SIGKILL after two
// seconds, and reaps its leader.
void stopProcess(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(2000);
    }
    ::kill(-pid, SIGKILL);  // anything the leader left behind in its group
    pid = -1;
}

// Reads what `fd` delivers until end of file or `timeout`.
std::string readAll(int fd, std::chrono::milliseconds timeout, bool untilNewline) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (untilNewline && text.find('\n') != std::string::npos) break;
    }
    return text;
}

// Reaps `pid`, giving it a few seconds to exit; one still running then is
// killed, so a hung statement fails the test instead of hanging it.
void waitBounded(pid_t pid, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        ::usleep(2000);
    }
}

}  // namespace

std::string BlueZMockBus::missingTools() {
    if (::access(kDaemon, X_OK) != 0) return "dbus-daemon is not installed (Debian package dbus)";
    if (::access(kPython, X_OK) != 0) return "/usr/bin/python3 is not installed";
    if (std::system("/usr/bin/python3 -c 'import dbusmock, dbus' >/dev/null 2>&1") != 0)
        return "python3-dbusmock is not installed for /usr/bin/python3 (Debian package python3-dbusmock)";
    return "";
}

BlueZMockBus::BlueZMockBus() = default;

BlueZMockBus::~BlueZMockBus() {
    stopProcess(mock_);
    stopProcess(daemon_);
}

bool BlueZMockBus::start(std::string& error) {
    const std::string config = directory_.path("bus.conf");
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><listen>unix:path="
                          << directory_.path("bus")
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                             "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    std::ofstream(directory_.path("prelude.py")) << kPrelude;
    std::ofstream(directory_.path("bluez_mock.py")) << kTemplate;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = "no pipe";
        return false;
    }
    const int daemonLog = ::open(directory_.path("dbus-daemon.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    daemon_ = spawn({kDaemon, "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"}, fds[1],
                    daemonLog, true);
    ::close(fds[1]);
    if (daemonLog >= 0) ::close(daemonLog);
    // The daemon prints its address once it listens.
    std::string printed = readAll(fds[0], std::chrono::seconds(10), true);
    ::close(fds[0]);
    if (daemon_ < 0 || printed.empty()) {
        error = "dbus-daemon did not start";
        return false;
    }
    address_ = printed.substr(0, printed.find('\n'));
    environment_.set("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str());
    return startMock(error);
}

bool BlueZMockBus::startMock(std::string& error) {
    const int log = ::open(directory_.path("mock.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    mock_ = spawn({kPython, "-m", "dbusmock", "--system", "--template", directory_.path("bluez_mock.py")}, log, log,
                  true);
    if (log >= 0) ::close(log);
    if (mock_ < 0) {
        error = "python3-dbusmock did not start";
        return false;
    }
    // The prelude waits (bounded) until the mock owns org.bluez.
    if (run("print('up')").find("up") == std::string::npos) {
        error = "the BlueZ mock did not appear on the bus";
        return false;
    }
    return true;
}

void BlueZMockBus::stopMock() { stopProcess(mock_); }

std::string BlueZMockBus::run(const std::string& statements) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return "";
    }
    const pid_t pid = spawn({kPython, directory_.path("prelude.py"), statements}, fds[1]);
    ::close(fds[1]);
    std::string out = readAll(fds[0], std::chrono::seconds(20), false);
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) waitBounded(pid, status);
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "mock statements failed:\n" << statements;
        return "";
    }
    return out;
}

}  // namespace testsupport
