#include "support/BlueZMockBus.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
def wait_until(condition, timeout=10):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline: sys.exit('condition not met in time')
        time.sleep(0.02)
wait_until(lambda: bus.name_has_owner('org.bluez'))
bluez = dbus.Interface(obj('/'), 'org.bluez.Mock')
exec(sys.argv[1])
)PY";

// The mock's template: python3-dbusmock's bluez5, plus one control of our
// own on org.bluez.Mock: SetConnectDelay(device, ms) makes the device's
// Connect answer only after `ms` milliseconds, without blocking the mock, so
// a test can act while a connect is pending. A Disconnect in that time
// aborts the pending Connect, which then fails as BlueZ's does.
constexpr const char* kTemplate = R"PY(
from dbusmock.templates.bluez5 import *
from dbusmock.templates import bluez5
from dbusmock import mockobject
from gi.repository import GLib
import time
import dbus
import dbus.service

@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='ou', out_signature='')
def SetConnectDelay(self, device_path, milliseconds):
    device = mockobject.objects[device_path]
    device.connect_delay_ms = int(milliseconds)
    device.connect_pending = None

    def log_call(obj, name):
        obj.call_log.append((int(time.time()), name, []))
        obj.MethodCalled(name, [])

    def answer(template_method, obj, ok, err):
        try:
            template_method(obj)
        except dbus.exceptions.DBusException as e:
            err(e)
        else:
            ok()

    def delayed_connect(obj, ok, err):
        log_call(obj, 'Connect')
        pending = {'ok': ok, 'err': err}
        obj.connect_pending = pending

        def finish():
            if obj.connect_pending is pending:
                obj.connect_pending = None
                answer(bluez5.Connect, obj, ok, err)
            return False

        GLib.timeout_add(obj.connect_delay_ms, finish)

    def disconnect(obj, ok, err):
        log_call(obj, 'Disconnect')
        pending = obj.connect_pending
        if pending is not None:
            obj.connect_pending = None
            pending['err'](dbus.exceptions.DBusException('Software caused connection abort',
                                                         name='org.bluez.Error.Failed'))
            ok()
            return
        answer(bluez5.Disconnect, obj, ok, err)

    for name, fn in (('Connect', delayed_connect), ('Disconnect', disconnect)):
        fn.__name__ = name
        method = dbus.service.method(DEVICE_IFACE, in_signature='', out_signature='',
                                     async_callbacks=('ok', 'err'))(fn)
        device.methods[DEVICE_IFACE][name] = ('', '', '', method)
)PY";

pid_t spawn(const std::vector<std::string>& args, int stdoutFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void stopProcess(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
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
    daemon_ = spawn({kDaemon, "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"}, fds[1]);
    ::close(fds[1]);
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
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    mock_ = spawn({kPython, "-m", "dbusmock", "--system", "--template", directory_.path("bluez_mock.py")}, devNull);
    if (devNull >= 0) ::close(devNull);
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
